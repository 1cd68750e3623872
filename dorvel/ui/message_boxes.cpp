// Message boxes over QMessageBox.
#include "message_boxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

namespace dorvel::ui {

namespace {

// Kept as a function-local static so it exists on first use. It stays empty until SetBoxAnswerer
// installs a function.
TBoxAnswerer &answerer()
{
    static TBoxAnswerer current;
    return current;
}

// A QPointer, so a main window that has been destroyed reads as null instead of being handed on as
// a dead parent.
QPointer<QWidget> &owner()
{
    static QPointer<QWidget> window;
    return window;
}

// When an answerer is installed, no dialog opens and its return value is the answer. Otherwise the
// box is parented to the active window, else to the registered owner, else to nothing.
bool show(TBoxKind kind, const QString &text, const QString &caption, bool restore)
{
    if (answerer())
        return answerer()(kind, text, caption);
    QWidget *parent = QApplication::activeWindow();
    if (!parent)
        parent = owner();
    // With restore set, a minimized top-level window is brought back first, so the box does not
    // appear with its window out of sight.
    if (restore && parent && parent->window()->isMinimized())
        parent->window()->showNormal();
    switch (kind) {
    case TBoxKind::Confirm:
        // Yes is the default button, and only pressing Yes gives true.
        return QMessageBox::question(parent, caption, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
               == QMessageBox::Yes;
    case TBoxKind::Warning:
        QMessageBox::warning(parent, caption, text);
        break;
    case TBoxKind::Error:
        QMessageBox::critical(parent, caption, text);
        break;
    case TBoxKind::Info:
        QMessageBox::information(parent, caption, text);
        break;
    }
    // Warning, Error and Info ask nothing, so they always give false.
    return false;
}

} // namespace

TBoxAnswerer SetBoxAnswerer(TBoxAnswerer newAnswerer)
{
    // The old function is moved out before the new one goes in. The caller can then put it back
    // later, as the tests' TearDown does with an empty function.
    TBoxAnswerer old = std::move(answerer());
    answerer() = std::move(newAnswerer);
    return old;
}

void SetBoxOwner(QWidget *mainWindow)
{
    owner() = mainWindow;
}

bool ConfirmBox(const QString &text, const QString &caption, bool restore)
{
    return show(TBoxKind::Confirm, text, caption, restore);
}

void WarningBox(const QString &text, const QString &caption, bool restore)
{
    show(TBoxKind::Warning, text, caption, restore);
}

void ErrorBox(const QString &text, const QString &caption, bool restore)
{
    show(TBoxKind::Error, text, caption, restore);
}

void InfoBox(const QString &text, const QString &caption, bool restore)
{
    show(TBoxKind::Info, text, caption, restore);
}

} // namespace dorvel::ui
