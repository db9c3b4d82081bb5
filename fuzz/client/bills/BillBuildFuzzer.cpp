// Builds the bill window from damaged definition rows. The rows start as a
// purchase order's (header, lookups, a detail grid with footers and a formula)
// and the input edits their cells; the other reads get packets whose fields are
// every name the rows mention. Whatever the rows hold, the build either
// finishes (and the window shows and closes) or raises an error the openers
// catch and report, leaving nothing half-built behind.
#include "bills/BillBuildError.h"
#include "bills/UBill.h"
#include "connection/LoginContext.h"
#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "engine/BillBuilders.h"
#include "forms/ModalHook.h"
#include "peer/PacketProxy.h"

#include <QApplication>
#include <QRegularExpression>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

using Row = std::map<QString, QString>;

const QStringList Columns{QStringLiteral("FNumber"),
                          QStringLiteral("FName"),
                          QStringLiteral("FTableName"),
                          QStringLiteral("FCdss"),
                          QStringLiteral("FCdss2"),
                          QStringLiteral("FCdss3"),
                          QStringLiteral("FBillType"),
                          QStringLiteral("FFunction"),
                          QStringLiteral("FRedBlue"),
                          QStringLiteral("FHeight"),
                          QStringLiteral("FID"),
                          QStringLiteral("FIndex"),
                          QStringLiteral("FFiled"),
                          QStringLiteral("FFiledDesc"),
                          QStringLiteral("FDataType"),
                          QStringLiteral("FFormatStr"),
                          QStringLiteral("FDisplayFiled"),
                          QStringLiteral("FLookUpFileds"),
                          QStringLiteral("FDataLong"),
                          QStringLiteral("FEnabled"),
                          QStringLiteral("FIsEditer"),
                          QStringLiteral("FIsEdit"),
                          QStringLiteral("FKeyFiled"),
                          QStringLiteral("FRequired"),
                          QStringLiteral("FIsSetFiled"),
                          QStringLiteral("Fdefault"),
                          QStringLiteral("FLookUpTableID"),
                          QStringLiteral("FLookUpTableName"),
                          QStringLiteral("FLookUpFNumber"),
                          QStringLiteral("FComboBoxKey"),
                          QStringLiteral("FComboBoxStr"),
                          QStringLiteral("FTableType"),
                          QStringLiteral("FCdssMaster"),
                          QStringLiteral("FCdss2Master"),
                          QStringLiteral("FCdss3Master"),
                          QStringLiteral("FCdssIndexField"),
                          QStringLiteral("FCdss2IndexField"),
                          QStringLiteral("FCdss3IndexField"),
                          QStringLiteral("FCdssMasterField"),
                          QStringLiteral("FCdss2MasterField"),
                          QStringLiteral("FCdss3MasterField"),
                          QStringLiteral("FMaster"),
                          QStringLiteral("FIndexField"),
                          QStringLiteral("FMasterField"),
                          QStringLiteral("FMasterFilter"),
                          QStringLiteral("FCdssEnabled"),
                          QStringLiteral("FCdss2Enabled"),
                          QStringLiteral("FCdss3Enabled"),
                          QStringLiteral("FCdssFooter"),
                          QStringLiteral("FCdss2Footer"),
                          QStringLiteral("FCdss3Footer"),
                          QStringLiteral("DBLookupComboboxEhUpdateData"),
                          QStringLiteral("VFCdss3"),
                          QStringLiteral("BeforeSave"),
                          QStringLiteral("AfterSave"),
                          QStringLiteral("MRPFID"),
                          QStringLiteral("FCdss4"),
                          QStringLiteral("FCdss5"),
                          QStringLiteral("FCdss6"),
                          QStringLiteral("FCdss4Enabled"),
                          QStringLiteral("FCdss5Enabled"),
                          QStringLiteral("FCdss6Enabled"),
                          QStringLiteral("FCdss4Name"),
                          QStringLiteral("FCdss5Name"),
                          QStringLiteral("FCdss6Name")};

