// The preferences dialog: the SQL editor settings and the registered file types.
#pragma once

#include "sql_settings.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QListWidget;

namespace dorvel::workspace {

class TFileTypeRegistration;

class Tdlg_dorv_Prefs : public QDialog {
    Q_OBJECT
public:
    Tdlg_dorv_Prefs(const TSQLSettings &settings, const TFileTypeRegistration &registration, QWidget *parent = nullptr);

    // The settings as the check boxes show them.
    void ApplyTo(TSQLSettings &settings) const;
    // Registers or unregisters each file type whose check differs from its registered state.
    void ApplyFileTypes(TFileTypeRegistration &registration) const;

    QCheckBox *CheckBox(const QString &name) const;
    QListWidget *FileTypes() const { return FFileTypes; }
    QString Description() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QCheckBox *> FChecks;
    QListWidget *FFileTypes;
    QLabel *FDescription;
    bool FRegistered = false;
};

// Runs the dialog modally; on OK copies the checks into settings and applies the file types.
// True when OK was pressed.
bool ShowPreferences(TSQLSettings &settings, QWidget *parent);

} // namespace dorvel::workspace
