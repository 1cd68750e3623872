// The BLOB editor window.
#include "wnd_dorv_blob_edit.h"

#include "blob_text_page.h"
#include "html_view.h"
#include "rtf_reader.h"
#include "rtf_writer.h"

#include "hex_view.h"
#include "message_boxes.h"
#include "window_actions.h"

#include "atomic_file.h"
#include "dm_dorv_main.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace dorvel::tools {

namespace {

// Sets a wait cursor for its lifetime and restores it on destruction, including on early returns.
// Copying is deleted so that each restore matches exactly one set.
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

    // Each action is made through ui::AddWindowAction and given a standard style icon; the hint
    // serves as its tooltip and its status-bar text.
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

    // The tabs are added in the order of TPage (hex, text, picture, rich text, HTML), because
    // every page number used in this class is passed straight to the tab widget as a tab index.
    // Adding, removing or moving a tab would break that match.
    FPages = new QTabWidget(this);
    FPages->setDocumentMode(true);
    FHex = new ui::THexView(FPages);
    FPages->addTab(FHex, QStringLiteral("As HEX"));
    FTextPage = new TBlobTextPage(FPages);
    FPages->addTab(FTextPage, QStringLiteral("As Text"));
    FImageBox = new QScrollArea(FPages);
    FImage = new QLabel(FImageBox);
    FImage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FImageBox->setWidget(FImage);
    // With resizing off, the label keeps the image's own size and the scroll area scrolls over a
    // large picture instead of squeezing it.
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
    // "Modified" compares bytes, so the status follows every edit, not only the views' flags.
    connect(FHex, &ui::THexView::changed, this, &Twnd_dorv_BLOBEdit::SetStatus);
    connect(FTextPage, &TBlobTextPage::textChanged, this, &Twnd_dorv_BLOBEdit::SetStatus);
    connect(FRTF, &QTextEdit::textChanged, this, &Twnd_dorv_BLOBEdit::SetStatus);
    connect(acOpen, &QAction::triggered, this, &Twnd_dorv_BLOBEdit::openClicked);
    connect(acSave, &QAction::triggered, this, &Twnd_dorv_BLOBEdit::saveClicked);
    connect(acRefresh, &QAction::triggered, this, &Twnd_dorv_BLOBEdit::refreshClicked);
    connect(acDelete, &QAction::triggered, this, &Twnd_dorv_BLOBEdit::DeleteBLOB);
    connect(acClose, &QAction::triggered, this, &QWidget::close);
    // The status panels are filled once for the still empty views.
    SetStatus();
}

Twnd_dorv_BLOBEdit::~Twnd_dorv_BLOBEdit() = default;

void Twnd_dorv_BLOBEdit::SetBLOBField(int database, const QString &table, const QString &field, std::int64_t rowId)
{
    // Resolves the rowid to a row identity and row reference in the named database, then loads the
    // value through the other overload.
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
    // Before the current tab is hidden, the hex page becomes current, so the tab widget never has
    // to choose some other current page on its own.
    if (!visible && FPages->currentIndex() == page)
        FPages->setCurrentIndex(pgHex);
    FPages->setTabVisible(page, visible);
}

bool Twnd_dorv_BLOBEdit::Modified() const
{
    return pageModified(FPages->currentIndex());
}

bool Twnd_dorv_BLOBEdit::pageModified(int page) const
{
    // The hex view is compared directly because it always holds editable bytes.
    if (page == pgHex)
        return FHex->Data() != FStored;
    // An edited text page is asked whether it still holds the stored bytes, without building a
    // copy of them.
    if (page == pgText && FTextLoaded && FTextPage->Edited())
        return !FTextPage->Holds(FStored);
    QByteArray bytes;
    QString error;
    // A page that cannot produce bytes, for example a text page whose text cannot be turned back
    // into bytes, counts as modified, so leaving it prompts for a save, and that save then reports
    // the error. Unedited pages give FWorking, so after Open every page counts as modified until
    // it is saved.
    return !pageBytes(page, bytes, error) || bytes != FStored;
}

bool Twnd_dorv_BLOBEdit::richTextEdited() const
{
    // The document's modified flag is a cheap first filter. A read-only page never counts as
    // edited.
    if (!FRTF->document()->isModified() || FRTF->isReadOnly())
        return false;
    // Typing a letter and deleting it again is no edit: the document then writes as it did.
    if (!FRichTextBaselineMade) {
        FRichTextBaselineMade = true;
        // The baseline is the loaded bytes read into a scratch document and written again. The
        // comparison is therefore between two outputs of WriteRtf, not against the original bytes,
        // which WriteRtf may write differently.
        QTextDocument loaded;
        ReadRtf(FWorking, loaded);
        FRichTextBaseline = WriteRtf(loaded);
    }
    return WriteRtf(*FRTF->document()) != FRichTextBaseline;
}

