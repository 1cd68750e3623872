/*
 * Lua methods that scripts call on form controls. Each one fetches its widget with widgetArg and
 * casts it to the Qt class it serves; on a widget of another class most do nothing and return a
 * neutral value. Strings cross as code-page bytes on the Lua side and UTF-16 on the Qt side
 * through CodePage. Edit selection offsets are converted with codepagepos. Most script changes to
 * list boxes run under a QSignalBlocker, so only user actions raise notifications. openFormMethods
 * puts the functions into method tables by class name; ComboBox and ListBox share one table and
 * then get their own extras.
 */
#include "FormMethods.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QTextBlock>
#include <QTimer>
#include <cstring>
#include <string>

#include "AppMetrics.h"
#include "CodePage.h"
#include "CodePagePositions.h"
#include "ControlMethods.h"
#include "FormControls.h"
#include "FormHeader.h"
#include "FormListView.h"
#include "HandleRegistry.h"
#include "ListBoxRows.h"
#include "LuaGuard.h"
#include "ObjectMethods.h"
#include "MathRecalc.h"
#include "WindowObjects.h"
#include "cLuaForm.h"
#include "lauxlib.h"
#include "lua.h"

namespace {

// qobject_cast gives nullptr for a widget of another class, and every caller checks for that.
template <class W>
W* controlArg(lua_State* L) {
    return qobject_cast<W*>(widgetArg(L));
}

// nullptr when the first argument is not a form; callers return a neutral result then.
cLuaForm* formArg(lua_State* L) { return dynamic_cast<cLuaForm*>(widgetArg(L)); }

// A list item: a string, or a table of strings each followed by a tilde ({"a", "b"} gives
// "a~b~").
QString itemText(lua_State* L, int index) {
    // A non-table goes through luaL_checkstring, which raises a Lua error for anything but a
    // string or number.
    if (lua_type(L, index) != LUA_TTABLE)
        return QString::fromStdString(CodePage::toUtf8(luaL_checkstring(L, index)));
    std::string text;
    // Raw length and raw access, so metamethods are ignored. A non-string element raises an error
    // that names its index. Example: {"a", "b"} gives "a~b~", and {} gives an empty text.
    const lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, index));
    for (lua_Integer i = 1; i <= n; ++i) {
        lua_rawgeti(L, index, i);
        if (lua_type(L, -1) != LUA_TSTRING)
            luaL_error(L, "bad item element %d (string expected, got %s)", static_cast<int>(i), luaL_typename(L, -1));
        text += lua_tostring(L, -1);
        text += '~';
        lua_pop(L, 1);
    }
    // The bytes are joined first and then converted from the code page in one pass.
    return QString::fromStdString(CodePage::toUtf8(text));
}

// The text of a combo box item: a combo box declared upper case (letter u) keeps its items so.
QString comboItemText(QComboBox* combo, const QString& text) {
    // The property is read at each insertion; when it is absent, toBool() gives false and the text
    // is kept as it is.
    return combo->property("upperCase").toBool() ? text.toUpper() : text;
}

void pushQt(lua_State* L, const QString& text) {
    const std::string bytes = CodePage::fromUtf8(text.toStdString());
    // The length is passed explicitly, so embedded zero bytes reach Lua intact.
    lua_pushlstring(L, bytes.data(), bytes.size());
}

// --- forms ------------------------------------------------------------------------------------

int f_ctrl(lua_State* L) {
    cLuaForm* form = formArg(L);
    const char* name = luaL_checkstring(L, 2);
    // nil when the first argument is not a form or no control has that name.
    QWidget* control = form ? form->control(name) : nullptr;
    if (!control) {
        lua_pushnil(L);
        return 1;
    }
    pushWindowObject(L, HandleRegistry::instance().handleOf(control));
    return 1;
}

int f_endDialog(lua_State* L) {
    cLuaForm* form = formArg(L);
    const lua_Integer code = luaL_checkinteger(L, 2);
    lua_pushboolean(L, form && form->endDialog(static_cast<int>(code)));
    return 1;
}

int f_getFocus(lua_State* L) {
    cLuaForm* form = formArg(L);
    std::string name;
    // Walks up from the focus widget until it finds a widget the form has a name for, stopping at
    // the form itself. The result is an empty string when focus is outside the form or on no named
    // control.
    if (form)
        for (QWidget* w = QApplication::focusWidget(); w && w != form; w = w->parentWidget())
            if (!(name = form->nameOf(w)).empty())
                break;
    lua_pushlstring(L, name.data(), name.size());
    return 1;
}

