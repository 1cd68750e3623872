/*
 * Keeps two parallel lists: an append-only list of function names, whose positions give the
 * command ids counted from cmd::kFirstToolbarCommand, and the buttons in toolbar order, separators
 * included. add fills both lists. byName goes from a name through its position to its command id
 * and then to the button. nameOf does that arithmetic backwards.
 */
#include "ToolbarButtons.h"

#include <algorithm>
#include <stdexcept>

#include "KeyCommands.h"

const ToolbarButton& ToolbarButtons::add(const std::string& name, int glyph, const std::string& text,
                                         const std::string& style, int imageIndex) {
    ToolbarButton b;
    b.text = text;
    // Any '-' in the style makes a separator, whatever else the style holds; its image field
    // becomes the separator width 2.
    if (style.find('-') != std::string::npos) {
        // A separator registers nothing and takes no command id.
        b.separator = true;
        b.image = 2;
        m_buttons.push_back(b);
        return m_buttons.back();
    }
    // The check runs before anything is stored, so a refused name leaves both lists as they were.
    if (std::find(m_names.begin(), m_names.end(), name) != m_names.end())
        throw std::runtime_error("Cannot have same function in different button");
    m_names.push_back(name);
    // The id comes from the name's position: the third registered name gets kFirstToolbarCommand +
    // 2.
    b.commandId = cmd::kFirstToolbarCommand + static_cast<int>(m_names.size() - 1);
    b.enabled = style.find('D') == std::string::npos;
    b.dropDownArrow = style.find('M') != std::string::npos;
    b.wholeDropDown = style.find('m') != std::string::npos;
    b.checkable = style.find('c') != std::string::npos;
    b.checked = style.find('y') != std::string::npos;
    b.bold = style.find('b') != std::string::npos;
    b.glyph = glyph & 0xFFFF;
    b.image = imageIndex;
    m_buttons.push_back(b);
    return m_buttons.back();
}

ToolbarButton* ToolbarButtons::byCommand(int commandId) {
    // Separators hold command id 0, so 0 must never match one of them.
    if (commandId == 0)
        return nullptr;
    for (ToolbarButton& b : m_buttons)
        if (b.commandId == commandId)
            return &b;
    return nullptr;
}

ToolbarButton& ToolbarButtons::byName(const std::string& name) {
    auto it = std::find(m_names.begin(), m_names.end(), name);
    ToolbarButton* b = it == m_names.end()
                           ? nullptr
                           : byCommand(cmd::kFirstToolbarCommand + static_cast<int>(it - m_names.begin()));
    if (!b)
        throw std::runtime_error("ToolBar button function not found");
    return *b;
}

std::optional<std::string> ToolbarButtons::nameOf(int commandId) const {
    int k = commandId - cmd::kFirstToolbarCommand;
    if (k < 0 || k >= static_cast<int>(m_names.size()))
        return std::nullopt;
    return m_names[static_cast<std::size_t>(k)];
}
