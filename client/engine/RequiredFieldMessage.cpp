// Required-field messages in the user's words (see RequiredFieldMessage.h).
#include "engine/RequiredFieldMessage.h"

#include "dataset/DataSet.h"

namespace {

const QString FieldHead = QStringLiteral("Field '");
const QString ValueTail = QStringLiteral("' must have a value");

} // namespace

QString TranslateRequiredError(const QString &ErrorText, const QByteArray &Definition, const QString &TableType)
{
    QString type = TableType;
    if (type == QLatin1String("FCds1"))
        type = QStringLiteral("FTableName");
    else if (type == QLatin1String("FMT1"))
        type = QStringLiteral("FCdss");
    if (ErrorText == QLatin1String("Field value required."))
        return QStringLiteral(u"有必录字段值为空!");
    if (!ErrorText.startsWith(FieldHead) || !ErrorText.endsWith(ValueTail) ||
        ErrorText.size() < FieldHead.size() + ValueTail.size())
        return ErrorText;
    const QString field = ErrorText.mid(FieldHead.size(), ErrorText.size() - FieldHead.size() - ValueTail.size());
    if (Definition.isEmpty())
        return ErrorText;
    vk::DataSet definition;
    try {
        definition.setData(Definition);
        if (!definition.findField(QStringLiteral("FTableType")) || !definition.findField(QStringLiteral("FFiled")) ||
            !definition.findField(QStringLiteral("FFiledDesc")))
            return ErrorText;
        if (!definition.locate(QStringLiteral("FTableType;FFiled"), vk::Variant::array({type, field})))
            return ErrorText;
    } catch (const std::exception &) {
        return ErrorText;
    }
    return QLatin1Char('"') + definition.fieldByName(QStringLiteral("FFiledDesc")).asString() +
           QStringLiteral(u"\" 不可以为空值!");
}