// The class columns every row repeats.
Row ClassRow()
{
    return {{QStringLiteral("FNumber"), QStringLiteral("Zelvo0201")},
            {QStringLiteral("FName"), QStringLiteral(u"采购订单")},
            {QStringLiteral("FTableName"), QStringLiteral("POOrder")},
            {QStringLiteral("FCdss"), QStringLiteral("POOrderEntry")},
            {QStringLiteral("FBillType"), QStringLiteral(u"标准单据")},
            {QStringLiteral("FCdssEnabled"), QStringLiteral("1")},
            {QStringLiteral("FCdssFooter"), QStringLiteral("1")},
            {QStringLiteral("FCdssIndexField"), QStringLiteral("FEntryID")},
            {QStringLiteral("FCdssMasterField"), QStringLiteral("MASVKI")},
            {QStringLiteral("FID"), QStringLiteral("201")}};
}

Row Field(const char *table, int index, const char *field, const char *type, const Row &more = {})
{
    Row r = ClassRow();
    r[QStringLiteral("FTableType")] = QString::fromLatin1(table);
    r[QStringLiteral("FIndex")] = QString::number(index);
    r[QStringLiteral("FFiled")] = QString::fromLatin1(field);
    r[QStringLiteral("FFiledDesc")] = QString::fromLatin1(field);
    r[QStringLiteral("FDataType")] = QString::fromLatin1(type);
    r[QStringLiteral("FDataLong")] = QStringLiteral("100");
    r[QStringLiteral("FHeight")] = QStringLiteral("23");
    r[QStringLiteral("FEnabled")] = QStringLiteral("1");
    r[QStringLiteral("FIsEditer")] = QStringLiteral("1");
    r[QStringLiteral("FIsEdit")] = QStringLiteral("1");
    for (const auto &[k, v] : more)
        r[k] = v;
    return r;
}

Row Lookup(const char *id, const char *table)
{
    return {{QStringLiteral("FLookUpTableID"), QString::fromLatin1(id)},
            {QStringLiteral("FLookUpTableName"), QString::fromLatin1(table)},
            {QStringLiteral("FKeyFiled"), QStringLiteral("FNumber")},
            {QStringLiteral("FDisplayFiled"), QStringLiteral("FName")},
            {QStringLiteral("FLookUpFileds"), QStringLiteral("FNumber;FName")}};
}

std::vector<Row> BaseRows()
{
    return {
        Field("FTableName", 1, "VKI", "uniqueidentifier",
              {{QStringLiteral("FIsSetFiled"), QStringLiteral("1")},
               {QStringLiteral("Fdefault"), QStringLiteral("Newid()")}}),
        Field("FTableName", 2, "FBillNo", "String", {{QStringLiteral("Fdefault"), QStringLiteral("GetBillNo()")}}),
        Field("FTableName", 3, "FDate", "DateTime", {{QStringLiteral("Fdefault"), QStringLiteral("Today()")}}),
        Field("FTableName", 4, "FSupplier", "LookUP", Lookup("104", "Supplier")),
        Field("FTableName", 5, "FStatus", "ComboBox",
              {{QStringLiteral("FComboBoxKey"), QStringLiteral("0;1")},
               {QStringLiteral("FComboBoxStr"), QStringLiteral(u"未审;已审")}}),
        Field("FTableName", 6, "FNote", "Memo"),
        Field("FTableName", 7, "FUser", "String", {{QStringLiteral("Fdefault"), QStringLiteral("UserName()")}}),
        Field("FCdss", 1, "VKI", "uniqueidentifier"),
        Field("FCdss", 2, "MASVKI", "uniqueidentifier"),
        Field("FCdss", 3, "FEntryID", "Int"),
        Field("FCdss", 4, "FItem", "LookUP", Lookup("102", "Item")),
        Field("FCdss", 5, "FQty", "Int",
              {{QStringLiteral("FLookUpFileds"), QStringLiteral("SumList(")},
               {QStringLiteral("FFormatStr"), QStringLiteral("0.00")}}),
        Field("FCdss", 6, "FPrice", "Price", {{QStringLiteral("FFormatStr"), QStringLiteral("0.00")}}),
        Field("FCdss", 7, "FAmount", "Price",
              {{QStringLiteral("FLookUpFileds"), QStringLiteral("=FQty*FPrice;SumList(")}}),
    };
}

