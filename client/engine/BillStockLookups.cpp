// Stock commands of detail lookups (see BillStockLookups.h).
#include "engine/BillStockLookups.h"

#include "engine/BillBuilders.h"
#include "engine/BillDataSource.h"
#include "engine/BillFieldDef.h"
#include "engine/BillForm.h"
#include "engine/BillLookups.h"
#include "engine/MetadataLookups.h"

#include "calc/Expression.h"
#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "print/UnitPub.h"
#include "protocol/SqlQuote.h"

#include <QRegularExpression>

namespace {

// Command and key names are matched exactly as spelled here, so scripts must use the same
// spelling.
const QLatin1String GetStorBefore("GetStorBefore(");
const QLatin1String SetStorFrom("SetStorFrom(");
const QLatin1String SqlAdd("SrurceSQLAdd:");

// An absent or empty key gives an empty list rather than a list of one empty entry.
QStringList Entries(const QString &args, const QString &key)
{
    const QString value = GetParamValue(args, key);
    return value.isEmpty() ? QStringList() : value.split(QLatin1Char('/'));
}

// The command's argument text: after the command name, cut before its first ");".
QString Argument(const QString &line, qsizetype at, qsizetype nameLength)
{
    // Without a ");" the argument runs to the end of the line.
    QString args = line.mid(at + nameLength);
    if (const qsizetype end = args.indexOf(QLatin1String(");")); end >= 0)
        args.truncate(end);
    return args;
}

// A value as the formula reads it: C-locale digits whatever the user's
// locale, 0 for null.
QString FormulaValue(const vk::Variant &v)
{
    return v.isNullOrUnassigned() ? QStringLiteral("0") : v.toString();
}

// Copies the tail and replaces each ':' + name (running to the next space, to the end, or for at
// most 100 characters) with the row's bracketed value; for example "-:FQty" with FQty 3 gives
// "-(3)".
QString Formula(const QString &tail, const vk::DataSet &row)
{
    QString out;
    for (qsizetype i = 0; i < tail.size();) {
        if (tail[i] != QLatin1Char(':')) {
            out += tail[i++];
            continue;
        }
        qsizetype end = tail.indexOf(QLatin1Char(' '), i + 1);
        if (end < 0)
            end = tail.size();
        end = std::min(end, i + 1 + 100);
        const QString name = tail.mid(i + 1, end - i - 1);
        // Brackets keep a negative value an operand: 10-(-3), never 10--3.
        out += QLatin1Char('(') + FormulaValue(row.fieldByName(name).value()) + QLatin1Char(')');
        i = end;
    }
    return out;
}

} // namespace

