// One type name, four builders: the same field rows put into the demo's 采购订单
// (bill header and lines, and its record window) and its 物料需求计划 (MRP header
// and result grid) give each builder the editor or column of the same kind.
// A builder that matched names its own way would stand out here.
#include "BillSaveFixture.h"

#include "edit/UEdit.h"
#include "mrp/UMrp.h"
#include "engine/InitEditForm.h"
#include "engine/InitMRPForm.h"
#include "grid/GridColumns.h"
#include "runtime/ShellCaches.h"

#include <QLabel>

namespace {

struct KindCase {
    const char *type;
    const char *comboKey;
    // The editor class (without "vk::"), empty when the field has its caption only.
    const char *billHeader, *record, *mrpHeader;
    // Columns: a formula column, edited as a date, choosing from a lookup list.
    bool billFormula, billDate, billLookup, mrpFormula, mrpLookup;
};

// clang-format off
const KindCase Cases[] = {
    {"Int",              "", "DbNumberEdit",  "DbNumberEdit",  "DbNumberEdit",   true,  false, false, true,  false},
    // The record window shows a price as a number, as the bill header; the MRP header as text.
    {"Price",            "", "DbNumberEdit",  "DbNumberEdit",  "DbTextEdit",     true,  false, false, false, false},
    {"String",           "", "DbTextEdit",    "DbTextEdit",    "DbTextEdit",     false, false, false, false, false},
    {"uniqueidentifier", "", "",              "DbTextEdit",    "DbTextEdit",     false, false, false, false, false},
    {"Memo",             "", "DbMemo",        "DbMemo",        "DbMemo",         false, false, false, false, false},
    {"DateTime",         "", "DbDateEdit",    "DbDateEdit",    "DbDateTimeEdit", false, true,  false, false, false},
    {"ComboBox",  "1\r\n2",  "DbComboBox",    "DbComboBox",    "DbComboBox",     false, false, false, false, false},
    {"ComboBox",  "TRUE\r\nFALSE", "DbCheckBox", "DbCheckBox", "DbCheckBox",     false, false, false, false, false},
    {"LookUP",           "", "DbLookupCombo", "DbLookupCombo", "DbLookupCombo",  false, false, true,  false, true},
    // A key list makes a lookup a choice in the bill header only.
    {"LookUP",    "1\r\n2",  "DbComboBox",    "DbLookupCombo", "DbLookupCombo",  false, false, true,  false, true},
    {"KeyLookUp",        "", "DbLookupCombo", "DbLookupCombo", "DbLookupCombo",  false, false, true,  false, true},
    {"TreeLookUP",       "", "DbLookupTree",  "DbLookupTree",  "DbLookupTree",   false, false, false, false, false},
    {"StorLookUP",       "", "",              "",              "DbTextEdit",     false, false, true,  false, false},
    {"Image",            "", "",              "DbImage",       "DbTextEdit",     false, false, false, false, false},
    {"Select",           "", "",              "",              "DbTextEdit",     false, false, false, false, false},
    {"SelectPrice",      "", "",              "",              "DbTextEdit",     false, false, false, false, false},
    {"Bogus",            "", "",              "",              "DbTextEdit",     false, false, false, false, false},
    // Names match in their exact spelling; only the formulas take any case.
    {"int",              "", "",              "",              "DbTextEdit",     true,  false, false, true,  false},
    {"PRICE",            "", "",              "",              "DbTextEdit",     true,  false, false, false, false},
    {" String",          "", "",              "",              "DbTextEdit",     false, false, false, false, false},
    {"datetime",         "", "",              "",              "DbTextEdit",     false, false, false, false, false},
    // "lookup" in any case with a key list is a bill header choice.
    {"lookup",    "1\r\n2",  "DbComboBox",    "",              "DbTextEdit",     false, false, false, false, false},
    // A blank type is text.
    {"  ",               "", "DbTextEdit",    "DbTextEdit",    "DbTextEdit",     false, false, false, false, false},
};
// clang-format on

class FieldKinds : public BillSaveServer {
protected:
    void SetUp() override
    {
        BillSaveServer::SetUp();
        saved = Caches;
        Caches = std::make_shared<ShellCaches>();
        // Per case i: a header field KH<i> (FIndex 700 + i), a line field KF<i> with a formula
        // text (800 + i) and a line field KL<i> (900 + i). Lookups list the item classes (101),
        // the formula rows the second lines table (-3), whose index takes no formula text.
        QString header, lines, rows;
        for (int i = 0; i < static_cast<int>(std::size(Cases)); ++i) {
            const QString n = QString::number(i);
            header += (i ? QStringLiteral(", ") : QString()) + QStringLiteral("KH%1 nvarchar(40) NULL").arg(n);
            lines += (i ? QStringLiteral(", ") : QString()) +
                     QStringLiteral("KF%1 nvarchar(40) NULL, KL%1 nvarchar(40) NULL").arg(n);
            for (const auto &[fid, detail] : {std::pair{201, "FCdss"}, std::pair{225, "FCdss3"}})
                rows += Row(fid, QStringLiteral("FTableName"), QStringLiteral("KH") + n, 700 + i, Cases[i], 101, {}) +
                        Row(fid, QString::fromLatin1(detail), QStringLiteral("KF") + n, 800 + i, Cases[i], -3,
                            QStringLiteral("KF") + n + QStringLiteral("=1")) +
                        Row(fid, QString::fromLatin1(detail), QStringLiteral("KL") + n, 900 + i, Cases[i], 101, {});
        }
        for (const char *table : {"POOrder", "MRPPlan"})
            Sql(QStringLiteral("DEMODATA"), QStringLiteral("ALTER TABLE %1 ADD %2").arg(QLatin1String(table), header));
        for (const char *table : {"POOrderEntry", "MRPPlanResult"})
            Sql(QStringLiteral("DEMODATA"), QStringLiteral("ALTER TABLE %1 ADD %2").arg(QLatin1String(table), lines));
        Sql(QStringLiteral("DEMOSYS"), rows);
    }
    void TearDown() override
    {
        Caches = saved;
        BillSaveServer::TearDown();
    }

