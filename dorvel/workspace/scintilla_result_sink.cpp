// Writing results into the QScintilla buffer.
#include "scintilla_result_sink.h"

#include "image_lists.h"

#include <Qsci/qsciscintilla.h>

#include <QTreeWidget>


namespace dorvel::workspace {

TScintillaResultSink::TScintillaResultSink(QsciScintilla *buffer, QTreeWidget *messages)
    : FBuffer(buffer), FMessages(messages)
{
    FBuffer->markerDefine(ui::BookmarkImage(OKMarkImage), OKMarkImage);
    FBuffer->markerDefine(ui::BookmarkImage(FailMarkImage), FailMarkImage);
    // The buffer is written only by the program: keeping undo steps for it would double its memory.
    FBuffer->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0UL);
}

void TScintillaResultSink::appendLine(const QString &text)
{
    if (FBuffer->isUtf8())
        appendBytes(text.toUtf8());
    else
        appendBytes(text.toLatin1());
}

int TScintillaResultSink::AppendUtf8Line(QByteArrayView line)
{
    if (!FBuffer->isUtf8())
        return TResultSink::AppendUtf8Line(line);
    appendBytes(line);
    return FLineCount;
}

void TScintillaResultSink::appendBytes(QByteArrayView line)
{
    // The buffer holds its lines joined by line breaks, so an empty buffer has no line.
    if (FLineCount > 0)
        FPending += '\n';
    FPending += line;
    ++FLineCount;
    // Outside an execution every line shows at once. During one, lines gather and go to the
    // editor in pieces: when the window lets events through (so what was fetched is painted,
    // at the window's pace) or when a piece is full.
    if (FUpdateDepth == 0 || FPending.size() >= PieceBytes)
        flush();
}

void TScintillaResultSink::flush()
{
    if (FPending.isEmpty())
        return;
    const bool readOnly = FBuffer->isReadOnly();
    if (readOnly)
        FBuffer->SendScintilla(QsciScintillaBase::SCI_SETREADONLY, 0UL);
    FBuffer->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, static_cast<unsigned long>(FPending.size()),
                           FPending.constData());
    if (readOnly)
        FBuffer->SendScintilla(QsciScintillaBase::SCI_SETREADONLY, 1UL);
    // resize keeps the piece's memory for the next one.
    FPending.resize(0);
    FShownLines = FLineCount;
    applyMarks();
    // During an execution the editor does not announce insertions (see beginRun): what
    // follows its line count (the line number margin, the status line) hears it once a piece.
    if (FLinesUnannounced) {
        emit FBuffer->linesChanged();
        emit FBuffer->textChanged();
    }
}

void TScintillaResultSink::beginRun()
{
    // Every insertion the editor announces costs time in proportion to the whole text (its
    // accessibility notice counts the characters from the start to the insertion), so a long
    // fetch would slow down with every piece. While an execution writes, the editor announces
    // no changes (an insertion also carries other flags, so the mask is emptied); painting
    // stays on, so the rows show as they come.
    FModEventMask = long(FBuffer->SendScintilla(QsciScintillaBase::SCI_GETMODEVENTMASK));
    FBuffer->SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, 0UL);
    FLinesUnannounced = true;
}

void TScintillaResultSink::endRun()
{
    flush();
    FBuffer->SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, static_cast<unsigned long>(FModEventMask));
    FLinesUnannounced = false;
}

void TScintillaResultSink::applyMark(int line, int imageIndex)
{
    FBuffer->markerDelete(line - 1, OKMarkImage);
    FBuffer->markerDelete(line - 1, FailMarkImage);
    FBuffer->markerAdd(line - 1, imageIndex);
}

void TScintillaResultSink::applyMarks()
{
    // Only the marks of the lines that have just arrived: a script of many statements has
    // many marks, and a piece arrives every few milliseconds.
    for (auto it = FMarks.upperBound(FMarkedThrough); it != FMarks.cend() && it.key() <= FShownLines; ++it)
        applyMark(it.key(), it.value());
    FMarkedThrough = FShownLines;
}

