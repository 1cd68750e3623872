/*
 * Builds a script-defined form as a Qt dialog and connects it to the sheet's Lua callbacks. The
 * form reads a dialog template, creates one widget per item and scales the template's units to
 * pixels. Widget signals and filtered events are packed into id/code commands that reach the
 * interface table's "event" function or its optional "?…" functions. Every callback goes through
 * runGuarded, which skips it while the form is dying or the main state is gone and otherwise runs
 * it protected on the sheet's thread. Creation must run createControls before initialise, which
 * sizes the form, builds the list grids, captures the layout, then calls "open" and a first
 * "event". Afterwards resizeEvent places the controls from the captured layout, and list views and
 * grids fetch their cell text from Lua whenever they draw.
 */
#include "cLuaForm.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QApplication>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <cstdio>
#include <functional>

#include "AppMetrics.h"
#include "CodePage.h"
#include "FormControls.h"
#include "FormListView.h"
#include "HostDialogs.h"
#include "ListBoxRows.h"
#include "ListGridLayout.h"
#include "cLbGrid.h"
#include "SheetThreads.h"
#include "WindowObjects.h"
#include "lauxlib.h"
#include "lua.h"

namespace {

// Message numbers that this form both sends and handles in message(): eventFilter sends kInsertKey
// or kDeleteKey for those keys in a list box, and kSelectSeparator passes wParam on to a list
// grid's highlighted separator.
constexpr unsigned kInsertKey = 1030;
constexpr unsigned kDeleteKey = 1031;
constexpr unsigned kSelectSeparator = 1032;

// Notification codes of the controls.
constexpr int kButtonClicked = 0;
// command() receives these in the high 16 bits of wParam, with the control id in the low 16 bits.
// For example, an edit with id 105 reporting kEditChange packs to 105 | (0x300 << 16) =
// 0x03000069.
constexpr int kEditChange = 0x300;
constexpr int kEditUpdate = 0x400;
constexpr int kEditMaxText = 0x501;
constexpr int kEditHScroll = 0x601;
constexpr int kEditVScroll = 0x602;
constexpr int kEditSetFocus = 0x100;
constexpr int kEditKillFocus = 0x200;
constexpr int kComboSelChange = 1;
constexpr int kComboSetFocus = 3;
constexpr int kComboKillFocus = 4;
constexpr int kComboEditChange = 5;
constexpr int kComboEditUpdate = 6;
constexpr int kComboDropDown = 7;
constexpr int kComboCloseUp = 8;
constexpr int kComboSelEndOk = 9;
constexpr int kComboSelEndCancel = 10;
// List and combo codes overlap (1 is both kComboSelChange and kListSelChange), so Lua can tell
// them apart only by the control name that comes with the code.
constexpr int kListSelChange = 1;
constexpr int kListDoubleClick = 2;
constexpr int kListSetFocus = 4;
constexpr int kListKillFocus = 5;
// Sent straight to sendEvent as the code rather than packed by command, so it can be negative.
constexpr int kListViewDoubleClick = -2;

// Pushes the text a list view shows for the value on top that "event" gave; a value of
// another type raises a Lua error (reported like every failed callback).
int displayValueText(lua_State* L) {
    // Takes the value on top of the stack and pushes its text above it, so the caller reads the
    // result at -1. For example, integer 42 gives "42", 2.5 gives "2.50" and true gives "1".
    char buffer[64];
    const int value = lua_gettop(L);
    switch (lua_type(L, value)) {
        case LUA_TNIL: lua_pushliteral(L, "(nil)"); break;
        case LUA_TBOOLEAN: lua_pushstring(L, lua_toboolean(L, value) ? "1" : "0"); break;
        case LUA_TNUMBER:
            if (lua_isinteger(L, value))
                std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(lua_tointeger(L, value)));
            else
                std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(lua_tonumber(L, value)));
            lua_pushstring(L, buffer);
            break;
        case LUA_TSTRING: lua_pushvalue(L, value); break;
        // luaL_error raises and never returns here; inside runGuarded the protected call catches
        // the error and reports it.
        default: return luaL_error(L, "Invalid data type %d for listbox column", lua_type(L, value));
    }
    return 1;
}

}  // namespace

// The sheet borrows the thread, so the form never closes it. The interface reference is stored
// before anything can call back.
cLuaForm::cLuaForm(lua_State* thread, int interfaceRef) : m_sheet(thread) {
    m_sheet.interfaceRef = interfaceRef;
    setWindowFlags(Qt::Widget);
    bindTo(this);
}