QString StorBeforeSql(const QString &args, const QString &stockTable, const QStringList &stockFields,
                      const QString &billTable, const QString &billKey)
{
    // Key and field lists are paired by position; the extra entries of the longer list in each
    // pair are ignored.
    const QStringList storKeys = Entries(args, QStringLiteral("StorBillKeys"));
    const QStringList sourceKeys = Entries(args, QStringLiteral("SrurceKeys"));
    const QString sourceType = GetParamValue(args, QStringLiteral("SrurceType"));
    const QStringList updateFields = Entries(args, QStringLiteral("UpdateField"));
    const QStringList sourceFields = Entries(args, QStringLiteral("SrurceField"));
    const QString op = GetParamValue(args, QStringLiteral("UpdateType"));
    // sourceType serves as the alias of the summed subquery, so its columns are written as
    // sourceType.column.
    const QString lt = stockTable + QLatin1Char('.');
    const QString st = sourceType + QLatin1Char('.');

    QStringList on;
    for (qsizetype i = 0; i < std::min(storKeys.size(), sourceKeys.size()); ++i)
        on << lt + storKeys[i] + QLatin1Char('=') + st + sourceKeys[i];
    QStringList select;
    for (const QString &f : stockFields)
        if (!updateFields.contains(f, Qt::CaseInsensitive))
            select << lt + BracketName(f);
    QString sums;
    QStringList nonZero;
    // With table S, UpdateField FQty, SrurceField FQ, UpdateType "-" and SrurceType B, this
    // selects S.FQty-ISNULL(B.FQ,0) AS FQty and sums SUM(FQ) AS FQ; a stock row without bill lines
    // keeps its quantity through ISNULL.
    for (qsizetype i = 0; i < std::min(updateFields.size(), sourceFields.size()); ++i) {
        const QString adjusted =
            lt + updateFields[i] + op + QStringLiteral("ISNULL(") + st + sourceFields[i] + QStringLiteral(",0)");
        select << adjusted + QStringLiteral(" AS ") + updateFields[i];
        sums += QStringLiteral(",SUM(") + sourceFields[i] + QStringLiteral(") AS ") + sourceFields[i];
        nonZero << adjusted + QStringLiteral("<>0");
    }
    // The WHERE is appended after the ON conditions, so it filters the joined result rather than
    // the join itself.
    QString join = on.join(QStringLiteral(" and "));
    // One WHERE for all quantities: a row stays while any of them is not zero.
    if (!nonZero.isEmpty())
        join += QStringLiteral(" where ") + nonZero.join(QStringLiteral(" or "));

    QString keys = GetParamValue(args, QStringLiteral("SrurceKeys"));
    QString add;
    if (const qsizetype at = args.indexOf(SqlAdd); at >= 0) {
        // At most 200 characters after SrurceSQLAdd: are taken and cut just after the first comma,
        // so the addition ends with the comma that separates it from the keys; %s becomes the
        // quoted bill key.
        add = args.mid(at + SqlAdd.size(), 200);
        if (const qsizetype comma = add.indexOf(QLatin1Char(',')); comma >= 0)
            add.truncate(comma + 1);
        add.replace(QStringLiteral("%s"), QuotedSql(billKey));
        add.replace(QLatin1Char('/'), QLatin1Char(','));
        // Keys the addition selects already are not selected twice.
        for (qsizetype slash = keys.indexOf(QLatin1Char('/')); slash >= 0; slash = keys.indexOf(QLatin1Char('/'))) {
            const QString first = keys.left(slash);
            if (!add.contains(QLatin1Char(' ') + first + QLatin1Char(',')))
                break;
            keys.remove(0, slash + 1);
        }
    }
    keys.replace(QLatin1Char('/'), QLatin1Char(','));
    QString filter = GetParamValue(args, QStringLiteral("SrurceFilter"));
    filter.replace(QLatin1Char('/'), QLatin1Char(','));
    // Shape: SELECT stock columns FROM stockTable LEFT JOIN (SELECT addition, keys, sums FROM
    // billTable WHERE (master field = key) filter GROUP BY keys) AS sourceType ON key pairs, then
    // the optional nonzero WHERE.
    return QStringLiteral("SELECT ") + select.join(QLatin1Char(',')) + QStringLiteral(" FROM ") + stockTable +
           QStringLiteral(" LEFT JOIN (SELECT ") + add + keys + sums + QStringLiteral(" FROM ") + billTable +
           QStringLiteral(" WHERE     (") + GetParamValue(args, QStringLiteral("SrurceMASField")) +
           QStringLiteral(" =") + QuotedSql(billKey) + QLatin1Char(')') + filter + QStringLiteral(" GROUP BY ") + keys +
           QStringLiteral(") AS ") + sourceType + QStringLiteral(" ON ") + join;
}

