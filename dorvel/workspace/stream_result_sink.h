// A result sink that streams the buffer's lines to a file (the batch mode's standard output)
// and the message list rows to another (standard error), holding nothing but the line count.
#pragma once

#include "result_sink.h"

#include <QByteArray>

#include <cstdio>

namespace dorvel::workspace {

class TStreamResultSink : public TResultSink {
public:
    TStreamResultSink(std::FILE *lines, std::FILE *messages) : FLinesOut(lines), FMessagesOut(messages) {}
    ~TStreamResultSink() override;
    TStreamResultSink(const TStreamResultSink &) = delete;
    TStreamResultSink &operator=(const TStreamResultSink &) = delete;

    int UpdateResult(const QVariant &AData, TEditorUpdateAction AAction) override;
    int AppendUtf8Line(QByteArrayView line) override;
    // Writes the lines collected so far to the stream (done at the end of every execution,
    // before a message row and when the sink goes).
    void Flush();

    // "#<n>: <message> [<statement>]"
    static QString MessageRowText(const TFailureData &failure);

    const QString &Status() const { return FStatus; }
    int LineCount() const { return FLineCount; }
    int MessageCount() const { return FMessageCount; }

private:
    void writeLine(const QString &text);

    // Lines go out in large blocks: one write per PendingLimit bytes, not one per line.
    static constexpr qsizetype PendingLimit = 256 * 1024;
    QByteArray FPending;
    std::FILE *FLinesOut;
    std::FILE *FMessagesOut;
    QString FStatus;
    int FLineCount = 0;
    int FMessageCount = 0;
};

} // namespace dorvel::workspace
