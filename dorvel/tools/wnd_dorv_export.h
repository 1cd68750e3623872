// The export wizard: the statement, the export type and its settings, the file; then the export
// itself with its progress. The rows are written by TDataExporter.
#pragma once

#include "data_exporter.h"

#include <QDialog>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QsciScintilla;

namespace dorvel::db {
class Tdm_dorv_Main;
}

namespace dorvel::tools {

class Twnd_dorv_Export : public QDialog {
    Q_OBJECT
public:
    // columns: the statement's result columns (TDataExporter::ReadColumns).
    Twnd_dorv_Export(db::Tdm_dorv_Main &dataModule, int database, const QString &name, const QString &sql,
                     const QString &table, const TExportColumns &columns, QWidget *parent = nullptr);

    // Sets the type: the file name's extension, the CSV settings, "Quote strings" and the filter.
    void SetExportType(TExportType type);
    TExportType ExportType() const { return FET; }
    // "Export": asks before overwriting, then writes the file and shows the count.
    void Export();
    bool Busy() const { return FBusy; }

    QStackedWidget *Pages() const { return FPages; }
    QRadioButton *TypeButton(TExportType type) const { return FTypes[type]; }
    QGroupBox *CsvSettings() const { return FCsvGroup; }
    QComboBox *Separator() const { return FSeparator; }
    QCheckBox *QuoteStrings() const { return FQuote; }
    QLineEdit *FileName() const { return FFileName; }
    QPushButton *BackButton() const { return FBack; }
    QPushButton *ExportButton() const { return FExport; }
    QLabel *ProgressLabel() const { return FLabel; }
    // Why the last export wrote nothing; hidden when it succeeded or was stopped.
    QLabel *ErrorLabel() const { return FError; }

public slots:
    // Close: while the export runs it asks, and the export stops before the next rows.
    void reject() override;

private:
    void browse();
    void updateButtons();
    void showPage(int page);
    char separator() const;

    db::Tdm_dorv_Main &FDataModule;
    int FDB;
    QString FSQL;
    QString FTable;
    TExportColumns fi;
    TExportType FET = etCSV;
    bool FBusy = false;
    bool FStopRequested = false;

    QStackedWidget *FPages;
    QsciScintilla *FStatement;
    QRadioButton *FTypes[3];
    QGroupBox *FCsvGroup;
    QComboBox *FSeparator;
    QCheckBox *FQuote;
    QLineEdit *FFileName;
    QProgressBar *FWheel;
    QLabel *FLabel;
    QLabel *FError;
    QPushButton *FBack, *FExport, *FClose;
};

// Opens the export wizard for sql, modally; "Nothing to do." instead when the statement cannot be
// prepared or yields no row. table is the bare table name (empty for a statement of an editor).
void ShowExportWizard(db::Tdm_dorv_Main &dataModule, int database, const QString &name, const QString &sql,
                      const QString &table, QWidget *parent = nullptr);

} // namespace dorvel::tools
