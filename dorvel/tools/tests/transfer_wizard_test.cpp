// The export and import wizards offscreen: opened from the table window as a user opens them,
// walked page by page, with their boxes answered by the test.
#include "window_test_application.h"
#include "wnd_dorv_export.h"
#include "wnd_dorv_import.h"
#include "wnd_dorv_main.h"
#include "wnd_dorv_query.h"
#include "wnd_dorv_table.h"

#include "frm_dorv_object_explorer.h"
#include "message_boxes.h"
#include "sql_settings.h"

#include "sqlite_api.h"

#include "main_window_fixture.h"
#include "workspace_test_support.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>

namespace dorvel::tools::test {

using namespace dorvel::workspace;
using namespace dorvel::workspace::test;
namespace {

// Each test starts a main window on the Chinook sample database with no SQL editor opened. The
// fixture's boxes list is compared with the message texts the wizards show.
class TransferWizardTest : public MainWindowFixture {
protected:
    TransferWizardTest() : MainWindowFixture({.openChinook = true, .sqlEditorOnOpen = false}) {}
    // Opens the table's window through the main window as the object explorer would, then looks it
    // up by its kind and the schema-qualified name main.<name>. The result is null if no table
    // window was found.
    Twnd_dorv_Table *open(const QString &name)
    {
        main->ShowObjectProps(0, db::otTable, name);
        return qobject_cast<Twnd_dorv_Table *>(main->FindChild(QLatin1String(TableKind), QStringLiteral("main.") + name));
    }
    // Triggers action and runs walk on the modal wizard it opens.
    template <typename Wizard>
    void walk(QAction *action, const std::function<void(Wizard *)> &steps)
    {
        // walked stays false when no modal window of the expected class appeared, so the final
        // check fails instead of the test hanging unnoticed.
        bool walked = false;
        // trigger() blocks in the wizard's modal loop, so this zero-delay timer fires inside that
        // loop while the wizard is shown. reject() then ends the loop and trigger() returns.
        QTimer::singleShot(0, [&] {
            auto *wizard = qobject_cast<Wizard *>(QApplication::activeModalWidget());
            EXPECT_NE(wizard, nullptr);
            if (wizard) {
                steps(wizard);
                walked = true;
                wizard->reject();
            }
        });
        action->trigger();
        EXPECT_TRUE(walked);
    }
    // Reads the whole file from the fixture's folder. If the file cannot be opened the check fails
    // and the result is empty.
    QByteArray read(const QString &name) const
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

};

// Walks the export wizard from the table window: checks the defaults, switches type, exports, goes
// back, and checks the overwrite question on a second export.
TEST_F(TransferWizardTest, ExportWalkFromTheTableWindow)
{
    Twnd_dorv_Table *track = open(QStringLiteral("Track"));
    ASSERT_NE(track, nullptr);
    walk<Twnd_dorv_Export>(track->acExport, [&](Twnd_dorv_Export *wizard) {
        EXPECT_EQ(wizard->windowTitle(), QStringLiteral("Export Wizard"));
        // Page 0 holds the settings and page 1 the progress. The Back button only shows on page 1.
        EXPECT_EQ(wizard->Pages()->currentIndex(), 0);
        EXPECT_TRUE(wizard->FileName()->text().endsWith(QStringLiteral("/Track.csv")));
        EXPECT_TRUE(wizard->TypeButton(etCSV)->isChecked());
        EXPECT_EQ(wizard->Separator()->currentText(), QStringLiteral(";"));
        EXPECT_TRUE(wizard->BackButton()->isHidden());

        // Types: extension, CSV settings, quote option.
        wizard->TypeButton(etSQL)->click();
        EXPECT_TRUE(wizard->FileName()->text().endsWith(QStringLiteral("/Track.sql")));
        EXPECT_TRUE(wizard->CsvSettings()->isHidden());
        EXPECT_TRUE(wizard->QuoteStrings()->isChecked());
        EXPECT_FALSE(wizard->QuoteStrings()->isEnabled());
        wizard->TypeButton(etXML)->click();
        EXPECT_FALSE(wizard->QuoteStrings()->isChecked());
        EXPECT_TRUE(wizard->QuoteStrings()->isEnabled());
        wizard->TypeButton(etCSV)->click();
        EXPECT_FALSE(wizard->CsvSettings()->isHidden());
        // A name of blanks disables Export, as an empty name would.
        wizard->FileName()->setText(QStringLiteral("  "));
        EXPECT_FALSE(wizard->ExportButton()->isEnabled());

        wizard->FileName()->setText(path(QStringLiteral("track.csv")));
        wizard->QuoteStrings()->setChecked(true);
        // Index 0 is the comma, as the header line read at the end shows.
        wizard->Separator()->setCurrentIndex(0);
        wizard->ExportButton()->click();
        EXPECT_EQ(wizard->Pages()->currentIndex(), 1);
        // The Chinook Track table holds 3503 rows.
        EXPECT_EQ(wizard->ProgressLabel()->text(), QStringLiteral("Exported rows: 3503"));
        EXPECT_FALSE(wizard->BackButton()->isHidden());
        EXPECT_TRUE(wizard->ExportButton()->isHidden());

        // Back for another export; the existing file is only replaced after asking.
        wizard->BackButton()->click();
        EXPECT_EQ(wizard->Pages()->currentIndex(), 0);
        wizard->ExportButton()->click();
        // The list holds only this question, so the first export to a new file asked nothing.
        EXPECT_EQ(boxes, QStringList{QStringLiteral("File exists. Overwrite?")});
    });
    // With quoteStrings set, text values are quoted and numbers are not. The header is plain and
    // lines end in CR LF.
    EXPECT_TRUE(read(QStringLiteral("track.csv"))
                    .startsWith("TrackId,Name,AlbumId,MediaTypeId,GenreId,Composer,Milliseconds,Bytes,UnitPrice\r\n"
                                "1,\"For Those About To Rock (We Salute You)\",1,1,1,\"Angus Young, Malcolm Young, "
                                "Brian Johnson\",343719,11170334,0.99\r\n"));

    // From an SQL editor there is no table: no SQL script. A statement without rows opens nothing.
    Twnd_dorv_Export fromEditor(*dm, 0, QStringLiteral("SQL1"), QStringLiteral("select Name from Genre"), QString(),
                                {});
    EXPECT_FALSE(fromEditor.TypeButton(etSQL)->isEnabled());
    boxes.clear();
    // A statement without rows and a failing statement both open no wizard. Each shows one
    // message, and the failing one appends SQLite's error text after a line break.
    ShowExportWizard(*dm, 0, QStringLiteral("SQL1"), QStringLiteral("select * from Genre where 0"), QString());
    ShowExportWizard(*dm, 0, QStringLiteral("SQL1"), QStringLiteral("select * from nowhere"), QString());
    EXPECT_EQ(boxes, (QStringList{QStringLiteral("Nothing to do."), QStringLiteral("Nothing to do.\nno such table: nowhere")}));
}

// Imports a CSV file written by the export core into an empty copy of Track, walking all four
// pages, and then compares the two tables.
TEST_F(TransferWizardTest, ImportWalkIntoAnEmptyCopy)
{
    // A CSV file of the tracks, made by the export core.
    TExportColumns columns;
    const QString sql = QStringLiteral("select * from Track");
    ASSERT_TRUE(TDataExporter::ReadColumns(dm->Connection(), sql, columns));
    TExportSettings settings;
    settings.quoteStrings = true;
    ASSERT_TRUE(TDataExporter::Run(dm->Connection(), sql, columns, settings, path(QStringLiteral("t.csv"))).written);
    // where 0 copies the columns of Track with no rows.
    exec(QStringLiteral("create table TrackCopy as select * from Track where 0"));
    Twnd_dorv_Table *copy = open(QStringLiteral("TrackCopy"));
    ASSERT_NE(copy, nullptr);

    walk<Twnd_dorv_Import>(copy->acImport, [&](Twnd_dorv_Import *wizard) {
        EXPECT_EQ(wizard->windowTitle(), QStringLiteral("Import Wizard"));
        // Next stays disabled until a file name is set.
        EXPECT_FALSE(wizard->NextButton()->isEnabled());
        EXPECT_TRUE(wizard->BackButton()->isHidden());
        wizard->FileName()->setText(path(QStringLiteral("t.csv")));
        EXPECT_TRUE(wizard->NextButton()->isEnabled());
        EXPECT_FALSE(wizard->CsvPanel()->isHidden());
        // The memo previews the file; here its text splits into ten lines.
        EXPECT_EQ(wizard->Memo()->toPlainText().split(QLatin1Char('\n')).size(), 10);
        EXPECT_TRUE(wizard->Header()->isChecked());

        wizard->NextButton()->click();
        ASSERT_EQ(wizard->Pages()->currentIndex(), 1);
        EXPECT_FALSE(wizard->Grid()->isHidden());
        // Grid row 0 shows the header line and row 1 the first record.
        EXPECT_EQ(wizard->Grid()->item(0, 1)->text(), QStringLiteral("Name"));
        EXPECT_EQ(wizard->Grid()->item(1, 1)->text(), QStringLiteral("For Those About To Rock (We Salute You)"));
        // Choice(i) maps a source field to the i-th table column, named in upper case. Picking
        // <Counter> shows that column's start spin box; the mapping is then set back to TRACKID.
        EXPECT_EQ(wizard->Choice(0)->currentText(), QStringLiteral("TRACKID"));
        EXPECT_EQ(wizard->Choice(0)->itemText(1), QStringLiteral("<Counter>"));
        EXPECT_TRUE(wizard->CounterStart(0)->isHidden());
        wizard->Choice(0)->setCurrentIndex(1);
        EXPECT_FALSE(wizard->CounterStart(0)->isHidden());
        wizard->Choice(0)->setCurrentIndex(wizard->Choice(0)->findText(QStringLiteral("TRACKID")));

        wizard->NextButton()->click();
        ASSERT_EQ(wizard->Pages()->currentIndex(), 2);
        // An empty table leaves only the mode for new records, so the mode group is disabled.
        EXPECT_TRUE(wizard->ModeButton(0)->isChecked()) << "an empty table only takes new records";
        EXPECT_FALSE(wizard->ModeGroup()->isEnabled());
        EXPECT_TRUE(wizard->PreviewPanel()->isHidden() == false);

        // Next asks the start question and runs the import; page 3 then shows the messages, whose
        // last line is the summary.
        wizard->NextButton()->click();
        EXPECT_EQ(boxes, QStringList{QStringLiteral("Start data import?")});
        ASSERT_EQ(wizard->Pages()->currentIndex(), 3);
        EXPECT_TRUE(wizard->NextButton()->isHidden());
        EXPECT_TRUE(wizard->PreviewPanel()->isHidden());
        ASSERT_GT(wizard->Messages()->count(), 0);
        EXPECT_EQ(wizard->Messages()->item(wizard->Messages()->count() - 1)->text(),
                  QStringLiteral("3503/3503 records processed/imported"));
        EXPECT_TRUE(wizard->ProgressLabel()->isHidden());
    });
    // The table window shows the imported rows.
    copy->Pages()->setCurrentIndex(Twnd_dorv_Table::pgData);
    EXPECT_EQ(copy->DataList()->model()->rowCount(), 3503);
    EXPECT_EQ(db::QueryValue(dm->Connection(), QStringLiteral("select count(*) from (select * from Track except "
                                                              "select * from TrackCopy)"))
                  .toText(),
              QStringLiteral("0"));
}

// Genre already holds rows, so the mode for existing records is preselected, and its key column
// offers no counter. The .txt file hides the CSV panel, and Next on the field page stays put, as
// the test name says, for lack of a source.
TEST_F(TransferWizardTest, ImportCannotPassTheFieldPageWithoutASource)
{
    Twnd_dorv_Table *genre = open(QStringLiteral("Genre"));
    ASSERT_NE(genre, nullptr);
    QFile other(path(QStringLiteral("genres.txt")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("GenreId,Name\n1,x\n");
    other.close();
    walk<Twnd_dorv_Import>(genre->acImport, [&](Twnd_dorv_Import *wizard) {
        EXPECT_TRUE(wizard->ModeButton(1)->isChecked()) << "the table holds rows";
        EXPECT_EQ(wizard->Choice(0)->findText(QStringLiteral("<Counter>")), -1) << "no counter for the key";
        wizard->FileName()->setText(other.fileName());
        EXPECT_TRUE(wizard->CsvPanel()->isHidden());
        wizard->NextButton()->click();
        ASSERT_EQ(wizard->Pages()->currentIndex(), 1);
        wizard->NextButton()->click();
        EXPECT_EQ(wizard->Pages()->currentIndex(), 1);
        wizard->BackButton()->click();
        EXPECT_EQ(wizard->Pages()->currentIndex(), 0);
    });
}

} // namespace
} // namespace dorvel::tools::test

namespace dorvel::tools::test {
namespace {

// Close while a long export or import runs: it asks, and the work stops between rows. The
// export leaves the chosen file as it was; the import keeps the records before the stop.
TEST_F(TransferWizardTest, CloseStopsALongExportAndImport)
{
    // 200000 rows built with a recursive CTE make the export and import long enough to be stopped
    // midway. bigcopy is the empty target for the import.
    exec(QStringLiteral("create table big (n integer, t text);"
                        "with recursive c(x) as (select 1 union all select x + 1 from c where x < 200000)"
                        " insert into big select x, 'row ' || x from c;"
                        "create table bigcopy (n integer, t text)"));
    const QString sql = QStringLiteral("select * from big");
    TExportColumns columns;
    ASSERT_TRUE(TDataExporter::ReadColumns(dm->Connection(), sql, columns));
    // all.csv is a full export made without the wizard, used as the import's source below.
    ASSERT_TRUE(TDataExporter::Run(dm->Connection(), sql, columns, TExportSettings(), path(QStringLiteral("all.csv")))
                    .written);
    // big.csv already exists, so the export asks to overwrite first and the file's old text can be
    // checked afterwards.
    QFile previous(path(QStringLiteral("big.csv")));
    ASSERT_TRUE(previous.open(QIODevice::WriteOnly));
    previous.write("previous");
    previous.close();

    Twnd_dorv_Export exporter(*dm, 0, QStringLiteral("big"), sql, QStringLiteral("big"), columns);
    exporter.FileName()->setText(previous.fileName());
    // Runs at the wizard's first look at pending events during the export.
    QTimer::singleShot(0, &exporter, [&] { exporter.reject(); });
    exporter.Export();
    EXPECT_EQ(boxes, (QStringList{QStringLiteral("File exists. Overwrite?"),
                                  QStringLiteral("Stop the export? The file stays as it was.")}));
    EXPECT_EQ(read(QStringLiteral("big.csv")), QByteArray("previous"));
    // The stop came before any row was counted.
    EXPECT_EQ(exporter.ProgressLabel()->text(), QStringLiteral("Exported rows: 0"));
    EXPECT_FALSE(exporter.Busy());

    boxes.clear();
    db::TSQLiteFieldInfo fields;
    db::GetTableFields(dm->Connection(), QStringLiteral("main"), QStringLiteral("bigcopy"), fields);
    Twnd_dorv_Import importer(*dm, 0, QStringLiteral("bigcopy"), fields);
    importer.FileName()->setText(path(QStringLiteral("all.csv")));
    // Two Next calls pass the file and field pages, and the third starts the import, where the
    // timer below stops it.
    importer.Next();
    importer.Next();
    QTimer::singleShot(0, &importer, [&] { importer.reject(); });
    importer.Next();
    EXPECT_EQ(boxes, (QStringList{QStringLiteral("Start data import?"),
                                  QStringLiteral("Stop the import? The records imported so far are kept.")}));
    ASSERT_GT(importer.Messages()->count(), 0);
    const QString summary = importer.Messages()->item(importer.Messages()->count() - 1)->text();
    const QString imported = db::QueryValue(dm->Connection(), QStringLiteral("select count(*) from bigcopy")).toText();
    // The summary's counts must match the rows actually in bigcopy, and those must be fewer than
    // all 200000.
    EXPECT_EQ(summary, QStringLiteral("%1/%1 records processed/imported").arg(imported));
    EXPECT_LT(imported.toInt(), 200000);
    EXPECT_FALSE(importer.Busy());
}

} // namespace
} // namespace dorvel::tools::test

namespace dorvel::tools::test {
namespace {

// The SQL editor's Export... exports the statement on the caret line (or the selection), with
// no table: CSV and XML only.
TEST_F(TransferWizardTest, ExportFromTheSqlEditorTakesTheCaretLine)
{
    Twnd_dorv_Query *editor = main->NewSQLEditor();
    ASSERT_NE(editor, nullptr);
    editor->Editor()->setText(QStringLiteral("select 1;\nselect Name from Genre where GenreId < 3\n"));
    editor->Editor()->setCursorPosition(1, 5);
    QAction *exportAction = nullptr;
    for (QAction *action : editor->findChildren<QAction *>())
        if (action->text() == QLatin1String("Export..."))
            exportAction = action;
    ASSERT_NE(exportAction, nullptr);
    // SetControls updates the actions' state before they are checked.
    editor->SetControls();
    EXPECT_TRUE(exportAction->isVisible());
    EXPECT_TRUE(exportAction->isEnabled());
    walk<Twnd_dorv_Export>(exportAction, [&](Twnd_dorv_Export *wizard) {
        EXPECT_FALSE(wizard->TypeButton(etSQL)->isEnabled());
        // The default name is SQL followed by the editor's window index, with the extension of the
        // preselected CSV type.
        EXPECT_TRUE(wizard->FileName()->text().endsWith(QStringLiteral("/SQL%1.csv").arg(editor->WndIdx())));
        wizard->TypeButton(etXML)->click();
        wizard->FileName()->setText(path(QStringLiteral("genres.xml")));
        wizard->ExportButton()->click();
        // GenreId < 3 selects two genres, Rock and Jazz.
        EXPECT_EQ(wizard->ProgressLabel()->text(), QStringLiteral("Exported rows: 2"));
    });
    const QByteArray xml = read(QStringLiteral("genres.xml"));
    // Each row is an empty ROW element with the column as attribute, lines end in CR LF, and
    // ROWDATA closes the list.
    EXPECT_TRUE(xml.contains("<ROW Name=\"Rock\" />\r\n<ROW Name=\"Jazz\" />\r\n</ROWDATA>")) << xml.toStdString();
}

} // namespace
} // namespace dorvel::tools::test

namespace dorvel::tools::test {
namespace {

// Failures show on the wizards' pages: an export whose statement fails at a later row writes
// nothing and says why; an import whose failure rolled the transaction back lists what it lost.
TEST_F(TransferWizardTest, FailuresShowOnTheirPage)
{
    // The third v is the int64 minimum, so abs() on it overflows, but only when that row is
    // stepped. ON CONFLICT ROLLBACK makes a duplicate id undo the whole open transaction.
    exec(QStringLiteral("create table t (id integer primary key on conflict rollback, v integer);"
                        "insert into t values (1, 5), (2, 6), (3, -9223372036854775808)"));
    // Rows 1 and 2 read fine before row 3 fails. This is the later-row failure the export must
    // survive without writing the file.
    const QString sql = QStringLiteral("select id, abs(v) as a from t order by id");
    TExportColumns columns;
    ASSERT_TRUE(TDataExporter::ReadColumns(dm->Connection(), sql, columns));
    QFile previous(path(QStringLiteral("out.csv")));
    ASSERT_TRUE(previous.open(QIODevice::WriteOnly));
    previous.write("previous");
    previous.close();
    Twnd_dorv_Export exporter(*dm, 0, QStringLiteral("SQL1"), sql, QString(), columns);
    exporter.FileName()->setText(previous.fileName());
    exporter.ExportButton()->click();
    EXPECT_EQ(boxes, QStringList{QStringLiteral("File exists. Overwrite?")});
    EXPECT_EQ(exporter.Pages()->currentIndex(), 1);
    EXPECT_EQ(exporter.ProgressLabel()->text(), QStringLiteral("Exported rows: 0"));
    EXPECT_FALSE(exporter.ErrorLabel()->isHidden());
    // The error text is SQLite's message for the overflow, and the earlier file is left as it was.
    EXPECT_EQ(exporter.ErrorLabel()->text(), QStringLiteral("ERROR: integer overflow\nThe file was not written."));
    EXPECT_EQ(read(QStringLiteral("out.csv")), QByteArray("previous"));
    // Back and another export that works: the error goes.
    exporter.BackButton()->click();
    exporter.TypeButton(etXML)->click();
    exporter.FileName()->setText(path(QStringLiteral("ids.xml")));
    // With v at 7 the abs() overflow is gone, so all three rows export and the error label hides.
    exec(QStringLiteral("update t set v = 7 where id = 3"));
    exporter.ExportButton()->click();
    EXPECT_EQ(exporter.ProgressLabel()->text(), QStringLiteral("Exported rows: 3"));
    EXPECT_TRUE(exporter.ErrorLabel()->isHidden());

    boxes.clear();
    QFile csv(path(QStringLiteral("in.csv")));
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    // Source records 4;1, 5;2, 1;3 and 6;4. Id 1 already exists, so that record rolls back the
    // transaction with 4 and 5 in it. Only 6 is kept: 4 processed, 1 imported, ids 1,2,3,6 left.
    csv.write("id;v\n4;1\n5;2\n1;3\n6;4\n");
    csv.close();
    db::TSQLiteFieldInfo fields;
    db::GetTableFields(dm->Connection(), QStringLiteral("main"), QStringLiteral("t"), fields);
    Twnd_dorv_Import importer(*dm, 0, QStringLiteral("t"), fields);
    importer.FileName()->setText(csv.fileName());
    importer.Next();
    importer.Next();
    // The table holds rows, so the mode for new records must be picked by hand.
    importer.ModeButton(0)->setChecked(true);
    importer.Next();
    ASSERT_EQ(importer.Pages()->currentIndex(), 3);
    QStringList messages;
    for (int i = 0; i < importer.Messages()->count(); ++i)
        messages << importer.Messages()->item(i)->text();
    EXPECT_EQ(messages, (QStringList{QStringLiteral("ERROR: Record #2: UNIQUE constraint failed: t.id"),
                                     QStringLiteral("ERROR: Record #2 rolled the transaction back: the 2 records "
                                                    "imported before it in that transaction are not in the table."),
                                     QStringLiteral("4/1 records processed/imported")}));
    EXPECT_EQ(db::QueryValue(dm->Connection(), QStringLiteral("select group_concat(id) from t")).toText(),
              QStringLiteral("1,2,3,6"));
}

} // namespace
} // namespace dorvel::tools::test
