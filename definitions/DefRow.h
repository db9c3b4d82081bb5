// One row of a definition table (a class row of DTClassBill/TClassBill or a
// field row of DTClassBillEntry/TClassBillEntry, or any row read alongside
// them), as ordered column values looked up by name without regard to case.
// Flags follow the definition tables' rule: 1, true or "True" is set; null,
// 0 and "False" are not.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

namespace zelvo::defs {

class DefRow {
public:
    DefRow() = default;
    DefRow(std::initializer_list<QPair<QString, QVariant>> values);

    bool has(const QString &column) const { return indexOf(column) >= 0; }
    QVariant value(const QString &column) const;
    QString text(const QString &column) const; // null gives ""
    int integer(const QString &column, int fallback = 0) const;
    bool isNull(const QString &column) const;
    bool flag(const QString &column) const;
    // Replaces the value, or appends the column when the row lacks it.
    void set(const QString &column, const QVariant &value);

    const QList<QPair<QString, QVariant>> &columns() const { return columns_; }

private:
    qsizetype indexOf(const QString &column) const;
    QList<QPair<QString, QVariant>> columns_;
};

using DefRows = QList<DefRow>;

// A value as an SQL literal: NULL, 1/0 for flags, plain numbers, N'…' texts with
// inner quotes doubled, 0x… bytes, 'yyyy-MM-dd hh:mm:ss.zzz' date-times.
QString SqlLiteral(const QVariant &value);

} // namespace zelvo::defs
