// Adding entries to the SQL history and keeping its file.
#include "sql_history.h"

#include "atomic_file.h"
#include "number_text.h"

#include "dm_dorv_main.h"
#include "history_file.h"

#include <QLocale>

namespace dorvel::workspace {

TSQLHistory::TSQLHistory(db::Tdm_dorv_Main &dataModule)
    : Now([] { return QDateTime::currentDateTime(); }), FDataModule(dataModule)
{
}

const QStringList &TSQLHistory::Lines() const
{
    return FDataModule.SQLHistoryBuffer;
}

QString TSQLHistory::FileName() const
{
    return FDataModule.dataFolder() + QLatin1String(db::Tdm_dorv_Main::HistoryFileName);
}

QString TSQLHistory::DateTimeText(const QDateTime &when)
{
    const QLocale locale = QLocale::system();
    // The locale's long time format may name the time zone; the history shows the clock time.
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    QString cleaned;
    bool quoted = false;
    for (const QChar c : timeFormat) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('t'))
            continue;
        cleaned += c;
    }
    return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ')
        + locale.toString(when.time(), cleaned.trimmed());
}

QString TSQLHistory::HeaderLine(const QDateTime &when, const QString &mainFile, qint64 AET, qint64 AR, bool stopped)
{
    QString file = mainFile;
    file.replace(QLatin1Char('\r'), QChar::ReplacementCharacter);
    file.replace(QLatin1Char('\n'), QChar::ReplacementCharacter);
    return QStringLiteral("--[%1 - %2 (%3 s / %4%5 rows)]")
        .arg(DateTimeText(when), file, FixedText(double(AET) / 1000.0, 1),
             stopped ? QStringLiteral("stopped after ") : QString(), QString::number(AR));
}

void TSQLHistory::UpdateHistory(const QString &AText, qint64 AET, qint64 AR, bool AStopped)
{
    QStringList entry;
    entry << HeaderLine(Now(), FDataModule.GetDatabase(0).FileName, AET, AR, AStopped);
    entry << db::HistoryLinesOfStatement(AText);
    // Prepending keeps the cost of an entry independent of the history's length (a list that
    // has room at its front), where entry + buffer copied the whole history every time.
    QStringList &buffer = FDataModule.SQLHistoryBuffer;
    for (auto line = entry.crbegin(); line != entry.crend(); ++line)
        buffer.prepend(*line);
    if (OnEntryAdded)
        OnEntryAdded(entry);
    FUnsaved = true;
    if (FDeferrals == 0)
        SaveIfChanged();
}

void TSQLHistory::Clear()
{
    FDataModule.SQLHistoryBuffer.clear();
    FUnsaved = false;
    Save();
}

bool TSQLHistory::SaveIfChanged()
{
    if (!FUnsaved)
        return true;
    // A failed write is not tried again after every entry: the next run or entry tries.
    FUnsaved = false;
    return Save();
}

TSQLHistory::TDeferredSave::TDeferredSave(TSQLHistory &history) : FHistory(history)
{
    ++FHistory.FDeferrals;
}

TSQLHistory::TDeferredSave::~TDeferredSave()
{
    if (--FHistory.FDeferrals == 0)
        FHistory.SaveIfChanged();
}

bool TSQLHistory::Save() const
{
    return WriteFileAtomically(FileName(), db::HistoryFileContent(FDataModule.SQLHistoryBuffer));
}

} // namespace dorvel::workspace
