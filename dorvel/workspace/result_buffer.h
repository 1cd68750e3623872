// The result buffer as plain data: lines, gutter marks, message list rows, status and caret.
// The editor window shows the same state in its controls; tests read it directly.
#pragma once

#include "result_sink.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace dorvel::workspace {

// One row of the message list: image, "#", "Message", "Statement" and the hidden buffer line.
struct TMessageRow {
    int image = 0;
    QString number;
    QString message;
    QString statement;
    QString info;
    bool operator==(const TMessageRow &) const = default;
};

class TResultBuffer : public TResultSink {
public:
    // editorNumber > 0 makes status texts show in the caption "SQL Editor #n - [status]".
    explicit TResultBuffer(int editorNumber = 0) : FEditorNumber(editorNumber) {}

    int UpdateResult(const QVariant &AData, TEditorUpdateAction AAction) override;
    void SetCodeFolding(bool on) override { FFolding = on; }
    void CollapseAll() override { FCollapsed = true; }

    // Adds a message list row.
    void AddMessage(int imageIndex, int number, const QString &message, const QString &details,
                    const QString &info);
    // Replaces the marks of a line (1-based) by one mark with the given image.
    void AddGutterMark(int line, int imageIndex);

    const QStringList &Lines() const { return FLines; }
    // Gutter marks by 1-based line.
    const QMap<int, int> &Marks() const { return FMarks; }
    const QList<TMessageRow> &Messages() const { return FMessages; }
    bool MessageListVisible() const { return FMessageListVisible; }
    void ShowMessageList() { FMessageListVisible = true; }
    const QString &Status() const { return FStatus; }
    const QString &Caption() const { return FCaption; }
    // 1-based caret line; 0 before anything moved it.
    int CaretLine() const { return FCaretLine; }
    bool Updating() const { return FUpdateDepth > 0; }
    bool CodeFolding() const { return FFolding; }
    bool Collapsed() const { return FCollapsed; }

private:
    int FEditorNumber = 0;
    QStringList FLines;
    QMap<int, int> FMarks;
    QList<TMessageRow> FMessages;
    bool FMessageListVisible = false;
    QString FStatus;
    QString FCaption;
    int FCaretLine = 0;
    int FUpdateDepth = 0;
    bool FFolding = true;
    bool FCollapsed = false;
};

} // namespace dorvel::workspace
