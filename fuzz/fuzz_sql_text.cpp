// Dorvel's SQL scanners (comment stripper, statement splitter) with any script text.
// Checks: removing line comments keeps every line break and never adds text; the statement
// separator found is a ";" inside the text, after the start; the scanners never step back or
// past the end; the UTF-8 and the UTF-16 scanners agree on ASCII text.
#include "FuzzSupport.h"
#include "sql_text.h"

#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = QString::fromUtf8(bytes);

    const QString stripped = dorvel::db::RemoveLineComments(text);
    FUZZ_CHECK(stripped.count(QLatin1Char('\n')) == text.count(QLatin1Char('\n')));
    FUZZ_CHECK(stripped.size() <= text.size());
    FUZZ_CHECK(dorvel::db::WithoutLeadingComments(text).size() <= text.size());

    bool ascii = true;
    for (char c : bytes)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        qsizetype end = dorvel::db::SkipQuotedOrComment(bytes, i);
        FUZZ_CHECK(end >= i && end <= bytes.size());
        if (ascii)
            FUZZ_CHECK(dorvel::db::SkipQuotedOrComment(QStringView(text), i) == end);
    }

    // Split the script as the executor does: statement after statement.
    qsizetype from = 0;
    int guard = 0;
    while (from < bytes.size()) {
        FUZZ_CHECK(++guard <= bytes.size() + 1);
        qsizetype start = dorvel::db::SkipEmptyStatements(bytes, from);
        FUZZ_CHECK(start >= from && start <= bytes.size());
        if (start >= bytes.size())
            break;
        qsizetype next = dorvel::db::NextStatementSeparator(bytes, start);
        if (next < 0)
            break;
        FUZZ_CHECK(next > start && next <= bytes.size());
        FUZZ_CHECK(bytes[next - 1] == ';');
        from = next;
    }
    return 0;
}