int f_nextDlgCtrl(lua_State* L) {
    cLuaForm* form = formArg(L);
    if (!form)
        return 0;
    QPointer<QWidget> target;
    bool forward = true;
    // A string names the target control, and an unknown name does nothing. Otherwise the second
    // argument is the direction, read by lua_toboolean, so an omitted or nil argument moves
    // backward.
    if (lua_type(L, 2) == LUA_TSTRING) {
        target = form->control(lua_tostring(L, 2));
        if (!target)
            return 0;
    } else {
        forward = lua_toboolean(L, 2);
    }
    // Posted: the move happens after the running callback, as a posted message would.
    QPointer<cLuaForm> f(form);
    QTimer::singleShot(0, form, [f, target, forward] {
        if (!f)
            return;
        if (target) {
            target->setFocus(Qt::OtherFocusReason);
            return;
        }
        QWidget* from = QApplication::focusWidget();
        // Focus outside this form starts the walk at the form itself.
        if (!from || cLuaForm::formOf(from) != f)
            from = f;
        QWidget* next = from;
        // The walk skips widgets that take no Tab focus, are hidden, are disabled or belong to
        // another form. If it comes back to its start, focus is set on the start widget.
        do {
            next = forward ? next->nextInFocusChain() : next->previousInFocusChain();
        } while (next && next != from && (!(next->focusPolicy() & Qt::TabFocus) || !next->isVisible() ||
                                           !next->isEnabled() || cLuaForm::formOf(next) != f));
        if (next)
            next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    });
    return 0;
}

// --- buttons ----------------------------------------------------------------------------------

int b_getCheck(lua_State* L) {
    auto* b = controlArg<QAbstractButton>(L);
    int state = 0;
    if (auto* box = qobject_cast<QCheckBox*>(b))
        state = box->checkState() == Qt::PartiallyChecked ? 2 : box->isChecked() ? 1 : 0;
    else if (b)
        state = b->isChecked() ? 1 : 0;
    lua_pushinteger(L, state);
    return 1;
}

int b_setCheck(lua_State* L) {
    auto* b = controlArg<QAbstractButton>(L);
    const lua_Integer state = luaL_checkinteger(L, 2);
    if (auto* box = qobject_cast<QCheckBox*>(b)) {
        // Tristate is switched on before a partial state is set. Any other nonzero value means
        // checked, so 5 gives Checked.
        if (state == 2)
            box->setTristate(true);
        box->setCheckState(state == 2 ? Qt::PartiallyChecked : state ? Qt::Checked : Qt::Unchecked);
    } else if (b && b->isCheckable()) {
        // Radio buttons; a push button or command link has no check state to set.
        b->setChecked(state != 0);
    }
    return 0;
}

// --- edits ------------------------------------------------------------------------------------

// Line access for the calculator on a multi-line edit.
class PlainTextEditLines : public RecalcText {
public:
    explicit PlainTextEditLines(QPlainTextEdit* edit) : m_edit(edit) {}
    // Each text block of the document counts as one line for recalcLines.
    int lineCount() const override { return m_edit->document()->blockCount(); }
    std::string line(int index) const override {
        return CodePage::fromUtf8(m_edit->document()->findBlockByNumber(index).text().toStdString());
    }
    void replace(int index, int from, int to, const std::string& text) override {
        // Positions are bytes of the code page.
        const QTextBlock block = m_edit->document()->findBlockByNumber(index);
        const QString lineText = block.text();
        QTextCursor cursor(block);
        // The byte offsets of the code page are turned into UTF-16 positions within this line's
        // text only.
        cursor.setPosition(block.position() + codepagepos::utf16Position(lineText, from));
        cursor.setPosition(block.position() + codepagepos::utf16Position(lineText, to), QTextCursor::KeepAnchor);
        cursor.insertText(QString::fromStdString(CodePage::toUtf8(text)));
    }

private:
    QPlainTextEdit* m_edit;
};

int e_recalc(lua_State* L) {
    auto* edit = controlArg<QPlainTextEdit>(L);
    if (!edit)
        return 0;
    // The start is kept because recalcLines replaces text, which moves or drops the cursor.
    const int selectionStart = edit->textCursor().selectionStart();
    // Updates are off while lines are replaced, so the edit does not repaint after each
    // replacement.
    edit->setUpdatesEnabled(false);
    PlainTextEditLines lines(edit);
    recalcLines(lines);
    edit->setUpdatesEnabled(true);
    QTextCursor cursor = edit->textCursor();
    // characterCount includes the final paragraph separator, so the last valid position is one
    // less. Example: text "ab" has characterCount 3, and positions are capped at 2.
    cursor.setPosition(std::min(selectionStart, edit->document()->characterCount() - 1));
    edit->setTextCursor(cursor);
    edit->viewport()->update();
    return 0;
}

