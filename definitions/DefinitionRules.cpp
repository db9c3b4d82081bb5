// The fixed values of the module definitions.
#include "definitions/DefinitionRules.h"

namespace zelvo::defs {

const QStringList &TableTypes()
{
    static const QStringList types{QStringLiteral("FTableName"), QStringLiteral("FCdss"),  QStringLiteral("FCdss2"),
                                   QStringLiteral("FCdss3"),     QStringLiteral("FCdss4"), QStringLiteral("FCdss5"),
                                   QStringLiteral("FCdss6")};
    return types;
}

QString InternalLookupDataset(int lookupId)
{
    switch (lookupId) {
    case -1: return QStringLiteral("Cds1");
    case -2: return QStringLiteral("Cdss");
    case -3: return QStringLiteral("Cdss2");
    case -4: return QStringLiteral("Cdss3");
    case -5: return QStringLiteral("CdssQ");
    case -6: return QStringLiteral("Cdss4");
    case -7: return QStringLiteral("Cdss5");
    case -8: return QStringLiteral("Cdss6");
    default: break;
    }
    if (lookupId >= 0)
        return {};
    return QStringLiteral("CdssQ") + QString::number(-static_cast<qint64>(lookupId) - 4);
}

bool IsSystemClass(int fid)
{
    return fid < kFirstCompanyFid;
}

QString TargetDatabase(int fid, const QString &systemDatabase, const QString &companyDatabase)
{
    return IsSystemClass(fid) ? systemDatabase : companyDatabase;
}

QString PhysicalTableName(const QString &tableName)
{
    const QString t = tableName.trimmed();
    const qsizetype cut = t.indexOf(QLatin1String("_V"));
    return cut < 0 ? t : t.left(cut);
}

QString TableNameProblem(const QString &tableName)
{
    const QString t = tableName.trimmed();
    if (t.size() > 80)
        return QStringLiteral("表名超过80个字符");
    const QString body = t.endsWith(QLatin1String("_V")) ? t.left(t.size() - 2) : t;
    if (body.contains(QLatin1Char('_')))
        return QStringLiteral("表名中只允许结尾的\"_V\"含有\"_\"");
    return {};
}

QString LeadingNonDigits(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'))
            return text.left(i);
    return text;
}

} // namespace zelvo::defs
