// The export wizard.
#include "wnd_dorv_export.h"

#include "message_boxes.h"

#include "dm_dorv_main.h"
#include "sqlite_api.h"
#include "text_helpers.h"

#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace dorvel::tools {

namespace {

// Builds the white band with wrapped black text across the wizard's top. The auto-filled
// background is what makes the palette's Window color get painted; without it the label stays
// transparent and the white never shows.
QLabel *headerBand(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setMargin(10);
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(palette);
    return label;
}

// Swaps the last suffix of fileName for extension, which is appended as given and so must carry
// its own dot. A blank name comes back unchanged, so a bare extension never becomes a file name.
// Example: "orders.csv" with ".sql" has suffix "csv", chopping 3 + 1 characters (the dot included)
// leaves "orders", giving "orders.sql"; "orders" has no suffix and becomes "orders.sql".
QString withExtension(const QString &fileName, const QString &extension)
{
    if (db::IsBlank(fileName))
        return fileName;
    const QFileInfo info(fileName);
    const QString suffix = info.suffix();
    QString base = fileName;
    if (!suffix.isEmpty())
        base.chop(suffix.size() + 1);
    return base + extension;
}

} // namespace

Twnd_dorv_Export::Twnd_dorv_Export(db::Tdm_dorv_Main &dataModule, int database, const QString &name,
                                   const QString &sql, const QString &table, const TExportColumns &columns,
                                   QWidget *parent)
    : QDialog(parent), FDataModule(dataModule), FDB(database), FSQL(sql), FTable(table), fi(columns)
{
    setObjectName(QStringLiteral("wnd_dorv_Export"));
    setWindowTitle(QStringLiteral("Export Wizard"));
    resize(560, 480);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(headerBand(
        QStringLiteral("Choose export format, its settings and file you want to save data to and go on."), this));

    FPages = new QStackedWidget(this);
    layout->addWidget(FPages, 1);

    // Page 0: statement, type, settings, file.
    auto *settings = new QWidget(FPages);
    auto *form = new QVBoxLayout(settings);
    form->addWidget(new QLabel(QStringLiteral("Exported statement:"), settings));
    FStatement = new QsciScintilla(settings);
    FStatement->setLexer(new QsciLexerSQL(FStatement));
    FStatement->setText(sql);
    FStatement->setReadOnly(true);
    FStatement->setMinimumHeight(90);
    form->addWidget(FStatement, 1);

    auto *options = new QHBoxLayout;
    auto *typeGroup = new QGroupBox(QStringLiteral(" Export type "), settings);
    auto *typeLayout = new QVBoxLayout(typeGroup);
    // Button i sets TExportType(i), and FTypes is indexed by the enum elsewhere, so this order
    // must match TExportType's values.
    const char *typeNames[] = {"CSV", "SQL", "XML"};
    for (int i = 0; i < 3; ++i) {
        FTypes[i] = new QRadioButton(QLatin1String(typeNames[i]), typeGroup);
        typeLayout->addWidget(FTypes[i]);
        // toggled fires for the button going off as well as the one going on; reacting only to on
        // makes each switch call SetExportType once.
        connect(FTypes[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                SetExportType(TExportType(i));
        });
    }
    // The table reaches the exporter through settings.table; with no table, as for a statement
    // from an editor, SQL export cannot be chosen.
    FTypes[etSQL]->setEnabled(!table.isEmpty());
    options->addWidget(typeGroup);

    FCsvGroup = new QGroupBox(QStringLiteral(" CSV settings "), settings);
    auto *csvLayout = new QVBoxLayout(FCsvGroup);
    auto *separatorRow = new QHBoxLayout;
    separatorRow->addWidget(new QLabel(QStringLiteral("Separator:"), FCsvGroup));
    FSeparator = new QComboBox(FCsvGroup);
    FSeparator->addItems({QStringLiteral(","), QStringLiteral(";"), QStringLiteral("<TAB>")});
    // Index 1 is ";", which separator() also returns for any index it does not list.
    FSeparator->setCurrentIndex(1);
    separatorRow->addWidget(FSeparator, 1);
    csvLayout->addLayout(separatorRow);
    FQuote = new QCheckBox(QStringLiteral("Quote strings"), FCsvGroup);
    csvLayout->addWidget(FQuote);
    options->addWidget(FCsvGroup, 1);
    form->addLayout(options);

    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(QStringLiteral("Filename:"), settings));
    // The starting file sits in the home directory, named after name with a .csv extension, e.g.
    // name "orders" gives <home>/orders.csv.
    FFileName = new QLineEdit(QDir::home().filePath(withExtension(name, QStringLiteral(".csv"))), settings);
    fileRow->addWidget(FFileName, 1);
    auto *browseButton = new QToolButton(settings);
    browseButton->setText(QStringLiteral("..."));
    fileRow->addWidget(browseButton);
    form->addLayout(fileRow);
    FPages->addWidget(settings);

    // Page 1: the progress.
    auto *progress = new QWidget(FPages);
    auto *progressLayout = new QVBoxLayout(progress);
    progressLayout->addStretch();
    FWheel = new QProgressBar(progress);
    progressLayout->addWidget(FWheel);
    FLabel = new QLabel(QStringLiteral("Exporting data...please wait"), progress);
    FLabel->setAlignment(Qt::AlignCenter);
    progressLayout->addWidget(FLabel);
    FError = new QLabel(progress);
    FError->setObjectName(QStringLiteral("ExportError"));
    FError->setAlignment(Qt::AlignCenter);
    FError->setWordWrap(true);
    FError->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette red = FError->palette();
    red.setColor(QPalette::WindowText, QColor(192, 0, 0));
    FError->setPalette(red);
    FError->hide();
    progressLayout->addWidget(FError);
    progressLayout->addStretch();
    FPages->addWidget(progress);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(10, 6, 10, 10);
    buttons->addStretch();
    FBack = new QPushButton(QStringLiteral("<  Back"), this);
    FExport = new QPushButton(QStringLiteral("Export"), this);
    FClose = new QPushButton(QStringLiteral("Close"), this);
    for (QPushButton *button : {FBack, FExport, FClose}) {
        // Without auto-default, pressing Enter in the file name field does not trigger Export or
        // Close through the dialog's default-button handling.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);

    connect(browseButton, &QToolButton::clicked, this, &Twnd_dorv_Export::browse);
    connect(FFileName, &QLineEdit::textChanged, this, &Twnd_dorv_Export::updateButtons);
    connect(FSeparator, &QComboBox::currentIndexChanged, this, &Twnd_dorv_Export::updateButtons);
    connect(FQuote, &QCheckBox::toggled, this, &Twnd_dorv_Export::updateButtons);
    connect(FBack, &QPushButton::clicked, this, [this] { showPage(0); });
    connect(FExport, &QPushButton::clicked, this, &Twnd_dorv_Export::Export);
    connect(FClose, &QPushButton::clicked, this, &Twnd_dorv_Export::reject);

    // Checking the CSV button already runs SetExportType through the toggled lambda; the direct
    // call repeats it, which changes nothing more since each step depends only on the type and the
    // current file name.
    FTypes[etCSV]->setChecked(true);
    SetExportType(etCSV);
    showPage(0);
}