bool Twnd_dorv_BLOBEdit::confirmRichTextLosses(int page)
{
    if (page != pgRTF || !richTextEdited())
        return true;
    // What reading dropped and what writing cannot write are joined, each name listed once. If
    // nothing is lost, no question is asked.
    QStringList lost = FRichTextDropped;
    QStringList notWritten;
    WriteRtf(*FRTF->document(), &notWritten);
    for (const QString &what : notWritten)
        if (!lost.contains(what))
            lost << what;
    if (lost.isEmpty())
        return true;
    return ui::ConfirmBox(QStringLiteral("The rich text page cannot keep everything in this value. Saving the edited text "
                                         "drops: %1.\r\nSave anyway?")
                              .arg(lost.join(QLatin1String(", "))));
}

bool Twnd_dorv_BLOBEdit::pageBytes(int page, QByteArray &bytes, QString &error) const
{
    switch (page) {
    case pgHex:
        bytes = FHex->Data();
        return true;
    case pgText:
        // A text page that was never filled or never edited falls through to FWorking, so its
        // bytes come back unchanged.
        if (FTextLoaded && FTextPage->Edited())
            return FTextPage->Bytes(bytes, error);
        break;
    case pgRTF:
        if (richTextEdited()) {
            bytes = WriteRtf(*FRTF->document());
            return true;
        }
        break;
    default:
        // The picture cannot be edited and the HTML page is read-only: both hold the bytes they
        // were loaded from.
        break;
    }
    // This is also the result for pages that were not edited, so saving them writes back exactly
    // the bytes they were loaded from.
    bytes = FWorking;
    return true;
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
    // While views are being emptied or filled, their change signals arrive on half-loaded state,
    // so the status is set once when the loading ends.
    if (FRefreshing)
        return;
    // The size shown is the hex view's data size, whichever page is active.
    FSizePanel->setText(QStringLiteral("Size: %1 B").arg(FHex->DataSize()));
    FModifiedPanel->setText(Modified() ? QStringLiteral("Modified") : QString());
}

void Twnd_dorv_BLOBEdit::emptyViews()
{
    FNotePanel->clear();
    FHex->SetData({});
    FTextPage->Clear();
    FRTF->clear();
    // The read-only state is undone here because loadViews sets it again only for a rich text
    // value that does not read whole.
    FRTF->setReadOnly(false);
    FHTML->clear();
    FImage->clear();
    FImage->resize(0, 0);
    FPicture = {};
    FWorking.clear();
    // Marking the views as loaded means ensureView leaves the emptied text and HTML views alone.
    // loadViews clears the flags when there are real bytes.
    FTextLoaded = FHTMLLoaded = true;
    FRichTextBaseline.clear();
    // The baseline is dropped so that richTextEdited rebuilds it from the next FWorking.
    FRichTextBaselineMade = false;
    FRichTextDropped.clear();
}

void Twnd_dorv_BLOBEdit::ensureView(int page)
{
    // FRefreshing is saved and restored rather than simply cleared, so this works both inside
    // showValue and on its own, and the views' fill signals never reach SetStatus or the
    // page-change prompt.
    const bool wasRefreshing = FRefreshing;
    FRefreshing = true;
    if (page == pgText && !FTextLoaded) {
        FTextPage->SetValue(FWorking);
        FTextLoaded = true;
    }
    if (page == pgHTML && !FHTMLLoaded) {
        FHTML->setHtml(AnsiText(FWorking));
        FHTMLLoaded = true;
    }
    FRefreshing = wasRefreshing;
}

QsciScintilla *Twnd_dorv_BLOBEdit::TextView()
{
    ensureView(pgText);
    return FTextPage->Editor();
}

QString Twnd_dorv_BLOBEdit::TextNote()
{
    ensureView(pgText);
    return FTextPage->Note();
}

THtmlView *Twnd_dorv_BLOBEdit::HtmlView()
{
    ensureView(pgHTML);
    return FHTML;
}

