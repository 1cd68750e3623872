// The database properties dialog.
#include "database_properties.h"

#include "sql_viewer.h"
#include "database_property_rows.h"

#include "image_lists.h"

#include <Qsci/qsciscintilla.h>

#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace dorvel::tools {

// Reads everything once, through DatabaseFacts, DatabasePropertyRows and CollationNames, and
// builds three tabs from it: General (bold name, read-only fact fields, DDL viewer), Settings and
// Collations; nothing is read again while the dialog is open.
Tdlg_dorv_Props::Tdlg_dorv_Props(const db::Tdm_dorv_Main &dataModule, int database, QWidget *parent)
    : QDialog(parent), FPages(new QTabWidget(this))
{
    setWindowTitle(QStringLiteral("Database Properties"));
    const TDatabaseFacts facts = DatabaseFacts(dataModule, database);

    auto *general = new QWidget(FPages);
    auto *form = new QFormLayout(general);
    FName = new QLabel(facts.Name, general);
    QFont bold = FName->font();
    bold.setBold(true);
    FName->setFont(bold);
    form->addRow(FName);
    // These labels are also the keys FieldText looks up, colon included, so changing a label here
    // changes which text FieldText("Size:") and the like return.
    const QPair<QString, QString> fields[] = {
        {QStringLiteral("Filename:"), facts.FileName}, {QStringLiteral("Size:"), facts.SizeText},
        {QStringLiteral("Created:"), facts.Created},   {QStringLiteral("Modified:"), facts.Modified},
        {QStringLiteral("Accessed:"), facts.Accessed},
    };
    for (const auto &field : fields) {
        auto *edit = new QLineEdit(field.second, general);
        edit->setReadOnly(true);
        form->addRow(field.first, edit);
        // Each label is stored with its edit in the order shown, which is the only way FieldText
        // reaches the edits afterwards.
        FFields.append({field.first, edit});
    }
    FDDL = ui::NewSQLViewer(general);
    FDDL->setText(facts.DDL);
    form->addRow(QStringLiteral("DDL:"), FDDL);
    FPages->addTab(general, QStringLiteral(" General "));

    FPropList = new QTreeWidget(FPages);
    FPropList->setColumnCount(2);
    FPropList->setHeaderLabels({QStringLiteral("    Property"), QStringLiteral("Value")});
    FPropList->header()->resizeSection(0, 250);
    FPropList->header()->resizeSection(1, 300);
    FPropList->header()->setSectionsClickable(false);
    FPropList->setRootIsDecorated(false);
    FPropList->setMouseTracking(true);
    // Repainting is held off while the rows are added and switched back on after the loop; leaving
    // it off would keep the list from redrawing.
    FPropList->setUpdatesEnabled(false);
    for (const TPropertyRow &row : DatabasePropertyRows(dataModule, database)) {
        auto *item = new QTreeWidgetItem(FPropList);
        // A separator row gets no item flags, so it cannot be selected or focused, and is drawn as
        // a 6-pixel grey band across both columns; continue skips the caption, value and icon.
        if (row.Separator) {
            item->setFlags(Qt::NoItemFlags);
            item->setSizeHint(0, QSize(0, 6));
            item->setBackground(0, QColor(192, 192, 192));
            item->setBackground(1, QColor(192, 192, 192));
            continue;
        }
        item->setText(0, row.Caption);
        item->setText(1, row.Value);
        item->setIcon(0, ui::ObjectImage(row.ImageIndex));
    }
    FPropList->setUpdatesEnabled(true);
    FPages->addTab(FPropList, QStringLiteral("Settings"));

    FColList = new QTreeWidget(FPages);
    FColList->setColumnCount(1);
    FColList->setHeaderHidden(true);
    FColList->setRootIsDecorated(false);
    for (const QString &name : CollationNames(dataModule)) {
        auto *item = new QTreeWidgetItem(FColList);
        item->setText(0, name);
        item->setIcon(0, ui::ObjectImage(11));
    }
    FPages->addTab(FColList, QStringLiteral("Collations"));
    // Three pages were added in order, so index 0 opens the dialog on General.
    FPages->setCurrentIndex(0);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(FPages, 1);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    resize(600, 520);
}

// Linear search by exact label; the first match wins, and an unknown label yields an empty string,
// the same as a field whose value is empty.
QString Tdlg_dorv_Props::FieldText(const QString &label) const
{
    for (const auto &field : FFields)
        if (field.first == label)
            return field.second->text();
    return QString();
}

void ShowDatabaseProperties(const db::Tdm_dorv_Main &dataModule, int database, QWidget *parent)
{
    // The dialog lives on the stack: exec blocks until OK or close, and the dialog and its widgets
    // are destroyed on return.
    Tdlg_dorv_Props dialog(dataModule, database, parent);
    dialog.exec();
}

} // namespace dorvel::tools
