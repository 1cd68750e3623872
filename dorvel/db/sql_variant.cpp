// Conversions of engine values.
#include "sql_variant.h"

#include <QStringList>

#include <cmath>

namespace dorvel::db {

std::int64_t SqlVariant::integer() const
{
    const auto *value = std::get_if<std::int64_t>(&value_);
    // Each accessor reads through get_if, so asking for the wrong kind returns a default and never
    // throws.
    return value ? *value : 0;
}

double SqlVariant::real() const
{
    const auto *value = std::get_if<double>(&value_);
    return value ? *value : 0.0;
}

const QString &SqlVariant::text() const
{
    // The empty text is a static, so the reference returned stays valid for any caller; array()
    // works the same way.
    static const QString none;
    const auto *value = std::get_if<QString>(&value_);
    return value ? *value : none;
}

const SqlVariant::Array &SqlVariant::array() const
{
    static const Array none;
    const auto *value = std::get_if<Array>(&value_);
    return value ? *value : none;
}

bool SqlVariant::toInt64(std::int64_t &out) const
{
    out = 0;
    switch (kind()) {
    case Kind::Integer:
        out = integer();
        return true;
    case Kind::Float: {
        const double value = real();
        // Doubles must be finite and whole, and below about 9.22e18 in size, the int64 limit, so
        // the cast is defined. Thus 3.0 gives 3, while 3.5 and 1e19 give false.
        if (!std::isfinite(value) || value != std::trunc(value) || std::fabs(value) >= 9.2e18)
            return false;
        out = static_cast<std::int64_t>(value);
        return true;
    }
    case Kind::Text: {
        bool ok = false;
        const qlonglong value = text().toLongLong(&ok);
        // A text that does not read as a whole number, such as "12a", leaves out at 0 and returns
        // false.
        if (ok)
            out = value;
        return ok;
    }
    case Kind::Null:
    case Kind::Array:
        break;
    }
    return false;
}

QString SqlVariant::toText() const
{
    switch (kind()) {
    case Kind::Null:
        return QString();
    case Kind::Integer:
        return QString::number(integer());
    case Kind::Float:
        // Seventeen significant digits are enough for the text to read back as the same double:
        // 0.1 becomes "0.10000000000000001".
        return QString::number(real(), 'g', 17);
    case Kind::Text:
        return text();
    case Kind::Array: {
        QStringList parts;
        for (const SqlVariant &element : array())
            parts << element.toText();
        return parts.join(QLatin1Char(','));
    }
    }
    return QString();
}

} // namespace dorvel::db
