// Window handles for scripts: an opaque, pointer-sized number per live window. A handle is
// never reused, so a handle kept after its window is gone finds nothing (the "dead window"
// answers: 0, -1, empty text) instead of another window.
#pragma once

#include <cstdint>
#include <string>

class QWidget;
class cWin;

using WindowHandle = std::uintptr_t;

class HandleRegistry {
public:
    static HandleRegistry& instance();

    // The handle of a widget, registered on first use with its class name (as scripts see
    // it, e.g. "edit", "button", "Tessel-CLASS-V6") and optionally its bound object.
    WindowHandle handleOf(QWidget* widget, const std::string& className = {}, cWin* bound = nullptr);

    // The live widget of a handle, or null.
    QWidget* widget(WindowHandle handle) const;
    cWin* boundObject(WindowHandle handle) const;
    std::string className(WindowHandle handle) const;

    void bind(WindowHandle handle, cWin* object);
    void forget(WindowHandle handle);

private:
    HandleRegistry() = default;
    struct Impl;
    Impl& impl() const;
};