// Tab types a tab character into a calculation edit instead of moving the focus.
class MathTabFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Tab &&
            static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
            if (auto* e = qobject_cast<QPlainTextEdit*>(watched))
                e->textCursor().insertText("\t");
            else if (auto* l = qobject_cast<QLineEdit*>(watched))
                l->insert("\t");
            // The Tab is consumed, so focus does not move away from the watched widget.
            return true;
        }
        return false;
    }
};

int e_subClassMath(lua_State* L) {
    QWidget* w = widgetArg(L);
    if (auto* e = qobject_cast<QPlainTextEdit*>(w))
        e->setTabChangesFocus(false);
    // The named child filter is looked up first, so calling this again does not install a second
    // filter that would type two tabs.
    if (w && !w->findChild<QObject*>("mathTabFilter", Qt::FindDirectChildrenOnly)) {
        auto* filter = new MathTabFilter(w);
        filter->setObjectName("mathTabFilter");
        w->installEventFilter(filter);
    }
    return 0;
}

// Selection positions are byte offsets into the text as getText gives it (the code page's
// bytes, as Lua's string functions count them); the widgets count UTF-16 units.
int e_setSel(lua_State* L) {
    QWidget* w = widgetArg(L);
    const lua_Integer start = luaL_checkinteger(L, 2);
    const lua_Integer end = luaL_optinteger(L, 3, start);
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        const QString text = e->text();
        const int length = static_cast<int>(text.size());
        // A negative offset means the end of the text, and end defaults to start, so setSel(2)
        // puts a caret at byte 2. If end < start, the negative length selects backward.
        const int s = start < 0 ? length : codepagepos::utf16Position(text, start);
        const int t = end < 0 ? length : codepagepos::utf16Position(text, end);
        e->setSelection(s, t - s);
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
        const QString text = p->toPlainText();
        const int last = p->document()->characterCount() - 1;
        QTextCursor c = p->textCursor();
        // Positions are capped at the last cursor position, the same as in e_recalc.
        c.setPosition(start < 0 ? last : std::min(codepagepos::utf16Position(text, start), last));
        c.setPosition(end < 0 ? last : std::min(codepagepos::utf16Position(text, end), last), QTextCursor::KeepAnchor);
        p->setTextCursor(c);
    }
    return 0;
}

int e_getSel(lua_State* L) {
    QWidget* w = widgetArg(L);
    long long start = 0, end = 0;
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        const QString text = e->text();
        // With nothing selected, both offsets are the cursor position.
        const int s = e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
        const int t = e->hasSelectedText() ? e->selectionEnd() : s;
        start = codepagepos::byteOffset(text, s);
        end = codepagepos::byteOffset(text, t);
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
        const QString text = p->toPlainText();
        start = codepagepos::byteOffset(text, p->textCursor().selectionStart());
        end = codepagepos::byteOffset(text, p->textCursor().selectionEnd());
    }
    lua_pushinteger(L, start);
    lua_pushinteger(L, end);
    return 2;
}

int e_replaceSel(lua_State* L) {
    QWidget* w = widgetArg(L);
    // The text replaces the selection, or is inserted at the cursor when nothing is selected.
    const QString text = qtText(L, 2);
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->insert(text);
    else if (auto* p = qobject_cast<QPlainTextEdit*>(w))
        p->textCursor().insertText(text);
    return 0;
}

int e_setReadOnly(lua_State* L) {
    QWidget* w = widgetArg(L);
    const bool on = lua_toboolean(L, 2);
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setReadOnly(on);
    else if (auto* p = qobject_cast<QPlainTextEdit*>(w))
        p->setReadOnly(on);
    return 0;
}

// --- combo boxes and list boxes ------------------------------------------------------------------

