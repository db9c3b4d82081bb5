// The demo's 采购订单 copied from its list ("复制"): the module's copy questions
// answered both ways, the lines under new keys, a second level of lines that
// follows its copied first-level lines (DMASVKI), the column handlers fired
// unless their script says "IsCopyNotRun();", and a definition that cannot be
// built shown as the configuration error with nothing half-built.
#include "BillAnswerFixture.h"

#include "connection/LoginContext.h"
#include "dataset/Field.h"
#include "engine/BillBuilders.h"
#include "grid/DataGrid.h"
#include "modules/BillCopy.h"

#include <QTest>

#include <map>
#include <set>

namespace {

// Fixture for copying the source order. Each test may set `answers` before a copy and then reads
// `boxes`, `captions` and `shownBills` afterwards. `source` holds the key of the order every copy
// starts from; SetUp fills it.
class BillCopy : public BillAnswers {
protected:
    // What the copy window showed, read before the window is closed, so the tests can check it
    // afterwards. `status` starts at -1, so a copy that never reached `Read` cannot pass the check
    // for 0.
    struct Copied {
        QString mode, key, note, supplier;
        int status = -1;
        // These three lists run in parallel: entry i of each comes from the same line, in the
        // order the lines dataset walks them.
        std::vector<QString> items, lineKeys, lineMasters;
        std::map<int, int> plansPerLine; // line FEntryID -> plan rows shown under it
        int plansOutOfPlace = 0;         // plan rows whose keys do not point at their line and bill
    };

    void SetUp() override
    {
        BillAnswers::SetUp();
        // The first order by bill number is the source. Without one every test would be
        // meaningless, so SetUp stops here.
        source = Var(QStringLiteral("select top 1 VKI from POOrder order by FBillNo"));
        ASSERT_FALSE(source.isEmpty());
        // An audited order with a note: the copy asks about the note and starts at status 0.
        Sql(QStringLiteral("DEMODATA"),
            QStringLiteral("UPDATE POOrder SET FNote = N'加急', FStatus = 1 WHERE VKI = '") + source +
                QLatin1Char('\''));
    }

    // Runs a single-value query on DEMODATA over a fresh connection. A null or unassigned result
    // comes back as an empty string, and a count comes back as text: "0", not 0.
    QString Var(const QString &sql)
    {
        Desktop d = NewDesktop();
        const vk::Variant v = d.proxy->GetVarDB(QStringLiteral("DEMODATA"), sql);
        return v.isNullOrUnassigned() ? QString() : v.toString();
    }

    // A delivery plan under each order line: a second level linked by MASVKI
    // (the order) and DMASVKI (the line), kept out of the list; the note column's
    // script keeps the copy from running it.
    void AddDeliveryPlans()
    {
        // The DELETE clears any FCdss2 columns of bill 201 first, so the inserts cannot leave a
        // column twice. The UPDATE makes POOrderPlan the second level. It is keyed by
        // MASVKI;DMASVKI;FEntryID and tied to its master through MASVKI;VKI. FWay and FNote are
        // combo boxes, and only FNote's last value holds the script.
        Sql(QStringLiteral("DEMOSYS"),
            QStringLiteral(
                "DELETE FROM TClassBillEntry WHERE FID = 201 AND FTableType = 'FCdss2'\n" // the demo's deliveries
                "UPDATE TClassBill SET FCdss2 = 'POOrderPlan', FCdss2Master = 'Dss', FCdss2IndexField = "
                "'MASVKI;DMASVKI;FEntryID', FCdss2MasterField = 'MASVKI;VKI', FCdss2Enabled = 1 WHERE FID = 201\n"
                "INSERT INTO TClassBillEntry (FID, FIndex, FTableType, FFiled, FFiledDesc, FDataType, FHeight, "
                "FDataLong, FEnabled, FIsEditer, FIsEdit, FIsList, FIsSrurceList, FRequired, FIsSetFiled, FFormatStr, "
                "FComboBoxKey, FComboBoxStr, DBLookupComboboxEhUpdateData) VALUES "
                "(201, 1, 'FCdss2', 'VKI', '', 'uniqueidentifier', 23, 0, 1, 0, 0, 0, 0, 0, 1, NULL, NULL, NULL, NULL),"
                "(201, 2, 'FCdss2', 'MASVKI', '', 'uniqueidentifier', 23, 0, 1, 0, 0, 0, 0, 0, 0, NULL, NULL, NULL, NULL),"
                "(201, 3, 'FCdss2', 'DMASVKI', '', 'uniqueidentifier', 23, 0, 1, 0, 0, 0, 0, 0, 0, NULL, NULL, NULL, NULL),"
                "(201, 4, 'FCdss2', 'FEntryID', N'行号', 'Int', 23, 40, 0, 1, 1, 0, 0, 0, 0, '0', NULL, NULL, NULL),"
                "(201, 5, 'FCdss2', 'FQty', N'数量', 'Int', 23, 70, 1, 1, 1, 0, 0, 0, 0, '0.00', NULL, NULL, NULL),"
                "(201, 6, 'FCdss2', 'FWay', N'运输方式', 'ComboBox', 23, 70, 1, 1, 1, 0, 0, 0, 0, NULL, '1' + CHAR(13) + "
                "CHAR(10) + '2', N'汽运' + CHAR(13) + CHAR(10) + N'铁运', NULL),"
                "(201, 7, 'FCdss2', 'FNote', N'备注', 'ComboBox', 23, 70, 1, 1, 1, 0, 0, 0, 0, NULL, 'A' + CHAR(13) + "
                "CHAR(10) + 'B', 'A' + CHAR(13) + CHAR(10) + 'B', 'IsCopyNotRun();')"));
        Sql(QStringLiteral("DEMODATA"),
            QStringLiteral(
                "CREATE TABLE POOrderPlan (VKI uniqueidentifier NOT NULL PRIMARY KEY, MASVKI "
                "uniqueidentifier NULL, DMASVKI uniqueidentifier NULL, FEntryID int NULL, FQty "
                "decimal(18,2) NULL, FWay nvarchar(10) NULL, FNote nvarchar(10) NULL)\n"
                "INSERT INTO POOrderPlan (VKI, MASVKI, DMASVKI, FEntryID, FQty, FWay, FNote) SELECT NEWID(), "
                "MASVKI, VKI, 1, 1, '1', 'A' FROM POOrderEntry WHERE FEntryID IN (1, 2) AND MASVKI = '") +
                source +
                QStringLiteral(
                    "'\nINSERT INTO POOrderPlan (VKI, MASVKI, DMASVKI, FEntryID, FQty, FWay, FNote) SELECT "
                    "NEWID(), MASVKI, VKI, 2, 2, '2', 'B' FROM POOrderEntry WHERE FEntryID = 1 AND MASVKI = '") +
                source + QLatin1Char('\''));
    }

