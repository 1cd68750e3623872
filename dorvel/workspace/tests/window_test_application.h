// The one QApplication of a window test program, made on first use.
#pragma once

#include <QApplication>

namespace dorvel::workspace::test {

// Never destroyed: the keyboard device that QTest makes would outlive it at exit.
inline QApplication &windowTestApplication()
{
    static int argc = 1;
    static char name[] = "dorvel_window_tests";
    static char *argv[] = {name, nullptr};
    static QApplication *app = new QApplication(argc, argv);
    return *app;
}

} // namespace dorvel::workspace::test
