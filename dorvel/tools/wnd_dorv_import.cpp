// The import wizard.
#include "wnd_dorv_import.h"

#include "transfer_text.h"

#include "message_boxes.h"

#include "dm_dorv_main.h"
#include "sqlite_api.h"
#include "text_helpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <exception>

namespace dorvel::tools {

namespace {

// Caps the CSV lines and XML records read for the preview; readCsvHeader builds its grid from the
// previewed lines, so this also bounds that grid.
constexpr int PreviewRecords = 10;

// Compares only the last suffix, ignoring case: "DATA.CSV" matches "csv", "data.csv.bak" does not.
bool hasSuffix(const QString &fileName, const char *suffix)
{
    return QFileInfo(fileName).suffix().compare(QLatin1String(suffix), Qt::CaseInsensitive) == 0;
}

} // namespace

// Builds four stacked pages (file, field mapping, mode, progress) above a preview shared by the
// first three, then reads the table's row count, which decides the mode and whether key fields may
// take a counter.
Twnd_dorv_Import::Twnd_dorv_Import(db::Tdm_dorv_Main &dataModule, int database, const QString &table,
                                   const db::TSQLiteFieldInfo &fields, QWidget *parent)
    : QDialog(parent), FDataModule(dataModule), FDB(database), FTable(table), fi(fields)
{
    setObjectName(QStringLiteral("wnd_dorv_Import"));
    setWindowTitle(QStringLiteral("Import Wizard"));
    resize(640, 560);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *header = new QLabel(QStringLiteral("Choose table and file you want to import. Then arrange field "
                                             "assignment, choose import mode and go on."),
                              this);
    header->setWordWrap(true);
    header->setMargin(10);
    header->setAutoFillBackground(true);
    QPalette palette = header->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    header->setPalette(palette);
    layout->addWidget(header);

    FPages = new QStackedWidget(this);
    layout->addWidget(FPages, 1);

    // Page 0: file, table, CSV settings.
    auto *filePage = new QWidget(FPages);
    auto *fileLayout = new QVBoxLayout(filePage);
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(QStringLiteral("File:"), filePage));
    FFileName = new QLineEdit(filePage);
    fileRow->addWidget(FFileName, 1);
    auto *browseButton = new QToolButton(filePage);
    browseButton->setText(QStringLiteral("..."));
    fileRow->addWidget(browseButton);
    fileLayout->addLayout(fileRow);
    auto *tableRow = new QHBoxLayout;
    tableRow->addWidget(new QLabel(QStringLiteral("Table:"), filePage));
    FTableList = new QComboBox(filePage);
    // The table is fixed by the caller, so the combo holds that one entry and stays disabled.
    FTableList->addItem(table);
    FTableList->setEnabled(false);
    tableRow->addWidget(FTableList, 1);
    fileLayout->addLayout(tableRow);
    FCsvPanel = new QWidget(filePage);
    auto *csvLayout = new QHBoxLayout(FCsvPanel);
    csvLayout->setContentsMargins(0, 0, 0, 0);
    FHeader = new QCheckBox(QStringLiteral("First line is header"), FCsvPanel);
    FHeader->setChecked(true);
    csvLayout->addWidget(FHeader);
    csvLayout->addWidget(new QLabel(QStringLiteral("Delimiter:"), FCsvPanel));
    FDelimiter = new QComboBox(FCsvPanel);
    // The empty first entry means no delimiter chosen: chosenSeparator then passes an empty string
    // on, which the tooltip describes as automatic detection.
    FDelimiter->addItems({QString(), QStringLiteral(","), QStringLiteral(";"), QStringLiteral("<TAB>")});
    FDelimiter->setToolTip(QStringLiteral("If not specified then detected automatically"));
    csvLayout->addWidget(FDelimiter);
    auto *hint = new QLabel(QStringLiteral("If not specified then detected automatically"), FCsvPanel);
    hint->setEnabled(false);
    csvLayout->addWidget(hint, 1);
    fileLayout->addWidget(FCsvPanel);
    fileLayout->addStretch();
    FPages->addWidget(filePage);

    // Page 1: the field items.
    FItems = new QTreeWidget(FPages);
    FItems->setColumnCount(3);
    FItems->setHeaderHidden(true);
    FItems->header()->setSectionResizeMode(QHeaderView::Interactive);
    FItems->setColumnWidth(0, 220);
    FItems->setColumnWidth(1, 220);
    FPages->addWidget(FItems);

