// cWin binds one C++ object to one widget. The numbered private messages of Tessel's windows
// (0x8001-0x8007, 1030-1032) go to the bound object's message handler; everything else is Qt
// events and signals.
#pragma once

#include <cstdint>

#include "HandleRegistry.h"

class QWidget;

class cWin {
public:
    // Private message numbers.
    static constexpr unsigned kActivate = 0x8001;
    static constexpr unsigned kInterfaceQuery = 0x8002;
    static constexpr unsigned kGridFilter = 0x8003;
    static constexpr unsigned kGridRefresh = 0x8004;
    static constexpr unsigned kListGridHeader = 0x8005;
    static constexpr unsigned kTimerTick = 0x8006;
    static constexpr unsigned kGridCommand = 0x8007;

    cWin() = default;
    virtual ~cWin();
    cWin(const cWin&) = delete;
    cWin& operator=(const cWin&) = delete;

    virtual const char* className() const = 0;
    // Private messages; the default answers 0.
    virtual std::intptr_t message(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam);
    // Commands (menu, accelerator, control). False when not handled.
    virtual bool command(int id, std::intptr_t lParam);

    WindowHandle handle() const { return m_handle; }
    QWidget* widget() const;

protected:
    // Binds this object to the widget (registering its handle under className()).
    void bindTo(QWidget* widget);

private:
    WindowHandle m_handle = 0;
};

// Sends a private message to the object bound to a window; a dead handle or a window with no
// bound object answers 0.
std::intptr_t sendMessage(WindowHandle handle, unsigned msg, std::uintptr_t wParam, std::intptr_t lParam);
