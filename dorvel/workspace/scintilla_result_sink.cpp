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
}

void TScintillaResultSink::appendLine(const QString &text)
{
    // The buffer holds its lines joined by line breaks, so an empty buffer has no line.
    const bool readOnly = FBuffer->isReadOnly();
    FBuffer->setReadOnly(false);
    FBuffer->append(FLineCount == 0 ? text : QStringLiteral("\n") + text);
    FBuffer->setReadOnly(readOnly);
    ++FLineCount;
    if (FMarks.contains(FLineCount))
        applyMarks();
}

void TScintillaResultSink::applyMarks()
{
    for (auto it = FMarks.cbegin(); it != FMarks.cend(); ++it) {
        if (it.key() > FLineCount)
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
    if (line <= FLineCount)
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
    switch (AAction) {
    case euaLine:
        appendLine(AData.toString());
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
        FLineCount = 0;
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
    FBuffer->setFolding(on ? QsciScintilla::BoxedTreeFoldStyle : QsciScintilla::NoFoldStyle, 2);
}

void TScintillaResultSink::CollapseAll()
{
    // foldAll toggles; expanding everything first makes it always collapse.
    FBuffer->clearFolds();
    FBuffer->foldAll(false);
}

} // namespace dorvel::workspace
