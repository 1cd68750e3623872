// The toolbar as scripts see it: the registered function names (name k owns the command id
// 33000 + k; the list only grows) and the buttons with their image, command, state and style.
// The toolbar widget shows this model.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct ToolbarButton {
    int commandId = 0;      // 0 for a separator
    int image = 0;          // image index (a separator's width for separators)
    int glyph = 0;          // code point of the symbol font
    std::string text;
    bool separator = false;
    // The state the style gives when the button is added; the toolbar's button holds the
    // state from then on.
    bool enabled = true;    // greyed when false
    bool checked = false;
    bool checkable = false;
    bool dropDownArrow = false;  // "M": an arrow part beside the button
    bool wholeDropDown = false;  // "m": the whole button opens the drop-down
    bool bold = false;
};

class ToolbarButtons {
public:
    // Adds a button from tb_addButton's arguments. Throws std::runtime_error with the script's
    // message when the name is already registered. imageIndex is the next image list index.
    const ToolbarButton& add(const std::string& name, int glyph, const std::string& text,
                             const std::string& style, int imageIndex);

    // The button registered under the name; throws "ToolBar button function not found".
    ToolbarButton& byName(const std::string& name);
    ToolbarButton* byCommand(int commandId);

    // The registered name of a command id, if any.
    std::optional<std::string> nameOf(int commandId) const;

    const std::vector<ToolbarButton>& buttons() const { return m_buttons; }
    const std::vector<std::string>& names() const { return m_names; }

private:
    std::vector<std::string> m_names;
    std::vector<ToolbarButton> m_buttons;
};