void ApplyStorFrom(vk::DataSet &list, const vk::DataSet &details, const QString &lookupFieldName,
                   const QString &displayField, const QString &tail)
{
    // The hand-over buffer is never left holding keys of a bill.
    struct ClearDatas {
        // Runs on every exit, including the early returns and an exception from a field lookup or
        // an evaluation.
        ~ClearDatas()
        {
            Datas.clear();
            DataCount = 0;
        }
    } clearAfter;
    const vk::Field *lookup = details.findField(lookupFieldName);
    vk::Field *shown = list.findField(displayField);
    if (!lookup || !shown || !list.active())
        return;
    // Detail rows are walked on a separate dataset loaded from the detail data, so the detail
    // dataset's own cursor does not move.
    vk::DataSet rows;
    rows.setData(details.data());
    if (rows.isEmpty())
        return;
    // Several key fields make an array key that matches the lookup's several lookup key fields;
    // one key field gives a plain value.
    const QStringList keyFields = lookup->keyFields().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    const QString lookupKeys = lookup->lookupKeyFields();
    for (rows.first(); !rows.eof(); rows.next()) {
        vk::VariantList keys;
        for (const QString &k : keyFields)
            keys << rows.fieldByName(k).value();
        const vk::Variant key = keys.size() == 1 ? keys.first() : vk::Variant::array(keys);
        if (!list.locate(lookupKeys, key))
            continue;
        // The shown value is read again for each detail row, so rows sharing a key add up: shown
        // 10, tail "-:FQty" and two rows of FQty 3 give 7 and then 4.
        const QString formula = FormulaValue(shown->value()) + Formula(tail, rows);
        list.edit();
        shown->setValue(static_cast<double>(vk::evalExpression(formula)));
        list.post();
    }
}

void RunStockCommands(BillBuildContext &ctx, const BillFieldDef &def, const DetailTable &t, vk::DataSet &list)
{
    // Lines may end in CR LF, CR or LF; one line can hold both commands, and GetStorBefore then
    // runs first.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    const QStringList lines = def.Script.trimmed().split(lineBreak);
    for (const QString &line : lines) {
        if (const qsizetype at = line.indexOf(GetStorBefore); at >= 0) {
            // The argument text is passed ended by a comma, as StorBeforeSql expects.
            const QString args = Argument(line, at, GetStorBefore.size()) + QLatin1Char(',');
            const QString billTable =
                GetModuleTableName(*ctx.proxy, ctx.defModule, GetParamValue(args, QStringLiteral("SrurceType")));
            // A new bill has no key yet and has stored nothing: a key that no
            // line holds keeps the statement valid for a GUID column.
            const vk::Field *vki = ctx.form.Cds1().findField(QStringLiteral("VKI"));
            QString billKey = vki && ctx.form.Cds1().active() ? vki->asString() : QString();
            if (billKey.isEmpty())
                billKey = QStringLiteral("{00000000-0000-0000-0000-000000000000}");
            QStringList fields;
            // Only data fields go into the statement's column list, in dataset order.
            for (int i = 0; i < list.fieldCount(); ++i)
                if (list.field(i).fieldKind() == vk::FieldKind::Data)
                    fields << list.field(i).fieldName();
            const QString sql = StorBeforeSql(args, def.FLookUpTableName, fields, billTable, billKey);
            const QString index = list.indexName();
            // A named index is switched to DEFAULT_ORDER before the new data is loaded. It is then
            // rebuilt over FLookUpFileds without regard to case and selected again, replacing any
            // existing definition of that name; DEFAULT_ORDER itself stays selected.
            if (!index.isEmpty())
                list.setIndexName(QStringLiteral("DEFAULT_ORDER"));
            list.setData(ctx.data.OpenDirect(sql).toBytes());
            if (!index.isEmpty() && index != QLatin1String("DEFAULT_ORDER")) {
                for (const vk::IndexDef &d : list.indexDefs())
                    if (d.name == index) {
                        list.deleteIndex(index);
                        break;
                    }
                vk::IndexDef again;
                again.name = index;
                again.fields = def.FLookUpFileds;
                again.caseInsensitive = true;
                list.addIndex(again);
                list.setIndexName(index);
            }
        }
        if (const qsizetype at = line.indexOf(SetStorFrom); at >= 0)
            ApplyStorFrom(list, *t.ds, DetailLookupFieldName(def), def.FDisplayFiled,
                          Argument(line, at, SetStorFrom.size()));
    }
}
