// The BLOB editor: one BLOB value of one row in five views (hexadecimal, text, picture, rich
// text, HTML). The value is replaced from an edited view or from a file, saved to a file, or
// emptied; it is read and written whole through the incremental BLOB interface.
#pragma once

#include "blob_content.h"
#include "blob_store.h"
#include "lm_form.h"

#include <QByteArray>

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
    // Writes the content of the given page (the active one by default) as the stored value.
    void SaveChanges(int page = -1);
    // Asks "Delete BLOB?" and makes the stored value a zero-length BLOB.
    void DeleteBLOB();
    // Replaces the views' content with a file's bytes (nothing is stored until saved).
    bool OpenFile(const QString &fileName);
    // Writes the active view's content to a file.
    bool SaveToFile(const QString &fileName);

    // Unsaved changes in the hex, text or rich text view.
    bool Modified() const;
    // The stored value was written or emptied while the editor was open.
    bool Deleted() const { return FDeleted; }

    QTabWidget *Pages() const { return FPages; }
    bool PageVisible(int page) const;
    ui::THexView *HexView() const { return FHex; }
    // The text and HTML views, filled first if their page was not shown yet.
    QsciScintilla *TextView();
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
    void loadViews(const QByteArray &bytes, const TPicture &picture, const QByteArray &pictureBytes);
    void clearModified();
    void pageChanged(int page);
    void refreshClicked();
    void openClicked();
    void saveClicked();
    QByteArray pageContent(int page);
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
    QByteArray FPictureBytes;
    QByteArray FLoaded; // the bytes for the text and HTML views until both are filled
    bool FTextLoaded = true;
    bool FHTMLLoaded = true;

    QTabWidget *FPages = nullptr;
    ui::THexView *FHex = nullptr;
    QsciScintilla *FText = nullptr;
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
