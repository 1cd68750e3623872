// The message box dialog for long texts (the integrity check's report).
#pragma once

#include <QDialog>

#include <functional>

class QPlainTextEdit;

namespace dorvel::workspace {

class Tdlg_dorv_MsgBox : public QDialog {
    Q_OBJECT
public:
    explicit Tdlg_dorv_MsgBox(QWidget *parent = nullptr);
    void SetText(const QString &text);
    QString Text() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPlainTextEdit *FMemo;
};

// Shows the dialog modally with that caption (default "Message Box") and text.
void ShowMessageText(const QString &caption, const QString &text, QWidget *parent = nullptr);

// Tests see the caption and text here instead of a modal dialog; returns the old observer.
using TMessageTextObserver = std::function<void(const QString &caption, const QString &text)>;
TMessageTextObserver SetMessageTextObserver(TMessageTextObserver observer);

} // namespace dorvel::workspace