QByteArray Packet(const QStringList &fields, const std::vector<Row> &rows)
{
    vk::DataSet ds;
    vk::FieldDefs defs;
    for (const QString &f : fields)
        defs.push_back({f, vk::FieldType::String, 200});
    ds.createDataSet(defs);
    for (const Row &r : rows) {
        ds.append();
        for (const auto &[k, v] : r)
            if (vk::Field *f = ds.findField(k); f && !v.isNull())
                f->setValue(vk::Variant(v));
        ds.post();
    }
    ds.mergeChangeLog();
    return ds.data();
}

// Every read but the definition: one or two rows over every name the rows mention.
class RowsProxy : public bench::PacketProxy {
public:
    QByteArray definition;
    QByteArray other;
    QByteArray none;
    vk::Variant answer(const QString &sql) override
    {
        if (sql.startsWith(QLatin1String(" SELECT t.FNumber")))
            return vk::Variant::fromBytes(definition);
        if (sql.contains(QLatin1String("where 1=-1")))
            return vk::Variant::fromBytes(none);
        return vk::Variant::fromBytes(other);
    }
};

QStringList Names(const std::vector<Row> &rows)
{
    static const QRegularExpression word(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,39}$"));
    QStringList names{QStringLiteral("VKI"),     QStringLiteral("MASVKI"),      QStringLiteral("FEntryID"),
                      QStringLiteral("FNumber"), QStringLiteral("FName"),       QStringLiteral("FStatus"),
                      QStringLiteral("FID"),     QStringLiteral("module_BillR")};
    for (const Row &r : rows)
        for (const char *column :
             {"FFiled", "FKeyFiled", "FDisplayFiled", "FLookUpFileds", "FIndexField", "FMasterField"}) {
            const auto it = r.find(QString::fromLatin1(column));
            if (it == r.end())
                continue;
            for (QString n : it->second.split(QRegularExpression(QStringLiteral("[;,]")), Qt::SkipEmptyParts)) {
                n = n.trimmed();
                if (word.match(n).hasMatch() && !names.contains(n, Qt::CaseInsensitive) && names.size() < 120)
                    names << n;
            }
        }
    return names;
}

// Values the definitions give meaning to, picked by "#" + a number.
const QStringList Meaningful{QStringLiteral("String"),
                             QStringLiteral("ComboBox"),
                             QStringLiteral("DateTime"),
                             QStringLiteral("LookUP"),
                             QStringLiteral("KeyLookUp"),
                             QStringLiteral("TreeLookUP"),
                             QStringLiteral("StorLookUP"),
                             QStringLiteral("uniqueidentifier"),
                             QStringLiteral("Int"),
                             QStringLiteral("Price"),
                             QStringLiteral("Select"),
                             QStringLiteral("SelectPrice"),
                             QStringLiteral("Memo"),
                             QStringLiteral("Image"),
                             QStringLiteral("CheckBox"),
                             QStringLiteral("FTableName"),
                             QStringLiteral("FCdss"),
                             QStringLiteral("FCdss2"),
                             QStringLiteral("FCdss3"),
                             QStringLiteral("FCdss4"),
                             QStringLiteral("FCdss5"),
                             QStringLiteral("FCdss6"),
                             QStringLiteral("SumList("),
                             QStringLiteral("=FQty*FPrice;SumList("),
                             QStringLiteral("GetQueryFrom(DSName:Ds1,QueryID:Q001,);"),
                             QStringLiteral("GetStorBefore(FStock,FItem,);"),
                             QStringLiteral("SetStorFrom(FQty,);"),
                             QStringLiteral("GetBillNo()"),
                             QStringLiteral("Today()+3"),
                             QStringLiteral("Today()-2.5"),
                             QStringLiteral("UserName()"),
                             QStringLiteral("IsFileText()"),
                             QStringLiteral("SetIsNotDeleteGrid(FCdss2);"),
                             QStringLiteral("OtherExecute(ButtonName:x;ModuleID:Zelvo0201,);"),
                             QStringLiteral("OnAutoFill("),
                             QStringLiteral("-1"),
                             QStringLiteral("-2"),
                             QStringLiteral("-5"),
                             QStringLiteral("-8"),
                             QStringLiteral("0"),
                             QStringLiteral("1"),
                             QStringLiteral("5"),
                             QStringLiteral("104"),
                             QStringLiteral("1000000"),
                             QStringLiteral("FNumber;FName"),
                             QStringLiteral("MASVKI;FEntryID"),
                             QStringLiteral("Ds1"),
                             QStringLiteral("Dss"),
                             QStringLiteral("Cdss"),
                             QStringLiteral("VKI"),
                             QStringLiteral("FItem"),
                             QString()};