// Tears the form down in an order that lets no callback or grid see a half-destroyed control:
// grids first, then signals cut, then children deleted, then the sheet's interface reference
// released.
cLuaForm::~cLuaForm() {
    // No callback runs while the form goes: the controls are deleted before the form's
    // own parts, with their signals cut.
    m_dying = true;
    // The grids go first: they watch events of their list boxes, which must not reach them
    // while a list box is half destroyed.
    for (auto& [id, grid] : m_listGrids)
        delete grid;
    m_listGrids.clear();
    // Each control is checked first because it may already be gone. Cutting its signals to this
    // form keeps a signal emitted while it is deleted, such as a list clearing its selection, from
    // reaching the lambdas.
    for (auto& [id, w] : m_controls)
        if (w)
            w->disconnect(this);
    // The child list is taken before any deletion, so the loop never walks a changing list. Only
    // direct children are deleted; their own children go with them.
    const auto children = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children)
        delete child;
    // The reference is then marked empty, so no later code uses the released one.
    releaseSheet(m_sheet.interfaceRef);
    m_sheet.interfaceRef = kNoInterfaceRef;
}

// Walks up from the widget itself to the nearest enclosing form; returns null when no ancestor is
// a cLuaForm.
cLuaForm* cLuaForm::formOf(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* form = dynamic_cast<cLuaForm*>(w))
            return form;
    return nullptr;
}

// Builds the template from the caller's state with this sheet's interface reference and the
// application font's family; createControls reads the result later.
void cLuaForm::buildTemplate(lua_State* caller, uint32_t dialogStyle) {
    m_template.build(caller, m_sheet.interfaceRef, dialogStyle, appmetrics::applicationFont().family().toStdString());
}

// Returns null both for an unknown id and for a control whose widget has been deleted.
QWidget* cLuaForm::control(int id) const {
    auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second.data();
}

// controlId gives 0 for an unknown name, which counts as no control.
QWidget* cLuaForm::control(const std::string& name) const {
    const int id = m_template.controlId(name);
    return id ? control(id) : nullptr;
}

// Linear search of the controls. An empty name means the widget is not a control of this form, and
// callers stop on it.
std::string cLuaForm::nameOf(QWidget* w) const {
    for (const auto& [id, control] : m_controls)
        if (control == w)
            return m_template.controlName(id);
    return {};
}

// --- creation -------------------------------------------------------------------------------

void cLuaForm::createControls() {
    // A template that fails to parse leaves the form without controls and with no error.
    DialogTemplateHeader header;
    std::vector<DialogTemplateItem> items;
    if (!readDialogTemplate(m_template.dialogTemplate().words(), header, items))
        return;
    setWindowTitle(QString::fromStdU16String(header.title));
    m_dialogStyle = header.style;
    setFont(appmetrics::applicationFont());
    // Template coordinates are dialog units: x in quarters of a character width, y in eighths of a
    // character height. With cw 8 and ch 16, an item at x 40 with cy 12 gets left 80 and height
    // 24; the integer division truncates.
    const int cw = appmetrics::charWidth(), ch = appmetrics::charHeight();
    for (const DialogTemplateItem& item : items) {
        FormControlClass kind{};
        // When windowClassOf does not know the name, this table adds four class names. Any other
        // unknown name leaves kind value-initialised.
        if (!FormTemplate::windowClassOf(utf16ToUtf8(item.className), &kind)) {
            // The template names window classes; map them back through the class words.
            const std::string cls = utf16ToUtf8(item.className);
            static const std::pair<const char*, FormControlClass> classes[] = {
                {"SysHeader32", FormControlClass::Header},   {"SysDateTimePick32", FormControlClass::DateTime},
                {"SysListView32", FormControlClass::ListView}, {"SysLink", FormControlClass::SysLink}};
            for (const auto& [name, k] : classes)
                if (cls == name)
                    kind = k;
        }
        QWidget* w = createFormControl(item, kind, this);
        w->setGeometry(item.x * cw / 4, item.y * ch / 8, item.cx * cw / 4, item.cy * ch / 8);
        // A combo box's height in a template includes its dropped-down list; the box itself
        // is one line high.
        if (kind == FormControlClass::ComboBox)
            w->resize(w->width(), w->sizeHint().height());
        // Visibility and the enabled state come from two style bits of the item.
        w->setVisible(item.style & 0x10000000);
        w->setEnabled(!(item.style & 0x08000000));
        // Tab and nextDlgCtrl reach only controls with a tab stop (letter T); the others
        // still take the focus from a click.
        const bool tabStop = item.style & 0x00010000;
        w->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::FocusPolicy(w->focusPolicy() & ~Qt::TabFocus));
        const std::string name = m_template.controlName(item.id);
        // The controlId property lets eventFilter and message map a widget back to its id without
        // searching m_controls.
        w->setProperty("tesselName", QString::fromStdString(CodePage::toUtf8(name)));
        w->setProperty("controlId", static_cast<int>(item.id));
        if (kind == FormControlClass::Edit)
            w->setProperty("wantsReturn", (item.style & 0x1000) != 0);
        if (kind == FormControlClass::ListBox) {
            w->setProperty("layoutText", QString::fromStdU16String(item.text));
            w->setProperty("ownerDrawn", (item.style & 0x20) != 0);
        }
        // The returned handle is discarded. The call passes the kind's registry class before any
        // command looks the widget up with handleOf(w) alone.
        HandleRegistry::instance().handleOf(w, registryClassOf(kind));
        // A later item with the same id replaces the earlier one in the map; the earlier widget
        // stays a child of the form.
        m_controls[item.id] = w;
        connectControl(w, kind, item.style, item.id);
    }
}

