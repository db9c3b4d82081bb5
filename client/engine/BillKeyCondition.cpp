/*
 * Builds the WHERE text that selects one bill. KeyFieldsSql asks the definition tables for the
 * module's key fields as "kind field" lines, KeyConditionOf pairs each field with its value in the
 * current row, and BillKeyCondition runs the statement through the proxy. When asked to, it keeps
 * the answer in the proxy's DefinitionMemo, so later calls for the same module skip the server. It
 * returns empty text when the given window is destroyed while the server call is waiting.
 */
#include "engine/BillKeyCondition.h"

#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "engine/DefinitionMemo.h"
#include "protocol/SqlQuote.h"

#include <QPointer>

#include <QRegularExpression>
#include <QStringList>

QString KeyFieldsSql(const QString &moduleNumber, const QString &systemDb)
{
    // With systemDb named, both tables are qualified by the bracketed name plus ".dbo."; empty
    // leaves them unqualified for the connection's own database.
    const QString db = systemDb.isEmpty() ? QString() : BracketName(systemDb) + QStringLiteral(".dbo.");
    // Text-like data types collapse to 'String' so KeyConditionOf quotes their values; for example
    // a DateTime key FDate arrives as the line "String FDate".
    return QStringLiteral(" SELECT CASE WHEN TClassBillEntry.FDataType in "
                          "('String','ComboBox','DateTime','LookUP','uniqueidentifier') THEN 'String' else "
                          "TClassBillEntry.FDataType End +' '+TClassBillEntry.FFiled FROM ") +
           db + QStringLiteral("TClassBillEntry TClassBillEntry INNER JOIN ") + db +
           QStringLiteral("TClassBill TClassBill ON TClassBillEntry.FID = TClassBill.FID WHERE     "
                          "(TClassBillEntry.FIsSetFiled = 1) AND (TClassBill.FNumber = N") +
           QuotedSql(moduleNumber) + QStringLiteral(") and TClassBillEntry.FTableType='FTableName'");
}

QString KeyConditionOf(const QString &keyFieldList, const vk::DataSet &rows)
{
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    // "-12" and "3.50" match; "1e5", ".5" and "12." do not, so they are quoted.
    static const QRegularExpression plainNumber(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    // A header being inserted has its values before its first post.
    const bool hasRow = rows.active() && (!rows.isEmpty() || rows.state() == vk::DataSetState::Insert);
    QStringList items;
    for (const QString &line : keyFieldList.split(lineEnd, Qt::SkipEmptyParts)) {
        // The kind is the text before the first space and the field is the rest; a line without a
        // space has no field and is skipped.
        const QString kind = line.section(QLatin1Char(' '), 0, 0).trimmed();
        const QString field = line.section(QLatin1Char(' '), 1).trimmed();
        if (field.isEmpty())
            continue;
        // Without a row every value is empty, and an empty value is always quoted, since it does
        // not match the number pattern.
        const vk::Field *f = hasRow ? rows.findField(field) : nullptr;
        const QString value = f && !f->isNull() ? f->asString() : QString();
        // Example: "Int FInterID" holding 42 gives FInterID=42, while "String FBillNo" holding 42
        // gives FBillNo with 42 quoted.
        const bool bare = kind != QLatin1String("String") && plainNumber.match(value).hasMatch();
        items << field + QLatin1Char('=') + (bare ? value : QuotedSql(value));
    }
    return items.join(QStringLiteral(" and "));
}

QString BillKeyCondition(IKQW &proxy, const QString &moduleNumber, const vk::DataSet &rows, const QObject *window,
                         KeyFields how)
{
    const QString sql = KeyFieldsSql(moduleNumber, DBNAME);
    // Only the client's own proxy keeps answers; another kind of proxy is asked each time.
    auto *server = dynamic_cast<TKQW *>(&proxy);
    const std::shared_ptr<DefinitionMemo> memo =
        server && how == KeyFields::Kept ? DefinitionMemo::Of(*server, DBNAME) : nullptr;
    if (memo)
        if (const auto kept = memo->list(sql))
            return KeyConditionOf(*kept, rows);
    // The QPointer becomes null if the window is destroyed while GetList waits; the window is not
    // otherwise used.
    const QPointer<const QObject> alive(window);
    const QString answer = proxy.GetList(sql);
    // This only applies when a window was given; with a null window the answer is always used.
    if (window && !alive)
        return {};
    // An empty answer may be a failed call: asked again next time.
    if (memo && !answer.isEmpty())
        memo->keepList(sql, answer);
    return KeyConditionOf(answer, rows);
}