    // Page 2: the mode.
    auto *modePage = new QWidget(FPages);
    auto *modeLayout = new QVBoxLayout(modePage);
    FModeGroup = new QGroupBox(QStringLiteral("[ Mode  ]"), modePage);
    auto *groupLayout = new QVBoxLayout(FModeGroup);
    FModes[0] = new QRadioButton(QStringLiteral("Add only new records"), FModeGroup);
    FModes[1] = new QRadioButton(QStringLiteral("Add new records and update existing"), FModeGroup);
    // Update is the default mode; the opening code switches an empty table to add-only.
    FModes[1]->setChecked(true);
    groupLayout->addWidget(FModes[0]);
    groupLayout->addWidget(FModes[1]);
    modeLayout->addWidget(FModeGroup);
    modeLayout->addStretch();
    FPages->addWidget(modePage);

    // Page 3: progress and messages.
    auto *runPage = new QWidget(FPages);
    auto *runLayout = new QVBoxLayout(runPage);
    FProgress = new QLabel(runPage);
    FProgress->setAlignment(Qt::AlignCenter);
    runLayout->addWidget(FProgress);
    FMessages = new QListWidget(runPage);
    // Messages wrap at the page's width: a cause cut off at the edge would go unread.
    FMessages->setWordWrap(true);
    FMessages->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FMessages->setResizeMode(QListView::Adjust);
    runLayout->addWidget(FMessages, 1);
    FPages->addWidget(runPage);