void TScintillaResultSink::AddGutterMark(int line, int imageIndex)
{
    FMarks.insert(line, imageIndex);
    if (line <= FMarkedThrough)
        applyMark(line, imageIndex);
}

void TScintillaResultSink::AddMessage(int imageIndex, int number, const QString &message, const QString &details,
                                      const QString &info)
{
    auto *row = new QTreeWidgetItem(FMessages);
    row->setIcon(0, QIcon(ui::BookmarkImage(imageIndex)));
    row->setText(1, QString::number(number));
    row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    row->setText(2, message);
    row->setText(3, details);
    row->setData(0, Qt::UserRole, info);
}

int TScintillaResultSink::UpdateResult(const QVariant &AData, TEditorUpdateAction AAction)
{
    // Moving the caret and the end of an execution act on the buffer as written so far; status
    // texts (every thousand fetched rows), messages and marks do not need the pending lines.
    if (AAction == euaGoto || AAction == euaGoBottom || AAction == euaGoTop || AAction == euaEndUpdate)
        flush();
    switch (AAction) {
    case euaLine:
        for (const QString &line : LinesOfLine(AData.toString()))
            appendLine(line);
        break;
    case euaLines:
        for (const QString &line : SplitLines(AData.toString()))
            appendLine(line);
        break;
    case euaStatus:
        if (OnStatus)
            OnStatus(AData.toString());
        break;
    case euaClear: {
        const bool readOnly = FBuffer->isReadOnly();
        FBuffer->setReadOnly(false);
        FBuffer->clear();
        FBuffer->setReadOnly(readOnly);
        FBuffer->markerDeleteAll();
        FMarks.clear();
        FPending.clear();
        FLineCount = 0;
        FShownLines = 0;
        FMarkedThrough = 0;
        break;
    }
    case euaGoto: {
        bool number = false;
        const int line = AData.toString().toInt(&number);
        if (number && line >= 1) {
            FBuffer->setCursorPosition(line - 1, 0);
            FBuffer->ensureLineVisible(line - 1);
        }
        break;
    }
    case euaGoBottom:
        FBuffer->setCursorPosition(qMax(0, FLineCount - 1), 0);
        FBuffer->ensureLineVisible(qMax(0, FLineCount - 1));
        break;
    case euaGoTop:
        FBuffer->setCursorPosition(0, 0);
        FBuffer->ensureLineVisible(0);
        break;
    case euaBeginUpdate:
        if (FUpdateDepth++ == 0)
            beginRun();
        break;
    case euaEndUpdate:
        if (FUpdateDepth > 0 && --FUpdateDepth == 0)
            endRun();
        break;
    case euaSetOKStart:
        AddGutterMark(FLineCount + 1, OKMarkImage);
        break;
    case euaSetFailStart: {
        const int line = FLineCount + 1;
        AddGutterMark(line, FailMarkImage);
        TFailureData failure;
        if (TFailureData::fromVariant(AData, failure))
            AddMessage(FailMarkImage, failure.number, failure.message, failure.statement, QString::number(line));
        break;
    }
    case euaClearMsg:
        FMessages->clear();
        if (OnClearMessages)
            OnClearMessages();
        break;
    case euaNone:
    case euaNoDupLines:
        break;
    }
    return FLineCount;
}

void TScintillaResultSink::SetCodeFolding(bool on)
{
    flush();
    FBuffer->setFolding(on ? QsciScintilla::BoxedTreeFoldStyle : QsciScintilla::NoFoldStyle, 2);
}

void TScintillaResultSink::CollapseAll()
{
    flush();
    // foldAll toggles; expanding everything first makes it always collapse.
    FBuffer->clearFolds();
    FBuffer->foldAll(false);
}

} // namespace dorvel::workspace