// commandOf packs the code above the id and passes the widget's handle as lParam. It checks
// m_dying when the signal fires, because signals can arrive during teardown.
void cLuaForm::connectControl(QWidget* w, FormControlClass kind, uint32_t style, int id) {
    auto commandOf = [this, id, w](int code) {
        if (!m_dying)
            command(id | (code << 16), static_cast<std::intptr_t>(HandleRegistry::instance().handleOf(w)));
    };
    switch (kind) {
        case FormControlClass::Button:
            if (auto* b = qobject_cast<QAbstractButton*>(w))
                connect(b, &QAbstractButton::clicked, this, [commandOf] { commandOf(kButtonClicked); });
            break;
        case FormControlClass::Edit:
            // A changed text is first about to show (EN_UPDATE), then shown (EN_CHANGE).
            if (auto* e = qobject_cast<QLineEdit*>(w))
                connect(e, &QLineEdit::textChanged, this, [commandOf] {
                    commandOf(kEditUpdate);
                    commandOf(kEditChange);
                });
            if (auto* e = qobject_cast<QPlainTextEdit*>(w)) {
                connect(e, &QPlainTextEdit::textChanged, this, [commandOf] {
                    commandOf(kEditUpdate);
                    commandOf(kEditChange);
                });
                // The user scrolling a multi-line edit (its bars or the wheel).
                connect(e->horizontalScrollBar(), &QAbstractSlider::actionTriggered, this,
                        [commandOf] { commandOf(kEditHScroll); });
                connect(e->verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
                        [commandOf] { commandOf(kEditVScroll); });
            }
            // The filter adds the max-text, Return and focus reports for both kinds of edit.
            w->installEventFilter(this);
            break;
        case FormControlClass::ComboBox:
            if (auto* c = qobject_cast<QComboBox*>(w)) {
                // activated fires only on a user's choice (also when the same item is chosen
                // again); setting the index from code reports nothing.
                connect(c, &QComboBox::activated, this, [commandOf] { commandOf(kComboSelChange); });
                if (c->lineEdit())
                    connect(c->lineEdit(), &QLineEdit::textEdited, this, [commandOf] {
                        commandOf(kComboEditUpdate);
                        commandOf(kComboEditChange);
                    });
                c->installEventFilter(this);  // focus changes
                // The drop-down, close-up and end-of-list codes exist only for FormComboBox; a
                // plain QComboBox reports none of them.
                if (auto* popup = dynamic_cast<FormComboBox*>(c)) {
                    popup->onPopup = [commandOf](bool open) { commandOf(open ? kComboDropDown : kComboCloseUp); };
                    popup->onListEnd = [commandOf](bool chosen) {
                        commandOf(chosen ? kComboSelEndOk : kComboSelEndCancel);
                    };
                }
            }
            break;
        case FormControlClass::ListBox:
            if (auto* l = qobject_cast<QListWidget*>(w)) {
                // Without this style bit, selection and double-click go unreported, but the event
                // filter below still reports keys and focus.
                if (style & 0x1) {  // notify
                    connect(l, &QListWidget::itemSelectionChanged, this, [commandOf] { commandOf(kListSelChange); });
                    connect(l, &QListWidget::itemDoubleClicked, this, [commandOf] { commandOf(kListDoubleClick); });
                }
                l->installEventFilter(this);
            }
            break;
        case FormControlClass::DateTime:
            if (auto* d = qobject_cast<QDateTimeEdit*>(w)) {
                // A date/time change is sent as command(id, 0): code 0 and no handle, unlike the
                // other controls.
                connect(d, &QDateTimeEdit::dateTimeChanged, this, [this, id, d](const QDateTime& value) {
                    // While the picker is empty, a change to any value other than its minimum
                    // means the user picked a date, so the empty state is left with that value.
                    if (isDateTimeEmpty(d) && value != d->minimumDateTime())
                        setDateTimeEmpty(d, false, value);  // a date was chosen again
                    if (!m_dying)
                        command(id, 0);
                });
                // The "no date" box (letter n): clearing it empties the picker, setting it
                // gives back the date it had; either is a change.
                auto* picker = dynamic_cast<FormDateTimeEdit*>(d);
                if (QCheckBox* box = picker ? picker->noDateBox() : nullptr)
                    connect(box, &QCheckBox::clicked, this, [this, id, d](bool checked) {
                        setDateTimeEmpty(d, !checked);
                        if (!m_dying)
                            command(id, 0);
                    });
            }
            break;
        case FormControlClass::SysLink:
            if (auto* l = qobject_cast<QLabel*>(w))
                connect(l, &QLabel::linkActivated, this, [this, id](const QString& link) {
                    if (!m_dying)
                        command(id, link.toInt());
                });
            break;
        case FormControlClass::ListView:
            if (auto* v = dynamic_cast<FormListView*>(w)) {
                // The view asks for each cell when it draws it, so every draw goes to Lua through
                // displayText.
                v->setTextSource([this, v](std::int64_t row, int column) { return displayText(v, row, column); });
                if (style & 0x800)
                    v->onDoubleClick = [this, v](std::int64_t row) {
                        const std::string name = nameOf(v);
                        if (!m_dying && !name.empty())
                            sendEvent(name, kListViewDoubleClick, row);
                    };
            }
            break;
        default:
            break;
    }
}