    // The preview under the pages.
    FPreview = new QWidget(this);
    auto *previewLayout = new QVBoxLayout(FPreview);
    previewLayout->addWidget(new QLabel(QStringLiteral("Source data preview:"), FPreview));
    FMemo = new QPlainTextEdit(FPreview);
    FMemo->setReadOnly(true);
    FMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The TypeWriter hint lets Qt fall back to another fixed-pitch font when Courier New is
    // missing, so the raw lines keep their columns aligned.
    QFont courier(QStringLiteral("Courier New"));
    courier.setStyleHint(QFont::TypeWriter);
    FMemo->setFont(courier);
    previewLayout->addWidget(FMemo);
    FGrid = new QTableWidget(FPreview);
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrid->hide();
    previewLayout->addWidget(FGrid);
    layout->addWidget(FPreview, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(10, 6, 10, 10);
    buttons->addStretch();
    FBack = new QPushButton(QStringLiteral("<  Back"), this);
    FNext = new QPushButton(QStringLiteral("Next  >"), this);
    FClose = new QPushButton(QStringLiteral("Close"), this);
    for (QPushButton *button : {FBack, FNext, FClose}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);

    connect(browseButton, &QToolButton::clicked, this, &Twnd_dorv_Import::browse);
    connect(FFileName, &QLineEdit::textChanged, this, &Twnd_dorv_Import::fileChanged);
    connect(FBack, &QPushButton::clicked, this, &Twnd_dorv_Import::Back);
    connect(FNext, &QPushButton::clicked, this, &Twnd_dorv_Import::Next);
    connect(FClose, &QPushButton::clicked, this, &Twnd_dorv_Import::reject);

    // Opening: an empty table only takes new records.
    const QString count = db::QueryValue(FDataModule.Connection(), QStringLiteral("select count(*) from ")
                                                                       + FDataModule.GetTableName(FDB, FTable))
                              .toText();
    // The count is compared as text, so only an exact "0" marks the table empty. An empty table
    // locks the mode to adding and lets primary key fields take the counter in fillFieldItems.
    FED = count == QLatin1String("0");
    if (FED) {
        FModes[0]->setChecked(true);
        FModeGroup->setEnabled(false);
    }
    // Run before any file is known, so every combo offers only the empty choice; fileChanged then
    // clears the preview and leaves Next disabled for the empty name.
    fillFieldItems();
    fileChanged();
    showPage(0);
}

// "<TAB>" becomes a real tab; ",", ";" and the empty automatic entry pass through as shown.
QString Twnd_dorv_Import::chosenSeparator() const
{
    return FDelimiter->currentText() == QLatin1String("<TAB>") ? QStringLiteral("\t") : FDelimiter->currentText();
}

void Twnd_dorv_Import::browse()
{
    const QString chosen = QFileDialog::getOpenFileName(
        this, QString(), FFileName->text(),
        QStringLiteral("Supported files (*.csv *.xml);;CSV files (*.csv);;XML files (*.xml);;All files (*)"));
    if (!chosen.isEmpty())
        FFileName->setText(chosen);
}

// Runs on every edit of the file name, so each keystroke re-checks the path. A CSV file fills the
// memo with up to PreviewRecords raw lines and shows the CSV settings; its field choices wait for
// readCsvHeader on Next. An XML file gets its names and first records straight into the grid and
// rebuilds the field items at once.
void Twnd_dorv_Import::fileChanged()
{
    FMemo->clear();
    FCsvPanel->hide();
    const QString file = FFileName->text();
    if (QFileInfo(file).isFile()) {
        if (hasSuffix(file, "csv")) {
            TCsvReader reader;
            if (reader.Open(file)) {
                QString line;
                QStringList lines;
                // Reading stops at PreviewRecords lines or the end; if the file cannot be opened
                // the memo stays empty, yet the CSV panel is still shown.
                while (lines.size() < PreviewRecords && reader.ReadLine(line))
                    lines << line;
                FMemo->setPlainText(lines.join(QLatin1Char('\n')));
            }
            FCsvPanel->show();
            FMemo->show();
            FGrid->hide();
        } else if (hasSuffix(file, "xml")) {
            TXmlPacketSource packet;
            // Choices restart with an empty entry for an unmapped field and the counter marker;
            // each source name follows in upper case.
            FSourceChoices = {QString(), QLatin1String(TFieldMapping::Counter)};
            FGrid->clear();
            if (packet.Open(file)) {
                const QStringList names = packet.Names();
                QList<QStringList> records;
                while (records.size() < PreviewRecords && packet.Next()) {
                    QStringList values;
                    for (int i = 0; i < names.size(); ++i)
                        values << packet.Text(i);
                    records << values;
                }
                FGrid->setColumnCount(int(names.size()));
                // Row 0 holds the field names and the records follow, so 3 records need 4 rows.
                FGrid->setRowCount(int(records.size()) + 1);
                for (int c = 0; c < names.size(); ++c) {
                    FGrid->setItem(0, c, new QTableWidgetItem(names[c]));
                    FSourceChoices << names[c].toUpper();
                }
                for (int r = 0; r < records.size(); ++r)
                    for (int c = 0; c < names.size(); ++c)
                        FGrid->setItem(r + 1, c, new QTableWidgetItem(records[r][c]));
            }
            // Rebuilt even when the file could not be opened; then only the empty and counter
            // choices are offered.
            fillFieldItems();
            FGrid->show();
            FMemo->hide();
        }
    }
    // Next depends only on non-blank text, not on the path being a readable file.
    FNext->setEnabled(!db::IsBlank(file));
    FPreview->show();
}

// Opens the file with the chosen separator and header flag to learn the field names, then fills
// the grid from the memo's preview lines rather than reading the file again. Lines are split with
// the separator the source reports, not with the combo's text.
void Twnd_dorv_Import::readCsvHeader()
{
    TCsvSource source;
    if (!source.Open(FFileName->text(), chosenSeparator(), FHeader->isChecked())) {
        ui::WarningBox(source.ErrorText());
        return;
    }
    const QStringList names = source.Names();
    const QStringList lines = FMemo->toPlainText().split(QLatin1Char('\n'));
    // With a header the first memo line holds the names and is skipped. Example: 10 memo lines and
    // a header give 10 - 1 + 1 = 10 rows, the names in row 0 and 9 records below.
    const int first = FHeader->isChecked() ? 1 : 0;
    FGrid->clear();
    FGrid->setColumnCount(int(names.size()));
    FGrid->setRowCount(int(lines.size()) - first + 1);
    FSourceChoices = {QString(), QLatin1String(TFieldMapping::Counter)};
    for (int c = 0; c < names.size(); ++c) {
        FGrid->setItem(0, c, new QTableWidgetItem(names[c]));
        FSourceChoices << names[c].toUpper();
    }
    for (int r = first; r < lines.size(); ++r) {
        const QStringList fields = SplitCsvLine(lines[r], source.Separator());
        // Fields past the last name are dropped, and short lines leave their trailing cells empty.
        for (int c = 0; c < fields.size() && c < names.size(); ++c)
            FGrid->setItem(r - first + 1, c, new QTableWidgetItem(fields[c]));
    }
    fillFieldItems();
    FMemo->hide();
    FGrid->show();
}

// Rebuilds every row from scratch, discarding earlier selections; FChoices and FStarts are filled
// in fi's order, and Mappings relies on that index match. Each combo preselects the last choice
// equal to the field name ignoring case (source names are upper-cased, so field "Id" finds "ID"),
// otherwise the empty entry.
void Twnd_dorv_Import::fillFieldItems()
{
    FItems->clear();
    FChoices.clear();
    FStarts.clear();
    auto *root = new QTreeWidgetItem(FItems, {QStringLiteral("Table fields"), QStringLiteral("Source fields")});
    // Enabled only, so the header row cannot be selected.
    root->setFlags(Qt::ItemIsEnabled);
    for (int i = 0; i < fi.size(); ++i) {
        const db::TSQLiteField &field = fi[i];
        auto *item = new QTreeWidgetItem(root, {field.fieldName});
        item->setToolTip(0, field.dataType);
        if (field.primaryKey) {
            QFont bold = item->font(0);
            bold.setBold(true);
            item->setFont(0, bold);
        }
        auto *choice = new QComboBox(FItems);
        QStringList choices = FSourceChoices.isEmpty() ? QStringList{QString()} : FSourceChoices;
        // In a table that already has rows, a primary key field may not take the counter.
        if (field.primaryKey && !FED)
            choices.removeAll(QLatin1String(TFieldMapping::Counter));
        choice->addItems(choices);
        QPalette navy = choice->palette();
        navy.setColor(QPalette::Text, QColor(0, 0, 128));
        navy.setColor(QPalette::ButtonText, QColor(0, 0, 128));
        choice->setPalette(navy);
        int selected = 0;
        for (int c = 0; c < choices.size(); ++c)
            if (choices[c].compare(field.fieldName, Qt::CaseInsensitive) == 0)
                selected = c;
        choice->setCurrentIndex(selected);
        // The view shows and hides its item widgets itself: the start value lives in a holder.
        auto *holder = new QWidget(FItems);
        auto *holderLayout = new QHBoxLayout(holder);
        holderLayout->setContentsMargins(0, 0, 0, 0);
        auto *start = new QSpinBox(holder);
        holderLayout->addWidget(start);
        // The full int range allows any start, negative ones included.
        start->setRange(INT_MIN, INT_MAX);
        start->setValue(0);
        // The start box shows only while the combo reads the counter marker; it runs once now for
        // the preselected choice and again on every change.
        const auto showStart = [choice, start] {
            start->setVisible(choice->currentText().compare(QLatin1String(TFieldMapping::Counter), Qt::CaseInsensitive) == 0);
        };
        // With start as the context object, the connection ends when the spin box is destroyed on
        // the next rebuild.
        connect(choice, &QComboBox::currentTextChanged, start, showStart);
        FItems->setItemWidget(item, 1, choice);
        FItems->setItemWidget(item, 2, holder);
        showStart();
        FChoices << choice;
        FStarts << start;
    }
    root->setExpanded(true);
}

// One mapping per table field in fi's order; an empty source means the field is not mapped.
// counterStart is read even while its box is hidden.
TFieldMappings Twnd_dorv_Import::Mappings() const
{
    TFieldMappings mappings;
    for (int i = 0; i < FChoices.size(); ++i) {
        TFieldMapping mapping;
        mapping.source = FChoices[i]->currentText();
        mapping.counterStart = FStarts[i]->value();
        mappings << mapping;
    }
    return mappings;
}

// Back shows on pages 1 to 3 and Next on pages 0 to 2, and the preview goes with Next. isHidden is
// used instead of isVisible because during construction the dialog is not shown yet, and isVisible
// would then report false for every child.
void Twnd_dorv_Import::showPage(int page)
{
    FPages->setCurrentIndex(page);
    FBack->setVisible(page >= 1);
    FNext->setVisible(page <= 2);
    FPreview->setVisible(!FNext->isHidden());
}

// Page 0 reads the CSV header only when the CSV panel is shown, since an XML file was already read
// in fileChanged. Page 1 stays put until TDataImporter::AnyMapped accepts the mappings. Page 2
// asks for confirmation, then moves to the progress page and imports; on page 3 Next does nothing.
void Twnd_dorv_Import::Next()
{
    const int page = FPages->currentIndex();
    if (page == 0) {
        if (!FCsvPanel->isHidden())
            readCsvHeader();
    } else if (page == 1) {
        if (!TDataImporter::AnyMapped(Mappings()))
            return;
    } else if (page == 2) {
        if (!ui::ConfirmBox(QLatin1String(TDataImporter::ConfirmText)))
            return;
        showPage(3);
        runImport();
        return;
    } else {
        return;
    }
    showPage(page + 1);
}

void Twnd_dorv_Import::Back()
{
    // Ignored during an import and on the first page; from the progress page it returns to the
    // mode page, from which another run can start.
    if (FBusy || FPages->currentIndex() == 0)
        return;
    showPage(FPages->currentIndex() - 1);
}

// Locks Back and raises FBusy for the whole run. An open failure becomes an ERROR line and a
// thrown exception its text, so either way the cleanup after the try runs: the cursor is restored,
// FBusy cleared and the messages shown, scrolled to the last one.
void Twnd_dorv_Import::runImport()
{
    FBusy = true;
    FStopRequested = false;
    FBack->setEnabled(false);
    // The list stays hidden during the run, so only the progress label is visible until it ends.
    FMessages->hide();
    FMessages->clear();
    FProgress->setText(TDataImporter::ProgressText(0));
    FProgress->show();
    QApplication::setOverrideCursor(Qt::BusyCursor);
    try {
        QString error;
        auto source = OpenImportSource(FFileName->text(), chosenSeparator(), FHeader->isChecked(), error);
        if (!source) {
            FMessages->addItem(QStringLiteral("ERROR: %1").arg(error));
        } else {
            TImportJob job;
            job.schema = FDataModule.GetDatabase(FDB).Name;
            job.table = FTable;
            job.fields = fi;
            job.mappings = Mappings();
            // Replace is used when "Add new records and update existing" is checked, which an
            // empty table never allows.
            job.replace = FModes[1]->isChecked();
            QElapsedTimer sinceEvents;
            sinceEvents.start();
            TDataImporter::Run(
                FDataModule.Connection(), job, *source, [this](const QString &line) { FMessages->addItem(line); },
                [&](std::int64_t records) {
                    FProgress->setText(TDataImporter::ProgressText(records));
                    // The label is repainted directly and events are processed at most every 40
                    // ms, which keeps the window responsive and lets Close reach reject; returning
                    // false stops the importer at its next check.
                    if (sinceEvents.elapsed() >= 40) {
                        FProgress->repaint();
                        QApplication::processEvents();
                        sinceEvents.restart();
                    }
                    return !FStopRequested;
                });
        }
    } catch (const std::exception &failure) {
        FMessages->addItem(QString::fromLocal8Bit(failure.what()));
    }
    FProgress->hide();
    FMessages->show();
    FMessages->scrollToBottom();
    QApplication::restoreOverrideCursor();
    FBusy = false;
    FBack->setEnabled(true);
}

void Twnd_dorv_Import::reject()
{
    // While busy, Close or Escape only asks; confirming raises FStopRequested, which the progress
    // callback reads, and records already imported are kept.
    if (FBusy) {
        if (ui::ConfirmBox(QStringLiteral("Stop the import? The records imported so far are kept.")))
            FStopRequested = true;
        return;
    }
    QDialog::reject();
}

void ShowImportWizard(db::Tdm_dorv_Main &dataModule, int database, const QString &table,
                      const db::TSQLiteFieldInfo &fields, QWidget *parent)
{
    // Exceptions thrown while building or running the wizard are shown in a warning box instead of
    // leaving this function.
    try {
        Twnd_dorv_Import wizard(dataModule, database, table, fields, parent);
        wizard.exec();
    } catch (const std::exception &failure) {
        ui::WarningBox(QString::fromLocal8Bit(failure.what()));
    }
}

} // namespace dorvel::tools
