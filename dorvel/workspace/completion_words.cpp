#include "completion_words.h"

#include <algorithm>

namespace dorvel::workspace {

TCompletionWords::TCompletionWords(QsciLexer *lexer) : QsciAbstractAPIs(lexer) {}

void TCompletionWords::SetWords(QStringList words)
{
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    FWords = std::move(words);
}

void TCompletionWords::updateAutoCompletionList(const QStringList &context, QStringList &list)
{
    if (context.isEmpty())
        return;
    const QString &prefix = context.last();
    // The sorted list holds the words with this prefix in one run from its lower bound.
    for (auto it = std::lower_bound(FWords.cbegin(), FWords.cend(), prefix);
         it != FWords.cend() && it->startsWith(prefix); ++it)
        if (!list.contains(*it))
            list << *it;
}

QStringList TCompletionWords::callTips(const QStringList &, int, QsciScintilla::CallTipsStyle, QList<int> &)
{
    return {};
}

} // namespace dorvel::workspace
