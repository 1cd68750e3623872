// The table and view window: one table or view of an attached database with its fields, foreign
// keys, indices, the database's triggers, its rows and its DDL. The rows and their operations
// live in TTableDataPage, the property rows in table_property_rows; this is their widget.
#pragma once

#include "child_windows.h"
#include "lm_form.h"
#include "table_data_page.h"

#include "dm_dorv_main.h"
#include "sqlite_records.h"

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QMdiSubWindow;
class QGroupBox;
class QTabWidget;
class QTableView;
class QsciScintilla;


namespace dorvel::ui {
class TOmniBar;
}

namespace dorvel::tools {

class TPropertyList;
class TTableDataModel;

class Twnd_dorv_Table : public ui::TLMForm, public workspace::TDatabaseChild {
    Q_OBJECT
public:
    // The pages in their order.
    enum TPage { pgFields, pgFK, pgIndices, pgTriggers, pgData, pgDDL };

    Twnd_dorv_Table(db::Tdm_dorv_Main &dataModule, ui::TLayoutManagerINIStorage *storage, QWidget *parent = nullptr);
    ~Twnd_dorv_Table() override;

    // Loads the object (its columns and DDL), then acts as if the current page had been shown.
    void RefreshData(int database, db::TObjectType type, const QString &name);
    // Reads all rows again and focuses the row focus names.
    void RefreshSet(const TRowFocus &focus);
    // Which actions are enabled for the object kind, the rows and the focused cell.
    void SetControls();

    void AttachFrame(QMdiSubWindow *frame);

    db::TObjectType ObjectType() const { return FType; }
    const QString &ObjectName() const { return FName; }
    TTableDataPage &DataPage() { return *FPage; }
    QTableView *DataList() const { return FDataList; }
    TPropertyList *FieldList() const { return FFieldList; }
    TPropertyList *FKList() const { return FFKList; }
    TPropertyList *IdxList() const { return FIdxList; }
    TPropertyList *TrigList() const { return FTrigList; }
    QGroupBox *TriggerPanel() const { return FTriggerPanel; }
    QsciScintilla *TriggerSource() const { return FTriggerSource; }
    const db::TSQLiteFieldInfo &Fields() const { return fi; }
    QTabWidget *Pages() const { return FPages; }
    QsciScintilla *DDL() const { return FDDL; }
    QMenu *DataMenu() const { return FDataMenu; }
    QString StatusText() const;

    // The row operations behind the actions.
    void SetToNull();
    void DeleteRecord();
    void EmptyTable();
    void CopyTableName();
    void CopyFieldName();
    void CopyCellValue();
    // Insert and Edit open the record editor, BLOB Editor the BLOB editor; each reads the rows
    // again when its editor reports a change.
    void InsertRecord();
    void EditRecord();
    void EditBLOB();

signals:
    // Rows of the database were changed from this window (the explorer's counts follow).
    void RowsChanged();

public:
    QAction *acRefresh = nullptr, *acInsert = nullptr, *acRecView = nullptr, *acDelete = nullptr, *acEmpty = nullptr,
            *acImport = nullptr, *acExport = nullptr, *acBLOB = nullptr, *acCopy = nullptr, *acCopyField = nullptr,
            *acSetNull = nullptr, *acCopyValue = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void pageChanged(int page);
    void focusChanged();
    void triggerFocused();
    void loadProperties(int database);
    void followDatabase();
    void setStatus(const QString &text);
    // Selects the page's focused row in the grid, in the given column, and updates the status.
    void showFocus(int column);
    // Runs a change and tells RowsChanged when the database counted changes during it.
    void changeRows(const std::function<void()> &change);
    // Shows why a change did not happen; failedText holds %1 for the engine's message.
    void reportRefusal(const TRowChangeResult &result, const QString &failedText);
    void updateCaretStatus();
    bool activeChild() const;
    int focusedColumn() const;

    db::Tdm_dorv_Main &FDataModule;
    ui::TLayoutManagerINIStorage *FStorage = nullptr;
    db::TObjectType FType = db::otTable;
    QString FName;
    db::TSQLiteFieldInfo fi;
    db::TSQLiteIndexInfo ii;
    db::TSQLiteFKInfo fk;
    db::NameValueList sl;
    std::unique_ptr<TTableDataPage> FPage;
    TTableDataModel *FModel = nullptr;

    ui::TOmniBar *FOmniBar = nullptr;
    QTabWidget *FPages = nullptr;
    QTableView *FDataList = nullptr;
    TPropertyList *FFieldList = nullptr, *FFKList = nullptr, *FIdxList = nullptr, *FTrigList = nullptr;
    QGroupBox *FTriggerPanel = nullptr;
    QsciScintilla *FTriggerSource = nullptr;
    QMenu *FFieldMenu = nullptr;
    QsciScintilla *FDDL = nullptr;
    QMenu *FDataMenu = nullptr;
    QLabel *FStatus = nullptr;
};

} // namespace dorvel::tools
