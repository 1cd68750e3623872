// The rich text writer.
#include "rtf_writer.h"

#include <QColor>
#include <QList>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

namespace dorvel::tools {

namespace {

void appendText(QByteArray &out, QStringView text)
{
    for (QChar c : text) {
        const char16_t code = c.unicode();
        if (code == u'\\' || code == u'{' || code == u'}') {
            out += '\\';
            out += char(code);
        } else if (code == u'\t') {
            out += "\\tab ";
        } else if (code == QChar::LineSeparator || code == u'\n') {
            out += "\\line ";
        } else if (code == QChar::Nbsp) {
            out += "\\~";
        } else if (code >= 32 && code < 128) {
            out += char(code);
        } else if (code < 32) {
            continue;
        } else {
            // \uN takes a signed 16-bit number; the "?" stands in for readers without Unicode.
            out += "\\u" + QByteArray::number(code > 32767 ? int(code) - 65536 : int(code)) + '?';
        }
    }
}

int indexOf(QStringList &list, const QString &item)
{
    qsizetype at = list.indexOf(item);
    if (at < 0) {
        list << item;
        at = list.size() - 1;
    }
    return int(at);
}

} // namespace

QByteArray WriteRtf(const QTextDocument &document)
{
    // First pass: the font and colour tables.
    QStringList fonts{document.defaultFont().family()};
    QList<QColor> colours;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            const QStringList families = format.fontFamilies().toStringList();
            if (!families.isEmpty())
                indexOf(fonts, families.first());
            if (format.hasProperty(QTextFormat::ForegroundBrush) && !colours.contains(format.foreground().color()))
                colours << format.foreground().color();
        }
    }

    QByteArray out("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl");
    for (int i = 0; i < fonts.size(); ++i) {
        out += "{\\f" + QByteArray::number(i) + "\\fnil ";
        appendText(out, fonts[i]);
        out += ";}";
    }
    out += "}{\\colortbl;";
    for (const QColor &colour : colours)
        out += "\\red" + QByteArray::number(colour.red()) + "\\green" + QByteArray::number(colour.green()) + "\\blue" +
               QByteArray::number(colour.blue()) + ';';
    out += "}\r\n";

    const qreal defaultSize = document.defaultFont().pointSizeF() > 0 ? document.defaultFont().pointSizeF() : 10;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        out += "\\pard ";
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const QStringList families = format.fontFamilies().toStringList();
            const qreal size = format.fontPointSize() > 0 ? format.fontPointSize() : defaultSize;
            out += "\\plain\\f" + QByteArray::number(families.isEmpty() ? 0 : int(fonts.indexOf(families.first()))) + "\\fs" +
                   QByteArray::number(qRound(size * 2));
            if (format.fontWeight() >= QFont::Bold)
                out += "\\b";
            if (format.fontItalic())
                out += "\\i";
            if (format.fontUnderline())
                out += "\\ul";
            if (format.hasProperty(QTextFormat::ForegroundBrush))
                out += "\\cf" + QByteArray::number(colours.indexOf(format.foreground().color()) + 1);
            out += ' ';
            appendText(out, fragment.text());
        }
        if (block.next().isValid())
            out += "\\par\r\n";
    }
    out += "}\r\n";
    return out;
}

} // namespace dorvel::tools
