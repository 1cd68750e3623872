// The word list behind the SQL editor's auto-completion: the words starting with what was
// typed, case sensitively (keywords and functions are listed in both cases for that).
// The words are kept sorted on the GUI thread; the list is ready as soon as it is set, with no
// preparation thread that closing the editor would have to wait for or cut short.
#pragma once

#include <Qsci/qsciabstractapis.h>

#include <QStringList>

namespace dorvel::workspace {

class TCompletionWords : public QsciAbstractAPIs {
public:
    explicit TCompletionWords(QsciLexer *lexer);

    // Replaces the list (duplicates are kept once).
    void SetWords(QStringList words);
    const QStringList &Words() const { return FWords; }

    // The words that begin with the last word of context, in order.
    void updateAutoCompletionList(const QStringList &context, QStringList &list) override;
    // Plain words have no call tips.
    QStringList callTips(const QStringList &context, int commas, QsciScintilla::CallTipsStyle style,
                         QList<int> &shifts) override;

private:
    QStringList FWords;
};

} // namespace dorvel::workspace
