// A value read from the engine that keeps null, 64-bit integers, doubles, texts and arrays apart.
#pragma once

#include <QString>

#include <cstdint>
#include <variant>
#include <vector>

namespace dorvel::db {

class SqlVariant {
public:
    enum class Kind { Null, Integer, Float, Text, Array };
    using Array = std::vector<SqlVariant>;

    SqlVariant() = default;
    explicit SqlVariant(std::int64_t value) : value_(value) {}
    explicit SqlVariant(double value) : value_(value) {}
    explicit SqlVariant(const QString &value) : value_(value) {}
    explicit SqlVariant(Array value) : value_(std::move(value)) {}

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    bool isNull() const { return kind() == Kind::Null; }

    // The value of that kind; 0, 0.0, an empty text or an empty array when it is another kind.
    std::int64_t integer() const;
    double real() const;
    const QString &text() const;
    const Array &array() const;

    // The value as a whole number: integers as they are, doubles with no fraction, texts that
    // read as whole numbers. False (and 0) for anything else.
    bool toInt64(std::int64_t &out) const;
    // The value as text ("" for null, the elements joined by "," for arrays).
    QString toText() const;

    bool operator==(const SqlVariant &other) const { return value_ == other.value_; }

private:
    std::variant<std::monostate, std::int64_t, double, QString, Array> value_;
};

} // namespace dorvel::db
