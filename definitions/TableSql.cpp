// Creation texts of a class's tables, history tables and view.
#include "definitions/TableSql.h"

#include "definitions/DefinitionRules.h"
#include "protocol/SqlQuote.h"

#include <QSet>

namespace zelvo::defs {
namespace {

const QString CRLF = QStringLiteral("\r\n");

// The lines of a list text as a string list holds them: a final line break
// adds no empty line.
QStringList Lines(const QString &text)
{
    if (text.isEmpty())
        return {};
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (t.endsWith(QLatin1Char('\n')))
        t.chop(1);
    return t.split(QLatin1Char('\n'));
}

bool AllDigits(const QString &text)
{
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

bool Same(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The column type of a combo box: the last key line decides.
QString ComboType(const QString &keys, const QString &length)
{
    QString type = QStringLiteral("[nvarchar](") + length + QStringLiteral(") ");
    for (const QString &line : Lines(keys)) {
        const QString t = line.trimmed();
        type = AllDigits(t) ? QLatin1Char('[') + DataTypes().first() + QLatin1Char(']')
                            : QStringLiteral("[nvarchar](") + length + QStringLiteral(") ");
        const QString upper = t.toUpper();
        if (upper == QLatin1String("TRUE") || upper == QLatin1String("FALSE"))
            type = QStringLiteral("[bit]");
    }
    return type;
}

QString NumberType(const QString &format)
{
    const qsizetype dot = format.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return QStringLiteral("[int] ");
    QString decimals = format.mid(dot + 1);
    const qsizetype semicolon = decimals.indexOf(QLatin1Char(';'));
    if (semicolon >= 0)
        decimals = decimals.left(semicolon);
    if (decimals.size() > 4)
        return QStringLiteral("[Float] ");
    return QStringLiteral("[Decimal](18,") + QString::number(decimals.size()) + QStringLiteral(") ");
}

QString StringType(const QString &format, const QString &length)
{
    return (format == QLatin1String("*") ? QStringLiteral("[varbinary](") : QStringLiteral("[nvarchar](")) + length +
           QStringLiteral(") ");
}

struct ColumnType {
    bool exists = false;
    bool numeric = false;
    QString type;
};

// Follows a lookup to the field it stores; rows already visited end the chain.
ColumnType LookupType(const DefRow &field, const DefRows &allFields)
{
    const QString ownType = field.text(QStringLiteral("FDataType"));
    QSet<QString> visited;
    int lookupId = field.integer(QStringLiteral("FLookUpTableID"), 0);
    QString key = field.text(QStringLiteral("FKeyFiled"));
    const DefRow *found = nullptr;
    for (int step = 0; step <= allFields.size(); ++step) {
        found = nullptr;
        if (field.isNull(QStringLiteral("FLookUpTableID")) && step == 0)
            break;
        for (const DefRow &r : allFields)
            if (r.integer(QStringLiteral("FID"), -1) == lookupId && r.text(QStringLiteral("FFiled")) == key) {
                found = &r;
                break;
            }
        if (!found || !Same(found->text(QStringLiteral("FDataType")), ownType))
            break;
        const QString mark = QString::number(lookupId) + QLatin1Char('\n') + key;
        if (visited.contains(mark)) {
            found = nullptr; // a lookup that leads back to itself stores nothing
            break;
        }
        visited.insert(mark);
        lookupId = found->integer(QStringLiteral("FLookUpTableID"), 0);
        key = found->text(QStringLiteral("FKeyFiled"));
    }
    if (!found)
        return {};
    const FieldTypeRule *rule = FieldTypeRuleOf(found->text(QStringLiteral("FDataType")));
    const QString format = found->text(QStringLiteral("FFormatStr"));
    const QString length = found->text(QStringLiteral("FLong"));
    switch (rule ? rule->asLookupTarget : ColumnKind::None) {
    case ColumnKind::Number: {
        // Within a lookup every character after the first "." counts as a decimal.
        const qsizetype dot = format.indexOf(QLatin1Char('.'));
        if (dot < 0)
            return {true, true, QStringLiteral("[int] ")};
        return {true, true,
                QStringLiteral("[numeric](18,") + QString::number(format.size() - (dot + 1)) + QStringLiteral(") ")};
    }
    case ColumnKind::String: return {true, false, StringType(format, length)};
    case ColumnKind::Named:
        return {true, false, QLatin1Char('[') + found->text(QStringLiteral("FDataType")) + QStringLiteral("] ")};
    case ColumnKind::ComboBox:
        return {true, false,
                ComboType(field.text(QStringLiteral("FComboBoxKey")), field.text(QStringLiteral("FLong")))};
    case ColumnKind::Memo: return {true, false, QStringLiteral("[nvarchar](") + length + QStringLiteral(") ")};
    case ColumnKind::Lookup:
    case ColumnKind::None: return {};
    }
    return {};
}

ColumnType FieldType(const DefRow &field, const DefRows &allFields, const QString &tableText)
{
    const FieldTypeRule *rule = FieldTypeRuleOf(field.text(QStringLiteral("FDataType")));
    const QString format = field.text(QStringLiteral("FFormatStr"));
    const QString length = field.text(QStringLiteral("FLong"));
    switch (rule ? rule->column : ColumnKind::None) {
    case ColumnKind::Number: return {true, true, NumberType(format)};
    case ColumnKind::String: return {true, false, StringType(format, length)};
    case ColumnKind::Memo: return {true, false, QStringLiteral("[nvarchar](") + length + QStringLiteral(") ")};
    case ColumnKind::Named:
        return {true, false, QLatin1Char('[') + field.text(QStringLiteral("FDataType")) + QStringLiteral("] ")};
    case ColumnKind::ComboBox: return {true, false, ComboType(field.text(QStringLiteral("FComboBoxKey")), length)};
    case ColumnKind::Lookup:
        if (tableText.contains(BracketName(field.text(QStringLiteral("FFiled")))))
            return {};
        return LookupType(field, allFields);
    case ColumnKind::None: return {};
    }
    return {};
}

// A number column whose definition gives a number as its default keeps it in the
// table too: rows that rules write without the column (a line inserted by another
// bill's audit, a delta that leaves it out) start from it, never from NULL, which
// would swallow every later "column + quantity".
QString NumberDefault(const DefRow &field)
{
    const QString text = field.text(QStringLiteral("Fdefault")).trimmed();
    bool ok = false;
    text.toDouble(&ok);
    return ok ? text : QString();
}

QString NullPart(bool required, bool numeric, const QString &constraintName, const QString &numberDefault)
{
    if (numeric && !numberDefault.isEmpty())
        return (required ? QStringLiteral(" NOT NULL") : QStringLiteral(" NULL")) + QStringLiteral(" CONSTRAINT DF_") +
               constraintName + QStringLiteral(" DEFAULT ((") + numberDefault + QStringLiteral(")),\r\n ");
    if (!required)
        return QStringLiteral(" NULL ,\r\n ");
    if (!numeric)
        return QStringLiteral(" NOT NULL ,\r\n ");
    return QStringLiteral(" NOT NULL CONSTRAINT DF_") + constraintName + QStringLiteral(" DEFAULT ((0)),\r\n ");
}

// A table without key loses the comma after its last column (and the blank before it).
QString CloseWithoutKey(QString text)
{
    const qsizetype open = text.indexOf(QLatin1Char('('));
    const qsizetype comma = text.lastIndexOf(QLatin1Char(','));
    if (comma > open) {
        const qsizetype from = comma > 0 && text[comma - 1] == QLatin1Char(' ') ? comma - 1 : comma;
        text.remove(from, comma + 1 - from);
    }
    return text + QLatin1Char(')');
}

QString CloseWithKey(const QString &text, QString key)
{
    key.chop(5);
    return text + key + QStringLiteral("\r\n)WITH (IGNORE_DUP_KEY = OFF) ON [PRIMARY]") +
           QStringLiteral("\r\n) ON [PRIMARY] ");
}

// Types whose column carries a length.
bool IsStringish(const QString &type)
{
    const FieldTypeRule *rule = FieldTypeRuleOf(type);
    return rule && (rule->column == ColumnKind::String || rule->column == ColumnKind::ComboBox ||
                    rule->column == ColumnKind::Memo);
}

} // namespace

ClassTableTexts GenerateTableTexts(const DefRow &cls, const DefRows &fields, const DefRows &allFields)
{
    ClassTableTexts out;
    for (const QString &tableType : TableTypes()) {
        const QString tableName = cls.text(tableType).trimmed();
        if (tableName.isEmpty())
            continue;
        const QString physical = PhysicalTableName(tableName);
        const QString bracketed = BracketName(physical);
        const QString history = BracketName(physical + QStringLiteral("Version"));
        QString table = QStringLiteral("CREATE TABLE [dbo].") + bracketed + QStringLiteral("\r\n(");
        QString key = QStringLiteral(" CONSTRAINT ") + BracketName(QStringLiteral("PK_") + physical) +
                      QStringLiteral(" PRIMARY KEY CLUSTERED\r\n (");
        QString historyText = QStringLiteral("CREATE TABLE [dbo].") + history +
                              QStringLiteral("\r\n([FVersion] [nvarchar](12)  NOT NULL ,\r\n ");
        QString historyKey = QStringLiteral(" CONSTRAINT ") +
                             BracketName(QStringLiteral("PK_") + physical + QStringLiteral("Version")) +
                             QStringLiteral(" PRIMARY KEY CLUSTERED\r\n ( [FVersion] ASC,\r\n  ");
        int columns = 0;
        for (const DefRow &field : fields) {
            if (field.text(QStringLiteral("FTableType")) != tableType)
                continue;
            const QString name = field.text(QStringLiteral("FFiled"));
            const bool isKey = field.flag(QStringLiteral("FIsSetFiled"));
            const ColumnType column = FieldType(field, allFields, table);
            if (isKey) {
                key += BracketName(name) + QStringLiteral(" ASC,\r\n  ");
                historyKey += BracketName(name) + QStringLiteral(" ASC,\r\n  ");
                if (!column.exists)
                    out.warnings << QStringLiteral("%1: 主键字段 %2 没有数据列").arg(tableName, name);
            }
            if (!column.exists)
                continue;
            if (IsStringish(field.text(QStringLiteral("FDataType"))) && column.type.contains(QLatin1String("]()")))
                out.warnings << QStringLiteral("%1: 字段 %2 没有数据长度").arg(tableName, name);
            const bool required = field.flag(QStringLiteral("FRequired")) || isKey;
            const QString head = BracketName(name) + QLatin1Char(' ') + column.type;
            const QString numberDefault = NumberDefault(field);
            table += head + NullPart(required, column.numeric, tableName + QLatin1Char('_') + name, numberDefault);
            historyText +=
                head + NullPart(required, column.numeric, tableName + QStringLiteral("Version_") + name, numberDefault);
            ++columns;
        }
        if (columns == 0)
            out.warnings << QStringLiteral("%1: 没有字段").arg(tableName);
        table = key.endsWith(QLatin1Char('(')) ? CloseWithoutKey(table) : CloseWithKey(table, key);
        historyText = CloseWithKey(historyText, historyKey);
        out.tables.insert(tableType, table);
        out.historyCollection += QStringLiteral("\r\nGO\r\n") + historyText;
    }
    return out;
}

QString HistoryTexts(const QString &historyCollection)
{
    if (historyCollection.isEmpty())
        return {};
    return historyCollection.mid(6) + QStringLiteral("\r\nGO");
}

QString GenerateViewText(const QString &tableName, const DefRows &rows)
{
    QString select, joins;
    for (const DefRow &r : rows) {
        const QString field = r.text(QStringLiteral("FFiled"));
        const QString display = r.text(QStringLiteral("FDisplayFiled"));
        const QString viewName = r.text(QStringLiteral("FVFieldName"));
        const QString lookupTable = r.text(QStringLiteral("FLookUpTableName"));
        if (!lookupTable.isEmpty()) {
            const QString alias = QLatin1Char('T') + r.text(QStringLiteral("FLookUpTableID")) + field;
            select += QLatin1Char(',') + alias + QLatin1Char('.') + display + QStringLiteral(" AS ") +
                      (viewName.isEmpty() ? alias + display : viewName);
            const QString joined =
                r.flag(QStringLiteral("FLookUpFags")) ? lookupTable + QStringLiteral("_V") : lookupTable;
            if (!joins.contains(QLatin1Char(' ') + alias + QStringLiteral(" ON "))) {
                select += QLatin1Char(',') + tableName + QLatin1Char('.') + field;
                joins += QStringLiteral(" Left Outer Join ") + joined + QLatin1Char(' ') + alias +
                         QStringLiteral(" ON ") + tableName + QLatin1Char('.') + field + QStringLiteral(" = ") + alias +
                         QLatin1Char('.') + r.text(QStringLiteral("FKeyFiled"));
            }
        } else if (Same(r.text(QStringLiteral("FDataType")), QStringLiteral("Select"))) {
            select += QLatin1Char(',') + display + QStringLiteral(" as ") + field;
        } else if (!viewName.isEmpty()) {
            select += QLatin1Char(',') + tableName + QLatin1Char('.') + field + QStringLiteral(" AS ") + viewName;
        } else {
            select += QLatin1Char(',') + tableName + QLatin1Char('.') + field;
        }
    }
    select.remove(0, 1);
    QString viewName = tableName;
    const qsizetype dbo = tableName.indexOf(QLatin1String(".dbo."));
    if (dbo >= 0)
        viewName = tableName.mid(dbo + 5, 20);
    return QStringLiteral(" CREATE ") + QStringLiteral(" VIEW [") + viewName + QStringLiteral("_V]") +
           QStringLiteral(" AS Select ") + select + QStringLiteral(" From ") + tableName + joins;
}

QString ChooseViewSql(bool lookUpFagsSaved, const QString &viewText, bool offersChange,
                      const QString &historyCollection)
{
    if (lookUpFagsSaved)
        return viewText;
    return offersChange ? HistoryTexts(historyCollection) : QString();
}

QString ChangeRightQuery(const QString &moduleNumber)
{
    return QStringLiteral(
               "SELECT sysright.sysright_name_s FROM module INNER JOIN modright ON module.module_Newid = "
               "modright.module_Newid INNER JOIN sysright ON modright.modright_rightid_n = "
               "sysright.sysright_id_n WHERE     (sysright.sysright_name_s = N'变更') AND (module.module_id_s = ") +
           QuotedSql(moduleNumber) + QLatin1Char(')');
}

} // namespace zelvo::defs