// FET is stored before the button is checked because setChecked emits toggled, which re-enters
// this method through the lambda; the isChecked guard ends that nesting. Switching types also
// resets "Quote strings": forced on and locked for SQL, cleared and editable for CSV and XML, so a
// user's choice does not survive a type change. Example: "data.csv" switched to XML gets its
// suffix swapped by withExtension.
void Twnd_dorv_Export::SetExportType(TExportType type)
{
    FET = type;
    if (!FTypes[type]->isChecked())
        FTypes[type]->setChecked(true);
    FFileName->setText(withExtension(FFileName->text(), TDataExporter::Extension(type)));
    FCsvGroup->setVisible(type == etCSV);
    FQuote->setChecked(type == etSQL);
    FQuote->setEnabled(type != etSQL);
    updateButtons();
}

// Export is possible only with a non-blank statement and file name and while no export runs; FBusy
// keeps it disabled during the events processed mid-export, so Export cannot re-enter itself.
void Twnd_dorv_Export::updateButtons()
{
    FExport->setEnabled(!db::IsBlank(FSQL) && !db::IsBlank(FFileName->text()) && !FBusy);
}

// Page 0, the settings, shows Export; page 1, the progress, shows Back; Close stays visible on
// both.
void Twnd_dorv_Export::showPage(int page)
{
    FPages->setCurrentIndex(page);
    FBack->setVisible(page == 1);
    FExport->setVisible(page == 0);
}

// Maps the combo index to the separator character: 0 is a comma, 2 a tab, and 1 or anything else a
// semicolon.
char Twnd_dorv_Export::separator() const
{
    switch (FSeparator->currentIndex()) {
    case 0: return ',';
    case 2: return '\t';
    default: return ';';
    }
}

// The preselected filter is picked by FET, so the filter list keeps the CSV, SQL, XML order of the
// type buttons. Overwrite confirmation is left out here because Export asks itself before writing
// an existing file.
void Twnd_dorv_Export::browse()
{
    const QStringList filters = {QStringLiteral("CSV files (*.csv)"), QStringLiteral("SQL scripts (*.sql)"),
                                 QStringLiteral("XML files (*.xml)"), QStringLiteral("All files (*)")};
    QString selected = filters[FET];
    const QString chosen = QFileDialog::getSaveFileName(this, QString(), FFileName->text(), filters.join(QLatin1String(";;")),
                                                        &selected, QFileDialog::DontConfirmOverwrite);
    if (!chosen.isEmpty())
        FFileName->setText(chosen);
}

