// What the SQL executor asks of whatever shows its results: the editor window's result buffer,
// the batch mode's standard output, or a test's in-memory buffer.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace dorvel::workspace {

// The requests that change the result buffer (values 0 to 13, stored nowhere but kept stable).
enum TEditorUpdateAction : int {
    euaNone,
    euaLine,         // append the text of AData as one line
    euaLines,        // append the lines of the text of AData
    euaNoDupLines,   // not used
    euaStatus,       // show the text of AData as the status
    euaClear,        // remove all lines and gutter marks
    euaGoto,         // caret to line AData (ignored when not a number)
    euaGoBottom,     // caret to the last line
    euaGoTop,        // caret to the first line
    euaBeginUpdate,  // suspend painting
    euaEndUpdate,    // resume painting
    euaSetOKStart,   // success mark on the line written next
    euaSetFailStart, // failure mark on the line written next; AData (number, message, statement)
    euaClearMsg,     // empty and hide the message list
};

// The gutter images of the two marks and the message list's image.
inline constexpr int OKMarkImage = 9;
inline constexpr int FailMarkImage = 10;

class TResultSink {
public:
    virtual ~TResultSink() = default;

    // Carries out one request; returns the buffer's line count afterwards.
    virtual int UpdateResult(const QVariant &AData, TEditorUpdateAction AAction) = 0;
    // euaLine for a line given as UTF-8 without line breaks (a fetched row in table layout):
    // a sink that writes bytes takes it without a conversion.
    virtual int AppendUtf8Line(QByteArrayView line)
    {
        return UpdateResult(QString::fromUtf8(line), euaLine);
    }

    // Folding is off while an execution writes and on again afterwards; CollapseAll follows
    // when the results are to be shown collapsed.
    virtual void SetCodeFolding(bool on) { (void)on; }
    virtual void CollapseAll() {}
};

// The lines of a text as a string list takes them: CR LF, LF and CR each end a line; a line
// break at the very end does not start another line; an empty text has no lines.
QStringList SplitLines(const QString &text);

// The buffer lines that the text of one euaLine request takes: one, or more when the text holds
// line breaks (each of CR LF, LF and CR starts another line, at the end too). Every sink counts
// lines this way, so that marks and message rows point at the lines the buffer shows.
QStringList LinesOfLine(const QString &text);

// The (number, message, statement) of a failure as carried by euaSetFailStart.
struct TFailureData {
    int number = 0;
    QString message;
    QString statement;

    QVariant toVariant() const;
    // False when data is not such a triple.
    static bool fromVariant(const QVariant &data, TFailureData &failure);
};

} // namespace dorvel::workspace
