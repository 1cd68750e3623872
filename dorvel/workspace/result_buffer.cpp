// The in-memory result buffer.
#include "result_buffer.h"

namespace dorvel::workspace {

// Each case changes only the fields it names, and then the line count is returned. euaNone and
// euaNoDupLines change nothing but still return the count.
int TResultBuffer::UpdateResult(const QVariant &AData, TEditorUpdateAction AAction)
{
    switch (AAction) {
    case euaLine:
        // LinesOfLine makes a break at the end into one more empty line, so "a\n" appends "a" and
        // "".
        FLines << LinesOfLine(AData.toString());
        break;
    case euaLines:
        FLines << SplitLines(AData.toString());
        break;
    case euaStatus:
        FStatus = AData.toString();
        // With editor number 0 only the status changes and the caption keeps its old text.
        if (FEditorNumber > 0)
            FCaption = QStringLiteral("SQL Editor #%1 - [%2]").arg(QString::number(FEditorNumber), FStatus);
        break;
    case euaClear:
        FLines.clear();
        FMarks.clear();
        // Messages, status and caret stay as they were.
        FCollapsed = false;
        break;
    case euaGoto: {
        bool number = false;
        const int line = AData.toString().toInt(&number);
        if (number)
            FCaretLine = line;
        break;
    }
    case euaGoBottom:
        // This is the count, not an index, so an empty buffer puts the caret at 0.
        FCaretLine = int(FLines.size());
        break;
    case euaGoTop:
        FCaretLine = 1;
        break;
    case euaBeginUpdate:
        ++FUpdateDepth;
        break;
    case euaEndUpdate:
        // An end without a matching begin is ignored, which keeps the depth from going below 0.
        if (FUpdateDepth > 0)
            --FUpdateDepth;
        break;
    case euaSetOKStart:
        AddGutterMark(int(FLines.size()) + 1, OKMarkImage);
        break;
    case euaSetFailStart: {
        const int line = int(FLines.size()) + 1;
        AddGutterMark(line, FailMarkImage);
        TFailureData failure;
        // A payload that is not a triple still gets the mark but no message row. The row's info
        // holds the marked line as text.
        if (TFailureData::fromVariant(AData, failure))
            AddMessage(FailMarkImage, failure.number, failure.message, failure.statement, QString::number(line));
        break;
    }
    case euaClearMsg:
        FMessages.clear();
        FMessageListVisible = false;
        break;
    case euaNone:
    case euaNoDupLines:
        break;
    }
    return int(FLines.size());
}

void TResultBuffer::AddMessage(int imageIndex, int number, const QString &message, const QString &details,
                               const QString &info)
{
    FMessages.append({imageIndex, QString::number(number), message, details, info});
}

void TResultBuffer::AddGutterMark(int line, int imageIndex)
{
    FMarks.insert(line, imageIndex);
}

} // namespace dorvel::workspace