int c_addString(lua_State* L) {
    QWidget* w = widgetArg(L);
    // A list box also accepts a table item, joined with tildes; a combo box takes only a string.
    const QString text = qobject_cast<QListWidget*>(w) ? itemText(L, 2) : qtText(L, 2);
    int index = -1;
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        const QString item = comboItemText(c, text);
        // The index of the new item: a sorted combo box (letter t) places it by its text in
        // any case, after equal ones; any other appends it.
        index = c->count();
        if (c->property("sorted").toBool())
            index = listbox::sortedPosition(c->count(), [c](int i) { return c->itemText(i); }, item);
        c->insertItem(index, item);
    } else if (auto* l = qobject_cast<QListWidget*>(w)) {
        // addListBoxItem gives the index the item landed at.
        index = addListBoxItem(l, text);
    }
    lua_pushinteger(L, index);
    return 1;
}

int c_insertString(lua_State* L) {
    QWidget* w = widgetArg(L);
    int index = static_cast<int>(luaL_checkinteger(L, 2));
    const QString text = qobject_cast<QListWidget*>(w) ? itemText(L, 3) : qtText(L, 3);
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        // An index below 0 or past the count appends; the returned index is where the item went.
        index = index < 0 || index > c->count() ? c->count() : index;
        c->insertItem(index, comboItemText(c, text));
    } else if (auto* l = qobject_cast<QListWidget*>(w)) {
        index = index < 0 || index > l->count() ? l->count() : index;
        l->insertItem(index, text);
    } else {
        index = -1;
    }
    lua_pushinteger(L, index);
    return 1;
}

int c_deleteString(lua_State* L) {
    QWidget* w = widgetArg(L);
    const int index = static_cast<int>(luaL_checkinteger(L, 2));
    // -1 when the index does not exist; otherwise the number of items left.
    int remaining = -1;
    if (auto* c = qobject_cast<QComboBox*>(w); c && index >= 0 && index < c->count()) {
        c->removeItem(index);
        remaining = c->count();
    } else if (auto* l = qobject_cast<QListWidget*>(w); l && index >= 0 && index < l->count()) {
        const QSignalBlocker quiet(l);  // removing the selected row is no user's selection
        delete l->takeItem(index);
        remaining = l->count();
    }
    lua_pushinteger(L, remaining);
    return 1;
}

int c_getCount(lua_State* L) {
    QWidget* w = widgetArg(L);
    int count = 0;
    if (auto* c = qobject_cast<QComboBox*>(w))
        count = c->count();
    else if (auto* l = qobject_cast<QListWidget*>(w))
        count = l->count();
    lua_pushinteger(L, count);
    return 1;
}

int c_getCurSel(lua_State* L) {
    QWidget* w = widgetArg(L);
    int index = -1;
    if (auto* c = qobject_cast<QComboBox*>(w))
        index = c->currentIndex();
    else if (auto* l = qobject_cast<QListWidget*>(w))
        index = l->currentItem() && l->currentItem()->isSelected() ? l->currentRow() : -1;
    else if (auto* v = dynamic_cast<FormListView*>(w)) {
        lua_pushinteger(L, v->currentRow());
        return 1;
    }
    lua_pushinteger(L, index);
    return 1;
}

int c_setCurSel(lua_State* L) {
    QWidget* w = widgetArg(L);
    const lua_Integer index = luaL_checkinteger(L, 2);
    bool ok = false;
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        // An out-of-range index clears the combo box and returns -1; a valid one returns the index
        // itself.
        ok = index >= 0 && index < c->count();
        c->setCurrentIndex(ok ? static_cast<int>(index) : -1);
        lua_pushinteger(L, ok ? index : -1);
        return 1;
    }
    if (auto* l = qobject_cast<QListWidget*>(w)) {
        // A selection made by the script is no notification (only the user's are).
        const QSignalBlocker quiet(l);
        ok = index >= 0 && index < l->count();
        if (ok)
            l->setCurrentRow(static_cast<int>(index));
        else
            l->clearSelection();
        // A list box returns a boolean rather than an index; a list view returns nothing.
        lua_pushboolean(L, ok);
        return 1;
    }
    if (auto* v = dynamic_cast<FormListView*>(w)) {
        // A row outside the list leaves none selected.
        v->setCurrentRow(index);
        return 0;
    }
    lua_pushboolean(L, 0);
    return 1;
}

