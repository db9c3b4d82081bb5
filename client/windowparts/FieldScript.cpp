// Reading and walking field scripts (see FieldScript.h).
#include "windowparts/FieldScript.h"

#include "engine/MetadataLookups.h"

#include <QRegularExpression>

namespace fieldscript {

// Each handler's list is a function-local static, built once and returned by reference. Its order
// is the order LineCalls tests a line in, so reordering a list changes which commands one line can
// hold.
const QStringList &HandlerCommands(Handler handler)
{
    static const QStringList edit = {QStringLiteral("CheckKeyField")};
    static const QStringList dateTime = {QStringLiteral("GetBillNo")};
    static const QStringList comboBox = {QStringLiteral("GetSQLtoField"), QStringLiteral("GetStringtoField"),
                                         QStringLiteral("SetDsPostEdit"), QStringLiteral("GetQueryFrom"),
                                         QStringLiteral("GetQueryToBill")};
    static const QStringList lookupCombo = {
        QStringLiteral("CheckKeyField"),          QStringLiteral("CheckItemIsDisabled"),
        QStringLiteral("RefreshLookupListCache"), QStringLiteral("LookUptoField"),
        QStringLiteral("LookUptoNDField"),        QStringLiteral("GetSQLtoField"),
        QStringLiteral("GetStringtoField"),       QStringLiteral("GetClasToCode"),
        QStringLiteral("SetDsPostEdit"),          QStringLiteral("GetQueryFrom"),
        QStringLiteral("ReParamVisible"),         QStringLiteral("GetQueryToBill"),
        QStringLiteral("GetBomItemToBill")};
    static const QStringList lookupTree = {QStringLiteral("LookUptoField"), QStringLiteral("GetStringtoField"),
                                           QStringLiteral("GetClasToCode")};
    static const QStringList column = {QStringLiteral("CheckItemIsDisabled"), QStringLiteral("SetFieldFormFIFO"),
                                       QStringLiteral("LookUpTypetoField"),   QStringLiteral("LookUptoField"),
                                       QStringLiteral("LookUpCasetoField"),   QStringLiteral("LookUpCostToXField"),
                                       QStringLiteral("LookUpViewtoField"),   QStringLiteral("LookUpFromSQLtoFieldS"),
                                       QStringLiteral("GetStringtoField"),    QStringLiteral("GetBomItemToBill")};
    static const QStringList columnComboBox = {QStringLiteral("DoCase"), QStringLiteral("DoOnUpdateData")};
    switch (handler) {
    case Handler::Edit: return edit;
    case Handler::DateTime: return dateTime;
    case Handler::ComboBox: return comboBox;
    case Handler::LookupCombo: return lookupCombo;
    case Handler::LookupTree: return lookupTree;
    case Handler::Column: return column;
    case Handler::ColumnComboBox: return columnComboBox;
    }
    // Reached only for a value outside the enum; such a value gets the Edit handler's list.
    return edit;
}

QStringList ScriptLines(const QString &script)
{
    // "\r\n" comes first in the alternation so that CR LF ends one line, not two. Empty parts are
    // kept, so a trailing newline gives a final empty line that still counts toward the line
    // total.
    static const QRegularExpression ends(QStringLiteral("\r\n|\r|\n"));
    return script.split(ends);
}

// The line is taken by value because it is cut down as commands are found. For "A(x:1);B(y:2);"
// with commands {A, B}, A drops "A(" and reads "x:1,". The line is left as "B(y:2);", and B then
// reads "y:2,".
QList<ScriptCall> LineCalls(QString line, const QStringList &commands)
{
    QList<ScriptCall> calls;
    for (const QString &name : commands) {
        if (!line.contains(name + QLatin1Char('(')))
            continue;
        // The name is taken off the line's start, wherever it was found.
        line.remove(0, name.size() + 1);
        const qsizetype end = line.indexOf(QLatin1String(");"));
        // The trailing comma makes the last parameter end like the others; an unended call gets
        // "," alone.
        calls.append({name, (end < 0 ? QString() : line.left(end)) + QLatin1Char(','), end >= 0});
        // Without ");" one character goes, as the length of a missing end counts nothing.
        line.remove(0, end < 0 ? 1 : end + 2);
    }
    return calls;
}

// A Stop ends the whole script at once, skipping the rest of its line and all later lines.
bool RunScript(const QString &script, const QStringList &commands, const std::function<Step(const ScriptCall &)> &run,
               const std::function<void(int, int)> &beforeLine)
{
    const QStringList lines = ScriptLines(script);
    // Narrowed to int for the beforeLine callback's line count.
    const int count = static_cast<int>(lines.size());
    for (int i = 0; i < count; ++i) {
        if (beforeLine)
            beforeLine(i + 1, count);
        for (const ScriptCall &call : LineCalls(lines[i], commands))
            if (run(call) == Step::Stop)
                return false;
    }
    return true;
}

QString UnendedCallNote(const QString &field, const ScriptCall &call)
{
    // An ended call yields an empty note, so callers can append the result without testing.
    if (call.ended)
        return QString();
    // The leading carriage return separates the note from the message it is appended to.
    return QStringLiteral(u"\r字段“%1”的脚本命令“%2(”缺少结尾的“);”").arg(field, call.name);
}

QStringList ListItems(const QString &value)
{
    // Empty items are kept: "a//b" gives three items, and an empty value gives one empty item.
    return value.split(QLatin1Char('/'));
}

QString Param(const QString &params, const char *key)
{
    return GetParamValue(params, QString::fromLatin1(key));
}

bool IsTrueParam(const QString &value)
{
    // The comparison is exact and case-sensitive, so "true" or " True" is false.
    return value == QLatin1String("True");
}

} // namespace fieldscript
