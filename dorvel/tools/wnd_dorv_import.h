// The import wizard: the file and its preview, the field mapping, the mode, then the import with
// its progress and messages. The records are read and written by the import core
// (TCsvSource/TXmlPacketSource, TDataImporter).
#pragma once

#include "data_importer.h"

#include "sqlite_records.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTableWidget;
class QTreeWidget;
class QWidget;

namespace dorvel::db {
class Tdm_dorv_Main;
}

namespace dorvel::tools {

class Twnd_dorv_Import : public QDialog {
    Q_OBJECT
public:
    Twnd_dorv_Import(db::Tdm_dorv_Main &dataModule, int database, const QString &table,
                     const db::TSQLiteFieldInfo &fields, QWidget *parent = nullptr);

    // "Next  >" and "<  Back" with the designed checks; reaching page 3 runs the import.
    void Next();
    void Back();
    bool Busy() const { return FBusy; }
    // The mapping as chosen on page 1.
    TFieldMappings Mappings() const;

    QStackedWidget *Pages() const { return FPages; }
    QLineEdit *FileName() const { return FFileName; }
    QWidget *CsvPanel() const { return FCsvPanel; }
    QCheckBox *Header() const { return FHeader; }
    QComboBox *Delimiter() const { return FDelimiter; }
    QTreeWidget *FieldItems() const { return FItems; }
    QComboBox *Choice(int field) const { return FChoices.value(field); }
    QSpinBox *CounterStart(int field) const { return FStarts.value(field); }
    QRadioButton *ModeButton(int index) const { return FModes[index]; }
    QGroupBox *ModeGroup() const { return FModeGroup; }
    QLabel *ProgressLabel() const { return FProgress; }
    QListWidget *Messages() const { return FMessages; }
    QPlainTextEdit *Memo() const { return FMemo; }
    QTableWidget *Grid() const { return FGrid; }
    QWidget *PreviewPanel() const { return FPreview; }
    QPushButton *BackButton() const { return FBack; }
    QPushButton *NextButton() const { return FNext; }

public slots:
    // Close: while the import runs it asks, and the import stops before the next record.
    void reject() override;

private:
    void fileChanged();
    void readCsvHeader();
    void fillFieldItems();
    void showPage(int page);
    void runImport();
    void browse();
    // The "Delimiter:" choice as a separator: "\t" for "<TAB>", empty for detection.
    QString chosenSeparator() const;

    db::Tdm_dorv_Main &FDataModule;
    int FDB;
    QString FTable;
    db::TSQLiteFieldInfo fi;
    bool FED = false;            // the table held no rows when the wizard opened
    QStringList FSourceChoices;  // "", "<Counter>", the source names in upper case
    bool FBusy = false;
    bool FStopRequested = false;

    QStackedWidget *FPages;
    QLineEdit *FFileName;
    QComboBox *FTableList;
    QWidget *FCsvPanel;
    QCheckBox *FHeader;
    QComboBox *FDelimiter;
    QTreeWidget *FItems;
    QList<QComboBox *> FChoices;
    QList<QSpinBox *> FStarts;
    QGroupBox *FModeGroup;
    QRadioButton *FModes[2];
    QLabel *FProgress;
    QListWidget *FMessages;
    QWidget *FPreview;
    QPlainTextEdit *FMemo;
    QTableWidget *FGrid;
    QPushButton *FBack, *FNext, *FClose;
};

// Opens the import wizard for a table of a database, modally.
void ShowImportWizard(db::Tdm_dorv_Main &dataModule, int database, const QString &table,
                      const db::TSQLiteFieldInfo &fields, QWidget *parent = nullptr);

} // namespace dorvel::tools