int c_getText(lua_State* L) {
    QWidget* w = widgetArg(L);
    const int index = static_cast<int>(luaL_checkinteger(L, 2));
    QString text;
    // An index that does not exist gives an empty text.
    if (auto* c = qobject_cast<QComboBox*>(w); c && index >= 0 && index < c->count())
        text = c->itemText(index);
    else if (auto* l = qobject_cast<QListWidget*>(w); l && index >= 0 && index < l->count())
        text = l->item(index)->text();
    if (!lua_isnoneornil(L, 3)) {
        // A field of a text whose fields are separated by "~", counted from 0; blanks at the
        // start and after each tilde are skipped.
        const lua_Integer field = luaL_checkinteger(L, 3);
        // Example: "a~ b~" with field 1 gives "b". Field 2 gives "", because the final tilde
        // leaves an empty last field. Any field past the end, or a negative one, also gives "".
        QStringList fields = text.split('~');
        for (QString& part : fields) {
            qsizetype blanks = 0;
            while (blanks < part.size() && part[blanks] == ' ')
                ++blanks;
            part = part.mid(blanks);
        }
        text = field >= 0 && field < fields.size() ? fields[static_cast<int>(field)] : QString();
    }
    pushQt(L, text);
    return 1;
}

int c_resetContent(lua_State* L) {
    QWidget* w = widgetArg(L);
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        c->clear();
    } else if (auto* l = qobject_cast<QListWidget*>(w)) {
        const QSignalBlocker quiet(l);
        l->clear();
    }
    return 0;
}

int l_replaceString(lua_State* L) {
    auto* l = controlArg<QListWidget>(L);
    const int index = static_cast<int>(luaL_checkinteger(L, 2));
    const QString text = itemText(L, 3);
    // Only while a row is selected; the selection stays on the same row.
    const int selected = l && l->currentItem() && l->currentItem()->isSelected() ? l->currentRow() : -1;
    const bool ok = selected >= 0 && index >= 0 && index < l->count();
    if (ok) {
        const QSignalBlocker quiet(l);
        l->item(index)->setText(text);
        // The selected row is set again after the text change, with signals blocked.
        l->setCurrentRow(selected);
        l->viewport()->update();
    }
    lua_pushboolean(L, ok);
    return 1;
}

int l_setCount(lua_State* L) {
    auto* l = controlArg<QListWidget>(L);
    // The count is kept to 0..10,000,000. Items are removed from the end, or empty items are
    // appended.
    const lua_Integer count = std::clamp<lua_Integer>(luaL_checkinteger(L, 2), 0, 10000000);
    if (l) {
        const QSignalBlocker quiet(l);
        while (l->count() > count)
            delete l->takeItem(l->count() - 1);
        while (l->count() < count)
            l->addItem(QString());
        l->viewport()->update();
    }
    return 0;
}

int l_selectColumn(lua_State* L) {
    QWidget* w = widgetArg(L);
    const lua_Integer column = luaL_optinteger(L, 2, -1);
    // The message goes to the form above the list box, carrying the column (-1 when omitted) and
    // the list box's handle. With no form above it, nothing is sent.
    if (cLuaForm* form = w ? cLuaForm::formOf(w->parentWidget()) : nullptr)
        sendMessage(form->handle(), 1032, static_cast<std::uintptr_t>(static_cast<std::intptr_t>(column)),
                    static_cast<std::intptr_t>(HandleRegistry::instance().handleOf(w)));
    return 0;
}

int c_findString(lua_State* L, bool exact, bool select) {
    QWidget* w = widgetArg(L);
    const int start = static_cast<int>(luaL_checkinteger(L, 2));
    const QString text = qtText(L, 3);
    int count = 0;
    // This lambda is only called when count is above 0, which happens only when w is a combo box
    // or a list widget.
    auto textAt = [w](int i) {
        if (auto* c = qobject_cast<QComboBox*>(w))
            return c->itemText(i);
        return qobject_cast<QListWidget*>(w)->item(i)->text();
    };
    if (auto* c = qobject_cast<QComboBox*>(w))
        count = c->count();
    else if (auto* l = qobject_cast<QListWidget*>(w))
        count = l->count();
    // The search starts after start and wraps; case does not count; a prefix is enough
    // unless exact.
    int found = -1;
    for (int k = 1; k <= count && found < 0; ++k) {
        // Example: count 5 and start 3 test 4, 0, 1, 2, 3, so start itself is tested last. A
        // negative start tests from 0. With count 0 the loop never runs, so there is no modulo by
        // zero.
        const int i = ((start < 0 ? -1 : start) + k) % count;
        const QString item = textAt(i);
        if (exact ? item.compare(text, Qt::CaseInsensitive) == 0 : item.startsWith(text, Qt::CaseInsensitive))
            found = i;
    }
    if (select && found >= 0) {
        // A combo box's selection change is not blocked here; a list box's is.
        if (auto* c = qobject_cast<QComboBox*>(w))
            c->setCurrentIndex(found);
        else if (auto* l = qobject_cast<QListWidget*>(w)) {
            const QSignalBlocker quiet(l);
            l->setCurrentRow(found);
        }
    }
    lua_pushinteger(L, found);
    return 1;
}

