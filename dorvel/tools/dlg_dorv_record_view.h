// The record editor: one row of a table or view as a list of field names and values. Changed
// values of a table row, or the values of a new row, are written as one UPDATE or INSERT
// statement; the DML page shows the row as an INSERT statement to copy.
#pragma once

#include "dm_dorv_main.h"
#include "row_identity.h"
#include "sqlite_records.h"

#include <QDialog>

#include <cstdint>

class QLabel;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QsciScintilla;

namespace dorvel::ui {
class TLayoutManagerINIStorage;
}

namespace dorvel::tools {

// The row the record editor shows: how its object addresses rows, the row as read (invalid for
// a new row) and the number its caption shows (-1 for a new row). After a change the row takes
// its new fingerprint.
struct TRecordTarget {
    TRowIdentity identity;
    TRowRef row;
    std::int64_t number = -1;
};

class Tdlg_dorv_RecordView : public QDialog {
    Q_OBJECT
public:
    enum TPage { pgRecord, pgDML };
    // The columns of the field list.
    enum TColumn { colName, colValue, colType, colNull };

    Tdlg_dorv_RecordView(db::Tdm_dorv_Main &dataModule, ui::TLayoutManagerINIStorage *storage, QWidget *parent = nullptr);

    // Shows a row (target.number -1: a new row) of a table or view; column is the field to select.
    void SetRecord(int database, const QString &table, db::TObjectType type, int column, const TRecordTarget &target,
                   const db::TSQLiteFieldInfo &fields);
    const TRecordTarget &Target() const { return FTarget; }
    // The row changed under the editor since it was read (the caller reads its rows again).
    bool RowChangedSince() const { return FRowChanged; }

    // Writes the changed values; true when the caller should read its rows again (also when
    // nothing changed). A failure shows "Insert failed: %s" / "Update failed: %s".
    bool WriteChanges();
    // The DML page's statement, built the first time it is asked for.
    QString DMLText();

    QTreeWidget *Inspector() const { return FInspector; }
    QTreeWidgetItem *FieldItem(int field) const;
    QPushButton *OKButton() const { return FOK; }
    QPushButton *CopyButton() const { return FCopy; }
    QLabel *FieldCount() const { return FCount; }
    QTabWidget *Pages() const { return FPages; }
    QsciScintilla *DML() const { return FDML; }

    // A field's value as shown; setting it is what typing into the list does (and clears its
    // NULL mark). The NULL mark is the field's explicit NULL.
    QString ItemValue(int field) const;
    void SetItemValue(int field, const QString &value);
    bool ItemIsNull(int field) const;
    void SetItemNull(int field, bool isNull);

public slots:
    void accept() override;

private:
    void itemDoubleClicked(QTreeWidgetItem *item, int column);
    void pageChanged(int page);
    void markChanged(QTreeWidgetItem *item);
    bool itemChanged(const QTreeWidgetItem *item) const;
    bool editable(int field) const;

    db::Tdm_dorv_Main &FDataModule;
    ui::TLayoutManagerINIStorage *FStorage = nullptr;
    int FDB = -1;
    QString FName;
    TRecordTarget FTarget;
    bool FRowChanged = false;
    db::TSQLiteFieldInfo fi;

    QTabWidget *FPages = nullptr;
    QTreeWidget *FInspector = nullptr;
    QTreeWidgetItem *FRoot = nullptr;
    QsciScintilla *FDML = nullptr;
    QLabel *FCount = nullptr;
    QPushButton *FOK = nullptr, *FCancel = nullptr, *FCopy = nullptr;
};

// Opens the editor modally; true when the caller should read its rows again (also when the row
// changed under the editor).
bool ShowRecordEditor(db::Tdm_dorv_Main &dataModule, ui::TLayoutManagerINIStorage *storage, int database,
                      const QString &table, db::TObjectType type, int column, TRecordTarget &target,
                      const db::TSQLiteFieldInfo &fields, QWidget *parent = nullptr);

} // namespace dorvel::tools
