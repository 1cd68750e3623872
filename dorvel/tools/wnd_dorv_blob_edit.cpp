// The BLOB editor window.
#include "wnd_dorv_blob_edit.h"

#include "html_view.h"
#include "rtf_reader.h"
#include "rtf_writer.h"

#include "hex_view.h"
#include "message_boxes.h"
#include "window_actions.h"

#include "atomic_file.h"
#include "dm_dorv_main.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace dorvel::tools {

namespace {

class TBusyCursor {
public:
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
    TBusyCursor(const TBusyCursor &) = delete;
    TBusyCursor &operator=(const TBusyCursor &) = delete;
};

} // namespace

Twnd_dorv_BLOBEdit::Twnd_dorv_BLOBEdit(db::Tdm_dorv_Main &dataModule, ui::TLayoutManagerINIStorage *storage, QWidget *parent)
    : ui::TLMForm(storage, QStringLiteral("wnd_dorv_BLOBEdit"), parent), FDataModule(dataModule)
{
    setWindowTitle(QStringLiteral("BLOB Editor"));
    resize(760, 520);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto action = [this](QStyle::StandardPixmap icon, const QString &hint) {
        QAction *made = ui::AddWindowAction(this, hint);
        made->setIcon(style()->standardIcon(icon));
        made->setToolTip(hint);
        made->setStatusTip(hint);
        return made;
    };
    acOpen = action(QStyle::SP_DialogOpenButton, QStringLiteral("Open"));
    acSave = action(QStyle::SP_DialogSaveButton, QStringLiteral("Save"));
    acRefresh = action(QStyle::SP_BrowserReload, QStringLiteral("Refresh BLOB content"));
    acDelete = action(QStyle::SP_TrashIcon, QStringLiteral("Delete BLOB content"));
    acClose = action(QStyle::SP_DialogCloseButton, QStringLiteral("Close"));
    // Escape closes the window from any of its views.
    acClose->setShortcut(QKeySequence(Qt::Key_Escape));
    auto *toolbar = new QToolBar(this);
    toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolbar->addAction(acOpen);
    toolbar->addAction(acSave);
    toolbar->addSeparator();
    toolbar->addAction(acRefresh);
    toolbar->addAction(acDelete);
    toolbar->addSeparator();
    toolbar->addAction(acClose);
    layout->addWidget(toolbar);

    FPages = new QTabWidget(this);
    FPages->setDocumentMode(true);
    FHex = new ui::THexView(FPages);
    FPages->addTab(FHex, QStringLiteral("As HEX"));
    FText = new QsciScintilla(FPages);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    FText->setFont(fixed);
    FText->setUtf8(true);
    FText->setMarginType(0, QsciScintilla::NumberMargin);
    FText->setMarginWidth(0, QStringLiteral("000000"));
    FText->setMarginLineNumbers(0, true);
    FPages->addTab(FText, QStringLiteral("As Text"));
    FImageBox = new QScrollArea(FPages);
    FImage = new QLabel(FImageBox);
    FImage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FImageBox->setWidget(FImage);
    FImageBox->setWidgetResizable(false);
    FPages->addTab(FImageBox, QStringLiteral("As Picture"));
    FRTF = new QTextEdit(FPages);
    FRTF->setAcceptRichText(true);
    FPages->addTab(FRTF, QStringLiteral("As RTF"));
    FHTML = new THtmlView(FPages);
    FPages->addTab(FHTML, QStringLiteral("As HTML"));
    layout->addWidget(FPages, 1);

    auto *status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    FSizePanel = new QLabel(status);
    FSizePanel->setMinimumWidth(150);
    FModifiedPanel = new QLabel(status);
    FModifiedPanel->setMinimumWidth(50);
    status->addWidget(FSizePanel);
    status->addWidget(FModifiedPanel);
    FNotePanel = new QLabel(status);
    FNotePanel->setMinimumWidth(50);
    status->addWidget(FNotePanel, 1);
    layout->addWidget(status);

    connect(FPages, &QTabWidget::currentChanged, this, &Twnd_dorv_BLOBEdit::pageChanged);
    connect(FHex, &ui::THexView::changed, this, &Twnd_dorv_BLOBEdit::SetStatus);
    connect(FText, &QsciScintilla::modificationChanged, this, [this] { SetStatus(); });
    connect(FRTF->document(), &QTextDocument::modificationChanged, this, [this] { SetStatus(); });
    connect(acOpen, &QAction::triggered, this, &Twnd_dorv_BLOBEdit::openClicked);
    connect(acSave, &QAction::triggered, this, &Twnd_dorv_BLOBEdit::saveClicked);
    connect(acRefresh, &QAction::triggered, this, &Twnd_dorv_BLOBEdit::refreshClicked);
    connect(acDelete, &QAction::triggered, this, &Twnd_dorv_BLOBEdit::DeleteBLOB);
    connect(acClose, &QAction::triggered, this, &QWidget::close);
    SetStatus();
}

