// Writing results into the QScintilla buffer.
#include "scintilla_result_sink.h"

#include "image_lists.h"

#include <Qsci/qsciscintilla.h>

#include <QTreeWidget>

#include <algorithm>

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
    // The buffer holds its lines joined by line breaks, so an empty buffer has no line.
    if (FLineCount > 0)
        FPending += '\n';
    FPending += FBuffer->isUtf8() ? text.toUtf8() : text.toLatin1();
    ++FLineCount;
    // Each insertion into the editor costs time in proportion to the whole text (the editor
    // counts characters from the start for its accessibility notice), so lines are handed over
    // in pieces that grow with the buffer: a long fetch stays linear. While painting is
    // suspended nothing is shown anyway; otherwise every line is shown at once.
    const qsizetype piece = std::max<qsizetype>(FirstPieceBytes, FBufferBytes / 2);
    if (FUpdateDepth == 0 || FPending.size() >= piece)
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
    FBufferBytes += FPending.size();
    FPending.clear();
    FShownLines = FLineCount;
    applyMarks();
}

void TScintillaResultSink::applyMarks()
{
    for (auto it = FMarks.cbegin(); it != FMarks.cend(); ++it) {
        if (it.key() > FShownLines)
            break;
        const int line = it.key() - 1;
        FBuffer->markerDelete(line, OKMarkImage);
        FBuffer->markerDelete(line, FailMarkImage);
        FBuffer->markerAdd(line, it.value());
    }
}

void TScintillaResultSink::AddGutterMark(int line, int imageIndex)
{
    FMarks.insert(line, imageIndex);
    if (line <= FShownLines)
        applyMarks();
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
    // Moving the caret and resuming the painting act on the buffer as written so far; status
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
        FBufferBytes = 0;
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
            FBuffer->setUpdatesEnabled(false);
        break;
    case euaEndUpdate:
        if (FUpdateDepth > 0 && --FUpdateDepth == 0)
            FBuffer->setUpdatesEnabled(true);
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
