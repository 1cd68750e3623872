// The program's message boxes, owned by the active window (else the main window). Tests replace
// the answering function so that no box waits for a person.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace dorvel::ui {

enum class TBoxKind { Confirm, Warning, Error, Info };

// Answers one box; returns true for Yes (only Confirm asks anything).
using TBoxAnswerer = std::function<bool(TBoxKind kind, const QString &text, const QString &caption)>;

// Replaces the answering function (an empty one restores the real boxes); returns the old one.
TBoxAnswerer SetBoxAnswerer(TBoxAnswerer answerer);
// The window that owns the boxes when no window is active.
void SetBoxOwner(QWidget *mainWindow);

bool ConfirmBox(const QString &text, const QString &caption = QStringLiteral("Confirmation"), bool restore = false);
void WarningBox(const QString &text, const QString &caption = QStringLiteral("Warning"), bool restore = false);
void ErrorBox(const QString &text, const QString &caption = QStringLiteral("Error"), bool restore = false);
void InfoBox(const QString &text, const QString &caption = QStringLiteral("Information"), bool restore = false);

} // namespace dorvel::ui