int c_findPrefix(lua_State* L) { return c_findString(L, false, false); }
int c_findExact(lua_State* L) { return c_findString(L, true, false); }
int c_selectString(lua_State* L) { return c_findString(L, false, true); }

int c_getItemData(lua_State* L) {
    QWidget* w = widgetArg(L);
    const int index = static_cast<int>(luaL_checkinteger(L, 2));
    lua_Integer value = -1;
    if (auto* c = qobject_cast<QComboBox*>(w); c && index >= 0 && index < c->count())
        value = c->itemData(index, Qt::UserRole).toLongLong();
    else if (auto* l = qobject_cast<QListWidget*>(w); l && index >= 0 && index < l->count())
        value = l->item(index)->data(Qt::UserRole).toLongLong();
    lua_pushinteger(L, value);
    return 1;
}

int c_setItemData(lua_State* L) {
    QWidget* w = widgetArg(L);
    const int index = static_cast<int>(luaL_checkinteger(L, 2));
    // Only the low 32 bits are kept, read as signed. Example: 0xFFFFFFFF becomes -1, and 2^32 + 5
    // becomes 5.
    const auto value = static_cast<int32_t>(static_cast<uint32_t>(luaL_checkinteger(L, 3) & 0xFFFFFFFF));
    bool ok = false;
    if (auto* c = qobject_cast<QComboBox*>(w); c && index >= 0 && index < c->count()) {
        c->setItemData(index, static_cast<qlonglong>(value), Qt::UserRole);
        ok = true;
    } else if (auto* l = qobject_cast<QListWidget*>(w); l && index >= 0 && index < l->count()) {
        l->item(index)->setData(Qt::UserRole, static_cast<qlonglong>(value));
        ok = true;
    }
    // A combo box returns a boolean; a list box returns 0 on success and -1 on failure.
    if (qobject_cast<QComboBox*>(w))
        lua_pushboolean(L, ok);
    else
        lua_pushinteger(L, ok ? 0 : -1);
    return 1;
}

int e_limitText(lua_State* L) {
    QWidget* w = widgetArg(L);
    const lua_Integer limit = luaL_checkinteger(L, 2);
    // Zero, negative and too-large limits all become 0x7FFFFFFE.
    const int maximum = limit <= 0 || limit > 0x7FFFFFFE ? 0x7FFFFFFE : static_cast<int>(limit);
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setMaxLength(maximum);
    else if (auto* c = qobject_cast<QComboBox*>(w); c && c->lineEdit())
        c->lineEdit()->setMaxLength(maximum);
    return 0;
}

int e_getModify(lua_State* L) {
    QWidget* w = widgetArg(L);
    bool modified = false;
    if (auto* e = qobject_cast<QLineEdit*>(w))
        modified = e->isModified();
    else if (auto* p = qobject_cast<QPlainTextEdit*>(w))
        modified = p->document()->isModified();
    lua_pushboolean(L, modified);
    return 1;
}

int e_setModify(lua_State* L) {
    QWidget* w = widgetArg(L);
    const bool on = lua_toboolean(L, 2);
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setModified(on);
    else if (auto* p = qobject_cast<QPlainTextEdit*>(w))
        p->document()->setModified(on);
    return 0;
}

int e_setCueBanner(lua_State* L) {
    QWidget* w = widgetArg(L);
    const QString text = qtText(L, 2);
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setPlaceholderText(text);
    else if (auto* p = qobject_cast<QPlainTextEdit*>(w))
        p->setPlaceholderText(text);
    return 0;
}

// --- list views -------------------------------------------------------------------------------

FormListView* listViewArg(lua_State* L) { return dynamic_cast<FormListView*>(widgetArg(L)); }

int v_addColumn(lua_State* L) {
    FormListView* view = listViewArg(L);
    const QString title = qtText(L, 2);
    const lua_Integer width = luaL_checkinteger(L, 3);
    // The width is clamped to ±65535 before it is narrowed to int; its sign still chooses the
    // alignment.
    const int pixels = static_cast<int>(std::clamp<lua_Integer>(width, -0xFFFF, 0xFFFF));
    lua_pushinteger(L, view ? view->addColumn(title, pixels) : -1);
    return 1;
}

