/*
 * Keeps each cWin's handle in the HandleRegistry, which maps handles to widgets and bound objects;
 * sendMessage reaches an object only through that registry.
 */
#include "cWin.h"

#include <QWidget>

cWin::~cWin() {
    // Binds the handle to no object before this one is destroyed.
    if (m_handle)
        HandleRegistry::instance().bind(m_handle, nullptr);
}

std::intptr_t cWin::message(unsigned, std::uintptr_t, std::intptr_t) { return 0; }

bool cWin::command(int, std::intptr_t) { return false; }

QWidget* cWin::widget() const { return HandleRegistry::instance().widget(m_handle); }

void cWin::bindTo(QWidget* widget) { m_handle = HandleRegistry::instance().handleOf(widget, className(), this); }

std::intptr_t sendMessage(WindowHandle handle, unsigned msg, std::uintptr_t wParam, std::intptr_t lParam) {
    cWin* object = HandleRegistry::instance().boundObject(handle);
    return object ? object->message(msg, wParam, lParam) : 0;
}
