// Completion in the SQL editor's script: QScintilla's own auto-completion over an API list of
// keywords, functions and the connection's names, and after "name." a list of that table's
// columns.
#include "wnd_dorv_query.h"

#include "sql_completion.h"

#include "sql_text.h"

#include <Qsci/qsciapis.h>
#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include <QRegularExpression>
#include <QShortcut>

namespace dorvel::workspace {

namespace {

constexpr int ColumnListId = 1;

// A name that is no plain identifier is inserted quoted.
QString insertable(const QString &word)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    return plain.match(word).hasMatch() ? word : db::QuoteIdentifier(word);
}

// The script split at the caret (Scintilla counts bytes of UTF-8).
std::pair<QString, QString> splitAtCaret(QsciScintilla *editor)
{
    const QByteArray bytes = editor->text().toUtf8();
    const long caret = editor->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS);
    const qsizetype at = qBound<qsizetype>(0, qsizetype(caret), bytes.size());
    return {QString::fromUtf8(bytes.left(at)), QString::fromUtf8(bytes.mid(at))};
}

} // namespace

void Twnd_dorv_Query::setupCompletion()
{
    FAPIs = new QsciAPIs(FEditorWidget->lexer());
    FEditorWidget->setAutoCompletionSource(QsciScintilla::AcsAPIs);
    FEditorWidget->setAutoCompletionThreshold(TSQLCompletion::Threshold);
    FEditorWidget->setAutoCompletionCaseSensitivity(false);
    FEditorWidget->setAutoCompletionReplaceWord(true);
    auto *request = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Space), FEditorWidget);
    request->setContext(Qt::WidgetShortcut);
    connect(request, &QShortcut::activated, this, [this] { ShowCompletion(true); });
    connect(FEditorWidget, &QsciScintilla::SCN_CHARADDED, this, [this](int added) {
        if (added == '.')
            ShowCompletion(false);
    });
    connect(FEditorWidget, &QsciScintilla::userListActivated, this, [this](int id, const QString &word) {
        if (id == ColumnListId)
            insertCompletion(word);
    });
}

void Twnd_dorv_Query::stopCompletionPreparation()
{
    if (FAPIs)
        FAPIs->cancelPreparation();
}

void Twnd_dorv_Query::SetCompletion(const TSQLCompletion *completion)
{
    FCompletion = completion;
    if (!FAPIs)
        return;
    FAPIs->clear();
    if (completion) {
        for (const QString &word : completion->Words())
            FAPIs->add(insertable(word));
        // The list matches the typed letters' case: keywords and functions come in both cases,
        // so that "se" offers "select" and "SE" offers "SELECT".
        for (const QString &word : TSQLCompletion::Keywords())
            FAPIs->add(word.toLower());
        for (const QString &word : TSQLCompletion::Functions())
            FAPIs->add(word.toUpper());
    }
    FAPIs->prepare();
}

QStringList Twnd_dorv_Query::CompletionCandidates(bool forced) const
{
    if (!FCompletion)
        return {};
    const auto [before, after] = splitAtCaret(FEditorWidget);
    return FCompletion->Candidates(before + after, int(before.size()), forced);
}

void Twnd_dorv_Query::ShowCompletion(bool forced)
{
    if (!FCompletion || FEditorWidget->isReadOnly())
        return;
    const auto [before, after] = splitAtCaret(FEditorWidget);
    const QString word = TSQLCompletion::WordBefore(before, int(before.size()));
    const bool afterDot = before.size() > word.size() && before.at(before.size() - word.size() - 1) == QLatin1Char('.');
    if (!afterDot) {
        if (forced)
            FEditorWidget->autoCompleteFromAPIs();
        return;
    }
    const QStringList candidates = FCompletion->Candidates(before + after, int(before.size()), forced);
    if (!candidates.isEmpty())
        FEditorWidget->showUserList(ColumnListId, candidates);
}

void Twnd_dorv_Query::insertCompletion(const QString &word)
{
    const long caret = FEditorWidget->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS);
    const long start = FEditorWidget->SendScintilla(QsciScintilla::SCI_WORDSTARTPOSITION, caret, true);
    FEditorWidget->SendScintilla(QsciScintilla::SCI_SETSEL, start, caret);
    FEditorWidget->replaceSelectedText(insertable(word));
}

} // namespace dorvel::workspace
