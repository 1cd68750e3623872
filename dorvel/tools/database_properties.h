// The database properties dialog: file facts and DDL, the engine's settings, the collations.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QTabWidget;
class QTreeWidget;
class QsciScintilla;

namespace dorvel::db {
class Tdm_dorv_Main;
}

namespace dorvel::tools {

// A modal dialog whose widgets are filled once in its constructor; the accessors hand out the
// pages and lists and FieldText the General page's values by label.
class Tdlg_dorv_Props : public QDialog {
    Q_OBJECT
public:
    Tdlg_dorv_Props(const db::Tdm_dorv_Main &dataModule, int database, QWidget *parent = nullptr);

    QTabWidget *Pages() const { return FPages; }
    QTreeWidget *PropList() const { return FPropList; }
    QTreeWidget *ColList() const { return FColList; }
    QString FieldText(const QString &label) const;

private:
    QTabWidget *FPages;
    QLabel *FName;
    // Label and read-only edit of each General field, in display order; searched by FieldText.
    QList<QPair<QString, QLineEdit *>> FFields;
    QsciScintilla *FDDL;
    QTreeWidget *FPropList;
    QTreeWidget *FColList;
};

// Builds the dialog and runs it modally until it is closed.
void ShowDatabaseProperties(const db::Tdm_dorv_Main &dataModule, int database, QWidget *parent);

} // namespace dorvel::tools
