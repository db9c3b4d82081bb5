// Definition rows and the literal forms every generated statement uses.
#include "definitions/DefRow.h"
#include "protocol/SqlQuote.h"

#include <QDateTime>

namespace zelvo::defs {

DefRow::DefRow(std::initializer_list<QPair<QString, QVariant>> values)
    : columns_(values)
{}

qsizetype DefRow::indexOf(const QString &column) const
{
    for (qsizetype i = 0; i < columns_.size(); ++i)
        if (columns_[i].first.compare(column, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant DefRow::value(const QString &column) const
{
    const qsizetype i = indexOf(column);
    return i < 0 ? QVariant() : columns_[i].second;
}

QString DefRow::text(const QString &column) const
{
    const QVariant v = value(column);
    return v.isNull() ? QString() : v.toString();
}

int DefRow::integer(const QString &column, int fallback) const
{
    const QVariant v = value(column);
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok);
    return v.isNull() || !ok ? fallback : n;
}

bool DefRow::isNull(const QString &column) const
{
    const QVariant v = value(column);
    return v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
}

bool DefRow::flag(const QString &column) const
{
    const QVariant v = value(column);
    if (v.isNull())
        return false;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    const QString t = v.toString().trimmed();
    return t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || (t.toLongLong() != 0);
}

void DefRow::set(const QString &column, const QVariant &value)
{
    const qsizetype i = indexOf(column);
    if (i < 0)
        columns_.append({column, value});
    else
        columns_[i].second = value;
}

QString SqlLiteral(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return QStringLiteral("NULL");
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: return QString::number(value.toLongLong());
    case QMetaType::Double: return QString::number(value.toDouble(), 'g', 17);
    case QMetaType::QByteArray: return QStringLiteral("0x") + QString::fromLatin1(value.toByteArray().toHex());
    case QMetaType::QDateTime: return QuotedSql(value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
    case QMetaType::QDate: return QuotedSql(value.toDate().toString(QStringLiteral("yyyy-MM-dd")));
    default: return QLatin1Char('N') + QuotedSql(value.toString());
    }
}

} // namespace zelvo::defs
