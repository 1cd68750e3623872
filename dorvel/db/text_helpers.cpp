// General text routines.
#include "text_helpers.h"

#include "sql_text.h"

namespace dorvel::db {

bool IsBlank(const QString &text)
{
    // Going through TrimControl keeps the blank characters the same as those sql_text trims.
    return TrimControl(text).isEmpty();
}

qsizetype TextPos(const QString &part, const QString &text, bool caseSensitive)
{
    if (part.isEmpty())
        return 0;
    // indexOf gives -1 when part is absent, so adding 1 yields 0 for "not found" and 1-based
    // positions otherwise.
    return text.indexOf(part, 0, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) + 1;
}

QString StreamToHex(QByteArrayView bytes)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    QString hex;
    hex.reserve(bytes.size() * 2);
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        // The high nibble comes first, so 0xAB gives 'A' then 'B'.
        hex += QLatin1Char(digits[value >> 4]);
        hex += QLatin1Char(digits[value & 0x0F]);
    }
    return hex;
}

} // namespace dorvel::db
