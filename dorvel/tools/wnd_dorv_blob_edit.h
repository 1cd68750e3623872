// The BLOB editor: one BLOB value of one row in five views (hexadecimal, text, picture, rich
// text, HTML). The value is replaced from an edited view or from a file, saved to a file, or
// emptied; it is read and written whole through the incremental BLOB interface.
//
// Every view is loaded from one set of bytes (the stored value, or a file's bytes after Open),
// and a view that was not edited gives those bytes back unchanged when saved. A view that cannot
// carry the value whole does not edit it: the text page of a value that does not decode
// losslessly and the rich text page of a value that does not read whole are read-only.
// "Modified" compares the bytes a save would store with the stored value.
#pragma once

#include "blob_content.h"
#include "blob_store.h"
#include "lm_form.h"

#include <QByteArray>
#include <QStringList>

#include <cstdint>

class QAction;
class QLabel;
class QScrollArea;
class QTabWidget;
class QTextEdit;
class QsciScintilla;

namespace dorvel::db {
class Tdm_dorv_Main;
}
namespace dorvel::ui {
class THexView;
class TLayoutManagerINIStorage;
}

namespace dorvel::tools {

class TBlobTextPage;
class THtmlView;

class Twnd_dorv_BLOBEdit : public ui::TLMForm {
    Q_OBJECT
public:
    enum TPage { pgHex, pgText, pgPicture, pgRTF, pgHTML };

    Twnd_dorv_BLOBEdit(db::Tdm_dorv_Main &dataModule, ui::TLayoutManagerINIStorage *storage, QWidget *parent = nullptr);
    ~Twnd_dorv_BLOBEdit() override;

    // Addresses the value (database index, bare table, field, rowid), sets the caption and
    // loads it.
    void SetBLOBField(int database, const QString &table, const QString &field, std::int64_t rowId);
    // The value of field in a row as a table window or record editor read it.
    void SetBLOBField(int database, const QString &field, const TRowIdentity &identity, const TRowRef &row);
    // The row as read, with its new fingerprint after a write.
    const TRowRef &Row() const { return FAddress.row; }
    // Loads the stored value into all views.
    void RefreshData();
    // Writes the bytes of the given page (the active one by default) as the stored value; the
    // views then show the stored value. False, after saying why, when nothing was stored.
    bool SaveChanges(int page = -1);
    // Asks "Delete BLOB?" and makes the stored value a zero-length BLOB.
    void DeleteBLOB();
    // Replaces the views' content with a file's bytes (nothing is stored until saved).
    bool OpenFile(const QString &fileName);
    // Writes the active view's bytes to a file.
    bool SaveToFile(const QString &fileName);

    // The bytes a save from the active page would store differ from the stored value.
    bool Modified() const;
    // The stored value was written or emptied while the editor was open.
    bool Deleted() const { return FDeleted; }

    QTabWidget *Pages() const { return FPages; }
    bool PageVisible(int page) const;
    ui::THexView *HexView() const { return FHex; }
    // The text and HTML views, filled first if their page was not shown yet.
    QsciScintilla *TextView();
    // Why the text page is read-only; empty when it edits the value.
    QString TextNote();
    QTextEdit *RichText() const { return FRTF; }
    THtmlView *HtmlView();
    const TPicture &Picture() const { return FPicture; }
    QString SizeStatus() const;
    QString ModifiedStatus() const;
    QString NoteStatus() const;

    QAction *acOpen = nullptr, *acSave = nullptr, *acRefresh = nullptr, *acDelete = nullptr, *acClose = nullptr;

signals:
    void closed();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void emptyViews();
    void showValue(const QByteArray &bytes, const TPicture &picture);
    void loadViews(const QByteArray &bytes, const TPicture &picture);
    void pageChanged(int page);
    void returnToPage(int page);
    void refreshClicked();
    void openClicked();
    void saveClicked();
    // The bytes a save from the page would store; false, with a message, when it has none.
    bool pageBytes(int page, QByteArray &bytes, QString &error) const;
    bool pageModified(int page) const;
    bool richTextEdited() const;
    // Before an edited rich text replaces the value: asks whether to drop what the page could not
    // keep (pictures, headers, styles, ...). True when there is nothing to drop or the user agrees.
    bool confirmRichTextLosses(int page);
    void ensureView(int page);
    void SetStatus();
    void setPageVisible(int page, bool visible);

    db::Tdm_dorv_Main &FDataModule;
    TBlobAddress FAddress;
    int FDB = -1;
    bool FRefreshing = false;
    bool FDeleted = false;
    bool FRTFHidden = false;
    bool FFirstShow = true;
    int FCurrentPage = pgHex;
    TPicture FPicture;
    QByteArray FStored;  // the stored value as last read or written
    QByteArray FWorking; // the bytes the views were loaded from: the stored value or a file's
    bool FTextLoaded = true; // the text and HTML views are filled when first shown
    bool FHTMLLoaded = true;
    mutable QByteArray FRichTextBaseline; // the rich text as loaded, written again (made when first needed)
    mutable bool FRichTextBaselineMade = false;
    QStringList FRichTextDropped; // what the rich text holds that the page does not

    QTabWidget *FPages = nullptr;
    ui::THexView *FHex = nullptr;
    TBlobTextPage *FTextPage = nullptr;
    QScrollArea *FImageBox = nullptr;
    QLabel *FImage = nullptr;
    QTextEdit *FRTF = nullptr;
    THtmlView *FHTML = nullptr;
    QLabel *FSizePanel = nullptr, *FModifiedPanel = nullptr;
    QLabel *FNotePanel = nullptr; // why a rich text value could not be read whole
};

// Opens the editor modally for one value; true when the value was changed or deleted, or the
// user left unsaved changes (the caller then reads its rows again).
// row is the row as read and takes its new fingerprint when the value was written.
bool ShowBLOBEditor(db::Tdm_dorv_Main &dataModule, ui::TLayoutManagerINIStorage *storage, int database,
                    const QString &field, const TRowIdentity &identity, TRowRef &row, QWidget *parent = nullptr);

} // namespace dorvel::tools
