// The message box dialog.
#include "dlg_dorv_msgbox.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace dorvel::workspace {

namespace {

// A function-local static made on first use and shared by the whole process; it starts empty, so
// dialogs are shown until a test sets an observer.
TMessageTextObserver &observer()
{
    static TMessageTextObserver current;
    return current;
}

} // namespace

Tdlg_dorv_MsgBox::Tdlg_dorv_MsgBox(QWidget *parent) : QDialog(parent), FMemo(new QPlainTextEdit(this))
{
    setWindowTitle(QStringLiteral("Message Box"));
    resize(501, 400);
    FMemo->setReadOnly(true);
    FMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    FMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    FMemo->setFont(font);
    FMemo->setStyleSheet(QStringLiteral("QPlainTextEdit { background: rgb(242, 242, 242); }"));
    // Key presses in the memo pass through eventFilter, which turns a plain Escape into reject.
    FMemo->installEventFilter(this);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(FMemo, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
}

void Tdlg_dorv_MsgBox::SetText(const QString &text)
{
    FMemo->setPlainText(text);
}

QString Tdlg_dorv_MsgBox::Text() const
{
    return FMemo->toPlainText();
}

bool Tdlg_dorv_MsgBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FMemo && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Only Escape without modifiers closes the dialog; every other key goes on to the memo.
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            reject();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ShowMessageText(const QString &caption, const QString &text, QWidget *parent)
{
    // While an observer is set no dialog is built, and the caption is passed on as given, even
    // when empty.
    if (observer()) {
        observer()(caption, text);
        return;
    }
    Tdlg_dorv_MsgBox dialog(parent);
    // An empty caption keeps the title set by the constructor.
    if (!caption.isEmpty())
        dialog.setWindowTitle(caption);
    dialog.SetText(text);
    dialog.exec();
}

// The old observer is moved out before the new one is moved in, and it is returned so that a test
// can put it back when it ends.
TMessageTextObserver SetMessageTextObserver(TMessageTextObserver newObserver)
{
    TMessageTextObserver old = std::move(observer());
    observer() = std::move(newObserver);
    return old;
}

} // namespace dorvel::workspace
