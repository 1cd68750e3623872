/*
 * Builds the modeless find dialog and ties it to process-wide state. The search text follows every
 * edit of the field, and the dialog's position is stored when a search starts, so the next dialog
 * opens with that text at that place. The owner plugs in handlers for Find Next and for closing.
 * The dialog shows itself in its constructor and deletes itself when closed.
 */
#include "GridFindDialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Shared by every find dialog of the process, like the search buffer of all grids.
QString& sharedText() {
    // Function-local statics, so both values outlive every dialog and are created on first use.
    static QString text;
    return text;
}

std::optional<QPoint>& sharedPosition() {
    static std::optional<QPoint> position;
    return position;
}

}  // namespace

GridFindDialog::GridFindDialog(QWidget* owner) : QDialog(owner) {
    setWindowTitle("Find");
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);

    auto* label = new QLabel("Find what:", this);
    m_text = new QLineEdit(this);
    // The field takes at most kSearchTextMax characters, and the shared text is only ever set from
    // it.
    m_text->setMaxLength(kSearchTextMax);
    m_text->setText(sharedText());
    label->setBuddy(m_text);

    m_wholeWord = new QCheckBox("Match whole word only", this);
    m_matchCase = new QCheckBox("Match case", this);

    auto* direction = new QGroupBox("Direction", this);
    m_up = new QRadioButton("Up", direction);
    m_down = new QRadioButton("Down", direction);
    m_down->setChecked(true);
    auto* directionLayout = new QHBoxLayout(direction);
    directionLayout->addWidget(m_up);
    directionLayout->addWidget(m_down);

    m_findNext = new QPushButton("Find Next", this);
    // Enter in the text field presses Find Next, and Cancel is kept from becoming the default.
    m_findNext->setDefault(true);
    m_cancel = new QPushButton("Cancel", this);
    m_cancel->setAutoDefault(false);

    auto* checks = new QVBoxLayout;
    checks->addStretch();
    checks->addWidget(m_wholeWord);
    checks->addWidget(m_matchCase);

    auto* grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0);
    grid->addWidget(m_text, 0, 1, 1, 2);
    grid->addWidget(m_findNext, 0, 3);
    grid->addLayout(checks, 1, 0, 1, 2);
    grid->addWidget(direction, 1, 2);
    grid->addWidget(m_cancel, 1, 3, Qt::AlignTop);
    // The dialog takes the layout's size and cannot be resized.
    grid->setSizeConstraint(QLayout::SetFixedSize);

    // Every edit, not only a search, becomes the shared text.
    connect(m_text, &QLineEdit::textChanged, this, [this](const QString& text) {
        sharedText() = text;
        updateFindButton();
    });
    connect(m_findNext, &QPushButton::clicked, this, [this] { findNext(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { reject(); });
    // Escape, "Cancel" and the close button all end in finished(); the owner may then forget
    // the dialog, which deletes itself.
    connect(this, &QDialog::finished, this, [this] {
        // The handler runs at most once per dialog, however often finished() is emitted.
        if (m_closedReported)
            return;
        m_closedReported = true;
        if (m_closedHandler)
            m_closedHandler();
    });
    updateFindButton();

    // Without a stored position, the window system places the dialog.
    if (const std::optional<QPoint>& position = sharedPosition())
        move(*position);
    show();
    m_text->setFocus();
    m_text->selectAll();
}

GridFindDialog::~GridFindDialog() = default;

GridSearchOptions GridFindDialog::options() const {
    GridSearchOptions options;
    options.down = m_down->isChecked();
    options.wholeWord = m_wholeWord->isChecked();
    options.matchCase = m_matchCase->isChecked();
    return options;
}

void GridFindDialog::setOptions(const GridSearchOptions& options) {
    (options.down ? m_down : m_up)->setChecked(true);
    m_wholeWord->setChecked(options.wholeWord);
    m_matchCase->setChecked(options.matchCase);
}

QString GridFindDialog::searchText() const { return m_text->text(); }

void GridFindDialog::setSearchText(const QString& text) { m_text->setText(text); }

void GridFindDialog::onFindNext(std::function<void()> handler) { m_findNextHandler = std::move(handler); }

void GridFindDialog::onClosed(std::function<void()> handler) { m_closedHandler = std::move(handler); }

QString GridFindDialog::sharedSearchText() { return sharedText(); }

std::optional<QPoint> GridFindDialog::rememberedPosition() { return sharedPosition(); }

void GridFindDialog::resetShared() {
    sharedText().clear();
    sharedPosition().reset();
}

void GridFindDialog::findNext() {
    // An empty search text does nothing and leaves the stored position unchanged.
    if (m_text->text().isEmpty())
        return;
    sharedText() = m_text->text();
    // The position is stored before the handler runs, so a handler that closes the dialog still
    // leaves it remembered.
    sharedPosition() = pos();
    if (m_findNextHandler)
        m_findNextHandler();
}

// Like the system's dialog: nothing to find, no "Find Next".
void GridFindDialog::updateFindButton() { m_findNext->setEnabled(!m_text->text().isEmpty()); }
