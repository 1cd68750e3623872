// The BLOB editor's text page.
#include "blob_text_page.h"

#include "blob_content.h"

#include <Qsci/qsciscintilla.h>

#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include <cstring>

namespace dorvel::tools {

TBlobTextPage::TBlobTextPage(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The note is styled like a tooltip and stays hidden until a value arrives that cannot be
    // edited.
    FNote = new QLabel(this);
    FNote->setWordWrap(true);
    FNote->setContentsMargins(6, 4, 6, 4);
    FNote->setAutoFillBackground(true);
    FNote->setBackgroundRole(QPalette::ToolTipBase);
    FNote->setForegroundRole(QPalette::ToolTipText);
    FNote->hide();
    layout->addWidget(FNote);
    FEditor = new QsciScintilla(this);
    FEditor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    FEditor->setUtf8(true);
    FEditor->setMarginType(0, QsciScintilla::NumberMargin);
    // The margin is made as wide as six digits, so line numbers up to 999999 fit.
    FEditor->setMarginWidth(0, QStringLiteral("000000"));
    FEditor->setMarginLineNumbers(0, true);
    layout->addWidget(FEditor, 1);
    // Focus given to the page passes on to the editor.
    setFocusProxy(FEditor);
    FEditor->installEventFilter(this);
    // Each edit of the editor is re-emitted as the page's own textChanged signal.
    connect(FEditor, &QsciScintilla::textChanged, this, &TBlobTextPage::textChanged);
}

bool TBlobTextPage::eventFilter(QObject *watched, QEvent *event)
{
    // The editor claims Escape for itself; left unclaimed, it reaches the window's Close action.
    if (watched == FEditor && event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Only a plain Escape is filtered out; Escape with a modifier still reaches the editor.
        // Returning true keeps the editor from claiming the key, so the window's shortcut gets it.
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TBlobTextPage::SetValue(const QByteArray &bytes)
{
    const TTextReading reading = ReadText(bytes);
    // Only a value that decodes losslessly is editable. Its raw bytes go to the editor unchanged
    // only when the code page is UTF-8; otherwise the decoded text is re-encoded as UTF-8.
    FEditable = reading.lossless;
    // The document is UTF-8; handing it over with its length keeps NULs, which setText() and
    // text() would cut the text at.
    const QByteArray utf8 = TextEncodingIsUtf8() && FEditable ? bytes : reading.text.toUtf8();
    // Read-only is lifted first because Scintilla ignores changes to a read-only document, and the
    // old text would stay.
    FEditor->setReadOnly(false);
    FEditor->SendScintilla(QsciScintillaBase::SCI_CLEARALL);
    FEditor->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, static_cast<uintptr_t>(utf8.size()), utf8.constData());
    // Emptying the undo buffer after loading keeps undo from going back to the previous value.
    FEditor->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    FEditor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 0L);
    const QString lineEnd = FirstLineEnd(reading.text);
    // Example: a value whose first line end is "\r\n" makes Enter insert "\r\n"; a value with no
    // line end at all gets "\n".
    FEditor->setEolMode(lineEnd == QLatin1String("\r\n") ? QsciScintilla::EolWindows
                        : lineEnd == QLatin1String("\r") ? QsciScintilla::EolMac
                                                          : QsciScintilla::EolUnix);
    // Modified is reset after the text is in, so Edited() stays false until the user changes
    // something.
    FEditor->setModified(false);
    FEditor->setReadOnly(!FEditable);
    FNote->setText(reading.reason);
    FNote->setVisible(!FEditable);
}

void TBlobTextPage::Clear()
{
    SetValue(QByteArray());
}

QString TBlobTextPage::Note() const
{
    // The label keeps the last reason even when hidden, so an editable page reports an empty note.
    return FEditable ? QString() : FNote->text();
}

bool TBlobTextPage::Edited() const
{
    // A read-only page never counts as edited.
    return FEditable && FEditor->isModified();
}

QByteArray TBlobTextPage::documentUtf8() const
{
    const long length = FEditor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    const auto *text = static_cast<const char *>(FEditor->SendScintillaPtrResult(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    // The character pointer points into the editor's own buffer; the bytes are copied out, and a
    // null pointer yields an empty array.
    return QByteArray(text, text ? length : 0);
}

bool TBlobTextPage::Holds(const QByteArray &bytes) const
{
    if (TextEncodingIsUtf8()) {
        // Compared where the editor keeps the text, without a copy of a value of many megabytes.
        const long length = FEditor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
        const auto *text = static_cast<const char *>(FEditor->SendScintillaPtrResult(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
        // Lengths are compared first; with length 0 memcmp is skipped, so a null buffer pointer is
        // never read.
        return length == bytes.size() && (length == 0 || std::memcmp(text, bytes.constData(), size_t(length)) == 0);
    }
    QByteArray held;
    QString error;
    // With another code page the text is encoded first; a character the code page cannot store
    // makes the result false.
    return Bytes(held, error) && held == bytes;
}

bool TBlobTextPage::Bytes(QByteArray &bytes, QString &error) const
{
    if (TextEncodingIsUtf8()) {
        bytes = documentUtf8();
        return true;
    }
    // The editor's UTF-8 is decoded and encoded again in the system's code page, which can fail
    // and then sets error.
    return TextBytes(QString::fromUtf8(documentUtf8()), bytes, error);
}

} // namespace dorvel::tools
