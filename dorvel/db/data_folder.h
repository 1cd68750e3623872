// The folder of Dorvel's own files (settings, history, editor scripts).
#pragma once

#include <QString>

namespace dorvel::db {

// Fixed on first use for the rest of the run: the program's folder when the program lies on
// removable or USB media (portable use), else $XDG_DATA_HOME/Ostrel/Dorvel/ (default
// ~/.local/share). Ends with "/"; created with its parents.
QString DataFolder();

// The same rule for a given program folder, without caching; sysRoot is where sysfs is mounted.
QString ComputeDataFolder(const QString &programFolder, const QString &sysRoot = QStringLiteral("/sys"));

// The per-user folder alone: $XDG_DATA_HOME (when absolute) or ~/.local/share, + Ostrel/Dorvel/.
QString UserDataFolder();

// True when the block device major:minor is a removable disk or sits on a USB bus, and is not
// an optical drive. Reads sysRoot/dev/block/<major>:<minor> and its disk.
bool IsRemovableOrUsbDevice(const QString &sysRoot, unsigned major, unsigned minor);

// True when path lies on such a device.
bool IsOnRemovableOrUsbMedia(const QString &path, const QString &sysRoot = QStringLiteral("/sys"));

} // namespace dorvel::db
