// The one QApplication of the form library's test program, made on first use, offscreen unless
// the environment names a platform.
#pragma once

#include <QApplication>

namespace dorvel::ui::test {

// Never destroyed: the keyboard device that key events create would outlive it at exit.
inline QApplication &uiTestApplication()
{
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "dorvel_ui_tests";
    static char *argv[] = {name, nullptr};
    static QApplication *app = new QApplication(argc, argv);
    return *app;
}

} // namespace dorvel::ui::test
