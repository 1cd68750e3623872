// Where Dorvel keeps its files: the per-user folder, or the program's folder on removable media.
#include "data_folder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace dorvel::db {
namespace {

// Fixture giving each test a fresh temporary folder that also serves as a fake sysfs root under
// "sys". It saves XDG_DATA_HOME and puts it back in TearDown, so one test's setting does not reach
// the next.
class DataFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every helper builds its paths under this folder, so a failed creation stops the test
        // before any path is used.
        ASSERT_TRUE(folder.isValid());
        savedXdg = qgetenv("XDG_DATA_HOME");
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", savedXdg); }

    // A small sysfs: dev/block/MAJ:MIN links to the device node below devices/.
    void addDevice(const QString &id, const QString &node, const char *removable, const char *scsiType = nullptr)
    {
        // Builds sys/<node>/removable holding the given flag and, on request, device/type. It then
        // adds a relative link dev/block/<id> pointing to the node, the way real sysfs block links
        // do. Example: id "8:16" becomes dev/block/8:16 -> ../../devices/pci0000:00/usb2/.../sdb.
        const QString sys = folder.filePath(QStringLiteral("sys"));
        ASSERT_TRUE(QDir().mkpath(sys + QStringLiteral("/dev/block")));
        ASSERT_TRUE(QDir().mkpath(sys + QLatin1Char('/') + node));
        writeFile(sys + QLatin1Char('/') + node + QStringLiteral("/removable"), removable);
        // The type file is written only for devices that need one; the other nodes have no device
        // folder at all.
        if (scsiType) {
            QDir().mkpath(sys + QLatin1Char('/') + node + QStringLiteral("/device"));
            writeFile(sys + QLatin1Char('/') + node + QStringLiteral("/device/type"), scsiType);
        }
        // The link lives two levels below sys, hence the "../../" in front of the node path.
        ASSERT_TRUE(QFile::link(QStringLiteral("../../") + node, sys + QStringLiteral("/dev/block/") + id));
    }
    void addPartition(const QString &id, const QString &diskNode, const QString &name)
    {
        // A partition's folder is placed inside its disk's folder, as in the real layout. It gets
        // a "partition" file but no removable file of its own.
        const QString sys = folder.filePath(QStringLiteral("sys"));
        const QString node = diskNode + QLatin1Char('/') + name;
        ASSERT_TRUE(QDir().mkpath(sys + QLatin1Char('/') + node));
        writeFile(sys + QLatin1Char('/') + node + QStringLiteral("/partition"), "1");
        ASSERT_TRUE(QFile::link(QStringLiteral("../../") + node, sys + QStringLiteral("/dev/block/") + id));
    }
    static void writeFile(const QString &path, const char *text)
    {
        // A failing ASSERT_TRUE in this void helper returns only from the helper, not from the
        // calling test.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        // Each value ends in a newline, as real sysfs attribute files do.
        file.write("\n");
    }
    // Root passed to the functions under test in place of /sys.
    QString sys() const { return folder.filePath(QStringLiteral("sys")); }

    // Removed with everything below it when the fixture is destroyed.
    QTemporaryDir folder;
    QByteArray savedXdg;
};

TEST_F(DataFolderTest, FollowsXdgDataHomeAndCreatesTheFolder)
{
    const QString xdg = folder.filePath(QStringLiteral("xdg data"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(xdg));
    const QString expected = xdg + QStringLiteral("/Ostrel/Dorvel/");
    // No device is described in the fake sysfs here, so the program folder does not count as
    // removable and the per-user folder under XDG_DATA_HOME is chosen. The path ends in a slash,
    // and the call must create the folder.
    EXPECT_EQ(ComputeDataFolder(folder.path(), sys()), expected);
    EXPECT_TRUE(QFileInfo(expected).isDir());

    // A relative XDG_DATA_HOME is ignored, as the XDG rules say.
    qputenv("XDG_DATA_HOME", "relative/path");
    // With the variable unusable, the home folder's .local/share is the base.
    EXPECT_EQ(UserDataFolder(), QDir::homePath() + QStringLiteral("/.local/share/Ostrel/Dorvel/"));
}

TEST_F(DataFolderTest, RemovableAndUsbDevicesButNotOpticalDrives)
{
    // sda sits on an ata path with removable "0", the fixed-disk case. Both the disk and its
    // partition must give false.
    addDevice(QStringLiteral("8:0"), QStringLiteral("devices/pci0000:00/ata1/host0/block/sda"), "0");
    addPartition(QStringLiteral("8:1"), QStringLiteral("devices/pci0000:00/ata1/host0/block/sda"), QStringLiteral("sda1"));
    // sdb also reports removable "0", but its node path runs through usb2, and that alone makes it
    // count.
    addDevice(QStringLiteral("8:16"), QStringLiteral("devices/pci0000:00/usb2/2-1/2-1:1.0/host6/block/sdb"), "0");
    addPartition(QStringLiteral("8:17"), QStringLiteral("devices/pci0000:00/usb2/2-1/2-1:1.0/host6/block/sdb"),
                 QStringLiteral("sdb1"));
    // mmcblk0 is not on USB; it counts through its removable flag "1".
    addDevice(QStringLiteral("179:0"), QStringLiteral("devices/platform/mmc0/block/mmcblk0"), "1");
    // sr0 also reports removable "1" yet must give false. Its extra type file "5" is what sets it
    // apart from the card above.
    addDevice(QStringLiteral("11:0"), QStringLiteral("devices/pci0000:00/ata2/host1/block/sr0"), "1", "5");

    EXPECT_FALSE(IsRemovableOrUsbDevice(sys(), 8, 0));
    EXPECT_FALSE(IsRemovableOrUsbDevice(sys(), 8, 1));
    EXPECT_TRUE(IsRemovableOrUsbDevice(sys(), 8, 16));
    EXPECT_TRUE(IsRemovableOrUsbDevice(sys(), 8, 17));   // partition of a USB disk
    EXPECT_TRUE(IsRemovableOrUsbDevice(sys(), 179, 0));  // removable card
    EXPECT_FALSE(IsRemovableOrUsbDevice(sys(), 11, 0));  // optical drive
    // No dev/block/7:7 link exists, so there is nothing to follow and the answer is false.
    EXPECT_FALSE(IsRemovableOrUsbDevice(sys(), 7, 7));   // unknown device
}

TEST_F(DataFolderTest, ProgramOnUsbMediaKeepsItsFilesBesideIt)
{
    // Describe the device that holds the test's folder as a USB disk.
    struct stat info {};
    // stat gives the id of the device that holds the temporary folder. major and minor split it
    // into the two numbers that name its dev/block link.
    ASSERT_EQ(stat(QFile::encodeName(folder.path()).constData(), &info), 0);
    const QString id = QStringLiteral("%1:%2").arg(major(info.st_dev)).arg(minor(info.st_dev));
    // Whatever real device backs the temporary folder is described here as a USB disk.
    addDevice(id, QStringLiteral("devices/pci0000:00/usb1/1-1/host7/block/sdz"), "0");

    const QString program = folder.filePath(QStringLiteral("portable"));
    ASSERT_TRUE(QDir().mkpath(program));
    // A program folder on such media keeps its files in its own folder, returned with a trailing
    // slash.
    EXPECT_EQ(ComputeDataFolder(program, sys()), program + QLatin1Char('/'));
}

} // namespace
} // namespace dorvel::db
