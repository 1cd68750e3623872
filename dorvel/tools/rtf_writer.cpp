// The rich text writer.
#include "rtf_writer.h"

#include <QColor>
#include <QList>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextList>

namespace dorvel::tools {

namespace {

// A format whose point size is not positive is written at this size, that is \fs24 in half-points.
constexpr qreal DefaultPointSize = 12; // what a reader takes for a text without \fs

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

// Gives the item's position, appending the item first when it is absent, so each family gets
// exactly one entry in the font table.
int indexOf(QStringList &list, const QString &item)
{
    qsizetype at = list.indexOf(item);
    if (at < 0) {
        list << item;
        at = list.size() - 1;
    }
    return int(at);
}

// RTF lengths are in twentieths of a point: 6 pt gives "120" and 1.25 pt gives "25".
QByteArray twips(qreal points)
{
    return QByteArray::number(qRound(points * 20));
}

QByteArray paragraphProperties(const QTextBlockFormat &format)
{
    // \pard resets every paragraph property, so only the values that differ from zero or left
    // alignment need to be written.
    QByteArray out("\\pard");
    if (format.topMargin() != 0)
        out += "\\sb" + twips(format.topMargin());
    if (format.bottomMargin() != 0)
        out += "\\sa" + twips(format.bottomMargin());
    if (format.leftMargin() != 0)
        out += "\\li" + twips(format.leftMargin());
    if (format.rightMargin() != 0)
        out += "\\ri" + twips(format.rightMargin());
    if (format.textIndent() != 0)
        out += "\\fi" + twips(format.textIndent());
    // The mask drops the vertical bits, so AlignHCenter|AlignVCenter is still written as \qc. Left
    // and leading alignment fall to default and write nothing.
    switch (format.alignment() & Qt::AlignHorizontal_Mask) {
    case Qt::AlignHCenter:
        out += "\\qc";
        break;
    case Qt::AlignRight:
        out += "\\qr";
        break;
    case Qt::AlignJustify:
        out += "\\qj";
        break;
    default:
        break;
    }
    switch (format.lineHeightType()) {
    case QTextBlockFormat::ProportionalHeight:
        // 100 percent is single spacing and needs nothing. 240 stands for one line, so a height of
        // 150 gives \sl360\slmult1.
        if (format.lineHeight() != 100)
            out += "\\sl" + QByteArray::number(qRound(format.lineHeight() * 240 / 100)) + "\\slmult1";
        break;
    case QTextBlockFormat::MinimumHeight:
        out += "\\sl" + twips(format.lineHeight()) + "\\slmult0";
        break;
    case QTextBlockFormat::FixedHeight:
        // A negative \sl asks for this height exactly, while the positive one in the case above is
        // a minimum.
        out += "\\sl-" + twips(format.lineHeight()) + "\\slmult0";
        break;
    default:
        break;
    }
    // The space ends the last control word before the text.
    return out + ' ';
}

// A field's instruction for a hyperlink, in the field syntax (a backslash and a quote inside
// the quotes are escaped) and then in rich text.
void appendHyperlink(QByteArray &out, const QString &href)
{
    auto quoted = [](const QString &text) {
        QString escaped = text;
        escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
        return QLatin1Char('"') + escaped + QLatin1Char('"');
    };
    // A href starting with '#' names an anchor: "#intro" becomes HYPERLINK \l "intro".
    const QString instruction = href.startsWith(QLatin1Char('#'))
                                    ? QStringLiteral("HYPERLINK \\l ") + quoted(href.mid(1))
                                    : QStringLiteral("HYPERLINK ") + quoted(href);
    out += "{\\field{\\*\\fldinst{";
    appendText(out, instruction);
    // Three groups are left open here: the field, the result and its inner group. WriteRtf closes
    // them with "}}}" after the link's text.
    out += "}}{\\fldrslt{";
}

// A null list is ignored, and each name is recorded only once.
void noteDropped(QStringList *dropped, const QString &what)
{
    if (dropped && !dropped->contains(what))
        *dropped << what;
}

} // namespace

QByteArray WriteRtf(const QTextDocument &document, QStringList *dropped)
{
    // The list is cleared first, so it reports only this document.
    if (dropped)
        dropped->clear();
    // First pass: the font and colour tables.
    QStringList fonts{document.defaultFont().family()};
    // Colour i is written as RTF colour i + 1, because the table starts with an empty entry.
    QList<QColor> colours;
    auto addColour = [&colours](const QColor &colour) {
        if (!colours.contains(colour))
            colours << colour;
    };
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            const QStringList families = format.fontFamilies().toStringList();
            if (!families.isEmpty())
                indexOf(fonts, families.first());
            if (format.hasProperty(QTextFormat::ForegroundBrush))
                addColour(format.foreground().color());
            if (format.hasProperty(QTextFormat::BackgroundBrush))
                addColour(format.background().color());
        }
    }
    // Only the root frame's direct child frames are checked.
    if (!document.rootFrame()->childFrames().isEmpty())
        noteDropped(dropped, QStringLiteral("tables"));

    QByteArray out("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl");
    for (int i = 0; i < fonts.size(); ++i) {
        out += "{\\f" + QByteArray::number(i) + "\\fnil ";
        appendText(out, fonts[i]);
        out += ";}";
    }
    // The lone ";" is entry 0, the reader's automatic colour. This is why \cf and \highlight add 1
    // to the index.
    out += "}{\\colortbl;";
    for (const QColor &colour : colours)
        out += "\\red" + QByteArray::number(colour.red()) + "\\green" + QByteArray::number(colour.green()) + "\\blue" +
               QByteArray::number(colour.blue()) + ';';
    out += "}\r\n";

    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.textList())
            noteDropped(dropped, QStringLiteral("list numbering"));
        // Every block begins with \pard, so its properties never carry over from the block before
        // it.
        out += paragraphProperties(block.blockFormat());
        // When a fragment's properties match the previous run's, no control words are written
        // again.
        QByteArray written; // the character properties in effect
        QString link;       // the hyperlink whose field is open
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            // An image's placeholder character is not written at all.
            if (format.isImageFormat()) {
                noteDropped(dropped, QStringLiteral("pictures"));
                continue;
            }
            const QString href = format.isAnchor() ? format.anchorHref() : QString();
            // Consecutive fragments with the same href share one field. A change of href closes
            // the open field before any new one opens.
            if (href != link) {
                if (!link.isEmpty())
                    out += "}}}";
                if (!href.isEmpty())
                    appendHyperlink(out, href);
                link = href;
                // Closing the groups restores the properties that were in effect outside them, so
                // the next run must state its own again.
                written.clear();
            }
            const QStringList families = format.fontFamilies().toStringList();
            const qreal size = format.fontPointSize() > 0 ? format.fontPointSize() : DefaultPointSize;
            // \plain clears all character properties, so each run names every property it has. The
            // font is always found, because the first pass added every first family. \fs counts
            // half-points, so 10.5 pt gives \fs21.
            QByteArray properties = "\\plain\\f" + QByteArray::number(families.isEmpty() ? 0 : int(fonts.indexOf(families.first()))) +
                                    "\\fs" + QByteArray::number(qRound(size * 2));
            if (format.fontWeight() >= QFont::Bold)
                properties += "\\b";
            if (format.fontItalic())
                properties += "\\i";
            if (format.fontUnderline())
                properties += "\\ul";
            if (format.fontStrikeOut())
                properties += "\\strike";
            if (format.verticalAlignment() == QTextCharFormat::AlignSuperScript)
                properties += "\\super";
            else if (format.verticalAlignment() == QTextCharFormat::AlignSubScript)
                properties += "\\sub";
            if (format.hasProperty(QTextFormat::ForegroundBrush))
                properties += "\\cf" + QByteArray::number(colours.indexOf(format.foreground().color()) + 1);
            if (format.hasProperty(QTextFormat::BackgroundBrush))
                properties += "\\highlight" + QByteArray::number(colours.indexOf(format.background().color()) + 1);
            // Fragments in the same format are written as one run.
            if (properties != written) {
                out += properties + ' ';
                written = properties;
            }
            appendText(out, fragment.text());
        }
        // A field never spans a paragraph break, because it is closed at the end of the block.
        if (!link.isEmpty())
            out += "}}}";
        // \par goes only between blocks, so the output does not end with an empty paragraph.
        if (block.next().isValid())
            out += "\\par\r\n";
    }
    // This closes the {\rtf1 group opened by the header.
    out += "}\r\n";
    return out;
}

} // namespace dorvel::tools