// geometry().right() is inclusive, hence the +1. A form without controls still gets 1×1, and there
// is no margin beyond the outermost control.
void cLuaForm::fitToControls() {
    int right = 0, bottom = 0;
    for (const auto& [id, w] : m_controls)
        if (w) {
            right = std::max(right, w->geometry().right() + 1);
            bottom = std::max(bottom, w->geometry().bottom() + 1);
        }
    resize(std::max(right, 1), std::max(bottom, 1));
}

// Runs after createListGrids, so a grid-shortened list box is recorded at its shortened size.
// Rectangles are stored with exclusive right and bottom edges.
void cLuaForm::captureLayout() {
    m_initialWidth = width();
    m_initialHeight = height();
    for (ControlLayout& layout : m_template.layouts())
        if (QWidget* w = control(static_cast<int>(layout.id))) {
            const QRect g = w->geometry();
            layout.initial = {g.left(), g.top(), g.right() + 1, g.bottom() + 1};
        }
}

void cLuaForm::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // A zero initial size means captureLayout has not run yet, so resizes during creation place
    // nothing.
    if (m_initialWidth == 0 && m_initialHeight == 0)
        return;
    for (const ControlLayout& layout : m_template.layouts()) {
        QWidget* w = control(static_cast<int>(layout.id));
        if (!w)
            continue;
        const FormRect r = FormTemplate::placeFor(layout, width(), height(), m_initialWidth, m_initialHeight);
        const QRect target(r.left, r.top, r.right - r.left, r.bottom - r.top);
        // The geometry is set only when it changes, so an unchanged control gets no extra resize
        // or repaint.
        if (w->geometry() != target)
            w->setGeometry(target);
    }
    // Grid headers and wrapped row heights depend on the new widths.
    updateListGrids();
}

