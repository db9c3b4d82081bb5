// Copy rules and filter rules of a source kind.
#include "rules/SourceRules.h"

#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "protocol/SqlQuote.h"

QString SourceRule::masterField() const
{
    // Returns the text after the first dot of target. For example, "M.FName" gives "FName", and a
    // target without a dot, such as "FName", gives an empty string.
    const qsizetype dot = target.indexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : target.mid(dot + 1);
}

QList<SourceRule> SplitSourceRules(const QString &text)
{
    QList<SourceRule> rules;
    // Empty pieces between semicolons are skipped. For example, "A!B;;C" yields the entries "A!B"
    // and "C", and "C" is then dropped because it has no "!".
    for (const QString &entry : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype bang = entry.indexOf(QLatin1Char('!'));
        if (bang < 0)
            continue;
        // The entry is split at its first "!" and both sides are trimmed. For example, " FQty !
        // FNum " gives target "FQty" and source "FNum"; any later "!" stays in the source.
        SourceRule r{entry.left(bang).trimmed(), entry.mid(bang + 1).trimmed()};
        // An entry with an empty target or an empty source is dropped.
        if (!r.target.isEmpty() && !r.source.isEmpty())
            rules.push_back(r);
    }
    return rules;
}

QString SourceLiteral(const vk::Field &f)
{
    // Integer kinds are written through toInt64. Float, Currency and Bcd are written with 17
    // significant digits, so the double reads back unchanged. Every other type goes through
    // asString and QuotedSql.
    switch (f.dataType()) {
    case vk::FieldType::SmallInt:
    case vk::FieldType::Integer:
    case vk::FieldType::Word:
    case vk::FieldType::LargeInt:
    case vk::FieldType::AutoInc: return QString::number(f.value().toInt64());
    case vk::FieldType::Float:
    case vk::FieldType::Currency:
    case vk::FieldType::Bcd: return QString::number(f.value().toDouble(), 'g', 17);
    default: return QuotedSql(f.asString());
    }
}

bool SourceWhereText(const QString &filterRules, vk::DataSet &master,
                     const std::function<vk::DataSet *(const QString &grid)> &gridData, QString &where)
{
    QString conditions;
    for (const SourceRule &rule : SplitSourceRules(filterRules)) {
        const vk::Field *f = nullptr;
        const qsizetype dot = rule.source.indexOf(QLatin1Char('.'));
        // A source without a dot names a master field, and a missing field throws. A null required
        // field returns false before where is written. A null optional field adds no condition.
        if (dot < 0) {
            f = master.findField(rule.source);
            if (!f)
                throw vk::DataSetError(QStringLiteral("Field '%1' not found").arg(rule.source));
            if (f->isNull()) {
                if (f->required())
                    return false;
                continue;
            }
        } else {
            // The text before the dot names the grid. With no gridData callback, or one that
            // returns null, the call throws.
            vk::DataSet *ds = gridData ? gridData(rule.source.left(dot)) : nullptr;
            if (!ds)
                throw vk::DataSetError(QStringLiteral("Grid '%1' not found").arg(rule.source.left(dot)));
            // The grid's field name is cut to 30 characters. A null grid value is skipped whatever
            // its required flag says.
            f = &ds->fieldByName(rule.source.mid(dot + 1, 30));
            if (f->isNull())
                continue;
        }
        // Every condition starts with " and ", and the assignment below drops those first 5
        // characters. For example, " and FA = 1 " becomes " where FA = 1 ".
        conditions +=
            QStringLiteral(" and ") + rule.target + QStringLiteral(" = ") + SourceLiteral(*f) + QLatin1Char(' ');
    }
    where = conditions.isEmpty() ? QString() : QStringLiteral(" where ") + conditions.mid(5);
    return true;
}

bool SourceKindId(const QString &kind, qint64 &id)
{
    bool ok = false;
    // The text is trimmed first, so " 12 " gives 12 and true. "12a" gives false, and id is still
    // overwritten, with 0 from Qt.
    id = kind.trimmed().toLongLong(&ok);
    return ok;
}
