// The trigger window: one trigger of an attached database, with the table it belongs to and its
// DDL. It only reads.
#pragma once

#include "child_windows.h"
#include "lm_form.h"

#include "dm_dorv_main.h"

#include <QStringList>

class QLabel;
class QMdiSubWindow;
class QTabWidget;
class QsciScintilla;

namespace dorvel::ui {
class TOmniBar;
}

namespace dorvel::tools {

class TPropertyList;

// The name of the table that a trigger of a database belongs to; empty when there is none.
QString TriggerTableName(const db::Tdm_dorv_Main &dataModule, int database, const QString &trigger);

class Twnd_dorv_Trigger : public ui::TLMForm, public workspace::TDatabaseChild {
    Q_OBJECT
public:
    enum TPage { pgGeneral, pgDDL };

    Twnd_dorv_Trigger(db::Tdm_dorv_Main &dataModule, ui::TLayoutManagerINIStorage *storage, QWidget *parent = nullptr);

    void RefreshData(int database, db::TObjectType type, const QString &name);
    void AttachFrame(QMdiSubWindow *frame);

    const QString &ObjectName() const { return FName; }
    // The property lines, "name=value".
    const QStringList &Lines() const { return sl; }
    TPropertyList *ParList() const { return FParList; }
    QTabWidget *Pages() const { return FPages; }
    QsciScintilla *DDL() const { return FDDL; }
    QString StatusText() const;

private:
    void pageChanged(int page);
    void updateCaretStatus();

    db::Tdm_dorv_Main &FDataModule;
    db::TObjectType FType = db::otTrigger;
    QString FName;
    QStringList sl;

    ui::TOmniBar *FOmniBar = nullptr;
    QTabWidget *FPages = nullptr;
    TPropertyList *FParList = nullptr;
    QsciScintilla *FDDL = nullptr;
    QLabel *FStatus = nullptr;
};

} // namespace dorvel::tools
