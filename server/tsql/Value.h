// A single value of a result row or a parameter: NULL kept apart from the typed values.
// An exact number (decimal/numeric, money) is its value times 10^scale, as Decimal.h computes.
#pragma once

#include <QByteArray>
#include <QString>
#include <variant>

namespace appserver::tsql {

class Value {
public:
    Value() = default;
    static Value null() { return Value(); }
    Value(qint64 v)
        : v_(v)
    {}
    Value(int v)
        : v_(qint64(v))
    {}
    Value(bool v)
        : v_(qint64(v ? 1 : 0))
    {}
    Value(double v)
        : v_(v)
    {}
    Value(const QString &v)
        : v_(v)
    {}
    Value(const char *v)
        : v_(QString::fromUtf8(v))
    {}
    Value(const QByteArray &v)
        : v_(v)
    {}
    static Value exact(__int128 scaled, int scale)
    {
        Value v;
        v.v_ = Exact{quint64(scaled), qint64(scaled >> 64), scale};
        return v;
    }

    bool isNull() const { return std::holds_alternative<std::monostate>(v_); }
    bool isInt() const { return std::holds_alternative<qint64>(v_); }
    bool isFloat() const { return std::holds_alternative<double>(v_); }
    bool isText() const { return std::holds_alternative<QString>(v_); }
    bool isBlob() const { return std::holds_alternative<QByteArray>(v_); }
    bool isExact() const { return std::holds_alternative<Exact>(v_); }
    // An exact number's scaled value and scale (0 and 0 for other values).
    __int128 exactScaled() const;
    int exactScale() const;

    // Conversions in the lenient way a reader of a result expects (text "12" reads as 12).
    qint64 toInt() const;
    double toDouble() const;
    bool toBool() const;      // 1/0, 'True'/'False'
    QString toString() const; // texts as they are, numbers without exponent where possible
                              // (exact numbers in full, without trailing zeros: "0.3", "12")
    QByteArray toBlob() const;
    // The text or the bytes held, without a copy; null for other values.
    const QString *textIf() const { return std::get_if<QString>(&v_); }
    const QByteArray *blobIf() const { return std::get_if<QByteArray>(&v_); }

    bool operator==(const Value &o) const { return v_ == o.v_; }

private:
    // Two halves rather than an __int128, so that a value needs no more room than a text.
    struct Exact {
        quint64 low;
        qint64 high;
        int scale;
        bool operator==(const Exact &) const = default;
    };
    std::variant<std::monostate, qint64, double, QString, QByteArray, Exact> v_;
};

} // namespace appserver::tsql