    // While each line is current, every plan row the plans dataset yields is added to that line's
    // count. A row counts as out of place when its DMASVKI is not that line's key or its MASVKI is
    // not the header's key. If the plans dataset did not follow the current line, the counts would
    // double and the out-of-place count would rise.
    static Copied Read(TFBILL &bill)
    {
        Copied c;
        c.mode = bill.windowTitle();
        vk::DataSet &h = bill.Cds1();
        c.key = h.fieldByName(QStringLiteral("VKI")).asString();
        c.note = h.fieldByName(QStringLiteral("FNote")).asString();
        c.supplier = h.fieldByName(QStringLiteral("FSupplier")).asString();
        c.status = h.fieldByName(QStringLiteral("FStatus")).asInteger();
        vk::DataSet &lines = *bill.DetailDataSet(QStringLiteral("Cdss"));
        vk::DataSet &plans = *bill.DetailDataSet(QStringLiteral("Cdss2"));
        for (lines.first(); !lines.eof(); lines.next()) {
            c.items.push_back(lines.fieldByName(QStringLiteral("FItem")).asString());
            const QString line = lines.fieldByName(QStringLiteral("VKI")).asString();
            c.lineKeys.push_back(line);
            c.lineMasters.push_back(lines.fieldByName(QStringLiteral("MASVKI")).asString());
            // With no second level open (the first two tests), a line still gives its item and
            // keys but adds no `plansPerLine` entry.
            if (!plans.active())
                continue;
            // Taking the reference creates the entry at 0, so a line with no plans still appears
            // with a count of 0.
            int &shown = c.plansPerLine[lines.fieldByName(QStringLiteral("FEntryID")).asInteger()];
            for (plans.first(); !plans.eof(); plans.next()) {
                ++shown;
                if (plans.fieldByName(QStringLiteral("DMASVKI")).asString() != line ||
                    plans.fieldByName(QStringLiteral("MASVKI")).asString() != c.key)
                    ++c.plansOutOfPlace;
            }
        }
        return c;
    }

    // Reads the source's stored items in FEntryID order, for comparison with the items the copy
    // window shows.
    std::vector<QString> StoredItems()
    {
        Desktop d = NewDesktop();
        vk::DataSet rows;
        rows.setData(d.proxy
                         ->OpenDataDB(QStringLiteral("DEMODATA"),
                                      QStringLiteral("select FItem from POOrderEntry where MASVKI = '") + source +
                                          QStringLiteral("' order by FEntryID"))
                         .toBytes());
        std::vector<QString> items;
        for (rows.first(); !rows.eof(); rows.next())
            items.push_back(rows.field(0).asString());
        return items;
    }

