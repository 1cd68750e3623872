// The settings file kept as its lines; reads and writes touch only the lines they concern.
#include "settings_ini.h"

#include "atomic_file.h"

#include <QFile>

namespace dorvel::workspace {

namespace {

// The section name of a "[name]" line (trimmed), or a null string for any other line.
QString sectionName(const QByteArray &line)
{
    // Trimming before the bracket test lets an indented "  [Main]  " count as a header, and the
    // inner trim makes "[ Main ]" name "Main". Any other line gives a null string, which callers
    // test with isNull().
    const QByteArray trimmed = line.trimmed();
    if (trimmed.size() < 2 || !trimmed.startsWith('[') || !trimmed.endsWith(']'))
        return QString();
    return QString::fromUtf8(trimmed.mid(1, trimmed.size() - 2)).trimmed();
}

bool isComment(const QByteArray &trimmed)
{
    // Called only on lines that are already trimmed, so a comment may be indented in the file.
    return trimmed.startsWith(';') || trimmed.startsWith('#');
}

// Splits a "key=value" line; false for blank lines, comments and lines without "=".
bool splitEntry(const QByteArray &line, QString &key, QString &value)
{
    const QByteArray trimmed = line.trimmed();
    // The comment test comes before the "=" test, so "; width=640" is not an entry.
    const qsizetype equals = trimmed.indexOf('=');
    // equals is -1 when there is no "=" and 0 when the line starts with one (an empty key); both
    // are rejected. Example: "  Width = 640 " gives key "Width" and value "640".
    if (trimmed.isEmpty() || isComment(trimmed) || equals <= 0)
        return false;
    key = QString::fromUtf8(trimmed.left(equals)).trimmed();
    value = QString::fromUtf8(trimmed.mid(equals + 1)).trimmed();
    return true;
}

bool holdsLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

} // namespace

TSettingsIni::TSettingsIni(const QString &fileName) : FFileName(fileName)
{
    // Without a readable file, FLines stays empty and FLineEnd keeps "\n".
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QByteArray content = file.readAll();
    // One CRLF anywhere makes the whole file CRLF on writing. Example: "a\r\nb\n" is read as ["a",
    // "b"] and written back as "a\r\nb\r\n".
    if (content.contains("\r\n"))
        FLineEnd = "\r\n";
    content.replace("\r\n", "\n");
    FLines = content.split('\n');
    // A final line break ends the last line; it does not start another one.
    if (!FLines.isEmpty() && FLines.last().isEmpty())
        FLines.removeLast();
}

TSettingsIni::Range TSettingsIni::sectionRange(const QString &section) const
{
    // The first header whose name matches (ignoring case) opens the range. The next header of any
    // name closes it; without one, the range runs to the end. Later sections with the same name
    // are not seen here. Example: ["[A]", "x=1", "", "[B]"] gives header 0 and end 3 for "a".
    Range range;
    for (qsizetype i = 0; i < FLines.size(); ++i) {
        const QString name = sectionName(FLines.at(i));
        if (name.isNull())
            continue;
        if (range.header >= 0) {
            range.end = i;
            return range;
        }
        if (name.compare(section, Qt::CaseInsensitive) == 0)
            range.header = i;
    }
    if (range.header >= 0)
        range.end = FLines.size();
    return range;
}

qsizetype TSettingsIni::keyLine(const Range &range, const QString &key) const
{
    // A header of -1 means the section is missing. When a key appears twice, the first line wins
    // for reads, writes and deletes.
    if (range.header < 0)
        return -1;
    QString name;
    QString value;
    for (qsizetype i = range.header + 1; i < range.end; ++i) {
        if (splitEntry(FLines.at(i), name, value) && name.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool TSettingsIni::SectionExists(const QString &section) const
{
    return sectionRange(section).header >= 0;
}

bool TSettingsIni::ValueExists(const QString &section, const QString &key) const
{
    return keyLine(sectionRange(section), key) >= 0;
}

QStringList TSettingsIni::Sections() const
{
    QStringList names;
    // A section written twice is listed twice.
    for (const QByteArray &line : FLines) {
        const QString name = sectionName(line);
        if (!name.isNull())
            names << name;
    }
    return names;
}

QStringList TSettingsIni::Keys(const QString &section) const
{
    QStringList keys;
    const Range range = sectionRange(section);
    if (range.header < 0)
        return keys;
    QString name;
    QString value;
    for (qsizetype i = range.header + 1; i < range.end; ++i) {
        // Duplicate keys are listed as often as they appear.
        if (splitEntry(FLines.at(i), name, value))
            keys << name;
    }
    return keys;
}

QString TSettingsIni::ReadString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const qsizetype line = keyLine(sectionRange(section), key);
    QString name;
    QString value;
    // keyLine has already parsed the line, so this split is only there to get the value back. The
    // default comes only when the key is missing.
    if (line < 0 || !splitEntry(FLines.at(line), name, value))
        return defaultValue;
    return value;
}

int TSettingsIni::ReadInteger(const QString &section, const QString &key, int defaultValue) const
{
    bool number = false;
    // A missing key reads as a null string, which toInt rejects, so the default is returned; so is
    // a value like "abc".
    const int value = ReadString(section, key, QString()).toInt(&number);
    return number ? value : defaultValue;
}

bool TSettingsIni::ReadBool(const QString &section, const QString &key, bool defaultValue) const
{
    // "true" or "yes" is not a whole number, so they give the default.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool TSettingsIni::WriteString(const QString &section, const QString &key, const QString &value)
{
    // The key's emptiness and its "=" are tested after trimming, but its line breaks before. The
    // value is stored as given, and ReadString trims it, so surrounding spaces do not come back.
    const QString trimmedKey = key.trimmed();
    if (holdsLineBreak(section) || section.contains(QLatin1Char(']')) || holdsLineBreak(key)
        || holdsLineBreak(value) || trimmedKey.isEmpty() || trimmedKey.contains(QLatin1Char('=')))
        return false;
    const QByteArray entry = (trimmedKey + QLatin1Char('=') + value).toUtf8();
    Range range = sectionRange(section);
    if (range.header < 0) {
        // A new section goes at the end after one blank line, unless the file already ends with a
        // blank line. Example: ["[A]", "x=1"] plus ("B", "y", "2") gives ["[A]", "x=1", "", "[B]",
        // "y=2"].
        if (!FLines.isEmpty() && !FLines.last().trimmed().isEmpty())
            FLines << QByteArray();
        FLines << (QLatin1Char('[') + section + QLatin1Char(']')).toUtf8() << entry;
        FModified = true;
        return true;
    }
    const qsizetype line = keyLine(range, key);
    if (line >= 0) {
        // When the line is byte for byte the same, nothing is marked modified and UpdateFile
        // writes nothing. "Width = 640" differs from "Width=640", so it is rewritten.
        if (FLines.at(line) != entry) {
            FLines[line] = entry;
            FModified = true;
        }
        return true;
    }
    // A new key goes after the section's last non-blank line, before the blank lines that
    // separate it from the next section.
    qsizetype insertAt = range.end;
    // Example: ["[A]", "x=1", "", "", "[B]"] has end 4; insertAt walks back to 2, so the key goes
    // right after "x=1". The bound keeps it below the header when the section holds only blank
    // lines.
    while (insertAt > range.header + 1 && FLines.at(insertAt - 1).trimmed().isEmpty())
        --insertAt;
    FLines.insert(insertAt, entry);
    FModified = true;
    return true;
}

bool TSettingsIni::WriteInteger(const QString &section, const QString &key, int value)
{
    return WriteString(section, key, QString::number(value));
}

bool TSettingsIni::WriteBool(const QString &section, const QString &key, bool value)
{
    return WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TSettingsIni::DeleteKey(const QString &section, const QString &key)
{
    const qsizetype line = keyLine(sectionRange(section), key);
    if (line < 0)
        return;
    // Only the first matching line goes; a duplicate key further down then becomes the one that is
    // read.
    FLines.removeAt(line);
    FModified = true;
}

void TSettingsIni::EraseSection(const QString &section)
{
    Range range = sectionRange(section);
    // The range is found again after each removal because later indexes shift and sections with
    // the same name may repeat. The blank lines before the next header belong to the range and are
    // removed with it.
    while (range.header >= 0) {
        FLines.remove(range.header, range.end - range.header);
        FModified = true;
        range = sectionRange(section);
    }
}

QByteArray TSettingsIni::Content() const
{
    QByteArray content;
    // Every line, the last one included, is followed by FLineEnd, so a file read without a final
    // line break gets one. An empty storage gives empty content.
    for (const QByteArray &line : FLines)
        content += line + FLineEnd;
    return content;
}

bool TSettingsIni::UpdateFile()
{
    if (!FModified)
        return true;
    // FModified stays set when writing fails, so a later call tries again with the same changes.
    if (!WriteFileAtomically(FFileName, Content()))
        return false;
    FModified = false;
    return true;
}

} // namespace dorvel::workspace