Twnd_dorv_BLOBEdit::~Twnd_dorv_BLOBEdit() = default;

void Twnd_dorv_BLOBEdit::SetBLOBField(int database, const QString &table, const QString &field, std::int64_t rowId)
{
    const TBlobAddress address = BlobAddressByRowId(FDataModule.Connection(), FDataModule.GetDatabase(database).Name,
                                                    table, field, rowId);
    SetBLOBField(database, field, address.identity, address.row);
}

void Twnd_dorv_BLOBEdit::SetBLOBField(int database, const QString &field, const TRowIdentity &identity,
                                      const TRowRef &row)
{
    FDB = database;
    FAddress.schema = identity.Schema();
    FAddress.table = identity.Name();
    FAddress.field = field;
    FAddress.identity = identity;
    FAddress.row = row;
    setWindowTitle(QStringLiteral("BLOB Editor - [%1.%2.%3]").arg(FAddress.schema, FAddress.table, field));
    RefreshData();
}

bool Twnd_dorv_BLOBEdit::PageVisible(int page) const
{
    return FPages->isTabVisible(page);
}

void Twnd_dorv_BLOBEdit::setPageVisible(int page, bool visible)
{
    if (!visible && FPages->currentIndex() == page)
        FPages->setCurrentIndex(pgHex);
    FPages->setTabVisible(page, visible);
}

bool Twnd_dorv_BLOBEdit::Modified() const
{
    return FHex->Modified() || FText->isModified() || FRTF->document()->isModified();
}

QString Twnd_dorv_BLOBEdit::SizeStatus() const
{
    return FSizePanel->text();
}

QString Twnd_dorv_BLOBEdit::ModifiedStatus() const
{
    return FModifiedPanel->text();
}

QString Twnd_dorv_BLOBEdit::NoteStatus() const
{
    return FNotePanel->text();
}

void Twnd_dorv_BLOBEdit::SetStatus()
{
    FSizePanel->setText(QStringLiteral("Size: %1 B").arg(FHex->DataSize()));
    FModifiedPanel->setText(Modified() ? QStringLiteral("Modified") : QString());
}

void Twnd_dorv_BLOBEdit::emptyViews()
{
    FNotePanel->clear();
    FHex->SetData({});
    FText->clear();
    FRTF->clear();
    FHTML->clear();
    FImage->clear();
    FImage->resize(0, 0);
    FPicture = {};
    FPictureBytes.clear();
    FLoaded.clear();
    FTextLoaded = FHTMLLoaded = true;
}

void Twnd_dorv_BLOBEdit::ensureView(int page)
{
    if ((page == pgText || page == pgHTML) && !FTextLoaded) {
        const bool wasRefreshing = FRefreshing;
        FRefreshing = true;
        FText->setText(AnsiText(FLoaded));
        FText->setModified(false);
        FTextLoaded = true;
        FRefreshing = wasRefreshing;
    }
    if (page == pgHTML && !FHTMLLoaded) {
        FHTML->setHtml(AnsiText(FLoaded));
        FHTMLLoaded = true;
    }
    if (FTextLoaded && FHTMLLoaded)
        FLoaded.clear();
}