    // Copies the list's source order through the list's "复制" button; the window is read and left.
    Copied CopyFromList(TFMain &main)
    {
        // A default `Copied` is returned if the list or the source row is missing, so the caller's
        // checks fail rather than crash. EXPECT is used here instead of ASSERT because gtest's
        // ASSERT macros can only stand in functions returning void.
        Copied seen;
        TFChild *orders = OpenList(main, QStringLiteral(u"Zelvo0201 采购订单;标准单据"));
        EXPECT_NE(orders, nullptr);
        // The list's cursor is moved onto `source` first, so the copy starts from that order.
        if (!orders || !LocateText(orders->Cds1, QStringLiteral("VKI"), source))
            return seen;
        // Runs while the copy window is shown during the click below. It takes the snapshot and
        // then closes the window, so the click can return.
        onBill = [&](TFBILL &bill) {
            seen = Read(bill);
            QTest::mouseClick(BillButton(bill, "ActClose"), Qt::LeftButton);
        };
        QToolButton *copy = ListButton(*orders, QStringLiteral(u"复制"));
        EXPECT_NE(copy, nullptr);
        if (copy)
            QTest::mouseClick(copy, Qt::LeftButton);
        return seen;
    }

    QString source;
};

} // namespace

TEST_F(BillCopy, YesToBothQuestionsCopiesTheNoteAndTheLinesUnderNewKeys)
{
    // At least two stored lines are needed, so that the comparison of items and keys means
    // something.
    const std::vector<QString> stored = StoredItems();
    ASSERT_GE(stored.size(), 2u);
    // The order count is taken before the copy, to show at the end that the copy stored nothing.
    const QString orders = Var(QStringLiteral("select count(*) from POOrder"));
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    // The two answers go to the questions in the order asked: the note first, then the lines.
    answers = {vk::ModalResult::Yes, vk::ModalResult::Yes};
    const Copied c = CopyFromList(main);
    // On failure the message prints the last box, which shows what was said instead of a bill.
    ASSERT_EQ(shownBills.size(), 1u) << (boxes.empty() ? std::string("no box") : boxes.back().toStdString());
    ASSERT_GE(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], QStringLiteral(u"是否复制 备注 Y/N?"));
    EXPECT_EQ(boxes[1], QStringLiteral(u"是否复制 单据数据上表 Y/N?"));
    EXPECT_EQ(captions[0], QStringLiteral(u"复制"));
    EXPECT_EQ(captions[1], QStringLiteral(u"复制"));

    EXPECT_EQ(c.mode, QStringLiteral(u"复制"));
    EXPECT_EQ(c.note, QStringLiteral(u"加急"));
    EXPECT_EQ(c.status, 0) << "a copied audited bill starts open";
    EXPECT_FALSE(c.supplier.isEmpty());
    EXPECT_FALSE(c.key.isEmpty());
    // Both keys are compared in upper case, so a difference in letter case alone is not taken for
    // a new key.
    EXPECT_NE(c.key.toUpper(), source.toUpper());
    EXPECT_EQ(c.items, stored);
    // No copied line key may be found in POOrderEntry, so none of them reuses a stored line's key.
    for (size_t i = 0; i < c.lineKeys.size(); ++i) {
        EXPECT_EQ(c.lineMasters[i], c.key) << "line " << i << " belongs to the new bill";
        EXPECT_FALSE(c.lineKeys[i].isEmpty());
        EXPECT_EQ(
            Var(QStringLiteral("select count(*) from POOrderEntry where VKI = '") + c.lineKeys[i] + QLatin1Char('\'')),
            QStringLiteral("0"))
            << "line " << i << " has a key of its own";
    }
    EXPECT_EQ(Var(QStringLiteral("select count(*) from POOrder")), orders) << "nothing is stored before a save";
}

TEST_F(BillCopy, NoToBothQuestionsLeavesTheNoteAndTheLinesOut)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    // "No" twice: the note and the lines are left out. The supplier, which is not asked about,
    // must still arrive.
    answers = {vk::ModalResult::No, vk::ModalResult::No};
    const Copied c = CopyFromList(main);
    ASSERT_EQ(shownBills.size(), 1u);
    ASSERT_GE(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], QStringLiteral(u"是否复制 单据数据上表 Y/N?"));
    EXPECT_EQ(c.note, QString());
    EXPECT_TRUE(c.items.empty());
    EXPECT_EQ(c.supplier,
              Var(QStringLiteral("select FSupplier from POOrder where VKI = '") + source + QLatin1Char('\'')))
        << "fields not asked about are copied";
}