int v_getColumnCount(lua_State* L) {
    FormListView* view = listViewArg(L);
    lua_pushinteger(L, view ? view->columnCount() : 0);
    return 1;
}

int v_deleteColumn(lua_State* L) {
    FormListView* view = listViewArg(L);
    const lua_Integer column = luaL_checkinteger(L, 3);
    // The column is read from the third argument.
    lua_pushboolean(L, view && column >= 0 && column < view->columnCount() && view->deleteColumn(static_cast<int>(column)));
    return 1;
}

int v_setItemCount(lua_State* L) {
    FormListView* view = listViewArg(L);
    const lua_Integer count = luaL_checkinteger(L, 2);
    // Clamped here as well, before the value is narrowed from lua_Integer.
    if (view)
        view->setItemCount(std::clamp<lua_Integer>(count, 0, FormListView::kMaxItems));
    return 0;
}

// --- headers ----------------------------------------------------------------------------------

int h_addColumn(lua_State* L) {
    auto* header = controlArg<QHeaderView>(L);
    const std::string options = luaL_checkstring(L, 2);
    const QString title = qtText(L, 3);
    const lua_Integer characters = luaL_checkinteger(L, 4);
    // Only a header whose model is a QStandardItemModel takes columns; any other returns 0.
    auto* model = header ? qobject_cast<QStandardItemModel*>(header->model()) : nullptr;
    if (!model) {
        lua_pushinteger(L, 0);
        return 1;
    }
    const int index = model->columnCount();
    model->insertColumn(index);
    // Option letters: r makes the title right-aligned and wins over c (centred); otherwise it is
    // left-aligned. The letter s gives the section a split arrow.
    const int alignment = options.find('r') != std::string::npos   ? Qt::AlignRight
                          : options.find('c') != std::string::npos ? Qt::AlignHCenter
                                                                   : Qt::AlignLeft;
    model->setHeaderData(index, Qt::Horizontal, title, Qt::DisplayRole);
    model->setHeaderData(index, Qt::Horizontal, alignment | Qt::AlignVCenter, Qt::TextAlignmentRole);
    model->setHeaderData(index, Qt::Horizontal, options.find('s') != std::string::npos, FormHeader::kSplitRole);
    const int cw = appmetrics::charWidth();
    // Example: a character width of 8 and 10 characters give 88 pixels, plus 4 for the first
    // column only (92).
    const long long width = (std::clamp<lua_Integer>(characters, 0, 10000) + 1) * cw + (index == 0 ? cw / 2 : 0);
    // A fixed resize mode keeps the user from dragging the section to another width.
    header->setSectionResizeMode(index, QHeaderView::Fixed);
    header->resizeSection(index, static_cast<int>(width));
    // The index is one-based, so 0 means no column was added.
    lua_pushinteger(L, index + 1);
    return 1;
}

// --- date-time pickers ------------------------------------------------------------------------

int d_getSystemTime(lua_State* L) {
    auto* d = controlArg<QDateTimeEdit>(L);
    // nil for a missing picker or an empty one.
    if (!d || isDateTimeEmpty(d)) {
        lua_pushnil(L);
        return 1;
    }
    const QDateTime t = d->dateTime();
    lua_createtable(L, 0, 6);
    // The field names match those of the table Lua's os.date("*t") returns.
    const std::pair<const char*, int> fields[] = {{"year", t.date().year()}, {"month", t.date().month()},
                                                   {"day", t.date().day()},   {"hour", t.time().hour()},
                                                   {"min", t.time().minute()}, {"sec", t.time().second()}};
    for (const auto& [name, value] : fields) {
        lua_pushinteger(L, value);
        lua_setfield(L, -2, name);
    }
    return 1;
}

