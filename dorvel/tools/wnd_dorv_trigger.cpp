// The trigger window.
#include "wnd_dorv_trigger.h"

#include "sql_viewer.h"
#include "line_number_margin.h"
#include "property_list.h"
#include "table_property_rows.h"

#include "omni_bar.h"

#include "sql_text.h"
#include "sqlite_api.h"

#include <Qsci/qsciscintilla.h>

#include <QHeaderView>
#include <QLabel>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace dorvel::tools {

namespace {

// The image of the property list's icon column.
constexpr int PropertyImage = 2;

} // namespace

// Finds the table by reading `tbl_name` from the `sqlite_master` of the schema named by the
// database index. The schema name is quoted as an identifier and the trigger name as a literal.
QString TriggerTableName(const db::Tdm_dorv_Main &dataModule, int database, const QString &trigger)
{
    // The checks come first so that `GetDatabase` is only called with an index inside
    // `0..DatabaseCount()-1`. Without a connection, or with a bad index, the result is an empty
    // string.
    if (!dataModule.Connection() || database < 0 || database >= int(dataModule.DatabaseCount()))
        return QString();
    // The name is a literal with its quotes doubled: a trigger named o'clock still finds its row.
    const QString sql = QStringLiteral("select tbl_name from %1.sqlite_master where name = %2 order by name")
                            .arg(db::QuoteIdentifier(dataModule.GetDatabase(database).Name), db::QuoteLiteral(trigger));
    return db::QueryValue(dataModule.Connection(), sql).toText();
}

// Builds the omni bar, the two tab pages and a status bar in one zero-margin column. The tabs get
// stretch 1, so they take all the spare height.
Twnd_dorv_Trigger::Twnd_dorv_Trigger(db::Tdm_dorv_Main &dataModule, ui::TLayoutManagerINIStorage *storage,
                                     QWidget *parent)
    : ui::TLMForm(storage, QStringLiteral("wnd_dorv_Trigger"), parent), FDataModule(dataModule)
{
    // Closing the window destroys it, together with its child widgets.
    setAttribute(Qt::WA_DeleteOnClose);
    // The form's own caption; the main window gives each window "<database>.<trigger>".
    setWindowTitle(QStringLiteral("Trigger Properties"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FOmniBar = new ui::TOmniBar(this);
    layout->addWidget(FOmniBar);

    FPages = new QTabWidget(this);
    layout->addWidget(FPages, 1);
    // The three columns are the icon column, Property and Value, with starting widths 25, 150 and
    // 400 pixels.
    FParList = new TPropertyList({QString(), QStringLiteral("Property"), QStringLiteral("Value")}, {25, 150, 400}, FPages);
    // The icon column does not sort; the others sort as in every property list.
    disconnect(FParList->header(), &QHeaderView::sectionClicked, FParList, &TPropertyList::SortByColumn);
    // Section clicks on column 0 are dropped; any other column still sorts through `SortByColumn`.
    connect(FParList->header(), &QHeaderView::sectionClicked, FParList, [list = FParList](int column) {
        if (column > 0)
            list->SortByColumn(column);
    });
    FPages->addTab(FParList, QStringLiteral("General "));

    FDDL = ui::NewSQLViewer(FPages);
    ui::ShowLineNumbers(FDDL, true);
    FPages->addTab(FDDL, QStringLiteral("DDL"));

    // The status bar holds two labels. `FStatus` shows either the row count or the caret position,
    // depending on the page; the second label is never written here.
    auto *status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    FStatus = new QLabel(status);
    FStatus->setMinimumWidth(300);
    status->addWidget(FStatus);
    auto *second = new QLabel(status);
    second->setMinimumWidth(50);
    status->addWidget(second);
    layout->addWidget(status);

    // These connections are made after both tabs exist. Adding the first tab therefore reaches no
    // handler, and the status text first appears in `RefreshData`.
    connect(FPages, &QTabWidget::currentChanged, this, &Twnd_dorv_Trigger::pageChanged);
    // The caret signal fires on either page; `updateCaretStatus` ignores it unless the DDL page is
    // showing.
    connect(FDDL, &QsciScintilla::cursorPositionChanged, this, [this] { updateCaretStatus(); });
    FPages->setCurrentIndex(pgGeneral);
}

void Twnd_dorv_Trigger::AttachFrame(QMdiSubWindow *frame)
{
    FOmniBar->Attach(frame);
}

// Rebuilds both pages for one trigger. It fills `sl` with "name=value" lines, turns each line into
// a property row, and sets the row count. It then loads the DDL and sizes its line-number margin.
void Twnd_dorv_Trigger::RefreshData(int database, db::TObjectType type, const QString &name)
{
    // The wait cursor is a local object, so it stays until the method returns, across both
    // queries.
    ui::TWaitCursor wait;
    FOmniBar->SetCaption(windowTitle());
    FType = type;
    FName = name;
    // Clearing `sl` keeps a repeated refresh from adding the lines again.
    sl.clear();
    sl << QStringLiteral("Table name=%1").arg(TriggerTableName(FDataModule, database, name));

    TPropertyListRows rows;
    for (const QString &line : std::as_const(sl)) {
        // The split is at the first '=' only, so "Table name=a=b" gives the property "Table name"
        // and the value "a=b".
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        rows.append({{QString(), line.left(equals), line.mid(equals + 1)}, {PropertyImage, piNone, piNone}});
    }
    FParList->SetRows(rows);
    FStatus->setText(QStringLiteral("Count: %1").arg(FParList->topLevelItemCount()));

    FDDL->setText(FDataModule.GetObjectDDL(database, type, name));
    ui::FitLineNumbersToLineCount(FDDL);
    // After new DDL text, the line total shown in the status changes, so it is re-read when that
    // page is visible.
    if (FPages->currentIndex() == pgDDL)
        updateCaretStatus();
}

QString Twnd_dorv_Trigger::StatusText() const
{
    return FStatus->text();
}

// Switching to General shows the row count again; switching to DDL replaces it with the caret
// position.
void Twnd_dorv_Trigger::pageChanged(int page)
{
    if (page == pgDDL)
        updateCaretStatus();
    else
        FStatus->setText(QStringLiteral("Count: %1").arg(FParList->topLevelItemCount()));
}

void Twnd_dorv_Trigger::updateCaretStatus()
{
    if (FPages->currentIndex() != pgDDL)
        return;
    int line = 0, index = 0;
    FDDL->getCursorPosition(&line, &index);
    FStatus->setText(QStringLiteral("Line: %1   Col: %2   Lines: %3").arg(line + 1).arg(index + 1).arg(FDDL->lines()));
}

} // namespace dorvel::tools