namespace {

// Rows of an owner-drawn list box without a grid: word-wrapped text with a line below and
// at the left, at least one character high.
class WrappedRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Paints the background by selection state, then the wrapped text and the focus frame if any.
    // Last come one-pixel Mid-coloured lines on the row's bottom and left edges.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QPalette& pal = option.palette;
        const bool selected = option.state & QStyle::State_Selected;
        p->fillRect(option.rect, pal.color(selected ? QPalette::Highlight : QPalette::Base));
        p->setPen(pal.color(selected ? QPalette::HighlightedText : QPalette::Text));
        p->setFont(appmetrics::applicationFont());
        p->drawText(option.rect, Qt::TextWordWrap | Qt::TextExpandTabs, index.data().toString());
        if (option.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.rect = option.rect;
            focus.palette = pal;
            QApplication::style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, p);
        }
        // option.rect.bottom() is inclusive, so the line covers the row's last pixel row.
        p->fillRect(QRect(option.rect.left(), option.rect.bottom(), option.rect.width(), 1), pal.color(QPalette::Mid));
        p->fillRect(QRect(option.rect.left(), option.rect.top(), 1, option.rect.height()), pal.color(QPalette::Mid));
    }
    // Row height is the wrapped text height plus a quarter character, and never less than one
    // character. With ch 16 and text wrapping to 32 pixels, the row is 36 high.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int ch = appmetrics::charHeight();
        // Wrapped into the wider of the horizontal extent and the client width.
        auto* list = qobject_cast<QListWidget*>(parent());
        const int client = list ? list->viewport()->width() : option.rect.width();
        // Wraps at the widest of the viewport, the list's horizontal extent and 1 pixel, so a
        // zero-width viewport still measures.
        const int width = std::max({1, client, list ? listbox::horizontalExtent(list) : 0});
        const QRect used = QFontMetrics(appmetrics::applicationFont())
                               .boundingRect(QRect(0, 0, width, ch), Qt::TextWordWrap | Qt::TextExpandTabs,
                                             index.data().toString());
        return QSize(width, std::max(ch, used.height() + ch / 4));
    }
};

}  // namespace

// The first pass gives every owner-drawn list box wrapped, variable-height rows. The second gives
// a column grid to those among the template's references that qualify.
void cLuaForm::createListGrids() {
    for (const auto& [id, w] : m_controls)
        if (auto* list = qobject_cast<QListWidget*>(w.data()); list && list->property("ownerDrawn").toBool()) {
            list->setItemDelegate(new WrappedRowDelegate(list));  // replaced by a grid below
            list->setUniformItemSizes(false);
            list->setWordWrap(true);
        }
    for (const ControlRef& ref : m_template.refs()) {
        auto* list = qobject_cast<QListWidget*>(control(ref.id));
        // A layout text of two characters or fewer gets no grid.
        if (!list || !list->property("ownerDrawn").toBool() || list->property("layoutText").toString().size() <= 2)
            continue;
        auto* grid = new cLbGrid(this, list, ref.id, m_template.hasCheckBoxes(ref.id));
        // A grid that found no columns is deleted; its list box keeps the wrapped rows.
        if (!grid->hasColumns()) {
            delete grid;
            continue;
        }
        m_listGrids[ref.id] = grid;
        // Room for the column header above the list; the bottom edge stays.
        QRect g = list->geometry();
        // The list box gives up one character height plus 2 pixels at its top for the header.
        g.setTop(g.top() + appmetrics::charHeight() + 2);
        list->setGeometry(g);
        grid->updateHeader();
    }
}

// doItemsLayout makes the list ask sizeHint again, since the wrapped height depends on the
// viewport width.
void cLuaForm::updateListGrids() {
    for (auto& [id, grid] : m_listGrids)
        grid->updateHeader();
    // Rows of owner-drawn list boxes are measured again for the new width.
    for (const auto& [id, w] : m_controls)
        if (auto* list = qobject_cast<QListWidget*>(w.data()); list && list->property("ownerDrawn").toBool())
            list->doItemsLayout();
}

cLbGrid* cLuaForm::listGrid(int id) const {
    auto it = m_listGrids.find(id);
    return it == m_listGrids.end() ? nullptr : it->second;
}

// Calls "event"(name, kGet, row) and reads the returned row into the requested number of columns.
ListRow cLuaForm::fetchListRow(int id, int row, int columns) {
    ListRow fields;
    lua_State* L = m_sheet.state();
    const std::string name = m_template.controlName(id);
    // With no state, a dying form or an unnamed control, one empty field is returned, so the grid
    // can still draw the row.
    if (!L || m_dying || name.empty()) {
        fields.fields.emplace_back();
        return fields;
    }
    runGuarded([&](lua_State* S) {
        const int top = lua_gettop(S);
        lua_pushlstring(S, name.data(), name.size());
        lua_pushinteger(S, cLbGrid::kGet);
        lua_pushinteger(S, row);
        // The result is read only when the call left something above the saved top.
        if (m_sheet.callPushed("event", m_sheet.interfaceRef, 3, 1) && lua_gettop(S) > top)
            fields = readListRow(S, -1, columns);
    });
    // A failed call or an empty result also gives one empty field.
    if (fields.fields.empty())
        fields.fields.emplace_back();
    return fields;
}

