// The value rules that the export and import share: number texts, SQL literals, CSV fields and
// lines, the XML data packet's attribute text, Base64 in lines, and the system code page.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace dorvel::tools {

// An optional sign, digits, an optional fraction ("." and digits) and an optional exponent
// ("e" or "E", an optional sign, digits): the texts that export and import write bare.
bool IsNumberText(QStringView text);
bool IsNumberText(QByteArrayView text);

// A string literal of text: inner single quotes doubled, cut to maxLength when that is above 0,
// in single quotes; "null" instead when emptyIsNull is set and the text is empty.
QString QuoteSQLValue(const QString &text, int maxLength = 0, bool emptyIsNull = false);

// Declared types whose values the export always writes as texts: "CHAR" in any case, "TEXT"
// in upper case as written.
bool IsExportTextType(const QString &declaredType);
// Declared types whose values the import always writes as texts: "CHAR", "TEXT", "DATE" or
// "TIME" in any case.
bool IsImportTextType(const QString &declaredType);

// One CSV field of the export appended to out (UTF-8 in, UTF-8 out): enclosed in double quotes
// when enclose is set or the value holds the separator, a double quote, a carriage return or a
// line feed, with double quotes inside doubled and line breaks kept, so the importer reads the
// value back as it was; else as it is.
void AppendCsvField(QByteArray &out, QByteArrayView value, char separator, bool enclose);

// Splits one CSV text into fields: the separator divides them, blanks stay; a field that begins
// with a double quote runs to the next double quote that is not doubled (a doubled one stands
// for one, the separator inside is text); what follows a closing quote up to the next separator
// is a further field; a trailing separator gives a last, empty field; an empty text gives no
// field. False when the text ends inside a quoted field (that field then runs to the end).
bool SplitCsvText(QStringView text, QChar separator, QStringList &fields);
// The same on UTF-8 text with an ASCII separator (the importer's way: no text conversion);
// quoted, when given, tells per field whether it began with a double quote.
bool SplitCsvText(QByteArrayView utf8, char separator, QList<QByteArray> &fields, QList<bool> *quoted = nullptr);
QStringList SplitCsvLine(QStringView line, QChar separator);

// The separator of a CSV file: chosen when it is one character, else the first of ";" and tab
// that the first line holds outside double quotes, else ",".
QChar DetectCsvSeparator(const QString &firstLine, const QString &chosen = QString());

// A text as the XML data packet writes it inside an attribute value: the XML characters as
// entities, tab, line feed and carriage return as character references (so they come back),
// (C) (R) (TM) as character references; all else as it is, blanks at both ends too.
QString XmlValueText(const QString &value);
void AppendXmlText(QByteArray &out, QByteArrayView utf8);
// True when an XML document can hold the text: well-formed UTF-8 of characters XML allows
// (no NUL, no control characters but tab, line feed and carriage return, no U+FFFE or U+FFFF).
bool IsXmlText(QByteArrayView utf8);

// The bytes in Base64, lines of 76 characters separated by CR LF.
QByteArray Base64Lines(QByteArrayView bytes);

// Text in the system code page and back. On a UTF-8 system both are plain UTF-8.
bool SystemCodePageIsUtf8();
QByteArray ToSystemCodePage(const QString &text);
QString FromSystemCodePage(QByteArrayView bytes);

} // namespace dorvel::tools