    static QString Row(int fid, const QString &table, const QString &field, int index, const KindCase &k, int lookupId,
                       const QString &lookupFields)
    {
        const QString key = QString::fromLatin1(k.comboKey)
                                .replace(QStringLiteral("\r\n"), QStringLiteral("' + CHAR(13) + CHAR(10) + N'"));
        return QStringLiteral(
                   "INSERT INTO TClassBillEntry (FID, FIndex, FTableType, FFiled, FFiledDesc, FDataType, FLong, "
                   "FLookUpTableID, FKeyFiled, FDisplayFiled, FLookUpFileds, FComboBoxKey, FComboBoxStr, FHeight, "
                   "FDataLong, FEnabled, FIsEditer, FIsEdit, FIsList, FIsSrurceList, FRequired, FIsSetFiled) VALUES "
                   "(%1, %2, N'%3', N'%4', N'%4', N'%5', 40, %6, N'FNumber', N'FName', N'%7', N'%8', N'%8', 23, 80, "
                   "1, 1, 1, 0, 0, 0, 0);\n")
            .arg(fid)
            .arg(index)
            .arg(table, field, QString::fromLatin1(k.type))
            .arg(lookupId)
            .arg(lookupFields, key);
    }

    // The editor of a field: by its name, or as its caption's buddy (the record window's check box).
    static std::string EditorClass(QWidget &window, int index)
    {
        const QString n = QString::number(index);
        QWidget *e = window.findChild<QWidget *>(QStringLiteral("TE") + n);
        if (!e)
            e = window.findChild<QWidget *>(QStringLiteral("DTE") + n);
        if (!e)
            if (auto *label = window.findChild<QLabel *>(QStringLiteral("L") + n))
                e = label->buddy();
        return e ? QString::fromLatin1(e->metaObject()->className()).remove(QStringLiteral("vk::")).toStdString()
                 : std::string();
    }

    static const vk::GridColumn *Column(vk::DataGrid &grid, int index)
    {
        for (int c = 0; c < grid.columns().count(); ++c)
            if (grid.columns().at(c).tag == index)
                return &grid.columns().at(c);
        return nullptr;
    }

    std::shared_ptr<ShellCaches> saved;
};

TEST_F(FieldKinds, EveryBuilderGivesATypeNameTheSameKind)
{
    Desktop d = NewDesktop();
    TKQW &proxy = *d.proxy;
    auto bill = OpenOrder(proxy, QStringLiteral(u"添加"));

    auto record = std::make_unique<TFEdit>(&proxy);
    record->Cds1().setData(proxy.OpenData(QStringLiteral("select * from POOrder where 1=2")).toBytes());
    record->Cds1().append();
    InitEditForm(*record, proxy, OrderModule, nullptr);

    auto mrp = std::make_unique<TFMRP>(proxy);
    mrp->Cds1().setData(proxy.OpenData(QStringLiteral("select * from MRPPlan where 1=2")).toBytes());
    mrp->BillMode = QStringLiteral(u"修改");
    InitMRPForm(*mrp, proxy, QStringLiteral("225"), NewKey());

    vk::DataGrid &billLines = *bill->DetailGrid(QStringLiteral("FCdss"));
    vk::DataGrid &mrpLines = *mrp->DetailGrid(QStringLiteral("FCdss3"));
    for (int i = 0; i < static_cast<int>(std::size(Cases)); ++i) {
        const KindCase &k = Cases[i];
        SCOPED_TRACE(std::string("\"") + k.type + "\" key list \"" + k.comboKey + "\"");
        EXPECT_EQ(EditorClass(*bill, 700 + i), k.billHeader);
        EXPECT_EQ(EditorClass(*record, 700 + i), k.record);
        EXPECT_EQ(EditorClass(*mrp, 700 + i), k.mrpHeader);

        const vk::GridColumn *billFormula = Column(billLines, 800 + i);
        const vk::GridColumn *billLookup = Column(billLines, 900 + i);
        const vk::GridColumn *mrpFormula = Column(mrpLines, 800 + i);
        const vk::GridColumn *mrpLookup = Column(mrpLines, 900 + i);
        ASSERT_TRUE(billFormula && billLookup && mrpFormula && mrpLookup);
        EXPECT_EQ(!billFormula->formula.isEmpty(), k.billFormula);
        EXPECT_EQ(billFormula->editsAsDate(), k.billDate);
        EXPECT_EQ(billLookup->lookup.list != nullptr, k.billLookup);
        EXPECT_EQ(!mrpFormula->formula.isEmpty(), k.mrpFormula);
        EXPECT_EQ(mrpLookup->lookup.list != nullptr, k.mrpLookup);
    }
}

} // namespace
