// Definition exchange files.
#include "shell/ClassExchange.h"

#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "dataset/Variant.h"
#include "text/RegularFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace zelvo::shell {
namespace {

const QByteArray ClassOpen = "DTClassBill(";
const QByteArray ClassClose = ")DTClassBill;";
const QByteArray FieldOpen = "DTClassBillEntry(";
const QByteArray FieldClose = ")DTClassBillEntry;";

// Files larger than this are no exchange file.
constexpr qint64 MaxFileBytes = 64 * 1024 * 1024;

bool Between(const QByteArray &text, const QByteArray &open, const QByteArray &close, QByteArray *out)
{
    const qsizetype start = text.indexOf(open);
    if (start < 0)
        return false;
    const qsizetype end = text.indexOf(close, start + open.size());
    if (end < 0)
        return false;
    *out = text.mid(start + open.size(), end - start - open.size());
    return true;
}

// Every value of a column that the target also has, made of the target field's
// type; false naming the first that does not fit.
bool FitRows(vk::Packet &packet, const vk::DataSet &target, const QString &table, QString *error)
{
    for (qsizetype i = 0; i < packet.fields.size(); ++i) {
        const vk::Field *f = target.findField(packet.fields[i].name);
        if (!f)
            continue;
        for (qsizetype r = 0; r < packet.rows.size(); ++r) {
            vk::VariantList &values = packet.rows[r].values;
            if (i >= values.size())
                continue;
            try {
                values[i] = vk::coerceToFieldType(f->def().type, values[i], f->def().size);
            } catch (const vk::VariantError &) {
                *error = QStringLiteral("类别定义文件已损坏: %1 第 %2 行的 %3 不是 %4 的值")
                             .arg(table)
                             .arg(r + 1)
                             .arg(f->fieldName(), vk::fieldTypeName(f->def().type));
                return false;
            }
        }
    }
    return true;
}

void CopyByName(const vk::Packet &packet, const vk::PacketRow &row, vk::DataSet &target)
{
    for (qsizetype i = 0; i < packet.fields.size() && i < row.values.size(); ++i)
        if (vk::Field *f = target.findField(packet.fields[i].name))
            f->setValue(row.values[i]);
}

} // namespace

QString XvkFileName(const QString &chosen)
{
    return QFileInfo(chosen).fileName().contains(QLatin1Char('.')) ? chosen : chosen + QStringLiteral(".XVK");
}

QString XvkFileInFolder(const QString &folder, const QString &moduleNumber)
{
    QString name = moduleNumber;
    for (QChar &c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 32)
            c = QLatin1Char('_');
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("_");
    return QDir(folder).filePath(name + QStringLiteral(".XVK"));
}

QByteArray XvkText(const QByteArray &classPacketXml, const QByteArray &fieldPacketXml)
{
    return ClassOpen + classPacketXml + ClassClose + FieldOpen + fieldPacketXml + FieldClose;
}

bool WriteXvkFile(const QString &path, const QByteArray &text, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        *error = QStringLiteral("不能写入文件 %1: %2").arg(path, file.errorString());
        return false;
    }
    QFile written(path);
    if (written.open(QIODevice::ReadWrite)) {
        const QDateTime now = QDateTime::currentDateTime();
        written.setFileTime(now, QFileDevice::FileAccessTime);
        written.setFileTime(now, QFileDevice::FileModificationTime);
    }
    return true;
}

bool ParseXvk(const QByteArray &text, XvkContent *content, QString *error)
{
    QByteArray classXml, fieldXml;
    if (!Between(text, ClassOpen, ClassClose, &classXml) || !Between(text, FieldOpen, FieldClose, &fieldXml)) {
        *error = QStringLiteral("不是类别定义文件: 缺少 DTClassBill 或 DTClassBillEntry 标记");
        return false;
    }
    try {
        content->classes = vk::readXmlPacket(classXml);
        content->fields = vk::readXmlPacket(fieldXml);
    } catch (const vk::PacketError &e) {
        *error = QStringLiteral("类别定义文件已损坏: ") + e.message();
        return false;
    }
    const int classFid = content->classes.fieldIndex(QStringLiteral("FID"));
    const int fieldFid = content->fields.fieldIndex(QStringLiteral("FID"));
    if (classFid < 0 || fieldFid < 0 || content->classes.rows.isEmpty()) {
        *error = QStringLiteral("类别定义文件已损坏: 没有类别行或没有 FID 列");
        return false;
    }
    // Without the key of a field row every import would add the rows again.
    if (!content->fields.rows.isEmpty() && (content->fields.fieldIndex(QStringLiteral("FTableType")) < 0 ||
                                            content->fields.fieldIndex(QStringLiteral("FIndex")) < 0)) {
        *error = QStringLiteral("类别定义文件已损坏: 字段行没有 FTableType 或 FIndex 列");
        return false;
    }
    for (const vk::PacketRow &f : content->fields.rows) {
        bool known = false;
        for (const vk::PacketRow &c : content->classes.rows)
            known = known || vk::Variant::compare(c.values.value(classFid), f.values.value(fieldFid)) == 0;
        if (!known) {
            *error = QStringLiteral("类别定义文件已损坏: 字段行的 FID 不属于文件中的类别");
            return false;
        }
    }
    return true;
}

bool ReadXvkFile(const QString &path, XvkContent *content, QString *error)
{
    QString why;
    const std::optional<QByteArray> bytes = vk::readRegularFile(path, MaxFileBytes, &why);
    if (!bytes) {
        *error = why;
        return false;
    }
    if (!ParseXvk(*bytes, content, &why)) {
        *error = path + QStringLiteral(": ") + why;
        return false;
    }
    return true;
}

bool FitXvk(XvkContent *content, const vk::DataSet &classes, const vk::DataSet &fields, QString *error)
{
    return FitRows(content->classes, classes, QStringLiteral("DTClassBill"), error) &&
           FitRows(content->fields, fields, QStringLiteral("DTClassBillEntry"), error);
}

void ImportXvk(const XvkContent &content, vk::DataSet &classes, vk::DataSet &fields)
{
    const int classFid = content.classes.fieldIndex(QStringLiteral("FID"));
    for (const vk::PacketRow &row : content.classes.rows) {
        if (classes.locate(QStringLiteral("FID"), row.values.value(classFid)))
            classes.edit();
        else
            classes.append();
        CopyByName(content.classes, row, classes);
        classes.post();
    }
    const int fid = content.fields.fieldIndex(QStringLiteral("FID"));
    const int type = content.fields.fieldIndex(QStringLiteral("FTableType"));
    const int index = content.fields.fieldIndex(QStringLiteral("FIndex"));
    for (const vk::PacketRow &row : content.fields.rows) {
        const vk::Variant key =
            vk::Variant::array({row.values.value(fid), row.values.value(type), row.values.value(index)});
        if (type >= 0 && index >= 0 && fields.locate(QStringLiteral("FID;FTableType;FIndex"), key))
            fields.edit();
        else
            fields.append();
        CopyByName(content.fields, row, fields);
        fields.post();
    }
}

} // namespace zelvo::shell
