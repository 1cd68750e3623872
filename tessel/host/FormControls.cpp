/*
 * Builds Qt widgets for the items of a dialog template. createFormControl dispatches on the
 * control class to a maker that reads the item's style and extended-style bits: frames, scroll
 * bars, alignment, case and digit limits, read-only state, selection modes and date formats.
 * FormTextEdit and TypedTextFilter shape typing in multi-line edits, and FormComboBox reports
 * whether a popup closed with a choice. FormDateTimeEdit has an optional check box, and
 * setDateTimeEmpty and isDateTimeEmpty share the 'noDate' and 'dateBeforeEmpty' properties.
 */
#include "FormControls.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QValidator>

#include "FormHeader.h"
#include "FormListView.h"
#include "ListBoxRows.h"

// Declared ahead so the link control case of createFormControl can use it.
QString numberedLinks(const QString& text);

namespace {

QString textOf(const DialogTemplateItem& item) { return QString::fromStdU16String(item.text); }

// A list box's or multi-line edit's frame and scroll bars from its letters: a frame with B, C
// or S; a vertical bar with | (always shown with disableNoScroll), a horizontal one with _.
void applyFrameAndBars(QAbstractScrollArea* area, const DialogTemplateItem& item, bool disableNoScroll) {
    // With style 0x00300000 and disableNoScroll false, both bars show as needed; without
    // 0x00200000 the vertical bar stays off whatever disableNoScroll says.
    const bool framed = (item.style & 0x00800000) || (item.exStyle & 0x00000200) || (item.exStyle & 0x00020000);
    area->setFrameShape(framed ? QFrame::StyledPanel : QFrame::NoFrame);
    area->setVerticalScrollBarPolicy(!(item.style & 0x00200000) ? Qt::ScrollBarAlwaysOff
                                     : disableNoScroll         ? Qt::ScrollBarAlwaysOn
                                                               : Qt::ScrollBarAsNeeded);
    area->setHorizontalScrollBarPolicy((item.style & 0x00100000) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

QWidget* makeButton(const DialogTemplateItem& item, QWidget* parent) {
    // The low four bits choose the kind: 2, 3, 5 and 6 a check box, 4 and 9 a radio button, 7 a
    // group box, 14 and 15 a command link, anything else a push button that is the default only
    // for 1.
    const uint32_t type = item.style & 0xF;
    switch (type) {
        case 0x2: case 0x3: case 0x5: case 0x6: {
            auto* box = new QCheckBox(textOf(item), parent);
            if (item.style & 0x20)
                box->setLayoutDirection(Qt::RightToLeft);  // text left of the box
            return box;
        }
        case 0x4: case 0x9: return new QRadioButton(textOf(item), parent);
        case 0x7: return new QGroupBox(textOf(item), parent);
        case 0xE: case 0xF: return new QCommandLinkButton(textOf(item), parent);
        default: {
            auto* button = new QPushButton(textOf(item), parent);
            button->setDefault(type == 0x1);
            return button;
        }
    }
}

// Typed text becomes upper or lower case.
void upperOrLowerCase(QLineEdit* edit, bool upper) {
    // textEdited fires only for user edits, so the setText below does not call this again; the
    // cursor is put back because setText moves it to the end.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, upper](const QString& text) {
        const QString changed = upper ? text.toUpper() : text.toLower();
        if (changed != text) {
            const int pos = edit->cursorPosition();
            edit->setText(changed);
            edit->setCursorPosition(pos);
        }
    });
}

// What a multi-line edit lets the user type: upper or lower case only, or digits only.
class TypedTextFilter : public QObject {
public:
    // Parented to the edit, so it is destroyed with it.
    TypedTextFilter(QPlainTextEdit* edit, bool upper, bool lower, bool digits)
        : QObject(edit), m_edit(edit), m_upper(upper), m_lower(lower), m_digits(digits) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only key presses with printable text and without Ctrl or Alt are judged; control
        // characters, 0x7F and shortcuts pass on untouched.
        if (watched != m_edit || event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        if (text.isEmpty() || text[0] < QChar(' ') || text[0] == QChar(0x7F) ||
            (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            return false;
        // Under the digit limit, one non-digit swallows the whole key press; digits then pass the
        // case step unchanged.
        if (m_digits) {
            for (QChar c : text)
                if (!c.isDigit())
                    return true;  // refused
        }
        // Upper case wins when both case flags are set. Text already in the wanted case goes to
        // the editor's own handling; otherwise, for example 'a' under upper case, 'A' is inserted
        // here and the key is consumed.
        const QString typed = m_upper ? text.toUpper() : m_lower ? text.toLower() : text;
        if (typed == text)
            return false;
        m_edit->textCursor().insertText(typed);
        m_edit->ensureCursorVisible();
        return true;
    }

private:
    QPlainTextEdit* m_edit;
    bool m_upper, m_lower, m_digits;
};

// A multi-line edit in which every line break is a real one. The text widget makes
// Shift+Return (and with some styles Ctrl+Return) a Unicode line separator, which shows as a
// break and reads as one through getText, but splits no line: the calculator and every
// line-wise reading would see one line. Pasted separators become breaks as well.
class FormTextEdit : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Only an editable edit turns Return or Enter with Shift or Ctrl, and without Alt or Meta,
        // into a new block; a plain Return goes to the base class.
        const bool lineBreak = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (lineBreak && !isReadOnly() && (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) &&
            !(event->modifiers() & (Qt::AltModifier | Qt::MetaModifier))) {
            textCursor().insertBlock();
            ensureCursorVisible();
            event->accept();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }

    void insertFromMimeData(const QMimeData* source) override {
        // Non-text data and read-only edits keep the base behaviour.
        if (!source || !source->hasText() || isReadOnly()) {
            QPlainTextEdit::insertFromMimeData(source);
            return;
        }
        QString text = source->text();
        // \r\n is replaced first, so each Windows line end leaves a single break.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QChar::LineSeparator, QChar('\n'));
        text.replace(QChar::ParagraphSeparator, QChar('\n'));
        textCursor().insertText(text);
        ensureCursorVisible();
    }
};

QWidget* makeEdit(const DialogTemplateItem& item, QWidget* parent) {
    // Bit 0x4 selects a multi-line FormTextEdit; otherwise a one-line QLineEdit is made.
    if (item.style & 0x4) {
        auto* edit = new FormTextEdit(textOf(item).replace("\r\n", "\n"), parent);
        applyFrameAndBars(edit, item, false);
        // The filter is installed only when a case or digit bit is set.
        if (item.style & (0x8 | 0x10 | 0x2000))
            edit->installEventFilter(new TypedTextFilter(edit, item.style & 0x8, item.style & 0x10, item.style & 0x2000));
        edit->setReadOnly(item.style & 0x800);
        // Wrapping is off when 0x80 or the horizontal-bar bit 0x00100000 is set, and at the widget
        // width otherwise.
        edit->setLineWrapMode((item.style & 0x80) || (item.style & 0x00100000) ? QPlainTextEdit::NoWrap
                                                                                : QPlainTextEdit::WidgetWidth);
        // Tab moves the focus instead of inserting a tab character.
        edit->setTabChangesFocus(true);
        return edit;
    }
    auto* edit = new QLineEdit(textOf(item), parent);
    edit->setReadOnly(item.style & 0x800);
    // 0x1 centres and 0x2 right-aligns; centring wins when both are set.
    if (item.style & 0x1)
        edit->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    else if (item.style & 0x2)
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (item.style & 0x2000)
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
    if (item.style & 0x8 || item.style & 0x10)
        upperOrLowerCase(edit, item.style & 0x8);
    // A one-line edit only has the frame on or off, taken from the style bit or extended bit
    // 0x200.
    edit->setFrame((item.style & 0x00800000) || (item.exStyle & 0x200));
    return edit;
}

QWidget* makeStatic(const DialogTemplateItem& item, QWidget* parent) {
    // The low five bits choose the kind: 4, 5 and 6 give a filled frame in black, gray or white
    // with no text, and the rest give a label.
    const uint32_t type = item.style & 0x1F;
    if (type >= 0x4 && type <= 0x6) {
        auto* frame = new QFrame(parent);
        frame->setAutoFillBackground(true);
        QPalette p = frame->palette();
        p.setColor(QPalette::Window, type == 0x4 ? Qt::black : type == 0x5 ? Qt::gray : Qt::white);
        frame->setPalette(p);
        return frame;
    }
    auto* label = new QLabel(textOf(item), parent);
    // Word wrap is off for kind 0xB and whenever bit 0x4000 is set.
    label->setWordWrap(type != 0xB && !(item.style & 0x4000));
    // Kind 2 aligns right and 1 centres, while the others align left; the text always sits at the
    // top.
    Qt::Alignment a = type == 0x2 ? Qt::AlignRight : type == 0x1 ? Qt::AlignHCenter : Qt::AlignLeft;
    label->setAlignment(a | Qt::AlignTop);
    if (item.style & 0x1000)
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return label;
}

}  // namespace

const char* registryClassOf(FormControlClass kind) {
    switch (kind) {
        case FormControlClass::Button: return "button";
        case FormControlClass::Edit: return "edit";
        case FormControlClass::Static: return "static";
        case FormControlClass::ListBox: return "listbox";
        case FormControlClass::ScrollBar: return "scrollbar";
        case FormControlClass::ComboBox: return "combobox";
        case FormControlClass::Header: return "SysHeader32";
        case FormControlClass::DateTime: return "SysDateTimePick32";
        case FormControlClass::ListView: return "SysListView32";
        case FormControlClass::SysLink: return "SysLink";
    }
    // Covers values outside the enumeration.
    return "static";
}

QWidget* createFormControl(const DialogTemplateItem& item, FormControlClass kind, QWidget* parent) {
    switch (kind) {
        case FormControlClass::Button: return makeButton(item, parent);
        case FormControlClass::Edit: return makeEdit(item, parent);
        case FormControlClass::Static: return makeStatic(item, parent);
        case FormControlClass::ListBox: {
            auto* list = new QListWidget(parent);
            // Sorting places added items only (addString); the view never re-sorts by itself,
            // so that insertString keeps the index it was given.
            listbox::setListStyle(list, item.style & 0x2, item.style & 0x80);
            list->setItemDelegate(new listbox::PlainRowDelegate(list));
            applyFrameAndBars(list, item, item.style & 0x1000);  // d: disable-no-scroll
            // Bit 0x4000 turns selection off and outranks 0x800, which gives extended selection;
            // with neither bit the list has single selection.
            list->setSelectionMode(item.style & 0x4000   ? QAbstractItemView::NoSelection
                                   : item.style & 0x800  ? QAbstractItemView::ExtendedSelection
                                                         : QAbstractItemView::SingleSelection);
            return list;
        }
        // The style is not read, and the bar is always horizontal.
        case FormControlClass::ScrollBar: return new QScrollBar(Qt::Horizontal, parent);
        case FormControlClass::ComboBox: {
            auto* combo = new FormComboBox(parent);
            const uint32_t type = item.style & 0x3;
            // Low bits 1 or 2 make the box editable; 0 and 3 leave it a pick list.
            combo->setEditable(type == 0x1 || type == 0x2);
            combo->setProperty("sorted", (item.style & 0x100) != 0);
            combo->setInsertPolicy(QComboBox::NoInsert);  // Return goes to the form, adds nothing
            const bool upper = item.style & 0x2000;
            combo->setProperty("upperCase", upper);
            // lineEdit exists only for an editable box, so the upper-case handler is attached just
            // then, while the property is set either way.
            if (upper && combo->lineEdit())
                upperOrLowerCase(combo->lineEdit(), true);
            // A pick list ignores the template text.
            if (!textOf(item).isEmpty() && combo->isEditable())
                combo->setEditText(textOf(item));
            return combo;
        }
        case FormControlClass::Header: {
            auto* header = new FormHeader(item.style & 0x400, parent);
            header->setSectionsClickable(item.style & 0x2);
            return header;
        }
        case FormControlClass::DateTime: {
            auto* edit = new FormDateTimeEdit(item.style & 0x2, parent);
            const uint32_t format = item.style & 0xC;
            // With bits 0x1 and 0x8 both set the format is time only, without a calendar popup;
            // otherwise 0x4 gives the long day-name date, 0xC a four-digit year and any other
            // value a two-digit year.
            if ((item.style & 0x9) == 0x9) {
                edit->setDisplayFormat("HH:mm:ss");
            } else {
                edit->setDisplayFormat(format == 0x4 ? "dddd d MMMM yyyy" : format == 0xC ? "dd/MM/yyyy" : "dd/MM/yy");
                edit->setCalendarPopup(true);
            }
            return edit;
        }
        case FormControlClass::ListView: {
            return new FormListView(parent);
        }
        case FormControlClass::SysLink: {
            auto* label = new QLabel(numberedLinks(textOf(item)), parent);
            label->setTextFormat(Qt::RichText);
            label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
            label->setOpenExternalLinks(false);
            label->setAlignment((item.style & 0x20 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
            return label;
        }
    }
    return new QWidget(parent);
}

void FormComboBox::showPopup() {
    // m_watching makes sure the filters on the view and its viewport are installed once, at the
    // first opening.
    if (!m_watching && view()) {
        // Watched after the list's own handling was installed, so seen before it acts.
        view()->installEventFilter(this);
        view()->viewport()->installEventFilter(this);
        m_watching = true;
    }
    // Each opening starts with no choice made, and onPopup(true) is called before the list shows.
    m_choosing = false;
    if (onPopup)
        onPopup(true);
    QComboBox::showPopup();
}

void FormComboBox::hidePopup() {
    // wasOpen is read before the base class hides the list, so onListEnd and onPopup(false) fire
    // only for a popup that was really showing.
    const bool wasOpen = view() && view()->isVisible();
    if (wasOpen && onListEnd)
        onListEnd(m_choosing);
    // Cleared so a later close does not report a stale choice.
    m_choosing = false;
    QComboBox::hidePopup();
    if (wasOpen && onPopup)
        onPopup(false);
}

bool FormComboBox::eventFilter(QObject* watched, QEvent* event) {
    if (view() && (watched == view() || watched == view()->viewport())) {
        if (event->type() == QEvent::MouseButtonRelease) {
            // The release point is mapped into the viewport, since the event may come from the
            // view itself, whose coordinates differ.
            const QPoint at = view()->viewport()->mapFrom(static_cast<QWidget*>(watched),
                                                          static_cast<QMouseEvent*>(event)->position().toPoint());
            const QModelIndex item = view()->indexAt(at);
            // A click counts as a choice only on a valid, enabled item; a click on empty space
            // leaves false.
            m_choosing = item.isValid() && (item.flags() & Qt::ItemIsEnabled);
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select)
                m_choosing = view()->currentIndex().isValid();
        }
    }
    // The event always goes on to the base class, so the combo box still makes its own selection.
    return QComboBox::eventFilter(watched, event);
}

FormDateTimeEdit::FormDateTimeEdit(bool noDateBox, QWidget* parent)
    : QDateTimeEdit(QDateTime::currentDateTime(), parent) {
    if (!noDateBox)
        return;
    m_box = new QCheckBox(this);
    m_box->setChecked(true);
    m_box->setFocusPolicy(Qt::NoFocus);  // Space in the picker toggles it, as for the native one
    // The left text margin moves the date text past the box, two pixels beyond its width.
    lineEdit()->setTextMargins(m_box->sizeHint().width() + 2, 0, 0, 0);
}

void FormDateTimeEdit::resizeEvent(QResizeEvent* event) {
    QDateTimeEdit::resizeEvent(event);
    if (m_box) {
        const QSize box = m_box->sizeHint();
        // The box sits 3 pixels from the left and is centred vertically; for height 24 and a box
        // 14 high, its top is at (24-14)/2 = 5.
        m_box->setGeometry(3, (height() - box.height()) / 2, box.width(), box.height());
    }
}

void FormDateTimeEdit::keyPressEvent(QKeyEvent* event) {
    // Unmodified Space toggles the box through click, which emits its signals; every other key
    // goes to the editor.
    if (m_box && event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        m_box->click();
        return;
    }
    QDateTimeEdit::keyPressEvent(event);
}

void setDateTimeEmpty(QDateTimeEdit* edit, bool empty, const QDateTime& dateTime) {
    // The edit's signals stay blocked for the whole change, so neither blanking nor restoring
    // emits dateTimeChanged.
    const QSignalBlocker quiet(edit);
    if (empty) {
        // The date is saved only when the edit is not already empty, so emptying twice keeps the
        // earlier saved date instead of the minimum.
        if (!isDateTimeEmpty(edit))
            edit->setProperty("dateBeforeEmpty", edit->dateTime());
        // The special value text is shown when the value equals the minimum, so setting the
        // minimum shows a blank.
        edit->setSpecialValueText(" ");
        edit->setDateTime(edit->minimumDateTime());
    } else {
        const QDateTime before = edit->property("dateBeforeEmpty").toDateTime();
        edit->setSpecialValueText(QString());
        // The restored date is the given one if valid, else the saved one, else the current date
        // and time.
        edit->setDateTime(dateTime.isValid() ? dateTime : before.isValid() ? before : QDateTime::currentDateTime());
    }
    edit->setProperty("noDate", empty);
    // Only a FormDateTimeEdit that has its box gets it updated, checked meaning a date is set,
    // with the box's signals blocked too.
    if (auto* picker = dynamic_cast<FormDateTimeEdit*>(edit); picker && picker->noDateBox()) {
        const QSignalBlocker quietBox(picker->noDateBox());
        picker->noDateBox()->setChecked(!empty);
    }
}

// An edit never emptied has no such property, which converts to false.
bool isDateTimeEmpty(const QDateTimeEdit* edit) { return edit->property("noDate").toBool(); }

QString numberedLinks(const QString& text) {
    // Each <a> or <a ...> opening tag, in any case, becomes <a href="N"> with N counting from 0,
    // so 'x <a>one</a> <A HREF=y>two</a>' gets hrefs 0 and 1; the old attributes are dropped, and
    // the closing tags and other text are copied unchanged.
    static const QRegularExpression anchor(R"(<a(\s[^>]*)?>)", QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype last = 0;
    int index = 0;
    for (auto it = anchor.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        out += QString("<a href=\"%1\">").arg(index++);
        last = m.capturedEnd();
    }
    out += text.mid(last);
    return out;
}
