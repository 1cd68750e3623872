// The result buffer on screen: the executor's requests carried out on a QScintilla editor, the
// message list under it and the window's status.
#pragma once

#include "result_sink.h"

#include <QByteArray>
#include <QMap>

#include <functional>

class QsciScintilla;
class QTreeWidget;

namespace dorvel::workspace {

class TScintillaResultSink : public TResultSink {
public:
    TScintillaResultSink(QsciScintilla *buffer, QTreeWidget *messages);

    int UpdateResult(const QVariant &AData, TEditorUpdateAction AAction) override;
    int AppendUtf8Line(QByteArrayView line) override;
    void SetCodeFolding(bool on) override;
    void CollapseAll() override;

    void AddMessage(int imageIndex, int number, const QString &message, const QString &details, const QString &info);
    // Replaces the marks of a 1-based line by one with the given image; a line not written yet
    // gets it when it is written.
    void AddGutterMark(int line, int imageIndex);
    int LineCount() const { return FLineCount; }
    // Marker image of a line (0 when none).
    int MarkOf(int line) const { return FMarks.value(line, 0); }

    // A status text to show (status panel and caption).
    std::function<void(const QString &)> OnStatus;
    // The message list is to be hidden.
    std::function<void()> OnClearMessages;

    // Hands the lines written so far to the editor. During an execution the window calls it
    // before it lets events through, so the rows fetched so far are painted.
    void flush();

private:
    // During an execution lines are handed over when this much has gathered, or when the
    // window lets events through, whichever comes first.
    static constexpr qsizetype PieceBytes = 1024 * 1024;

    void appendLine(const QString &text);
    void appendBytes(QByteArrayView line);
    void applyMarks();
    void applyMark(int line, int imageIndex);
    void beginRun();
    void endRun();

    QsciScintilla *FBuffer;
    QTreeWidget *FMessages;
    int FLineCount = 0;      // lines written, the pending ones included
    int FShownLines = 0;     // lines already in the editor
    int FMarkedThrough = 0;  // the marks of lines up to this one are in the editor
    QByteArray FPending;     // lines not yet in the editor, in its encoding
    int FUpdateDepth = 0;
    long FModEventMask = 0;  // the editor's own, restored when the execution ends
    bool FLinesUnannounced = false;
    QMap<int, int> FMarks;
};

} // namespace dorvel::workspace
