// A single value of a result row or a parameter: NULL kept apart from the typed values.
#pragma once

#include <QByteArray>
#include <QString>
#include <variant>

namespace appserver::tsql {

class Value {
public:
    Value() = default;
    static Value null() { return Value(); }
    Value(qint64 v) : v_(v) {}
    Value(int v) : v_(qint64(v)) {}
    Value(bool v) : v_(qint64(v ? 1 : 0)) {}
    Value(double v) : v_(v) {}
    Value(const QString &v) : v_(v) {}
    Value(const char *v) : v_(QString::fromUtf8(v)) {}
    Value(const QByteArray &v) : v_(v) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(v_); }
    bool isInt() const { return std::holds_alternative<qint64>(v_); }
    bool isFloat() const { return std::holds_alternative<double>(v_); }
    bool isText() const { return std::holds_alternative<QString>(v_); }
    bool isBlob() const { return std::holds_alternative<QByteArray>(v_); }

    // Conversions in the lenient way a reader of a result expects (text "12" reads as 12).
    qint64 toInt() const;
    double toDouble() const;
    bool toBool() const;        // 1/0, 'True'/'False'
    QString toString() const;   // texts as they are, numbers without exponent where possible
    QByteArray toBlob() const;

    bool operator==(const Value &o) const { return v_ == o.v_; }

private:
    std::variant<std::monostate, qint64, double, QString, QByteArray> v_;
};

} // namespace appserver::tsql
