/*
 * Lets the user pick a database to repair and then runs that repair. The wizard lists the data
 * module's attached databases with their file sizes. SetControls is wired to the radio button, the
 * list's current item and the file edit, and keeps the Repair button in step with the choice.
 * ShowRepairWizard returns the choice as Mode and Text. RunRepairWithProgress runs a
 * TDatabaseRepair on a QThread while a local event loop keeps the modal progress box responsive.
 * It returns the worker's report only after the thread has finished and been joined.
 */
#include "dlg_dorv_repair.h"

#include "dm_dorv_main.h"

#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <atomic>
#include <memory>

namespace dorvel::tools {

Tdlg_dorv_Repair::Tdlg_dorv_Repair(const db::Tdm_dorv_Main &dataModule, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Repair Wizard"));
    auto *layout = new QVBoxLayout(this);
    FSelect = new QRadioButton(QStringLiteral("Select database"), this);
    FDBList = new QTreeWidget(this);
    FDBList->setRootIsDecorated(false);
    FDBList->setHeaderLabels({QStringLiteral("Database"), QStringLiteral("Size")});
    FDBList->setColumnWidth(0, 250);
    FDBList->setColumnWidth(1, 120);
    FDBList->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    FBrowse = new QRadioButton(QStringLiteral("Browse database"), this);
    FFile = new QLineEdit(this);
    FBrowseFile = new QPushButton(QStringLiteral("..."), this);
    FBrowseFile->setMaximumWidth(32);
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(FFile);
    fileRow->addWidget(FBrowseFile);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QDialogButtonBox::Cancel);
    FOK = buttons->addButton(QStringLiteral("Repair"), QDialogButtonBox::AcceptRole);
    FOK->setEnabled(false);
    layout->addWidget(FSelect);
    layout->addWidget(FDBList);
    layout->addWidget(FBrowse);
    layout->addLayout(fileRow);
    layout->addWidget(buttons);
    resize(420, 340);

    // Sizes use the default locale's digit grouping, so 1234567 shows as "1,234,567 B" in an
    // English locale.
    const QLocale locale;
    // Rows are added in the data module's own order, so a row's index is the database index that
    // Text hands back in select mode.
    for (unsigned index = 0; index < dataModule.DatabaseCount(); ++index) {
        const QString file = dataModule.GetDatabase(int(index)).FileName;
        auto *item = new QTreeWidgetItem(FDBList, {file, locale.toString(QFileInfo(file).size()) + QStringLiteral(" B")});
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }
    (FDBList->topLevelItemCount() ? FSelect : FBrowse)->setChecked(true);

    // The initial radio choice is made before these connections exist, so no signal fires for it;
    // the explicit SetControls call at the end sets the first enabled state instead.
    connect(FSelect, &QRadioButton::toggled, this, &Tdlg_dorv_Repair::SetControls);
    connect(FDBList, &QTreeWidget::currentItemChanged, this, &Tdlg_dorv_Repair::SetControls);
    connect(FFile, &QLineEdit::textChanged, this, &Tdlg_dorv_Repair::SetControls);
    connect(FBrowseFile, &QPushButton::clicked, this, &Tdlg_dorv_Repair::browse);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    SetControls();
}

bool Tdlg_dorv_Repair::Mode() const
{
    return FBrowse->isChecked();
}

QString Tdlg_dorv_Repair::Text() const
{
    if (Mode())
        return FFile->text();
    // When no row is current, indexOfTopLevelItem gives -1 and the text is "-1"; SetControls keeps
    // Repair disabled in that state.
    return QString::number(FDBList->indexOfTopLevelItem(FDBList->currentItem()));
}

void Tdlg_dorv_Repair::SetControls()
{
    const bool select = FSelect->isChecked();
    FDBList->setEnabled(select);
    FFile->setEnabled(!select);
    FBrowseFile->setEnabled(!select);
    // In select mode only a current row matters; in browse mode isFile is false for a directory or
    // a missing path, so the button follows each keystroke in the edit.
    if (select)
        FOK->setEnabled(FDBList->currentItem() != nullptr);
    else
        FOK->setEnabled(QFileInfo(FFile->text()).isFile());
}

void Tdlg_dorv_Repair::browse()
{
    QFileDialog dialog(this, QStringLiteral("Browse database"));
    dialog.setNameFilters({QStringLiteral("All files (*)"), QStringLiteral("SQLite databases (*.db *.db3 *.sqlite)")});
    dialog.setFileMode(QFileDialog::ExistingFile);
    // selectedFiles is checked for emptiness before first() is taken.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        FFile->setText(dialog.selectedFiles().first());
}

bool ShowRepairWizard(const db::Tdm_dorv_Main &dataModule, QWidget *parent, bool &mode, QString &text)
{
    Tdlg_dorv_Repair dialog(dataModule, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    mode = dialog.Mode();
    text = dialog.Text();
    return true;
}

TRepairReport RunRepairWithProgress(const QString &fileName, QWidget *parent)
{
    QProgressDialog box(QStringLiteral("Repairing %1").arg(QFileInfo(fileName).fileName()), QStringLiteral("Cancel"), 0,
                        100, parent);
    box.setWindowTitle(QStringLiteral("Repair Wizard"));
    box.setWindowModality(Qt::ApplicationModal);
    // With a minimum duration of 0 the box appears at once; autoClose and autoReset are off, so
    // reaching 100 neither hides nor resets it while the worker is still cleaning up.
    box.setMinimumDuration(0);
    box.setAutoClose(false);
    box.setAutoReset(false);
    box.setValue(0);

    // The worker never touches a widget: its progress comes back through queued calls, and the
    // box's Cancel reaches it through the flag.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    // Cancel hides the box; it comes back without its button and stays (modal) until the
    // repair has stopped and cleaned up.
    QObject::connect(&box, &QProgressDialog::canceled, &box, [cancel, &box] {
        // This lambda runs on the user interface thread; the worker reads the atomic through the
        // callback given to SetCancel.
        cancel->store(true);
        box.setCancelButton(nullptr);
        box.setLabelText(QStringLiteral("Cancelling..."));
        box.show();
    });
    // The QPointer lets queued progress calls check whether the box still exists before touching
    // it.
    QPointer<QProgressDialog> guard(&box);
    TRepairReport report;
    TDatabaseRepair repair(fileName);
    repair.SetCancel([cancel] { return cancel->load(); });
    repair.SetProgress([guard](int percent, const QString &step) {
        // The worker thread only posts this lambda; it runs on the box's thread, inside loop.exec,
        // so widget calls stay on the user interface thread.
        QMetaObject::invokeMethod(
            guard.data(),
            [guard, percent, step] {
                // Once Cancel has been pressed, later progress is dropped, so "Cancelling..."
                // stays visible until the worker returns.
                if (!guard || guard->wasCanceled())
                    return;
                guard->setValue(percent);
                if (!step.isEmpty())
                    guard->setLabelText(step + QStringLiteral("..."));
            },
            Qt::QueuedConnection);
    });
    // repair and report are captured by reference; both outlive the thread because wait runs
    // before the function returns, and report is read only after that.
    std::unique_ptr<QThread> worker(QThread::create([&repair, &report] { report = repair.Run(); }));
    QEventLoop loop;
    // The connection is made before start, so the finished signal cannot be missed; it crosses
    // threads and quits the loop on the user interface thread.
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    // Joins the thread before the unique_ptr destroys it; destroying a QThread that is still
    // running is an error in Qt.
    worker->wait();
    return report;
}

} // namespace dorvel::tools
