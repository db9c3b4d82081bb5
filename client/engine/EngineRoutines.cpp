// The engine's small routines.
#include "engine/EngineRoutines.h"

#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "protocol/CallText.h"
#include "serverapi/IKQW.h"
#include "protocol/SqlQuote.h"

#include <stdexcept>

QString ReplacePercentS(const QString &Template, const QString &Value)
{
    QString out;
    out.reserve(Template.size() + Value.size());
    qsizetype from = 0;
    while (true) {
        const qsizetype at = Template.indexOf(QLatin1String("%S"), from, Qt::CaseSensitive);
        if (at < 0)
            break;
        out += QStringView(Template).mid(from, at - from);
        out += Value;
        from = at + 2;
    }
    out += QStringView(Template).mid(from);
    return out;
}

QString GetPinYin(IKQW &proxy, const QString &Text)
{
    const vk::Variant value =
        proxy.GetVarDB(DBNAME, QStringLiteral("select dbo.fun_getPY(") + QuotedSql(Text) + QLatin1Char(')'));
    if (value.isNullOrUnassigned())
        throw std::runtime_error("fun_getPY gave no value");
    return value.toString();
}

QString GetPinYin(const QString &Text)
{
    if (!ServerProxy)
        throw std::runtime_error("no server proxy");
    return GetPinYin(*ServerProxy, Text);
}
