// Window objects of scripts: the metatables, the constructor, texts, layouts, dead handles.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>

#include "HandleRegistry.h"
#include "WindowObjects.h"
#include "WindowTestSupport.h"
#include "cLua.h"
#include "lauxlib.h"
#include "lua.h"

namespace {

class WindowObjects : public ::testing::Test {
protected:
    // Each test starts the fixture with a start module that returns an empty table.
    void SetUp() override { ASSERT_TRUE(f.start("return {}")); }

    // Makes the global name an object for the widget.
    void expose(const char* name, QWidget* w, const char* className) {
        // The widget's handle is fetched from the registry under the given class name, pushed as a
        // window object and bound to a Lua global.
        pushWindowObject(f.L(), HandleRegistry::instance().handleOf(w, className));
        lua_setglobal(f.L(), name);
    }

    std::string errorOf(const std::string& code) {
        clearLastError();
        if (f.run(code))
            return "no error";
        return lastError();
    }

    WindowFixture f;
};

TEST_F(WindowObjects, MetatablesInOrderWithWindowMethodsInherited) {
    auto* edit = new QLineEdit(f.window.get());
    expose("e", edit, "edit");
    // Each control metatable in the registry indexes itself and has the Window metatable as its
    // own metatable, so window methods such as setText reach the Edit object.
    ASSERT_TRUE(f.run(R"(
        kinds = {}
        for _, n in ipairs{"Window", "Button", "Edit", "ListBox", "ComboBox", "ListView", "Header", "Datetime", "SysLink"} do
            local mt = debug.getregistry()[n]
            kinds[#kinds + 1] = (mt and mt.__index == mt) and n or "?"
            if n ~= "Window" then assert(getmetatable(mt) == debug.getregistry().Window) end
        end
        kinds = table.concat(kinds, ",")
        editIsEdit = getmetatable(e) == debug.getregistry().Edit
        e:setText("abc")
        editText = e:getText()
        defaultText = tostring(e):match("^Edit: ") ~= nil or tostring(e):match("^userdata: ") ~= nil
    )")) << lastError();
    EXPECT_EQ(f.global("kinds"), "Window,Button,Edit,ListBox,ComboBox,ListView,Header,Datetime,SysLink");
    EXPECT_EQ(f.global("editIsEdit"), "true");
    EXPECT_EQ(f.global("editText"), "abc");
    EXPECT_EQ(f.global("defaultText"), "true");  // control metatables have no __tostring
}

TEST_F(WindowObjects, SetTextFormats) {
    auto* edit = new QLineEdit(f.window.get());
    expose("e", edit, "edit");
    const std::pair<const char*, const char*> cases[] = {
        {"e:setText(3)", "3.00"},       {"e:setText(3.14159, 3)", "3.142"}, {"e:setText(true)", "true"},
        {"e:setText(false)", "false"},  {"e:setText('plain')", "plain"},    {"e:setText(nil)", ""},
        {"e:setText(2.5, 0)", "2"},
    };
    for (auto [code, text] : cases) {
        ASSERT_TRUE(f.run(code)) << code << lastError();
        EXPECT_EQ(edit->text().toStdString(), text) << code;
    }
    // The number in the message is the Lua type code: -1 means no argument and 5 means a table.
    EXPECT_NE(errorOf("e:setText()").find("ctrl:setText - bad parameter type (-1)"), std::string::npos);
    EXPECT_NE(errorOf("e:setText({})").find("ctrl:setText - bad parameter type (5)"), std::string::npos);
}

TEST_F(WindowObjects, ConstructorAndIdentity) {
    // Window() with no argument is expected to equal tool.mainWindow(), so a title set through it
    // shows up on the main window. Window(nil) is expected to give empty text.
    ASSERT_TRUE(f.run(R"(
        local w = Window()
        cls = w:getClassName()
        same = w:equal(tool.mainWindow())
        nobody = Window(nil):getText()
        w:setText("Main title")
        title = tool.mainWindow():getText()
        named = tostring(w)
    )")) << lastError();
    EXPECT_EQ(f.global("cls"), "Tessel-CLASS-V6");
    EXPECT_EQ(f.global("same"), "true");
    EXPECT_EQ(f.global("nobody"), "");
    EXPECT_EQ(f.global("title"), "Main title");
    EXPECT_EQ(f.global("named"), "");  // the main window has no reference name
}

TEST_F(WindowObjects, DeadHandlesGiveTheEmptyAnswers) {
    auto* label = new QLabel("here", f.window.get());
    expose("l", label, "static");
    // The widget is deleted while Lua still holds its handle. Reads must answer "" or 0, and
    // setText must not raise an error.
    delete label;
    ASSERT_TRUE(f.run("text = l:getText(); length = l:getTextLength(); l:setText('x'); cls = l:getClassName()")) << lastError();
    EXPECT_EQ(f.global("text"), "");
    EXPECT_EQ(f.global("length"), "0");
    EXPECT_EQ(f.global("cls"), "");
}

TEST_F(WindowObjects, LayoutsAreKeptUnderApp) {
    // The panel has no parent and is deleted by hand at the end of the test.
    auto* panel = new QWidget;
    panel->setGeometry(100, 120, 300, 200);
    expose("p", panel, "static");
    ASSERT_TRUE(f.run("saved = p:saveLayout('panel')"));
    EXPECT_EQ(f.global("saved"), "true");
    // The saved value is left, top, right, bottom: 100 + 300 = 400 and 120 + 200 = 320.
    EXPECT_NE(readFile(f.dir / "Tessel.ini").find("panel=100, 120, 400, 320"), std::string::npos);
    panel->setGeometry(0, 0, 10, 10);
    ASSERT_TRUE(f.run("restored = p:restoreLayout('panel'); missing = p:restoreLayout('nothing')"));
    EXPECT_EQ(f.global("restored"), "true");
    EXPECT_EQ(f.global("missing"), "false");
    // Only the size is checked after the restore. A name that was never saved returns false.
    EXPECT_EQ(panel->size(), QSize(300, 200));
    delete panel;
}

TEST_F(WindowObjects, MoveNearCtrl) {
    auto* button = new QPushButton("b", f.window.get());
    button->setGeometry(50, 60, 80, 20);
    auto* list = new QListWidget(f.window.get());
    list->addItems({"one", "two"});
    list->setGeometry(200, 60, 100, 100);
    auto* popup = new QLabel("near", f.window.get());
    popup->setGeometry(0, 0, 40, 10);
    f.window->show();
    expose("b", button, "button");
    expose("l", list, "listbox");
    expose("p", popup, "static");
    ASSERT_TRUE(f.run("underButton = p:moveNearCtrl(b); noSelection = p:moveNearCtrl(l)")) << lastError();
    EXPECT_EQ(f.global("underButton"), "true");
    // The popup goes to the button's left edge, right below it: y = 60 + 20 = 80.
    EXPECT_EQ(popup->pos(), QPoint(50, 80));
    // A list with no current row answers false and leaves the popup where it was.
    EXPECT_EQ(f.global("noSelection"), "false");
    EXPECT_EQ(popup->pos(), QPoint(50, 80));
    list->setCurrentRow(1);
    ASSERT_TRUE(f.run("underItem = p:moveNearCtrl(l)"));
    EXPECT_EQ(f.global("underItem"), "true");
    const QRect item = list->visualRect(list->currentIndex());
    const QPoint itemTop = f.window->mapFromGlobal(list->viewport()->mapToGlobal(item.topLeft()));
    // With a selected row, the 40-pixel-wide popup is centred under that item. The item's position
    // is mapped from the list viewport into window coordinates.
    EXPECT_EQ(popup->pos(), QPoint(itemTop.x() + (item.width() - 40) / 2, itemTop.y() + item.height()));

    // A list view with a selected row is another kind of control: nothing moves.
    auto* view = new QTableView(f.window.get());
    auto* model = new QStandardItemModel(2, 1, view);
    view->setModel(model);
    view->setGeometry(300, 60, 100, 100);
    view->show();
    view->setCurrentIndex(model->index(1, 0));
    // Under the class name SysListView32 the call answers false even with a current index, and the
    // popup stays where it was.
    expose("v", view, "SysListView32");
    const QPoint before = popup->pos();
    ASSERT_TRUE(f.run("underView = p:moveNearCtrl(v)"));
    EXPECT_EQ(f.global("underView"), "false");
    EXPECT_EQ(popup->pos(), before);
}

TEST_F(WindowObjects, OtherObjectsAreNotWindows) {
    // An Ini object, or a number, as the self argument raises "Window expected". equal, however,
    // answers false for an Ini object instead of raising an error.
    EXPECT_NE(errorOf("Window().getText(Ini('x.ini'))").find("Window expected"), std::string::npos) << lastError();
    EXPECT_NE(errorOf("Window().getText(5)").find("Window expected"), std::string::npos);
    ASSERT_TRUE(f.run("same = Window():equal(Ini('x.ini'))"));
    EXPECT_EQ(f.global("same"), "false");
}

}  // namespace