void Twnd_dorv_BLOBEdit::loadViews(const QByteArray &bytes, const TPicture &picture)
{
    FWorking = bytes;
    FHex->SetData(bytes);
    // The text and HTML views are filled when their page is first shown: a value of hundreds
    // of megabytes then costs no text copy until someone asks to read it as text.
    FTextLoaded = FHTMLLoaded = false;
    // After the page has been hidden once, even rich text bytes, such as those shown after a save,
    // are not loaded into it. Only OpenFile clears FRTFHidden.
    if (IsRichText(bytes) && !FRTFHidden) {
        // A value that is not well-formed shows what could be read of it, says why, and cannot
        // be edited there: saving would store only the part that was read.
        QString error;
        if (!ReadRtf(bytes, *FRTF->document(), &error, &FRichTextDropped)) {
            FNotePanel->setText(error);
            FRTF->setReadOnly(true);
        }
        // Loading sets the document's modified flag, so it is reset here; otherwise richTextEdited
        // would treat the freshly loaded text as an edit.
        FRTF->document()->setModified(false);
    } else {
        FRTF->clear();
        // Once hidden, the rich text page stays hidden while this editor is open.
        FRTFHidden = true;
        setPageVisible(pgRTF, false);
    }
    FPicture = picture;
    if (FPicture.valid()) {
        FImage->setPixmap(QPixmap::fromImage(FPicture.image));
        FImage->resize(FPicture.image.size());
    } else {
        FImage->clear();
        FImage->resize(0, 0);
    }
    // The picture tab is shown only for bytes that gave a valid picture. If it was current,
    // setPageVisible moves to the hex page first.
    setPageVisible(pgPicture, FPicture.valid());
}

void Twnd_dorv_BLOBEdit::showValue(const QByteArray &bytes, const TPicture &picture)
{
    FRefreshing = true;
    emptyViews();
    loadViews(bytes, picture);
    FRefreshing = false;
    // The current page is read after loading, because hiding the picture or rich text tab may have
    // moved it to the hex page. Only that page is then filled.
    FCurrentPage = FPages->currentIndex();
    ensureView(FCurrentPage);
    SetStatus();
}

void Twnd_dorv_BLOBEdit::RefreshData()
{
    // The cursor stays busy through the read and the filling of every view.
    TBusyCursor busy;
    QByteArray bytes;
    if (ReadBlob(FDataModule.Connection(), FAddress, bytes)) {
        FStored = bytes;
        showValue(bytes, ReadPicture(bytes));
        return;
    }
    // A value that cannot be read leaves the views empty.
    FStored.clear();
    FRefreshing = true;
    emptyViews();
    setPageVisible(pgPicture, false);
    FRefreshing = false;
    FCurrentPage = FPages->currentIndex();
    SetStatus();
}

bool Twnd_dorv_BLOBEdit::SaveChanges(int page)
{
    // A save requested while views are being reloaded is refused.
    if (FRefreshing)
        return false;
    if (page < 0)
        page = FPages->currentIndex();
    QByteArray content;
    QString error;
    // The order is: bytes first, then the rich text loss question, then the write. A failure or a
    // "no" at either of the first two steps stores nothing.
    if (!pageBytes(page, content, error)) {
        ui::ErrorBox(error);
        return false;
    }
    if (!confirmRichTextLosses(page))
        return false;
    bool written = false;
    {
        // The busy cursor covers only the write, so the error box below shows the normal cursor.
        TBusyCursor busy;
        written = WriteBlob(FDataModule.Connection(), FAddress, content, error);
    }
    if (!written) {
        ui::ErrorBox(error);
        SetStatus();
        return false;
    }
    // FDeleted is set by any successful write, not only by a delete, so ShowBLOBEditor reports the
    // change to its caller.
    FDeleted = true;
    FStored = content;
    // The views show what is stored now; the other pages would otherwise still hold the bytes
    // they were loaded from, and a later save from one of them would undo this one.
    if (content != FWorking)
        showValue(content, ReadPicture(content));
    else
        SetStatus();
    return true;
}

void Twnd_dorv_BLOBEdit::DeleteBLOB()
{
    // After a successful delete, and also after a failed one, the views are read again, so they
    // show whatever is now stored.
    if (!ui::ConfirmBox(QStringLiteral("Delete BLOB?")))
        return;
    QString error;
    if (EmptyBlob(FDataModule.Connection(), FAddress, error))
        FDeleted = true;
    else
        ui::ErrorBox(error);
    RefreshData();
}

void Twnd_dorv_BLOBEdit::returnToPage(int page)
{
    // FRefreshing keeps pageChanged from prompting for this switch. FCurrentPage then takes the
    // index the tab widget actually ended on.
    FRefreshing = true;
    FPages->setCurrentIndex(page);
    FRefreshing = false;
    FCurrentPage = FPages->currentIndex();
}

void Twnd_dorv_BLOBEdit::pageChanged(int page)
{
    if (!FRefreshing) {
        const int previous = FCurrentPage;
        // FCurrentPage moves to the new page before any prompt, so the pages compared and saved
        // are those before and after this switch.
        FCurrentPage = page;
        if (previous != page && pageModified(previous)) {
            if (ui::ConfirmBox(QStringLiteral("Save changes?"))) {
                // A save that cannot be made keeps the user on the page with the edits.
                if (!SaveChanges(previous)) {
                    returnToPage(previous);
                    SetStatus();
                    return;
                }
            } else {
                // Declined: the edits are dropped and every page shows the stored value again,
                // so no page keeps changes that a later save from another page would not store.
                RefreshData();
            }
        }
    }
    // The newly current page is filled if it was never shown. The index is read again because
    // RefreshData may have changed it.
    ensureView(FPages->currentIndex());
    SetStatus();
}