// The order is required: the size must fit the controls and the grids must exist before the layout
// is captured, and the layout before any resize places controls.
void cLuaForm::initialise() {
    fitToControls();
    createListGrids();
    captureLayout();
    // Centred before "open", so that a form placing itself there (restoreLayout) stays put.
    if (m_modal)
        centreOverParent();
    // "open" gets the form's window object as its only argument.
    runGuarded([this](lua_State* L) {
        pushPlainWindowObject(L, handle());
        m_sheet.callPushed("open", m_sheet.interfaceRef, 1, 0);
    });
    // After "open", "event" is called once with an empty name, code 0 and a null light userdata;
    // its result is not used.
    runGuarded([this](lua_State* L) {
        lua_pushliteral(L, "");
        lua_pushinteger(L, 0);
        lua_pushlightuserdata(L, nullptr);
        m_sheet.callPushed("event", m_sheet.interfaceRef, 3, 1);
    });
}

// When runProtected finds no stack room, the body does not run and nothing is reported here.
void cLuaForm::runGuarded(const std::function<void(lua_State*)>& body) {
    lua_State* L = m_sheet.state();
    // The threads live in the main state: once it is closed (the program ends while the
    // windows still exist) no callback may run.
    if (!L || m_dying || !mainLua().state())
        return;
    // The thread's stack is kept as it was (a text set from Lua reports a change while the
    // script is in the middle of a call), and a Lua error raised by a callback that comes
    // from the window system is reported instead of crossing the event loop.
    m_sheet.runProtected(body);
}

// Embeds the form as a page in parent; there is no modal loop, and endDialog refuses to end it.
void cLuaForm::createPage(QWidget* parent) {
    setParent(parent, Qt::Widget);
    applyColours();
    createControls();
    initialise();
}

// A plain form gets the application's palette with every role set; any other form keeps its
// palette but with the theme colour behind black text.
void cLuaForm::applyColours() {
    // A plain form keeps the system colours (not those the main window shows around it);
    // others show black text on the theme colour.
    setAutoFillBackground(true);
    if (m_template.isPlain()) {
        // Every colour set explicitly: a palette with nothing set would be inherited again.
        QPalette system = QApplication::palette();
        // Setting each colour to itself marks every role as explicitly set.
        for (int group = 0; group < QPalette::NColorGroups; ++group)
            for (int role = 0; role < QPalette::NColorRoles; ++role) {
                const auto g = static_cast<QPalette::ColorGroup>(group);
                const auto r = static_cast<QPalette::ColorRole>(role);
                system.setColor(g, r, system.color(g, r));
            }
        setPalette(system);
        return;
    }
    QPalette p = palette();
    p.setColor(QPalette::Window, appmetrics::themeColour());
    p.setColor(QPalette::WindowText, Qt::black);
    setPalette(p);
}

// Colours are applied again only while the form is not being destroyed.
void cLuaForm::showEvent(QShowEvent* event) {
    // The theme colour may have changed since the form was last shown (setTheme hides and
    // shows the main window so that everything repaints with the new colour).
    if (!m_dying)
        applyColours();
    QDialog::showEvent(event);
}

// Returns the code given to endDialog when one was given, otherwise the result of exec.
int cLuaForm::runModal(QWidget* parent) {
    m_modal = true;
    setParent(parent, Qt::Dialog);
    setModal(true);
    applyColours();
    createControls();
    // m_running is set before initialise, so "open" can already end the dialog with endDialog;
    // exec is then never entered.
    m_running = true;
    initialise();
    if (m_ended)
        return m_endCode;  // ended by "open" already
    // Only a form declared with the resizable frame (template style s) can be resized by
    // the user; the others keep the size that fits their controls.
    constexpr uint32_t kResizableFrame = 0x00040000;
    // The fixed size is the one fitToControls gave.
    if (!(m_dialogStyle & kResizableFrame))
        setFixedSize(size());
    const int result = exec();
    // endDialog calls done(code), so the exec result normally matches; m_endCode decides when both
    // exist.
    return m_ended ? m_endCode : result;
}

void cLuaForm::centreOverParent() {
    if (QWidget* parent = parentWidget())
        hostdialogs::centreOverParent(this, parent);
}

// Refuses for a page, before runModal starts, and after a first end, so a second call cannot
// replace the first code.
bool cLuaForm::endDialog(int code) {
    if (!m_modal || !m_running || m_ended)
        return false;
    m_ended = true;
    m_endCode = code;
    done(code);
    return true;
}

// --- events ---------------------------------------------------------------------------------

