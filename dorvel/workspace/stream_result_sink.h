// A result sink that streams the buffer's lines to a file (the batch mode's standard output)
// and the message list rows to another (standard error), holding nothing but the line count.
#pragma once

#include "result_sink.h"

#include <cstdio>

namespace dorvel::workspace {

class TStreamResultSink : public TResultSink {
public:
    TStreamResultSink(std::FILE *lines, std::FILE *messages) : FLinesOut(lines), FMessagesOut(messages) {}

    int UpdateResult(const QVariant &AData, TEditorUpdateAction AAction) override;

    // "#<n>: <message> [<statement>]"
    static QString MessageRowText(const TFailureData &failure);

    const QString &Status() const { return FStatus; }
    int LineCount() const { return FLineCount; }
    int MessageCount() const { return FMessageCount; }

private:
    void writeLine(const QString &text);

    std::FILE *FLinesOut;
    std::FILE *FMessagesOut;
    QString FStatus;
    int FLineCount = 0;
    int FMessageCount = 0;
};

} // namespace dorvel::workspace
