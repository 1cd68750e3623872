// The BLOB editor's text page: the value as text in the system's code page, editable only when
// its bytes decode losslessly, otherwise read-only with a short note that says why. The editor
// holds the text as UTF-8 exactly as it came (line ends, NULs and a byte order mark included),
// and Enter inserts the line end that the value uses first. Escape is left to the window.
#pragma once

#include <QByteArray>
#include <QWidget>

class QLabel;
class QsciScintilla;

namespace dorvel::tools {

class TBlobTextPage : public QWidget {
    Q_OBJECT
public:
    explicit TBlobTextPage(QWidget *parent = nullptr);

    // Shows the value; clears the undo history and the modified flag.
    void SetValue(const QByteArray &bytes);
    void Clear();

    // The page edits the value (it decodes losslessly); else Note() says why not.
    bool Editable() const { return FEditable; }
    QString Note() const;
    // The editor's undo state differs from the value as set (a cheap first test; the bytes
    // decide whether the value changed).
    bool Edited() const;
    // The bytes an editable page holds: the edited text in the system's code page. False, with
    // a message in error, when the text holds a character that the code page cannot store.
    bool Bytes(QByteArray &bytes, QString &error) const;
    // True when an editable page holds exactly these bytes.
    bool Holds(const QByteArray &bytes) const;

    QsciScintilla *Editor() const { return FEditor; }

signals:
    // The text changed (each edit).
    void textChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QByteArray documentUtf8() const;

    QsciScintilla *FEditor = nullptr;
    QLabel *FNote = nullptr;
    bool FEditable = true;
};

} // namespace dorvel::tools