void Twnd_dorv_Export::Export()
{
    // Trimmed, so spaces typed around the name neither reach the file system nor defeat the
    // existence check; the field itself keeps its text.
    const QString file = FFileName->text().trimmed();
    // Declining leaves the dialog on the settings page with nothing changed.
    if (QFileInfo::exists(file) && !ui::ConfirmBox(QLatin1String(TDataExporter::OverwriteText)))
        return;
    showPage(1);
    FBack->setEnabled(false);
    FBusy = true;
    FStopRequested = false;
    updateButtons();
    FLabel->setText(QStringLiteral("Exporting data ...please wait"));
    FError->hide();
    QApplication::setOverrideCursor(Qt::BusyCursor);

    // The row count for the progress: cheap for a table; a statement's rows are not counted twice.
    sqlite3 *db = FDataModule.Connection();
    qint64 total = 0;
    if (!FTable.isEmpty())
        total = db::QueryValue(db, QStringLiteral("select count(*) from ") + FDataModule.GetTableName(FDB, FTable))
                    .toText()
                    .toLongLong();
    // A range of (0, 0), used for a statement's total of 0 and for counts of INT_MAX or more,
    // turns the bar into a busy indicator. Example: a table of 1500 rows gives range 0 to 1500.
    FWheel->setRange(0, total > 0 && total < INT_MAX ? int(total) : 0);
    FWheel->setValue(0);

    TExportSettings settings;
    settings.type = FET;
    settings.separator = separator();
    settings.quoteStrings = FQuote->isChecked();
    settings.table = FTable;
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    // The callback gets the rows written so far and returns false to stop the exporter. Events are
    // processed at most every 40 ms, which repaints the bar and lets Close reach reject, whose
    // FStopRequested is read on the next call.
    const TExportResult result = TDataExporter::Run(db, FSQL, fi, settings, file, [&](std::int64_t rows) {
        // A busy indicator gets no value; otherwise the count is clamped to the maximum, since the
        // table may have gained rows after it was counted, e.g. 1005 rows against a count of 1000
        // keep the bar at 1000.
        if (FWheel->maximum() > 0)
            FWheel->setValue(int(qMin<std::int64_t>(rows, FWheel->maximum())));
        if (sinceEvents.elapsed() >= 40) {
            QApplication::processEvents();
            sinceEvents.restart();
        }
        return !FStopRequested;
    });

    QApplication::restoreOverrideCursor();
    FBusy = false;
    FBack->setEnabled(true);
    // Range (0, 1) ends any busy indicator: value 1 fills the bar after a written file, 0 leaves
    // it empty after a stop or failure, which also report 0 rows.
    FWheel->setRange(0, 1);
    FWheel->setValue(result.written ? 1 : 0);
    FLabel->setText(TDataExporter::ExportedRowsText(result.written ? result.rows : 0));
    // A failure is shown on the page: the file was not written and stays as it was.
    if (!result.written && !result.stopped) {
        FError->setText(QStringLiteral("ERROR: %1\nThe file was not written.").arg(result.error));
        FError->show();
    }
    // With FBusy cleared, Export is enabled again for when Back returns to the settings page.
    updateButtons();
}

// While busy the dialog does not close, whether by Close or by Escape, which QDialog also routes
// here; confirming only raises FStopRequested for the progress callback, and Export finishes its
// own cleanup afterwards.
void Twnd_dorv_Export::reject()
{
    if (FBusy) {
        if (ui::ConfirmBox(QStringLiteral("Stop the export? The file stays as it was.")))
            FStopRequested = true;
        return;
    }
    QDialog::reject();
}

// The result columns are read before any window is built; with no connection or a failed read, a
// warning built from the error replaces the wizard. The wizard lives on the stack and runs modally
// until closed.
void ShowExportWizard(db::Tdm_dorv_Main &dataModule, int database, const QString &name, const QString &sql,
                      const QString &table, QWidget *parent)
{
    TExportColumns columns;
    QString error;
    if (!dataModule.Connection() || !TDataExporter::ReadColumns(dataModule.Connection(), sql, columns, &error)) {
        ui::WarningBox(TDataExporter::NothingToDo(error));
        return;
    }
    Twnd_dorv_Export wizard(dataModule, database, name, sql, table, columns, parent);
    wizard.exec();
}

} // namespace dorvel::tools