TEST_F(BillCopy, SecondLevelLinesFollowTheirCopiedLines)
{
    AddDeliveryPlans();
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    const Copied c = CopyFromList(main);
    // The copy asks no questions here, but the window must still open, with the lines and their
    // plans in it.
    ASSERT_EQ(shownBills.size(), 1u) << (boxes.empty() ? std::string("no box") : boxes.back().toStdString());
    ASSERT_GE(c.items.size(), 2u);
    // A line missing from the map counts as having no plans.
    auto plansOf = [&](int line) {
        const auto it = c.plansPerLine.find(line);
        return it == c.plansPerLine.end() ? 0 : it->second;
    };
    EXPECT_EQ(plansOf(1), 2);
    EXPECT_EQ(plansOf(2), 1);
    int all = 0;
    for (const auto &[line, n] : c.plansPerLine)
        all += n;
    EXPECT_EQ(all, 3) << "no plan row lost or doubled";
    EXPECT_EQ(c.plansOutOfPlace, 0) << "DMASVKI points at the new line, MASVKI at the new bill";
}

TEST_F(BillCopy, ColumnHandlersRunPerCopiedValueUnlessTheScriptSaysNot)
{
    // The bill is built directly instead of from the list, so a column handler can be installed
    // before the copy fills it.
    AddDeliveryPlans();
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    TFBILL bill;
    bill.ModuleIdText = QStringLiteral("Zelvo0201");
    bill.Proxy = d.proxy;
    bill.setWindowTitle(QStringLiteral(u"复制"));
    // "1=-1" matches no row. `Cds1` gets POOrder's fields but no records.
    bill.Cds1().setData(d.proxy->OpenData(QStringLiteral("select * from POOrder where 1=-1")).toBytes());
    InitBillForm(bill, QStringLiteral("Zelvo0201"), *d.proxy);
    std::vector<QString> entered;
    // Each handler call is recorded as grid.field=text, so the multiset shows which columns fired
    // and how often.
    bill.SetColumnHandler(QStringLiteral("ColumnComboBoxUpdateData"),
                          [&](vk::DataGrid &grid, const QString &field, const QString &text, const vk::Variant &) {
                              entered.push_back(grid.objectName() + QLatin1Char('.') + field + QLatin1Char('=') + text);
                          });
    FillBillCopy(bill, *d.proxy, QStringLiteral("Zelvo0201"), QStringLiteral("VKI='") + source + QLatin1Char('\''));
    std::multiset<QString> got(entered.begin(), entered.end());
    // The three plans' FWay values are 1, 1 and 2, each firing once. FNote never appears.
    EXPECT_EQ(got, (std::multiset<QString>{QStringLiteral("FCdss2.FWay=1"), QStringLiteral("FCdss2.FWay=1"),
                                           QStringLiteral("FCdss2.FWay=2")}))
        << "FNote's script holds IsCopyNotRun();";
    vk::DataSet &plans = *bill.DetailDataSet(QStringLiteral("Cdss2"));
    // Detached from the current line, the walk sees every plan row, not only those under one line.
    plans.setMasterSource(nullptr);
    int notes = 0;
    for (plans.first(); !plans.eof(); plans.next())
        notes += plans.fieldByName(QStringLiteral("FNote")).asString().isEmpty() ? 0 : 1;
    EXPECT_EQ(notes, 3) << "the value is copied all the same";
}

TEST_F(BillCopy, DefinitionThatCannotBeBuiltShowsTheConfigurationErrorEachTime)
{
    // The lines' level is pointed at a table named POOrderGone, so the module's definition cannot
    // be built.
    Sql(QStringLiteral("DEMOSYS"), QStringLiteral("UPDATE TClassBill SET FCdss = 'POOrderGone' WHERE FID = 201"));
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *orders = OpenList(main, QStringLiteral(u"Zelvo0201 采购订单;标准单据"));
    ASSERT_NE(orders, nullptr);
    QToolButton *copy = ListButton(*orders, QStringLiteral(u"复制"));
    ASSERT_NE(copy, nullptr);
    // Two presses: the second shows that the first failure left the list ready for another copy.
    // `boxes` is cleared each time, so each press must give exactly one box.
    for (int press = 0; press < 2; ++press) {
        boxes.clear();
        QTest::mouseClick(copy, Qt::LeftButton);
        ASSERT_EQ(boxes.size(), 1u) << "press " << press << ": the list is not left busy";
        EXPECT_TRUE(boxes[0].startsWith(QStringLiteral(u"系统模块"))) << boxes[0].toStdString();
        EXPECT_TRUE(boxes[0].contains(QStringLiteral(u"配置错误请与系统管理员联系！")));
    }
    EXPECT_TRUE(shownBills.empty()) << "nothing half-built is shown";
}
