// Streaming result sink of the batch mode.
#include "stream_result_sink.h"

#include <cstring>

namespace dorvel::workspace {

QString TStreamResultSink::MessageRowText(const TFailureData &failure)
{
    return QStringLiteral("#%1: %2 [%3]").arg(QString::number(failure.number), failure.message, failure.statement);
}

TStreamResultSink::~TStreamResultSink()
{
    Flush();
}

void TStreamResultSink::Flush()
{
    if (!FPending.isEmpty())
        std::fwrite(FPending.constData(), 1, std::size_t(FPending.size()), FLinesOut);
    // resize keeps the block: a cleared one would be given back and taken again (fresh pages,
    // and the copies of its growth) for every block written.
    FPending.resize(0);
}

void TStreamResultSink::writeLine(const QString &text)
{
    AppendUtf8Line(text.toUtf8());
}

int TStreamResultSink::AppendUtf8Line(QByteArrayView line)
{
    if (FPending.capacity() < PendingLimit)
        FPending.reserve(PendingLimit + 4096);
    // Copied into room made at the end: QByteArray's appends take its general insert path.
    const qsizetype at = FPending.size();
    FPending.resize(at + line.size() + 1);
    char *p = FPending.data() + at;
    if (!line.isEmpty())
        std::memcpy(p, line.data(), std::size_t(line.size()));
    p[line.size()] = '\n';
    ++FLineCount;
    if (FPending.size() >= PendingLimit)
        Flush();
    return FLineCount;
}

int TStreamResultSink::UpdateResult(const QVariant &AData, TEditorUpdateAction AAction)
{
    switch (AAction) {
    case euaLine:
        for (const QString &line : LinesOfLine(AData.toString()))
            writeLine(line);
        break;
    case euaLines:
        for (const QString &line : SplitLines(AData.toString()))
            writeLine(line);
        break;
    case euaStatus:
        FStatus = AData.toString();
        break;
    case euaSetFailStart: {
        TFailureData failure;
        if (TFailureData::fromVariant(AData, failure)) {
            // The lines written so far come first when both streams go to one place.
            Flush();
            std::fflush(FLinesOut);
            const QByteArray row = MessageRowText(failure).toUtf8() + '\n';
            std::fwrite(row.constData(), 1, std::size_t(row.size()), FMessagesOut);
            std::fflush(FMessagesOut);
            ++FMessageCount;
        }
        break;
    }
    case euaEndUpdate:
        Flush();
        break;
    default:
        // A stream starts empty and cannot take back lines, marks or the caret.
        break;
    }
    return FLineCount;
}

} // namespace dorvel::workspace
