// The repair wizard: chooses an attached database or a file to repair, and runs the repair
// off the user interface thread behind a progress box that can cancel it.
#pragma once

#include "database_repair.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace dorvel::db {
class Tdm_dorv_Main;
}

namespace dorvel::tools {

class Tdlg_dorv_Repair : public QDialog {
    Q_OBJECT
public:
    explicit Tdlg_dorv_Repair(const db::Tdm_dorv_Main &dataModule, QWidget *parent = nullptr);

    // The choice: false with the 0-based index of an attached database as decimal text, or
    // true with a file name.
    bool Mode() const;
    QString Text() const;

    // "Repair" is enabled when an attached database is selected, or a browsed file exists.
    void SetControls();

    QTreeWidget *DBList() const { return FDBList; }
    QRadioButton *SelectButton() const { return FSelect; }
    QRadioButton *BrowseButton() const { return FBrowse; }
    QLineEdit *FileEdit() const { return FFile; }
    QPushButton *RepairButton() const { return FOK; }

private:
    void browse();

    QTreeWidget *FDBList;
    QRadioButton *FSelect;
    QRadioButton *FBrowse;
    QLineEdit *FFile;
    QPushButton *FBrowseFile;
    QPushButton *FOK;
};

// Shows the wizard modally; true when "Repair" was pressed, with the choice in mode and text.
bool ShowRepairWizard(const db::Tdm_dorv_Main &dataModule, QWidget *parent, bool &mode, QString &text);

// Runs the repair of fileName on a worker thread while a modal progress box shows its steps;
// the box's Cancel stops it (the file is then left as it was).
TRepairReport RunRepairWithProgress(const QString &fileName, QWidget *parent);

} // namespace dorvel::tools
