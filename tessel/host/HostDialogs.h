// The boxes Tessel shows: the error box "Erreur", the information box, message boxes and
// pop-up menus. Tests replace the presenter to see what would be shown without a modal loop.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QWidget;

struct InfoBoxRequest {
    std::string title;     // window title (UTF-8)
    std::string text;      // main instruction (UTF-8)
    std::string details;   // expanded information; empty for none
    char icon = 0;         // 'e', 'i', 's', 'w' or 0 for the program's icon
    bool expanded = false;
};

struct MessageBoxRequest {
    std::string text;      // UTF-8
    std::string caption;   // UTF-8
    unsigned type = 0;     // button set | icon | default button, as msgBox's style tokens give
};

struct MenuItem {
    std::string text;      // UTF-8; empty for a separator
    bool separator = false;
    bool enabled = true;
    bool checked = false;
    int number = 0;        // 1, 2, ... among the non-separator items
};

struct HostDialogPresenter {
    std::function<void(QWidget* owner, const std::string& text)> errorBox;
    std::function<void(QWidget* owner, const InfoBoxRequest&)> infoBox;
    // Returns the pressed button's identifier (1 OK, 2 Cancel, 3 Abort, ... 11 Continue).
    std::function<int(QWidget* owner, const MessageBoxRequest&)> messageBox;
    // Returns the chosen item's number, 0 for none.
    std::function<int(QWidget* owner, const std::vector<MenuItem>&)> menu;
};

namespace hostdialogs {

// The presenter in use (the real boxes unless a test installed its own).
HostDialogPresenter& presenter();
void setPresenter(HostDialogPresenter presenter);
// The boxes on screen.
HostDialogPresenter screenPresenter();

// The error box: the text (code-page bytes) cut to 519 characters, caption "Erreur", a warning
// icon, the main window as owner.
void errorBox(const std::string& text);
void infoBox(const InfoBoxRequest& request);

// The owner of script dialogs: the last activated Tessel window, else the main window.
QWidget* dialogOwner();

// Moves a top-level window so that it is centred over parent's window (over its screen when
// there is no parent) and lies inside the screen (what DM_REPOSITION does on Windows).
void centreOverParent(QWidget* window, QWidget* parent);

}  // namespace hostdialogs