// The input, three lines an edit: row (a number; one past the last adds a
// row), column (a name, else a number), value ("<null>" empties the cell,
// "#" + a number picks a meaningful one).
std::vector<Row> Damaged(const QStringList &lines)
{
    std::vector<Row> rows = BaseRows();
    for (qsizetype i = 0; i + 3 <= lines.size() && i < 3 * 32; i += 3) {
        const size_t at = size_t(std::abs(lines[i].toInt())) % (rows.size() + 1);
        if (at == rows.size()) {
            if (rows.size() >= 64)
                continue;
            rows.push_back(ClassRow());
        }
        QString column = lines[i + 1].trimmed();
        if (!Columns.contains(column))
            column = Columns[std::abs(column.toInt()) % Columns.size()];
        QString value = lines[i + 2];
        if (value == QLatin1String("<null>"))
            value = QString();
        else if (value.startsWith(QLatin1Char('#')) && value.size() > 1)
            value = Meaningful[std::abs(value.mid(1).toInt()) % Meaningful.size()];
        rows[at][column] = value;
    }
    return rows;
}

[[noreturn]] void Fail(const char *what, const QString &detail = QString())
{
    std::fprintf(stderr, "%s %s\n", what, qPrintable(detail));
    std::abort();
}

} // namespace

// Fontconfig keeps its caches for the life of the process; they are no leak of ours.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    VkUser = QStringLiteral("AD");
    AppName = QStringLiteral("Zelvo");
    DBNAME = QStringLiteral("DEMOSYS");
    COMPANIES = QStringLiteral("DEMODATA");
    UseCOMPANIES = COMPANIES;
    // Boxes are answered as a user would; every other form is cancelled.
    static vk::ScopedModalHook hook([](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box)
            return r.box->buttons == vk::MsgButtons::YesNo ? vk::ModalResult::Yes : vk::ModalResult::Ok;
        return vk::ModalResult::Cancel;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    const QStringList lines =
        QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)).split(QLatin1Char('\n'));
    const std::vector<Row> rows = Damaged(lines);
    const QStringList names = Names(rows);
    RowsProxy proxy;
    proxy.definition = Packet(Columns, rows);
    Row record;
    for (const QString &n : names)
        record[n] = QStringLiteral("1");
    proxy.other = Packet(names, {record});
    proxy.none = Packet(names, {});

    const qsizetype topLevel = QApplication::topLevelWidgets().size();
    const bool modify = size % 2 == 0;
    const QString caption = QStringLiteral(u"采购订单");
    auto *bill = new TFBILL;
    bill->ModuleIdText = QStringLiteral("Zelvo0201");
    bill->Proxy = &proxy;
    bill->setWindowTitle(modify ? QStringLiteral(u"修改") : QStringLiteral(u"添加"));
    bool built = false;
    try {
        bill->Cds1().setData(modify ? proxy.other : proxy.none);
        InitBillForm(*bill, QStringLiteral("Zelvo0201"), proxy);
        built = true;
    } catch (const std::exception &e) {
        // The openers say this and free the window: only a whole build is named "CDS".
        if (bill->FindDataSet(QStringLiteral("CDS")))
            Fail("a failed build left its definition named", QString::fromUtf8(e.what()));
        const QString text = BillBuildErrorText(caption, e);
        if (!text.startsWith(QStringLiteral(u"系统模块") + caption + QStringLiteral(u"配置错误请与系统管理员联系！")))
            Fail("report", text);
    }
    if (built) {
        bill->showModal();
        bill->FormClose(vk::ModalResult::Ok);
    }
    delete bill;
    // What the widgets posted goes with them, so the queue does not grow from input to input.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (QApplication::topLevelWidgets().size() != topLevel)
        Fail("the build left windows of its own behind");
    return 0;
}
