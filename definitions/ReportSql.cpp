// The data text of a class's default print report.
#include "definitions/ReportSql.h"

#include "definitions/DefinitionRules.h"
#include "protocol/SqlQuote.h"

namespace zelvo::defs {

const QString kReportSampleKey = QStringLiteral("VKI='{5A1E4C3B-0D2F-4E6A-9B7C-1D2E3F405162}'");

namespace {

const QString ReportCRLF = QStringLiteral("\r\n");

QStringList ListItems(const QString &text)
{
    QStringList items = text.split(QLatin1Char(';'));
    while (!items.isEmpty() && items.last().isEmpty())
        items.removeLast();
    return items;
}

QStringList TextLines(const QString &text)
{
    if (text.isEmpty())
        return {};
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (t.endsWith(QLatin1Char('\n')))
        t.chop(1);
    return t.split(QLatin1Char('\n'));
}

bool IsComputed(const DefRow &r)
{
    return r.text(QStringLiteral("FDataType")).left(6) == QLatin1String("Select");
}

// The joined table of a lookup: system classes in the system database,
// classes read through their view by "_V".
QString LookupSource(const DefRow &r, const QString &systemDatabase, bool allowView)
{
    const QString table = r.text(QStringLiteral("FLookUpTableName"));
    if (table.isEmpty())
        return {};
    const int id = r.integer(QStringLiteral("FLookUpTableID"));
    if (id > 0 && IsSystemClass(id))
        return BracketName(systemDatabase) + QStringLiteral(".dbo.") + table;
    return allowView && r.flag(QStringLiteral("FLookUpFags")) ? table + QStringLiteral("_V") : table;
}

QString LookupAlias(const DefRow &r)
{
    return QLatin1Char('T') + r.text(QStringLiteral("FLookUpTableID")) + r.text(QStringLiteral("FFiled"));
}

QString MasterConditions(const DefRow &r, const QString &alias)
{
    const QString master = r.text(QStringLiteral("FMaster"));
    const QStringList index = ListItems(r.text(QStringLiteral("FIndexField")));
    const QStringList masterFields = ListItems(r.text(QStringLiteral("FMasterField")));
    if (master.isEmpty() || index.isEmpty() || masterFields.isEmpty())
        return {};
    const QString owner =
        master == QLatin1String("Ds1") ? QStringLiteral("FTableName") : QStringLiteral("FC") + master.toLower();
    QString out;
    for (qsizetype i = 0; i < index.size() && i < masterFields.size(); ++i)
        out += QStringLiteral(" and ") + owner + QLatin1Char('.') + masterFields[i] + QStringLiteral(" = ") + alias +
               QLatin1Char('.') + index[i];
    return out;
}

QString OrderList(const DefRow &row, const QString &alias, const QString &indexColumn)
{
    QString list;
    for (const QString &item : ListItems(row.text(indexColumn)))
        list += QLatin1Char(',') + alias + QLatin1Char('.') + item;
    return list;
}

QString OrderClause(QString list)
{
    list.remove(0, 1);
    return list.size() > 4 ? QStringLiteral(" Order By ") + list + ReportCRLF : QString();
}

// A computed field whose expression names a table the statement does not join
// but the class's own FROM text does: the statement reads from that FROM text.
bool NeedsOwnFrom(const QString &expression, const QString &alias, const QString &joins, const QString &fromText)
{
    const QString known = QStringLiteral(" AS ") + alias + QLatin1Char(' ') + joins;
    const QString own = QLatin1Char(' ') + fromText;
    for (qsizetype dot = expression.indexOf(QLatin1Char('.')); dot >= 0;
         dot = expression.indexOf(QLatin1Char('.'), dot + 1)) {
        qsizetype start = dot;
        while (start > 0 && !QStringLiteral(" =(><,").contains(expression[start - 1]))
            --start;
        const QString q = QLatin1Char(' ') + expression.mid(start, dot - start) + QLatin1Char(' ');
        if (!known.contains(q) && own.contains(q))
            return true;
    }
    return false;
}

} // namespace

bool ComboMapping(const QString &expression, const QString &keys, const QString &values, const QString &caption,
                  QString *out)
{
    QStringList k = TextLines(keys.trimmed());
    if (!k.isEmpty() && (k.first() == QLatin1String("True") || k.first() == QLatin1String("False")))
        for (QString &key : k)
            key.replace(QLatin1String("True"), QLatin1String("1")).replace(QLatin1String("False"), QLatin1String("0"));
    const QStringList v = values.trimmed().isEmpty() ? k : TextLines(values);
    if (v.size() < k.size())
        return false;
    QString text = QStringLiteral(",CASE ");
    for (qsizetype i = 0; i < k.size(); ++i)
        text += QStringLiteral("WHEN ") + expression + QLatin1Char('=') + QuotedSql(k[i]) + QStringLiteral(" THEN ") +
                QuotedSql(v[i]);
    *out = text + QStringLiteral(" END AS ") + BracketName(caption);
    return true;
}

QString ReportDefinitionQuery(int fid)
{
    return QStringLiteral(
               " SELECT c.FTableType,t.FTableName,t.FVTableStr,t.FCdss,t.FCdss2,t.FCdss3, t.FNumber, t.FName, CASE WHEN "
               "c.FTableType='FTableName' THEN t.FTableName WHEN c.FTableType='FCdss' THEN t.FCdss  WHEN "
               "c.FTableType='FCdss2' THEN t.FCdss2 WHEN c.FTableType='FCdss3' THEN t.FCdss3 WHEN c.FTableType='FCdss4' "
               "THEN t.FCdss4 WHEN c.FTableType='FCdss5' THEN t.FCdss5 ELSE t.FCdss6 END as FTableNames, c.FID, "
               "c.FIndex, c.FFiled, c.FFiledDesc, c.FDataType, c.FFormatStr, c.FVFieldName, c.FDisplayFiled, "
               "c.FDataLong, c.FIsList, c.FKeyFiled, c.FRequired, t.FCdssMaster, t.FCdss2Master, t.FCdss3Master, "
               "t.FCdssIndexField, t.FCdss2IndexField, t.FCdss3IndexField, t.FCdssMasterField, t.FCdss2MasterField, "
               "t.FCdss3MasterField , t.FCdss4, t.FCdss5, t.FCdss6 ,t.FCdss4Master, t.FCdss5Master, t.FCdss6Master, "
               "t.FCdss4IndexField, t.FCdss5IndexField, t.FCdss6IndexField, t.FCdss4MasterField, t.FCdss5MasterField, "
               "t.FCdss6MasterField, t.FCdss4Enabled, t.FCdss5Enabled, t.FCdss6Enabled, t.FCdss4Footer, t.FCdss5Footer, "
               "t.FCdss6Footer, t.FCdss4Name, t.FCdss5Name, t.FCdss6Name, c.FMaster, c.FIndexField, c.FMasterField, "
               "c.FMasterFilter, c.FIsEditer ,c.FIsEdit ,c.FIsSetFiled, c.Fdefault, c.FLookUpTableID, T2.FLookUpFags, "
               "T2.FTableName AS FLookUpTableName, T2.FNumber AS FLookUpFNumber, c.FComboBoxKey, c.FComboBoxStr FROM "
               "TClassBill AS t INNER JOIN DTClassBillEntry AS c ON t.FID = c.FID LEFT OUTER JOIN DTClassBill AS T2 ON "
               "c.FLookUpTableID = T2.FID  where (c.FTableType like 'FCds%' or c.FTableType='FTableName') and t.FID= ") +
           QString::number(fid) + QStringLiteral(" ORDER BY c.FTableType desc, c.FIndex");
}

QString BuildReportText(const DefRows &rows, const QString &systemDatabase, QString *problem)
{
    if (rows.isEmpty())
        return {};
    const QString master = rows.first().text(QStringLiteral("FTableName"));
    const QString ownFrom = rows.first().text(QStringLiteral("FVTableStr"));
    QString L, J, O, R, C, P, N;
    bool U = false;
    QString T = rows.first().text(QStringLiteral("FTableType"));
    for (qsizetype at = 0; at < rows.size(); ++at) {
        const DefRow &r = rows[at];
        const QString F = r.text(QStringLiteral("FFiled"));
        const QString D = r.text(QStringLiteral("FDisplayFiled"));
        const QString Desc = r.text(QStringLiteral("FFiledDesc"));
        const QString type = r.text(QStringLiteral("FDataType"));
        const bool editor = r.flag(QStringLiteral("FIsEditer"));
        const QString masterColumn = T + QStringLiteral("Master");
        // A sub-detail starts its right join to the parent detail.
        if (L.isEmpty() && type != QLatin1String("Select") && r.has(masterColumn)) {
            const QString link = r.text(masterColumn);
            if (!link.isEmpty() && link != QLatin1String("Ds1")) {
                const QString m = link.toLower();
                P = QStringLiteral("FC") + m;
                R = QStringLiteral(" RIGHT JOIN ") + r.text(P) + QStringLiteral(" as FC") + m + QStringLiteral(" ON");
                const QStringList index = ListItems(r.text(T + QStringLiteral("IndexField")));
                const QStringList parent = ListItems(r.text(T + QStringLiteral("MasterField")));
                for (qsizetype i = 0; i < parent.size() && i < index.size(); ++i)
                    R += QLatin1Char(' ') + T + QLatin1Char('.') + index[i] + QLatin1Char('=') + P + QLatin1Char('.') +
                         parent[i] + QStringLiteral(" AND");
                R.chop(4);
                C.clear();
            }
        }
        const QString source = LookupSource(r, systemDatabase, true);
        if (!IsComputed(r) && !source.isEmpty()) {
            const QString alias = LookupAlias(r);
            if (!R.isEmpty() && editor)
                C += QLatin1Char(',') + alias + QLatin1Char('.') + D + QStringLiteral(" AS ") + BracketName(T + Desc);
            if (r.text(QStringLiteral("FComboBoxKey")).size() < 4) {
                L += QLatin1Char(',') + alias + QLatin1Char('.') + D + QStringLiteral(" AS ") + BracketName(Desc);
            } else {
                QString mapping;
                if (!ComboMapping(alias + QLatin1Char('.') + D, r.text(QStringLiteral("FComboBoxKey")),
                                  r.text(QStringLiteral("FComboBoxStr")), Desc, &mapping)) {
                    *problem = QStringLiteral("字段 %1 的显示项少于键值").arg(F);
                    return {};
                }
                L += mapping;
            }
            if (!J.contains(QLatin1Char(' ') + alias + QStringLiteral(" ON "))) {
                J += QStringLiteral(" Left Outer Join ") + source + QLatin1Char(' ') + alias + QStringLiteral(" ON ") +
                     T + QLatin1Char('.') + F + QStringLiteral(" = ") + alias + QLatin1Char('.') +
                     r.text(QStringLiteral("FKeyFiled")) + MasterConditions(r, alias);
            }
        } else if (!IsComputed(r)) {
            const bool isDefault = F == QLatin1String("Default");
            const QString column =
                isDefault ? T + QStringLiteral(".[") + F + QLatin1Char(']') : T + QLatin1Char('.') + F;
            const bool combo = type == QLatin1String("ComboBox");
            auto columnAs = [&](const QString &caption, QString *out) {
                if (Desc.isEmpty()) {
                    *out += QLatin1Char(',') + column;
                    return true;
                }
                if (combo && !isDefault) {
                    QString mapping;
                    if (!ComboMapping(T + QLatin1Char('.') + F, r.text(QStringLiteral("FComboBoxKey")),
                                      r.text(QStringLiteral("FComboBoxStr")), caption, &mapping))
                        return false;
                    *out += mapping;
                    return true;
                }
                *out += QLatin1Char(',') + column + QStringLiteral(" AS ") + BracketName(caption);
                return true;
            };
            if (!R.isEmpty() && editor) {
                if (!columnAs(T + Desc, &C)) {
                    *problem = QStringLiteral("字段 %1 的显示项少于键值").arg(F);
                    return {};
                }
                if (!Desc.isEmpty())
                    for (const DefRow &p : rows)
                        if (p.text(QStringLiteral("FTableType")) == P && p.text(QStringLiteral("FFiled")) == F &&
                            p.text(QStringLiteral("FFiledDesc")) == Desc) {
                            C += QStringLiteral(",ISNULL(") + T + QLatin1Char('.') + F + QLatin1Char(',') + P +
                                 QLatin1Char('.') + F + QStringLiteral(") AS ") +
                                 BracketName(QStringLiteral("XX") + Desc);
                            break;
                        }
            }
            if (!columnAs(Desc, &L)) {
                *problem = QStringLiteral("字段 %1 的显示项少于键值").arg(F);
                return {};
            }
        } else if ((r.flag(QStringLiteral("FIsList")) || r.flag(QStringLiteral("FIsEdit"))) && !Desc.isEmpty()) {
            L += QLatin1Char(',') + D + QStringLiteral(" AS ") + BracketName(Desc);
            if (!U)
                U = NeedsOwnFrom(D, T, J, ownFrom);
        }
        N = r.text(QStringLiteral("FTableNames"));
        const bool groupEnd = at + 1 >= rows.size() || rows[at + 1].text(QStringLiteral("FTableType")) != T;
        if (!groupEnd)
            continue;
        O += QStringLiteral(" Select ") + L.mid(1);
        const QString indexColumn = T + QStringLiteral("IndexField");
        const QString firstIndex = ListItems(r.text(indexColumn)).value(0);
        if (U) {
            O += QStringLiteral(" FROM ") + ownFrom + QLatin1Char(' ') + J;
            U = false;
        } else if (T != QLatin1String("FTableName")) {
            O += QStringLiteral(" FROM ") + N + QStringLiteral(" AS ") + T + QStringLiteral(" INNER JOIN ") + master +
                 QStringLiteral(" AS FTableName ON ") + T + QLatin1Char('.') + firstIndex +
                 QStringLiteral(" = FTableName.VKI") + J;
        } else {
            O += QStringLiteral(" FROM ") + N + QStringLiteral(" AS ") + T + J;
        }
        L = r.has(indexColumn) ? OrderClause(OrderList(r, T, indexColumn)) : QString();
        O += QStringLiteral(" WHERE FTableName.%S") + ReportCRLF + L + QStringLiteral(" GO ") + ReportCRLF;
        if (!R.isEmpty()) {
            // The sub-detail once more, beside its parent's editor fields.
            C = QStringLiteral(" Select ") + C.mid(1);
            for (const DefRow &p : rows) {
                if (p.text(QStringLiteral("FTableType")) != P || !p.flag(QStringLiteral("FIsEditer")) || IsComputed(p))
                    continue;
                if (!p.isNull(QStringLiteral("FLookUpTableID")) && p.integer(QStringLiteral("FLookUpTableID")) <= 0)
                    continue;
                const QString pf = p.text(QStringLiteral("FFiled"));
                const QString pdesc = p.text(QStringLiteral("FFiledDesc"));
                const QString psource = LookupSource(p, systemDatabase, false);
                if (!psource.isEmpty()) {
                    const QString alias = LookupAlias(p);
                    C += QLatin1Char(',') + alias + QLatin1Char('.') + p.text(QStringLiteral("FDisplayFiled")) +
                         QStringLiteral(" AS ") + BracketName(P + pdesc);
                    if (!J.contains(QLatin1Char(' ') + alias + QStringLiteral(" ON ")))
                        J += QStringLiteral(" Left Outer Join ") + psource + QLatin1Char(' ') + alias +
                             QStringLiteral(" ON ") + P + QLatin1Char('.') + pf + QStringLiteral(" = ") + alias +
                             QLatin1Char('.') + p.text(QStringLiteral("FKeyFiled")) + MasterConditions(p, alias);
                } else {
                    C += QLatin1Char(',') + P + QLatin1Char('.') + pf +
                         (pdesc.isEmpty() ? QString() : QStringLiteral(" AS ") + BracketName(P + pdesc));
                }
            }
            const QString parentIndex = ListItems(r.text(P + QStringLiteral("IndexField"))).value(0);
            C += QStringLiteral(" FROM ") + N + QStringLiteral(" AS ") + T + R + J + QStringLiteral(" INNER JOIN ") +
                 master + QStringLiteral(" AS FTableName ON ") + P + QLatin1Char('.') + parentIndex +
                 QStringLiteral(" = FTableName.VKI");
            L = OrderClause(OrderList(r, P, P + QStringLiteral("IndexField")) + OrderList(r, T, indexColumn));
            O += C + QStringLiteral(" WHERE FTableName.%S") + ReportCRLF + L + QStringLiteral(" GO ") + ReportCRLF;
            R.clear();
            C.clear();
            P.clear();
        }
        L.clear();
        J.clear();
        if (at + 1 < rows.size())
            T = rows[at + 1].text(QStringLiteral("FTableType"));
    }
    if (O.size() >= 8)
        O.remove(O.size() - 8, 7);
    return O;
}

} // namespace zelvo::defs