void Twnd_dorv_BLOBEdit::refreshClicked()
{
    // Short-circuiting gives three outcomes: an unmodified value, or a declined save, reloads at
    // once and drops the edits; a save that fails stops here with the edits kept; a save that
    // succeeds is followed by a fresh read.
    if (Modified() && ui::ConfirmBox(QStringLiteral("Save changes?")) && !SaveChanges())
        return;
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
    // readAll can stop early on a read error, so the file's error state is checked before its
    // bytes are used.
    if (file.error() != QFileDevice::NoError) {
        ui::ErrorBox(QStringLiteral("Cannot read file \"%1\": %2").arg(fileName, file.errorString()));
        return false;
    }
    FRefreshing = true;
    // A rich text file brings the rich text page back; anything else hides it.
    FRTFHidden = false;
    // The tab is made visible under FRefreshing so that no page-change prompt fires. For other
    // bytes, loadViews hides it again.
    if (IsRichText(bytes))
        setPageVisible(pgRTF, true);
    FRefreshing = false;
    showValue(bytes, ReadPictureFile(fileName));
    // After the new value is shown, the current page may belong to a hidden tab, so the hex page
    // is made current.
    if (!PageVisible(FPages->currentIndex()))
        returnToPage(pgHex);
    ensureView(FCurrentPage);
    SetStatus();
    return true;
}

bool Twnd_dorv_BLOBEdit::SaveToFile(const QString &fileName)
{
    QByteArray content;
    QString error;
    // The bytes are found as for a database save. Neither FStored nor the views change, so the
    // value stays modified.
    if (!pageBytes(FPages->currentIndex(), content, error)) {
        ui::ErrorBox(error);
        return false;
    }
    if (!confirmRichTextLosses(FPages->currentIndex()))
        return false;
    // The write goes through WriteFileAtomically; a failure is reported only by file name, with no
    // reason.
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
    // Only the first show picks the starting page. SetBLOBField has already loaded the value by
    // then, so a value with a nonempty picture opens on the picture page, and any other opens on
    // the hex page.
    if (!FFirstShow)
        return;
    FFirstShow = false;
    returnToPage(FPicture.valid() && FPicture.image.height() > 0 ? pgPicture : pgHex);
    ensureView(FCurrentPage);
}

void Twnd_dorv_BLOBEdit::closeEvent(QCloseEvent *event)
{
    // A save that cannot be made keeps the window open with the edits.
    if (Modified() && ui::ConfirmBox(QStringLiteral("Save changes?")) && !SaveChanges()) {
        event->ignore();
        return;
    }
    // The base class may still refuse the close, so closed is sent only for an accepted close;
    // ShowBLOBEditor's event loop ends on that signal.
    ui::TLMForm::closeEvent(event);
    if (event->isAccepted())
        emit closed();
}

void Twnd_dorv_BLOBEdit::keyPressEvent(QKeyEvent *event)
{
    // An unmodified Escape closes the window through close(), which runs the save prompt in
    // closeEvent. Other keys go to the base class.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    ui::TLMForm::keyPressEvent(event);
}

bool ShowBLOBEditor(db::Tdm_dorv_Main &dataModule, ui::TLayoutManagerINIStorage *storage, int database,
                    const QString &field, const TRowIdentity &identity, TRowRef &row, QWidget *parent)
{
    // Without a parent, the editor is owned by the active window; with one, it is owned by the
    // parent's top-level window.
    QWidget *owner = parent ? parent->window() : QApplication::activeWindow();
    Twnd_dorv_BLOBEdit editor(dataModule, storage, owner);
    // The Window flag makes the parented editor a separate top-level window, and application
    // modality blocks the other windows while it is open.
    editor.setWindowFlag(Qt::Window);
    editor.setWindowModality(Qt::ApplicationModal);
    // The value is loaded before show, so that showEvent's first-show choice can see the picture.
    editor.SetBLOBField(database, field, identity, row);
    QEventLoop loop;
    QObject::connect(&editor, &Twnd_dorv_BLOBEdit::closed, &loop, &QEventLoop::quit);
    editor.show();
    // The local event loop blocks here until the editor sends closed. The editor lives on this
    // stack frame, so its row and state are read after the loop ends.
    loop.exec();
    row = editor.Row();
    // Modified is true when the user declined to save, so the caller also reads its rows again
    // after edits that were left unsaved.
    return editor.Modified() || editor.Deleted();
}

} // namespace dorvel::tools