QsciScintilla *Twnd_dorv_BLOBEdit::TextView()
{
    ensureView(pgText);
    return FText;
}

THtmlView *Twnd_dorv_BLOBEdit::HtmlView()
{
    ensureView(pgHTML);
    return FHTML;
}

void Twnd_dorv_BLOBEdit::loadViews(const QByteArray &bytes, const TPicture &picture, const QByteArray &pictureBytes)
{
    FHex->SetData(bytes);
    // The text and HTML views are filled when their page is first shown: a value of hundreds
    // of megabytes then costs one copy in memory until someone asks to read it as text.
    FLoaded = bytes;
    FTextLoaded = FHTMLLoaded = false;
    if (IsRichText(bytes) && !FRTFHidden) {
        // A value that is not well-formed shows what could be read of it, and says why.
        QString error;
        if (!ReadRtf(bytes, *FRTF->document(), &error))
            FNotePanel->setText(error);
    } else {
        FRTF->clear();
        // Once hidden, the rich text page stays hidden while this editor is open.
        FRTFHidden = true;
        setPageVisible(pgRTF, false);
    }
    FPicture = picture;
    FPictureBytes = picture.valid() ? pictureBytes : QByteArray();
    if (FPicture.valid()) {
        FImage->setPixmap(QPixmap::fromImage(FPicture.image));
        FImage->resize(FPicture.image.size());
    } else {
        FImage->clear();
        FImage->resize(0, 0);
    }
    setPageVisible(pgPicture, FPicture.valid());
}

void Twnd_dorv_BLOBEdit::clearModified()
{
    FHex->SetModified(false);
    FText->setModified(false);
    FRTF->document()->setModified(false);
}

void Twnd_dorv_BLOBEdit::RefreshData()
{
    TBusyCursor busy;
    FRefreshing = true;
    emptyViews();
    QByteArray bytes;
    if (ReadBlob(FDataModule.Connection(), FAddress, bytes)) {
        const TPicture picture = ReadPicture(bytes);
        loadViews(bytes, picture, bytes);
    } else {
        setPageVisible(pgPicture, false);
    }
    clearModified();
    FRefreshing = false;
    FCurrentPage = FPages->currentIndex();
    ensureView(FCurrentPage);
    SetStatus();
}

QByteArray Twnd_dorv_BLOBEdit::pageContent(int page)
{
    ensureView(page);
    switch (page) {
    case pgPicture:
        // The picture as it was read, in the format of the reader that accepted it.
        return FPicture.valid() ? FPictureBytes : FHex->Data();
    case pgRTF:
        return WriteRtf(*FRTF->document());
    case pgText:
    case pgHTML:
        return AnsiLines(FText->text());
    case pgHex:
    default:
        return FHex->Data();
    }
}

void Twnd_dorv_BLOBEdit::SaveChanges(int page)
{
    if (FRefreshing)
        return;
    const QByteArray content = pageContent(page < 0 ? FPages->currentIndex() : page);
    QString error;
    {
        TBusyCursor busy;
        if (WriteBlob(FDataModule.Connection(), FAddress, content, error))
            FDeleted = true;
    }
    if (!error.isEmpty())
        ui::ErrorBox(error);
    SetStatus();
}

void Twnd_dorv_BLOBEdit::DeleteBLOB()
{
    if (!ui::ConfirmBox(QStringLiteral("Delete BLOB?")))
        return;
    QString error;
    if (EmptyBlob(FDataModule.Connection(), FAddress, error))
        FDeleted = true;
    else
        ui::ErrorBox(error);
    SetStatus();
    RefreshData();
}

