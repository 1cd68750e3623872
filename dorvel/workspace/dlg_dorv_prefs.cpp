// The preferences dialog.
#include "dlg_dorv_prefs.h"

#include "file_type_registration.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace dorvel::workspace {

namespace {

// name is the object name by which CheckBox finds the box; hint is used as tooltip, status tip and
// the text of the description label.
struct CheckText {
    const char *name;
    const char *caption;
    const char *hint;
};

// The boxes appear in the group in this order, and every name used by the constructor and ApplyTo
// is listed here.
const CheckText checkTexts[] = {
    {"cbxStopOnError", "Stop executing on error", "If this option is checked, script executing is interrupted if any error occured."},
    {"cbxClearBuffer", "Clear Result Buffer on execution", "Clear Result Buffer before any action."},
    {"cbxFormat", "Column format", "Displays results of from data producing statements in column format."},
    {"cbxSQLE", "Open SQL Editor after connect", "Open SQL Editor after connect"},
    {"cbxCollapse", "Collapse all results", "All results are collapsed after execution"},
    {"cbxAutoCloseFRD", "Close Find/Replace dialog automatically", "Close Find/Replace dialog automatically"},
};

// Shown until the mouse first enters an option or the file type list.
constexpr const char *FirstDescription = "Move cursor upon options to see item explanation";
constexpr const char *FileTypesHint = "Checked filetypes are opened with Dorvel by default (e.g. on double-click).";

} // namespace

// The dialog only reads settings and registration. Nothing is written back until ApplyTo and
// ApplyFileTypes are called.
Tdlg_dorv_Prefs::Tdlg_dorv_Prefs(const TSQLSettings &settings, const TFileTypeRegistration &registration, QWidget *parent)
    : QDialog(parent), FFileTypes(new QListWidget(this)), FDescription(new QLabel(QLatin1String(FirstDescription), this))
{
    setWindowTitle(QStringLiteral("Preferences"));
    auto *editorGroup = new QGroupBox(QStringLiteral(" SQL Editor "), this);
    auto *editorLayout = new QVBoxLayout(editorGroup);
    for (const CheckText &text : checkTexts) {
        auto *check = new QCheckBox(QLatin1String(text.caption), editorGroup);
        check->setObjectName(QLatin1String(text.name));
        check->setToolTip(QLatin1String(text.hint));
        check->setStatusTip(QLatin1String(text.hint));
        // Each box reports its Enter events to eventFilter, which copies the box's hint into the
        // description.
        check->installEventFilter(this);
        editorLayout->addWidget(check);
        FChecks.append(check);
    }
    CheckBox(QStringLiteral("cbxStopOnError"))->setChecked(settings.StopOnError);
    CheckBox(QStringLiteral("cbxClearBuffer"))->setChecked(settings.ClearBuffer);
    // Only FormatType 1 checks the box; any other stored value shows as unchecked.
    CheckBox(QStringLiteral("cbxFormat"))->setChecked(settings.FormatType == 1);
    CheckBox(QStringLiteral("cbxSQLE"))->setChecked(settings.OpenSQLE);
    CheckBox(QStringLiteral("cbxCollapse"))->setChecked(settings.CollapseResults);
    CheckBox(QStringLiteral("cbxAutoCloseFRD"))->setChecked(settings.AutoCloseFRD);

    auto *typesGroup = new QGroupBox(QStringLiteral(" Registered file types "), this);
    auto *typesLayout = new QVBoxLayout(typesGroup);
    // The registration state is recorded once, so ApplyFileTypes compares each item with what the
    // dialog showed, not with the state at the time of applying.
    FRegistered = registration.IsRegistered();
    for (const QString &extension : TFileTypeRegistration::Extensions()) {
        auto *item = new QListWidgetItem(extension, FFileTypes);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // One binding serves all three types, so all show the same state.
        item->setCheckState(FRegistered ? Qt::Checked : Qt::Unchecked);
    }
    FFileTypes->setToolTip(QLatin1String(FileTypesHint));
    // Mouse events arrive at the list's viewport, not the list itself, so the filter is installed
    // there.
    FFileTypes->setMouseTracking(true);
    FFileTypes->viewport()->installEventFilter(this);
    FFileTypes->setMaximumHeight(80);
    typesLayout->addWidget(FFileTypes);

    FDescription->setWordWrap(true);
    FDescription->setFrameShape(QFrame::StyledPanel);
    FDescription->setMinimumHeight(48);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(editorGroup);
    layout->addWidget(typesGroup);
    layout->addWidget(FDescription);
    layout->addWidget(buttons);
    // The dialog takes the size of its contents and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// A linear search by object name that returns nullptr for an unknown name.
QCheckBox *Tdlg_dorv_Prefs::CheckBox(const QString &name) const
{
    for (QCheckBox *check : FChecks)
        if (check->objectName() == name)
            return check;
    return nullptr;
}

QString Tdlg_dorv_Prefs::Description() const
{
    return FDescription->text();
}

bool Tdlg_dorv_Prefs::eventFilter(QObject *watched, QEvent *event)
{
    // Only Enter is handled, so the description keeps the last text after the mouse leaves.
    if (event->type() == QEvent::Enter) {
        if (watched == FFileTypes->viewport())
            FDescription->setText(QLatin1String(FileTypesHint));
        else if (auto *check = qobject_cast<QCheckBox *>(watched))
            FDescription->setText(check->toolTip());
    }
    return QDialog::eventFilter(watched, event);
}

// All six settings are overwritten; FormatType becomes exactly 1 or 0.
void Tdlg_dorv_Prefs::ApplyTo(TSQLSettings &settings) const
{
    settings.StopOnError = CheckBox(QStringLiteral("cbxStopOnError"))->isChecked();
    settings.ClearBuffer = CheckBox(QStringLiteral("cbxClearBuffer"))->isChecked();
    settings.FormatType = CheckBox(QStringLiteral("cbxFormat"))->isChecked() ? 1 : 0;
    settings.OpenSQLE = CheckBox(QStringLiteral("cbxSQLE"))->isChecked();
    settings.CollapseResults = CheckBox(QStringLiteral("cbxCollapse"))->isChecked();
    settings.AutoCloseFRD = CheckBox(QStringLiteral("cbxAutoCloseFRD"))->isChecked();
}

void Tdlg_dorv_Prefs::ApplyFileTypes(TFileTypeRegistration &registration) const
{
    // Each item is compared with the state the dialog showed: one binding serves all three, so
    // unchecking one type unregisters all of them.
    for (int i = 0; i < FFileTypes->count(); ++i) {
        const QListWidgetItem *item = FFileTypes->item(i);
        const bool checked = item->checkState() == Qt::Checked;
        // Example: when nothing was registered and two types are checked, Register is called once
        // for each of them; items left as they were cause no call.
        if (checked && !FRegistered)
            registration.Register(item->text());
        else if (!checked && FRegistered)
            registration.Unregister(item->text());
    }
}

bool ShowPreferences(TSQLSettings &settings, QWidget *parent)
{
    // The registration is built before the dialog because the dialog reads its state when it is
    // constructed.
    TFileTypeRegistration registration = TFileTypeRegistration::ForCurrentUser(QApplication::applicationFilePath());
    Tdlg_dorv_Prefs dialog(settings, registration, parent);
    // On Cancel neither the settings nor the file types are touched.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The settings are applied before the file types; the file type calls return nothing that is
    // checked here.
    dialog.ApplyTo(settings);
    dialog.ApplyFileTypes(registration);
    return true;
}

} // namespace dorvel::workspace
