/*
 * Shows error and information boxes, button message boxes and pop-up menus with Qt widgets, and
 * routes each request through one presenter so the boxes can be swapped out. screenPresenter
 * bundles the four on-screen functions; current() holds a function-local copy that setPresenter
 * replaces and presenter() exposes. errorBox converts the script's code-page text to UTF-8 and
 * passes the main window as owner, while infoBox uses dialogOwner. Both do nothing when the
 * presenter's matching function is empty. centreOverParent places a window over its parent and
 * keeps it on the screen.
 */
#include "HostDialogs.h"

#include <algorithm>

#include <QApplication>
#include <QScreen>
#include <QCursor>
#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include "CodePage.h"
#include "cMainWnd.h"

namespace hostdialogs {

namespace {

QString fromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// These are the letters of InfoBoxRequest::icon; any other value, 0 included, gives no standard
// icon.
QMessageBox::Icon iconOf(char letter) {
    switch (letter) {
    case 'e': return QMessageBox::Critical;
    case 'w': return QMessageBox::Warning;
    case 'i':
    case 's': return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

void showError(QWidget* owner, const std::string& text) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Erreur"), fromUtf8(text), QMessageBox::Ok, owner);
    box.exec();
}

void showInfo(QWidget* owner, const InfoBoxRequest& r) {
    QMessageBox box(owner);
    box.setWindowTitle(fromUtf8(r.title));
    box.setIcon(iconOf(r.icon));
    // Icon 0 shows the application's window icon at 32 by 32 in place of a standard one.
    if (r.icon == 0)
        box.setIconPixmap(QApplication::windowIcon().pixmap(32, 32));
    // Links in the text open with the desktop's opener.
    box.setTextFormat(Qt::AutoText);
    box.setTextInteractionFlags(Qt::TextBrowserInteraction);
    box.setText(fromUtf8(r.text));
    // The box's label is looked up by its Qt object name; when no child has that name,
    // setOpenExternalLinks is not applied.
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
        label->setOpenExternalLinks(true);
    if (!r.details.empty())
        box.setDetailedText(fromUtf8(r.details));
    box.setStandardButtons(QMessageBox::Close);
    // Close, the only button set here, has the reject role, so this clicks only ActionRole buttons
    // that the box adds itself.
    if (r.expanded) {
        for (QAbstractButton* b : box.buttons())
            if (box.buttonRole(b) == QMessageBox::ActionRole)
                b->click();
    }
    box.exec();
}

int showMessage(QWidget* owner, const MessageBoxRequest& r) {
    QMessageBox box(owner);
    box.setWindowTitle(fromUtf8(r.caption));
    box.setText(fromUtf8(r.text));
    // type packs three fields: bits 4 to 7 pick the icon, bits 0 to 3 the button set, and bits 8
    // and 9 the index of the default button. For 0x123 that gives Yes, No and Cancel, a question
    // icon, and index 1, which makes No the default.
    switch (r.type & 0xF0) {
    case 0x10: box.setIcon(QMessageBox::Critical); break;
    case 0x20: box.setIcon(QMessageBox::Question); break;
    case 0x30: box.setIcon(QMessageBox::Warning); break;
    case 0x40: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    struct ButtonKind {
        const char* text;
        int id;
        QMessageBox::ButtonRole role;
    };
    std::vector<ButtonKind> kinds;
    switch (r.type & 0x0F) {
    case 1: kinds = {{"OK", 1, QMessageBox::AcceptRole}, {"Cancel", 2, QMessageBox::RejectRole}}; break;
    case 2: kinds = {{"&Abort", 3, QMessageBox::RejectRole}, {"&Retry", 4, QMessageBox::AcceptRole}, {"&Ignore", 5, QMessageBox::AcceptRole}}; break;
    case 3: kinds = {{"&Yes", 6, QMessageBox::YesRole}, {"&No", 7, QMessageBox::NoRole}, {"Cancel", 2, QMessageBox::RejectRole}}; break;
    case 4: kinds = {{"&Yes", 6, QMessageBox::YesRole}, {"&No", 7, QMessageBox::NoRole}}; break;
    case 5: kinds = {{"&Retry", 4, QMessageBox::AcceptRole}, {"Cancel", 2, QMessageBox::RejectRole}}; break;
    case 6: kinds = {{"Cancel", 2, QMessageBox::RejectRole}, {"&Try Again", 10, QMessageBox::AcceptRole}, {"&Continue", 11, QMessageBox::AcceptRole}}; break;
    default: kinds = {{"OK", 1, QMessageBox::AcceptRole}}; break;
    }
    std::vector<std::pair<QAbstractButton*, int>> buttons;
    for (const ButtonKind& s : kinds)
        buttons.emplace_back(box.addButton(QString::fromLatin1(s.text), s.role), s.id);
    // An index past the set's buttons, e.g. 2 for Yes/No, leaves Qt's own choice of default.
    const std::size_t defaultIndex = (r.type >> 8) & 0x3;
    if (defaultIndex < buttons.size())
        box.setDefaultButton(static_cast<QPushButton*>(buttons[defaultIndex].first));
    box.exec();
    // The identifier is matched through the QAbstractButton pointer kept for each added button.
    for (auto& [button, id] : buttons)
        if (box.clickedButton() == button)
            return id;
    return 2;  // closed without a button: Cancel
}

int showMenu(QWidget* owner, const std::vector<MenuItem>& items) {
    QMenu menu(owner);
    for (const MenuItem& item : items) {
        if (item.separator) {
            menu.addSeparator();
            continue;
        }
        QAction* a = menu.addAction(fromUtf8(item.text));
        a->setData(item.number);
        a->setEnabled(item.enabled);
        if (item.checked) {
            a->setCheckable(true);
            a->setChecked(true);
        }
    }
    // Separators are actions too, so only an empty list returns 0 without showing a menu.
    if (menu.actions().isEmpty())
        return 0;
    QAction* chosen = menu.exec(QCursor::pos());
    // Dismissing the menu gives 0; each item's number was stored as its action data.
    return chosen ? chosen->data().toInt() : 0;
}

HostDialogPresenter& current() {
    // Built once on first use; setPresenter replaces this same object, so every later call sees
    // the new presenter.
    static HostDialogPresenter p = screenPresenter();
    return p;
}

}  // namespace

HostDialogPresenter screenPresenter() { return {showError, showInfo, showMessage, showMenu}; }

HostDialogPresenter& presenter() { return current(); }

void setPresenter(HostDialogPresenter p) { current() = std::move(p); }

QWidget* dialogOwner() {
    QWidget* active = QApplication::activeWindow();
    // The active window counts only when the handle registry has an object bound to its handle;
    // any other window falls back to the main window.
    if (active && HandleRegistry::instance().boundObject(HandleRegistry::instance().handleOf(active)))
        return active;
    return cMainWnd::instance();
}

void centreOverParent(QWidget* window, QWidget* parent) {
    QScreen* screen = parent ? parent->screen() : window->screen();
    const QRect desk = screen ? screen->availableGeometry() : QRect();
    const QRect area = parent ? parent->window()->geometry() : desk;
    QRect target(QPoint(0, 0), window->size());
    target.moveCenter(area.center());
    if (screen) {
        // Clamps the left edge between the screen's left and the last position where the window
        // still fits, and max keeps a window wider than the screen at the screen's left edge. For
        // example, with screen x 0..1919, width 400 and centre 1900, the left edge lands near 1700
        // and is clamped to 1519.
        target.moveLeft(std::clamp(target.left(), desk.left(), std::max(desk.left(), desk.right() - target.width())));
        target.moveTop(std::clamp(target.top(), desk.top(), std::max(desk.top(), desk.bottom() - target.height())));
    }
    window->move(target.topLeft());
}

void errorBox(const std::string& text) {
    // The 519 limit is applied to the code-page bytes before conversion, so the UTF-8 text may be
    // longer.
    std::string utf8 = CodePage::toUtf8(std::string_view(text).substr(0, 519));
    if (current().errorBox)
        current().errorBox(cMainWnd::instance(), utf8);
}

void infoBox(const InfoBoxRequest& request) {
    if (current().infoBox)
        current().infoBox(dialogOwner(), request);
}

}  // namespace hostdialogs