void cLuaForm::sendEvent(const std::string& name, long long code, long long value) {
    runGuarded([&](lua_State* L) {
        lua_pushlstring(L, name.data(), name.size());
        lua_pushinteger(L, code);
        lua_pushinteger(L, value);
        m_sheet.callPushed("event", m_sheet.interfaceRef, 3, 1);
    });
}

// Splits wParam into its low 16 bits (id) and high 16 bits (code): 0x03000069 gives id 105 and
// code 0x300. Returns true only when an event or key callback was sent.
bool cLuaForm::command(int wParam, std::intptr_t lParam) {
    const int id = wParam & 0xFFFF;
    const int code = (wParam >> 16) & 0xFFFF;
    if (id >= FormTemplate::kFirstId && id <= FormTemplate::kLastId) {
        const std::string name = m_template.controlName(id);
        if (name.empty())
            return false;
        sendEvent(name, code, static_cast<lua_Integer>(lParam));
        return true;
    }
    // Ids 1 and 2 are the Return and Escape commands from keyPressEvent and eventFilter.
    if (id == 1 || id == 2) {
        keyPressed(id == 1 ? "RETURN" : "ESCAPE");
        return true;
    }
    return false;
}

// "?keypressed" is optional: when the sheet defines none, the key is simply dropped.
void cLuaForm::keyPressed(const char* key) {
    runGuarded([&](lua_State* L) {
        lua_pushstring(L, key);
        m_sheet.callPushed("?keypressed", m_sheet.interfaceRef, 1, 0);
    });
}

// Only unmodified keys (or keypad Enter) count. Other keys go to QWidget rather than QDialog, so
// QDialog's own default-button and Escape handling never runs.
void cLuaForm::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            command(1, 0);
            return;
        }
        if (event->key() == Qt::Key_Escape) {
            command(2, 0);
            return;
        }
    }
    // Keys other than these, and any key with other modifiers, go to QWidget's handler.
    QWidget::keyPressEvent(event);
}

// The window's close button only asks the optional "?close" callback; the script decides whether
// to end the form.
void cLuaForm::closeEvent(QCloseEvent* event) {
    event->ignore();  // a form never closes by itself
    runGuarded([this](lua_State*) { m_sheet.callPushed("?close", m_sheet.interfaceRef, 0, 0); });
}

// Watches the form's edits, combo boxes and list boxes. Only the list-box Insert/Delete keys and
// an edit's Return are consumed; every other event continues to the widget.
bool cLuaForm::eventFilter(QObject* watched, QEvent* event) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (w && event->type() == QEvent::KeyPress && qobject_cast<QListWidget*>(w)) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Insert or Delete in a list box becomes kInsertKey or kDeleteKey, with the Shift state (0
        // or 1) as wParam and the list's handle as lParam.
        if (key->key() == Qt::Key_Insert || key->key() == Qt::Key_Delete) {
            const bool shift = key->modifiers() & Qt::ShiftModifier;
            message(key->key() == Qt::Key_Insert ? kInsertKey : kDeleteKey, shift ? 1 : 0,
                    static_cast<std::intptr_t>(HandleRegistry::instance().handleOf(w)));
            return true;
        }
    }
    // Typing into an edit that is full (its limitText length) reports EN_MAXTEXT.
    if (auto* line = qobject_cast<QLineEdit*>(w); line && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString typed = key->text();
        // Only a printable character typed into a full, writable line edit without a selection
        // counts. The key is not consumed, so the edit still receives it.
        if (!typed.isEmpty() && typed[0] >= QChar(' ') && typed[0] != QChar(0x7F) &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && !line->hasSelectedText() &&
            !line->isReadOnly() && line->text().size() >= line->maxLength())
            command(line->property("controlId").toInt() | (kEditMaxText << 16),
                    static_cast<std::intptr_t>(HandleRegistry::instance().handleOf(w)));
    }
    // A multi-line edit that does not want Return leaves it to the form, as a dialog does.
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w); plain && event->type() == QEvent::KeyPress &&
                                                       !plain->property("wantsReturn").toBool()) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Only an unmodified Return or Enter is taken; with a modifier the edit keeps it.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
            command(1, 0);
            return true;
        }
    }
    // Edits, list boxes and combo boxes report getting and losing the focus (whatever their
    // style); a pop-up (a menu, a combo box's list) taking it for a while is no such change.
    if (w && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        const bool in = event->type() == QEvent::FocusIn;
        int code = -1;
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w))
            code = in ? kEditSetFocus : kEditKillFocus;
        else if (qobject_cast<QListWidget*>(w))
            code = in ? kListSetFocus : kListKillFocus;
        else if (qobject_cast<QComboBox*>(w))
            code = in ? kComboSetFocus : kComboKillFocus;
        // Watched widgets of other kinds leave code at -1 and report no focus change.
        if (code >= 0)
            command(w->property("controlId").toInt() | (code << 16),
                    static_cast<std::intptr_t>(HandleRegistry::instance().handleOf(w)));
    }
    // Events that were not consumed continue to QDialog's filter.
    return QDialog::eventFilter(watched, event);
}

