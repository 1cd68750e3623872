#include "FormControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableView>
#include <QValidator>

#include "FormHeader.h"
#include "ListBoxRows.h"

QString numberedLinks(const QString& text);

namespace {

QString textOf(const DialogTemplateItem& item) { return QString::fromStdU16String(item.text); }

QWidget* makeButton(const DialogTemplateItem& item, QWidget* parent) {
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

QWidget* makeEdit(const DialogTemplateItem& item, QWidget* parent) {
    if (item.style & 0x4) {
        auto* edit = new QPlainTextEdit(textOf(item).replace("\r\n", "\n"), parent);
        edit->setReadOnly(item.style & 0x800);
        edit->setLineWrapMode((item.style & 0x80) || (item.style & 0x00100000) ? QPlainTextEdit::NoWrap
                                                                                : QPlainTextEdit::WidgetWidth);
        edit->setTabChangesFocus(true);
        return edit;
    }
    auto* edit = new QLineEdit(textOf(item), parent);
    edit->setReadOnly(item.style & 0x800);
    if (item.style & 0x1)
        edit->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    else if (item.style & 0x2)
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (item.style & 0x2000)
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
    if (item.style & 0x8 || item.style & 0x10) {
        const bool upper = item.style & 0x8;
        QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, upper](const QString& text) {
            const QString changed = upper ? text.toUpper() : text.toLower();
            if (changed != text) {
                const int pos = edit->cursorPosition();
                edit->setText(changed);
                edit->setCursorPosition(pos);
            }
        });
    }
    edit->setFrame((item.style & 0x00800000) || (item.exStyle & 0x200));
    return edit;
}

QWidget* makeStatic(const DialogTemplateItem& item, QWidget* parent) {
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
    label->setWordWrap(type != 0xB && !(item.style & 0x4000));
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
            list->setSelectionMode(item.style & 0x4000   ? QAbstractItemView::NoSelection
                                   : item.style & 0x800  ? QAbstractItemView::ExtendedSelection
                                                         : QAbstractItemView::SingleSelection);
            return list;
        }
        case FormControlClass::ScrollBar: return new QScrollBar(Qt::Horizontal, parent);
        case FormControlClass::ComboBox: {
            auto* combo = new QComboBox(parent);
            const uint32_t type = item.style & 0x3;
            combo->setEditable(type == 0x1 || type == 0x2);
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
            auto* edit = new QDateTimeEdit(QDateTime::currentDateTime(), parent);
            const uint32_t format = item.style & 0xC;
            if ((item.style & 0x9) == 0x9) {
                edit->setDisplayFormat("HH:mm:ss");
            } else {
                edit->setDisplayFormat(format == 0x4 ? "dddd d MMMM yyyy" : format == 0xC ? "dd/MM/yyyy" : "dd/MM/yy");
                edit->setCalendarPopup(true);
            }
            return edit;
        }
        case FormControlClass::ListView: {
            auto* view = new QTableView(parent);
            view->setSelectionBehavior(QAbstractItemView::SelectRows);
            view->setSelectionMode(QAbstractItemView::SingleSelection);
            view->verticalHeader()->hide();
            view->setShowGrid(true);
            view->setEditTriggers(QAbstractItemView::NoEditTriggers);
            view->setSortingEnabled(false);
            return view;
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

FormListModel::FormListModel(TextSource source, QObject* parent)
    : QAbstractTableModel(parent), m_source(std::move(source)) {}

int FormListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows; }
int FormListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant FormListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return m_source ? m_source(index.row(), index.column()) : QString();
    if (role == Qt::TextAlignmentRole)
        return m_columns[static_cast<size_t>(index.column())].alignment;
    return {};
}

QVariant FormListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(m_columns.size()))
        return {};
    if (role == Qt::DisplayRole)
        return m_columns[static_cast<size_t>(section)].title;
    if (role == Qt::TextAlignmentRole)
        return m_columns[static_cast<size_t>(section)].alignment;
    return {};
}

void FormListModel::setItemCount(int rows) {
    beginResetModel();
    m_rows = std::max(0, rows);
    endResetModel();
}

int FormListModel::addColumn(const QString& title, int alignment) {
    const int at = static_cast<int>(m_columns.size());
    beginInsertColumns({}, at, at);
    m_columns.push_back({title, alignment | Qt::AlignVCenter});
    endInsertColumns();
    return at;
}

bool FormListModel::deleteColumn(int column) {
    if (column < 0 || column >= static_cast<int>(m_columns.size()))
        return false;
    beginRemoveColumns({}, column, column);
    m_columns.erase(m_columns.begin() + column);
    endRemoveColumns();
    return true;
}

QString numberedLinks(const QString& text) {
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
