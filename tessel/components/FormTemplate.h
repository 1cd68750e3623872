// The widget-free side of a form: the dialog template built from the Lua "template" table,
// the control reference names, the move-and-stretch rules and the layout they give.
#pragma once

#include "DialogTemplate.h"

#include <cstdint>
#include <string>
#include <vector>

struct lua_State;

// Control classes of a template, in the order of their class words.
enum class FormControlClass {
    Button, Edit, Static, ListBox, ScrollBar, ComboBox, Header, DateTime, ListView, SysLink
};

struct FormRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const FormRect&) const = default;
};

struct ControlRef {
    std::string name;
    uint16_t id = 0;
};

struct ControlLayout {
    uint32_t id = 0;
    int x = 0, y = 0, w = 0, h = 0;  // percentages of the dialog's growth
    FormRect initial;                // in the dialog's client coordinates
};

class FormTemplate {
public:
    static constexpr uint32_t kPageStyle = 0x44000510;
    static constexpr uint32_t kModalStyle = 0x92C80190;
    static constexpr int kFirstId = 100;
    static constexpr int kLastId = 354;

    // Builds the template from the interface table (registry reference) on L; raises Lua
    // errors for a bad template. The result is the number of template elements.
    int build(lua_State* L, int interfaceRef, uint32_t dialogStyle, const std::string& faceName);

    // The first reference name of a control ID, else empty; the first ID of a name, else 0.
    std::string controlName(int id) const;
    int controlId(const std::string& name) const;

    bool isPlain() const { return m_plain; }
    bool hasCheckBoxes(int id) const;
    const DialogTemplate& dialogTemplate() const { return m_template; }
    const std::vector<ControlRef>& refs() const { return m_refs; }
    std::vector<ControlLayout>& layouts() { return m_layouts; }
    const std::vector<ControlLayout>& layouts() const { return m_layouts; }

    // The window class name of a class word (any case), or nullptr when unknown.
    static const char* windowClassOf(const std::string& classWord, FormControlClass* kind = nullptr);
    // Style and extended style of a letter string for a class.
    static void styleOf(FormControlClass kind, const std::string& letters, uint32_t& style, uint32_t& exStyle);
    // The move-and-stretch percentages of a letter string (upper-case X, Y, W, H).
    static void resizeOf(const std::string& letters, int& x, int& y, int& w, int& h);
    // Where a control goes when the client area is w × h and was initialW × initialH at
    // capture; a form never shrinks below its captured layout.
    static FormRect placeFor(const ControlLayout& layout, int w, int h, int initialW, int initialH);

private:
    void addFormControl(lua_State* L, int index);

    DialogTemplate m_template;
    std::vector<ControlLayout> m_layouts;
    std::vector<ControlRef> m_refs;
    std::vector<int> m_checkBoxLists;
    bool m_plain = false;
};

// MulDiv: a × b / c rounded to the nearest integer, halves away from zero.
int mulDiv(int a, int b, int c);