int d_setSystemTime(lua_State* L) {
    auto* d = controlArg<QDateTimeEdit>(L);
    const bool hasTable = lua_type(L, 2) == LUA_TTABLE;
    // A field that is missing or not a number reads 0. A value beyond ±1e18 also reads 0.
    // Fractions are truncated, and the result wraps to a signed 16-bit number. Example: 70000
    // becomes 4464.
    auto field = [L, hasTable](const char* name) {
        if (!hasTable)
            return 0;
        lua_getfield(L, 2, name);
        const lua_Number n = lua_type(L, -1) == LUA_TNUMBER ? lua_tonumber(L, -1) : 0;
        lua_pop(L, 1);
        const long long whole = n > -1e18 && n < 1e18 ? static_cast<long long>(n) : 0;
        return static_cast<int>(static_cast<int16_t>(static_cast<uint16_t>(whole & 0xFFFF)));
    };
    // A year of 0, which includes a missing year or a non-table argument, empties the picker
    // rather than setting a date.
    const int year = field("year");
    if (!d) {
        lua_pushboolean(L, 0);
        return 1;
    }
    // A date set by the script is no change made by the user: "event" hears nothing of it.
    if (year == 0) {
        // No date: the picker shows nothing until a date is set again.
        setDateTimeEmpty(d, true);
        lua_pushboolean(L, 1);
        return 1;
    }
    // An impossible date or time, such as month 13, returns false and leaves the picker as it was.
    const QDate date(year, field("month"), field("day"));
    const QTime time(field("hour"), field("min"), field("sec"));
    const bool ok = date.isValid() && time.isValid();
    if (ok)
        setDateTimeEmpty(d, false, QDateTime(date, time));
    lua_pushboolean(L, ok);
    return 1;
}

int d_invalidateDate(lua_State* L) {
    if (auto* d = controlArg<QDateTimeEdit>(L))
        setDateTimeEmpty(d, true);
    return 0;
}

}  // namespace

void openFormMethods(lua_State* L) {
    // Each table ends with a null entry, as luaL_Reg arrays need.
    static const luaL_Reg window[] = {
        method<f_ctrl>("ctrl"), method<f_endDialog>("endDialog"), method<f_getFocus>("getFocus"),
        method<f_nextDlgCtrl>("nextDlgCtrl"), {nullptr, nullptr}};
    static const luaL_Reg button[] = {method<b_getCheck>("getCheck"), method<b_setCheck>("setCheck"), {nullptr, nullptr}};
    static const luaL_Reg edit[] = {
        method<e_recalc>("recalc"), method<e_subClassMath>("subClassMath"), method<e_setSel>("setSel"),
        method<e_getSel>("getSel"), method<e_replaceSel>("replaceSel"), method<e_setReadOnly>("setReadOnly"),
        method<e_limitText>("limitText"), method<e_getModify>("getModify"), method<e_setModify>("setModify"),
        method<e_setCueBanner>("setCueBanner"),
        {nullptr, nullptr}};
    static const luaL_Reg lists[] = {
        method<c_addString>("addString"), method<c_insertString>("insertString"),
        method<c_deleteString>("deleteString"), method<c_getCount>("getCount"),
        method<c_getCurSel>("getCurSel"), method<c_setCurSel>("setCurSel"),
        method<c_resetContent>("resetContent"), method<c_findPrefix>("findString"),
        method<c_findExact>("findStringExact"), method<c_selectString>("selectString"),
        method<c_getItemData>("getItemData"), method<c_setItemData>("setItemData"), {nullptr, nullptr}};
    static const luaL_Reg combo[] = {method<c_getText>("getLBText"), method<e_limitText>("limitText"),
                                     {nullptr, nullptr}};
    static const luaL_Reg listBox[] = {method<c_getText>("getString"), method<l_replaceString>("replaceString"),
                                       method<l_setCount>("setCount"), method<l_selectColumn>("selectColumn"),
                                       {nullptr, nullptr}};
    static const luaL_Reg listView[] = {
        method<v_addColumn>("addColumn"), method<v_getColumnCount>("getColumnCount"),
        method<v_deleteColumn>("deleteColumn"), method<v_setItemCount>("setItemCount"),
        method<c_getCurSel>("getCurSel"), method<c_setCurSel>("setCurSel"), {nullptr, nullptr}};
    static const luaL_Reg dateTime[] = {method<d_getSystemTime>("getSystemTime"),
                                        method<d_setSystemTime>("setSystemTime"),
                                        method<d_invalidateDate>("invalidateDate"), {nullptr, nullptr}};
    addMethods(L, "Window", window);
    addMethods(L, "Button", button);
    addMethods(L, "Edit", edit);
    // Both calls add to the ComboBox class, so a combo box gets the shared list methods plus
    // getLBText and limitText.
    addMethods(L, "ComboBox", lists);
    addMethods(L, "ComboBox", combo);
    addMethods(L, "ListBox", lists);
    addMethods(L, "ListBox", listBox);
    addMethods(L, "ListView", listView);
    addMethods(L, "Datetime", dateTime);
    // Headers get only addColumn, whose one-based result differs from the zero-based index a list
    // view's addColumn returns.
    static const luaL_Reg header[] = {method<h_addColumn>("addColumn"), {nullptr, nullptr}};
    addMethods(L, "Header", header);
}