void Twnd_dorv_BLOBEdit::pageChanged(int page)
{
    if (!FRefreshing) {
        const int previous = FCurrentPage;
        FCurrentPage = page;
        if (Modified() && ui::ConfirmBox(QStringLiteral("Save changes?"))) {
            SaveChanges(previous);
            RefreshData();
        }
    }
    ensureView(page);
}

void Twnd_dorv_BLOBEdit::refreshClicked()
{
    if (Modified() && ui::ConfirmBox(QStringLiteral("Save changes?")))
        SaveChanges();
    RefreshData();
}

bool Twnd_dorv_BLOBEdit::OpenFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        ui::ErrorBox(QStringLiteral("Cannot open file \"%1\": %2").arg(fileName, file.errorString()));
        return false;
    }
    const QByteArray bytes = file.readAll();
    FRefreshing = true;
    // A rich text file brings the rich text page back; anything else hides it.
    FRTFHidden = false;
    if (IsRichText(bytes))
        setPageVisible(pgRTF, true);
    loadViews(bytes, ReadPictureFile(fileName), bytes);
    FRefreshing = false;
    if (!PageVisible(FPages->currentIndex()))
        FPages->setCurrentIndex(pgHex);
    FCurrentPage = FPages->currentIndex();
    ensureView(FCurrentPage);
    FHex->SetModified(true);
    SetStatus();
    return true;
}

bool Twnd_dorv_BLOBEdit::SaveToFile(const QString &fileName)
{
    const int page = FPages->currentIndex();
    const QByteArray content = pageContent(page);
    if (!workspace::WriteFileAtomically(fileName, content)) {
        ui::ErrorBox(QStringLiteral("Cannot write file \"%1\".").arg(fileName));
        return false;
    }
    return true;
}

void Twnd_dorv_BLOBEdit::openClicked()
{
    const QString fileName = QFileDialog::getOpenFileName(this, QString(), QString(), QStringLiteral("All files (*)"));
    if (!fileName.isEmpty())
        OpenFile(fileName);
}

void Twnd_dorv_BLOBEdit::saveClicked()
{
    const QString fileName = QFileDialog::getSaveFileName(this, QString(), QString(), QStringLiteral("All files (*)"));
    if (!fileName.isEmpty())
        SaveToFile(fileName);
}

void Twnd_dorv_BLOBEdit::showEvent(QShowEvent *event)
{
    ui::TLMForm::showEvent(event);
    if (!FFirstShow)
        return;
    FFirstShow = false;
    FRefreshing = true;
    FPages->setCurrentIndex(FPicture.valid() && FPicture.image.height() > 0 ? pgPicture : pgHex);
    FCurrentPage = FPages->currentIndex();
    FRefreshing = false;
    ensureView(FCurrentPage);
}

void Twnd_dorv_BLOBEdit::closeEvent(QCloseEvent *event)
{
    if (Modified() && ui::ConfirmBox(QStringLiteral("Save changes?")))
        SaveChanges();
    ui::TLMForm::closeEvent(event);
    if (event->isAccepted())
        emit closed();
}

void Twnd_dorv_BLOBEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    ui::TLMForm::keyPressEvent(event);
}

bool ShowBLOBEditor(db::Tdm_dorv_Main &dataModule, ui::TLayoutManagerINIStorage *storage, int database,
                    const QString &field, const TRowIdentity &identity, TRowRef &row, QWidget *parent)
{
    QWidget *owner = parent ? parent->window() : QApplication::activeWindow();
    Twnd_dorv_BLOBEdit editor(dataModule, storage, owner);
    editor.setWindowFlag(Qt::Window);
    editor.setWindowModality(Qt::ApplicationModal);
    editor.SetBLOBField(database, field, identity, row);
    QEventLoop loop;
    QObject::connect(&editor, &Twnd_dorv_BLOBEdit::closed, &loop, &QEventLoop::quit);
    editor.show();
    loop.exec();
    row = editor.Row();
    return editor.Modified() || editor.Deleted();
}

} // namespace dorvel::tools