// Calls "event"(name, row, column) and converts the result with displayValueText. An unnamed view,
// a failed call or a raised error leaves the text empty.
QString cLuaForm::displayText(QWidget* view, std::int64_t row, int column) {
    const std::string name = nameOf(view);
    if (name.empty())
        return {};
    QString text;
    runGuarded([&](lua_State* L) {
        const int top = lua_gettop(L);
        lua_pushlstring(L, name.data(), name.size());
        lua_pushinteger(L, row);
        lua_pushinteger(L, column);
        if (!m_sheet.callPushed("event", m_sheet.interfaceRef, 3, 1))
            return;
        // The call succeeded but left no result, so the cell shows "(none)".
        if (lua_gettop(L) == top) {
            text = "(none)";  // the call failed and left no result
            return;
        }
        size_t length = 0;
        displayValueText(L);  // raises for a value of another type
        const char* bytes = lua_tolstring(L, -1, &length);
        text = QString::fromStdString(CodePage::toUtf8(std::string_view(bytes, length)));
    });
    return text;
}

// Handles the form's own messages and passes any other to cWin::message.
std::intptr_t cLuaForm::message(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam) {
    switch (msg) {
        case kActivate:
            runGuarded([&](lua_State*) { m_sheet.callFunction(m_sheet.interfaceRef, "?activate", "b", lParam != 0); });
            return 0;
        case kInterfaceQuery:
            // Writes the interface reference into the caller's int32 at lParam; a null lParam gets
            // nothing.
            if (lParam)
                *reinterpret_cast<int32_t*>(lParam) = m_sheet.interfaceRef;
            return 0;
        case kTimerTick:
            runGuarded([this](lua_State*) { m_sheet.callPushed("?timer", m_sheet.interfaceRef, 0, 0); });
            return 0;
        // The handle must belong to a list box that is this form's control with that id; the event
        // code is the message number and the value is wParam.
        case kInsertKey:
        case kDeleteKey: {
            QWidget* list = HandleRegistry::instance().widget(static_cast<WindowHandle>(lParam));
            const int id = list ? list->property("controlId").toInt() : 0;
            // control(id) == list rejects the handle of a list box that is not this form's control
            // with that id.
            if (list && qobject_cast<QListWidget*>(list) && id >= FormTemplate::kFirstId && id <= FormTemplate::kLastId &&
                control(id) == list) {
                sendEvent(m_template.controlName(id), msg, static_cast<lua_Integer>(wParam));
                return 0;
            }
            return 0;
        }
        case kSelectSeparator: {
            QWidget* list = HandleRegistry::instance().widget(static_cast<WindowHandle>(lParam));
            // wParam is read back as signed, so an index of -1 stays -1.
            if (cLbGrid* grid = list ? listGrid(list->property("controlId").toInt()) : nullptr)
                grid->setHighlightedSeparator(static_cast<int>(static_cast<std::intptr_t>(wParam)));
            return 0;
        }
        case kListGridHeader: {
            QWidget* list = HandleRegistry::instance().widget(static_cast<WindowHandle>(lParam));
            if (cLbGrid* grid = list ? listGrid(list->property("controlId").toInt()) : nullptr)
                grid->updateHeader();
            return 0;
        }
        default:
            // Messages other than those above are left to cWin.
            return cWin::message(msg, wParam, lParam);
    }
}

// A grid is drawn only when both steps are at least 5 pixels. Lines fall on each multiple of the
// step, never at 0.
void cLuaForm::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    const appmetrics::GridStep step = appmetrics::gridStep();
    if (step.x < 5 || step.y < 5)
        return;
    QColor c = appmetrics::themeColour();
    // Moves each channel 20 toward the middle: 200 becomes 180 and 50 becomes 70.
    auto shift = [](int v) { return v < 127 ? v + 20 : v - 20; };
    QPainter painter(this);
    painter.setPen(QPen(QColor(shift(c.red()), shift(c.green()), shift(c.blue())), 1));
    for (int x = step.x; x < width(); x += step.x)
        painter.drawLine(x, 0, x, height());
    for (int y = step.y; y < height(); y += step.y)
        painter.drawLine(0, y, width(), y);
}
