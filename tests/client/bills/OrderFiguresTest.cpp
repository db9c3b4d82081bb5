// The figures the orders keep through their rules: the items' 在途数量 and a
// purchase order's 已入库合计 follow every receipt saved from its lines (also
// when the connection breaks during the save), a customer counts its audited
// sales orders, and 单据日志 notes who saved, audited and unaudited. An
// unaudit whose goods were taken while its user answered changes nothing.
#include "BillSaveFixture.h"

#include "CuttingRelay.h"
#include "TcpTestKit.h"

#include "modules/BillExecutor.h"

#include <QTest>

#include <ostream>

// GoogleTest looks up PrintTo through the argument's namespace, so defining it beside QString
// makes failing EXPECT_EQ checks on QString and QStringList print the text itself.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << s.toStdString();
}
QT_END_NAMESPACE

namespace {

// These module ids are set as each built bill's ModuleIdText and passed to InitBillForm. Receipts
// are built in POInStock, deliveries in SOOutStock and sales orders in SOOrder.
const QString ReceiptModule = QStringLiteral("Zelvo0202");
const QString DeliveryModule = QStringLiteral("Zelvo0302");
const QString SalesOrderModule = QStringLiteral("Zelvo0301");
// Two open orders: S004's (I0083 37, I0106 29) and S007's (I0061 8, I0063 30).
const QString OrderA = QStringLiteral("{37DC76FB-0F17-A300-7E62-AA0A1DF9FD78}");
const QString OrderB = QStringLiteral("{29540A6E-B12A-A1F6-D42F-DDBB7A86F7A2}");
// LineA1 and LineA2 lie on OrderA and LineB1 on OrderB. The two-order test receives 10 and 5 on
// the A lines and expects Total(OrderA) to be 15.
const QString LineA1 = QStringLiteral("{65DC9F50-3F63-AF83-BD05-61E6211C70CF}");
const QString LineA2 = QStringLiteral("{7F1B103C-DF15-82B0-EAB4-77D26415479C}");
const QString LineB1 = QStringLiteral("{F3B7A50D-F373-CA53-3488-F87605E999F3}");
// The sample receipt from two orders (S006's: I0014 1 of 1, I0069 4 of 7; S008's: I0090 10 of 17).
const QString SampleTwoOrders = QStringLiteral("{7A3C5E21-4B8D-4F19-A6E2-3D9C0B1F8E47}");
// SampleLineC1 and SampleLineC2 belong to SampleOrderC and SampleLineD1 to SampleOrderD. Changing
// C2 from 4 to 7 moves Total(SampleOrderC) by +3, and changing D1 from 10 to 2 moves
// Total(SampleOrderD) by -8.
const QString SampleOrderC = QStringLiteral("{DFD43F37-1200-339D-0687-39FA9D1DE2A0}");
const QString SampleOrderD = QStringLiteral("{C7702420-8AA4-248C-8857-F9A43908F227}");
const QString SampleLineC1 = QStringLiteral("{A268AA87-2607-679D-6050-914A9D33A01C}");
const QString SampleLineC2 = QStringLiteral("{9A2EF80F-58EE-8571-F499-8D7C4093F6DE}");
const QString SampleLineD1 = QStringLiteral("{9CFC8652-3919-4242-A2ED-DBBD5464ECC2}");
// An unaudited sample receipt of five items into 原料仓, 35 of I0088 among them.
const QString SampleReceipt = QStringLiteral("{E01F5057-CA02-135E-92B1-D3F28EDE0D7A}");
// An unaudited sales order of customer C001's.
const QString OpenSalesOrder = QStringLiteral("{E2015522-40CB-ACD0-249A-45845DBE3023}");

// Runs a step just before the batch goes out.
class ArmingKQW : public TKQW {
public:
    // Calls BeforeBatch, when it is set, and then hands the batch to TKQW unchanged. Any hook
    // therefore runs on the client just before each batch is sent through this proxy. Loads made
    // through OpenData do not trigger it.
    bool UpDataBill(const QString &DBName, const vk::Variant &ExecType, const vk::Variant &SQLSTR,
                    const vk::Variant &Delta, QString &ErrorStr) override
    {
        if (BeforeBatch)
            BeforeBatch();
        return TKQW::UpDataBill(DBName, ExecType, SQLSTR, Delta, ErrorStr);
    }
    // Left empty, the proxy behaves exactly like a TKQW. The cut test sets it so the relay is
    // armed only once the save's batch is about to go out.
    std::function<void()> BeforeBatch;
};

// One receipt line to build. It holds the order line it receives against (stored in
// FOrderInterID), the item, the quantity and the unit price. NewReceipt writes FAmount as qty *
// price.
struct ReceiptLine {
    QString orderLine, item;
    double qty, price;
};

class OrderFigures : public BillSaveServer {
protected:
    // The hook is installed after the base SetUp and lives as long as the fixture, so it sees
    // every modal a test raises.
    void SetUp() override
    {
        BillSaveServer::SetUp();
        // Modals that are not message boxes are cancelled. Every box's text is appended to boxes
        // in the order shown, and onBox then gets a chance to act while the box is still open.
        // Yes/No questions such as "是否反审?" are answered Yes and all other boxes Ok, so an audit,
        // unaudit or save runs to its end without a person.
        watch = std::make_unique<vk::ScopedModalHook>([this](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
            if (!r.box)
                return vk::ModalResult::Cancel;
            boxes.push_back(r.box->text);
            if (onBox)
                onBox(r.box->text);
            return r.box->buttons == vk::MsgButtons::YesNo ? vk::ModalResult::Yes : vk::ModalResult::Ok;
        });
    }

    // Reads the first field of the first row as a number and is meant for one-column queries. No
    // row gives 0, and text that does not parse also gives 0, so a missing figure compares as
    // zero.
    double Value(const QString &sql)
    {
        const QStringList rows = Rows(sql);
        return rows.isEmpty() ? 0 : rows.front().toDouble();
    }
    // Stock rows, order lines, order totals and the items' 在途数量 (missing rows count as zero).
    QStringList Snapshot()
    {
        // Concatenates four result sets in a fixed order, so two snapshots are equal only when
        // stock, order lines, order totals and items in transit all match. Stock and item rows
        // that are all zero are filtered out, so a row zeroed by an undo compares the same as one
        // never written.
        return Rows(QStringLiteral(
                   "select FStock, FMaterialID, FBatchNo, FQty, FUseQty, FInAmount from ICInventory "
                   "where FQty <> 0 or FUseQty <> 0 or FInAmount <> 0 order by FStock, FMaterialID, FBatchNo")) +
               Rows(QStringLiteral("select VKI, FQty, FInQty, FNoInQty from POOrderEntry order by VKI")) +
               Rows(QStringLiteral("select VKI, FInTotal from POOrder order by VKI")) +
               Rows(QStringLiteral("select FNumber, FOnOrderQty from Item where FOnOrderQty <> 0 order by FNumber"));
    }
    // The figures that disagree with the order lines: none when all are kept.
    QStringList Disagreements()
    {
        // There are three checks, each adding one labelled row per offender. The first finds items
        // whose FOnOrderQty differs from the sum of their order lines' FNoInQty. The second finds
        // orders whose FInTotal differs from the sum of their lines' FInQty. The third finds lines
        // where FNoInQty ≠ FQty − FInQty. ISNULL makes a null figure, or an item with no lines,
        // count as 0.
        return Rows(QStringLiteral(
                   "select N'在途 ' + i.FNumber from Item i where ISNULL(i.FOnOrderQty, 0) <> "
                   "ISNULL((select sum(e.FNoInQty) from POOrderEntry e where e.FItem = i.FNumber), 0)")) +
               Rows(QStringLiteral(
                   "select N'合计 ' + CONVERT(nvarchar(50), h.VKI) from POOrder h where ISNULL(h.FInTotal, 0) <> "
                   "ISNULL((select sum(e.FInQty) from POOrderEntry e where e.MASVKI = h.VKI), 0)")) +
               Rows(QStringLiteral(
                   "select N'行 ' + CONVERT(nvarchar(50), VKI) from POOrderEntry where FNoInQty <> FQty - FInQty"));
    }
    QString Line(const QString &key)
    {
        // Returns the line's received and open quantities as one text, e.g. "10|27" after
        // receiving 10 of 37. An unknown key yields an empty string, because value(0) on an empty
        // list returns a default QString.
        return Rows(QStringLiteral("select FInQty, FNoInQty from POOrderEntry where VKI='") + key + "'").value(0);
    }
    double OnOrder(const char *item)
    {
        return Value(QStringLiteral("select FOnOrderQty from Item where FNumber='") + QString::fromLatin1(item) + "'");
    }
    double Total(const QString &order)
    {
        return Value(QStringLiteral("select FInTotal from POOrder where VKI='") + order + "'");
    }
    int Status(const QString &table, const QString &key)
    {
        // A missing row reads as status 0 through Value, the same as an unaudited bill.
        return int(Value(QStringLiteral("select FStatus from ") + table + QStringLiteral(" where VKI='") + key + "'"));
    }

    // The query with where 1=-1 returns no rows but carries the table's columns, giving an empty
    // header dataset to insert into. InitBillForm may leave the header in browse state, so edit()
    // is forced before the new key and date are written. The 添加 title marks a new bill, while Open
    // and ChangeAndSave set 修改 for stored ones.
    static std::unique_ptr<TFBILL> NewBill(TKQW &proxy, const QString &module, const QString &table)
    {
        auto bill = std::make_unique<TFBILL>();
        bill->ModuleIdText = module;
        bill->Proxy = &proxy;
        bill->setWindowTitle(QStringLiteral(u"添加"));
        bill->Cds1().setData(
            proxy.OpenData(QStringLiteral("select * from ") + table + QStringLiteral(" where 1=-1")).toBytes());
        InitBillForm(*bill, module, proxy);
        vk::DataSet &h = bill->Cds1();
        if (h.state() != vk::DataSetState::Insert && h.state() != vk::DataSetState::Edit)
            h.edit();
        h.fieldByName(QStringLiteral("VKI")).setAsString(NewKey());
        h.fieldByName(QStringLiteral("FDate")).setValue(vk::Variant(QDateTime::currentDateTime()));
        return bill;
    }
    // Loads exactly the one stored header row by key before InitBillForm. The caller then drives
    // the bill by its buttons or ActAExecute.
    static std::unique_ptr<TFBILL> Open(TKQW &proxy, const QString &module, const QString &table, const QString &key)
    {
        auto bill = std::make_unique<TFBILL>();
        bill->ModuleIdText = module;
        bill->Proxy = &proxy;
        bill->setWindowTitle(QStringLiteral(u"修改"));
        bill->Cds1().setData(
            proxy.OpenData(QStringLiteral("select * from ") + table + QStringLiteral(" where VKI='") + key + "'")
                .toBytes());
        InitBillForm(*bill, module, proxy);
        ApplyBillOpenState(*bill, false);
        return bill;
    }
    // A receipt into 原料仓 of lines taken from order lines, not saved yet.
    static std::unique_ptr<TFBILL> NewReceipt(TKQW &proxy, const QString &note, const std::vector<ReceiptLine> &lines)
    {
        // Supplier S004 and stock W01 are fixed, and the note goes into FDeliveryNo so each test's
        // receipt is told apart.
        auto bill = NewBill(proxy, ReceiptModule, QStringLiteral("POInStock"));
        vk::DataSet &h = bill->Cds1();
        h.fieldByName(QStringLiteral("FSupplier")).setAsString(QStringLiteral("S004"));
        h.fieldByName(QStringLiteral("FStock")).setAsString(QStringLiteral("W01"));
        h.fieldByName(QStringLiteral("FDeliveryNo")).setAsString(note);
        vk::DataSet &d = *bill->DetailDataSet(QStringLiteral("Cdss"));
        // Entry numbers run from 1 in the given order, and every line points at the header's key
        // through MASVKI. Two ReceiptLines may name the same order line, and the fractions test
        // relies on that.
        int entry = 0;
        for (const ReceiptLine &l : lines) {
            d.append();
            d.fieldByName(QStringLiteral("VKI")).setAsString(NewKey());
            d.fieldByName(QStringLiteral("MASVKI")).setAsString(h.fieldByName(QStringLiteral("VKI")).asString());
            d.fieldByName(QStringLiteral("FEntryID")).setValue(++entry);
            d.fieldByName(QStringLiteral("FItem")).setAsString(l.item);
            d.fieldByName(QStringLiteral("FQty")).setValue(l.qty);
            d.fieldByName(QStringLiteral("FPrice")).setValue(l.price);
            d.fieldByName(QStringLiteral("FAmount")).setValue(l.qty * l.price);
            d.fieldByName(QStringLiteral("FSrurceType")).setAsString(QStringLiteral("201"));
            d.fieldByName(QStringLiteral("FOrderInterID")).setAsString(l.orderLine);
            d.post();
        }
        return bill;
    }
    // Receives a1 and a2 against OrderA's two lines and b1 against OrderB's line, so a single save
    // writes back into two orders.
    static std::vector<ReceiptLine> TwoOrders(double a1, double a2, double b1)
    {
        return {{LineA1, QStringLiteral("I0083"), a1, 89.39},
                {LineA2, QStringLiteral("I0106"), a2, 27.04},
                {LineB1, QStringLiteral("I0061"), b1, 12.15}};
    }
    // Sets the quantities of a saved bill's lines in order and saves it by its button.
    void ChangeAndSave(TFBILL &bill, const std::vector<double> &qty)
    {
        // ReloadBill refetches the stored bill first, so the edits start from what was saved. The
        // loop stops at the shorter of the lines and qty, so lines past qty keep their quantity.
        // An empty qty performs a plain save with nothing changed. boxes is cleared just before
        // the click so Saw only sees this save's messages.
        QString notices, condition;
        bill.setWindowTitle(QStringLiteral(u"修改"));
        bill.ReloadBill(notices, condition);
        vk::DataSet &d = *bill.DetailDataSet(QStringLiteral("Cdss"));
        std::size_t i = 0;
        for (d.first(); !d.eof() && i < qty.size(); d.next(), ++i) {
            d.edit();
            d.fieldByName(QStringLiteral("FQty")).setValue(qty[i]);
            d.post();
        }
        boxes.clear();
        QTest::mouseClick(SaveButton(bill), Qt::LeftButton);
    }
    // A new sales order of C001's with a line per item and quantity, each at the price, not saved yet.
    static std::unique_ptr<TFBILL> NewSalesOrder(TKQW &proxy, const std::vector<std::pair<QString, double>> &wanted,
                                                 double price)
    {
        auto bill = NewBill(proxy, SalesOrderModule, QStringLiteral("SOOrder"));
        const QString key = bill->Cds1().fieldByName(QStringLiteral("VKI")).asString();
        bill->Cds1().fieldByName(QStringLiteral("FCustomer")).setAsString(QStringLiteral("C001"));
        vk::DataSet &lines = *bill->DetailDataSet(QStringLiteral("Cdss"));
        int entry = 0;
        for (const auto &[item, qty] : wanted) {
            lines.append();
            lines.fieldByName(QStringLiteral("VKI")).setAsString(NewKey());
            lines.fieldByName(QStringLiteral("MASVKI")).setAsString(key);
            lines.fieldByName(QStringLiteral("FEntryID")).setValue(++entry);
            lines.fieldByName(QStringLiteral("FItem")).setAsString(item);
            lines.fieldByName(QStringLiteral("FQty")).setValue(qty);
            lines.fieldByName(QStringLiteral("FPrice")).setValue(price);
            lines.post();
        }
        return bill;
    }
    // Saw needs an exact text match. LastBox returns an empty string when no box appeared and
    // serves as the failure message of the assertions.
    bool Saw(const QString &text) const { return std::find(boxes.begin(), boxes.end(), text) != boxes.end(); }
    std::string LastBox() const { return boxes.empty() ? std::string() : boxes.back().toStdString(); }

    // Runs inside the modal hook while a box is showing. A test can thus make another desktop act
    // at the moment the user is answering. Tests reset it to nullptr afterwards.
    std::function<void(const QString &)> onBox;
};

TEST_F(OrderFigures, TheSampleFiguresAgreeWithTheOrderLines)
{
    // The sample data must already keep every rule before any test changes it. FOnOrderQty is
    // checked with >= because OrderA alone holds 37 of I0083.
    EXPECT_EQ(Disagreements(), QStringList());
    // A received order's total, an open order's items in transit.
    EXPECT_EQ(Total(QStringLiteral("{57EE05CD-E009-02C7-7EBF-F20686734721}")), 35 + 30 + 24 + 12 + 6);
    EXPECT_EQ(Total(OrderA), 0);
    EXPECT_GE(OnOrder("I0083"), 37);
    EXPECT_EQ(Value(QStringLiteral("select count(*) from Customer where FOpenOrders IS NULL")), 0);
}

TEST_F(OrderFigures, ANewReceiptFromTwoOrdersWritesBackIntoBoth)
{
    // The in-transit figures are read before saving, because other orders may also hold these
    // items. Only the differences are expected.
    Desktop d = NewDesktop();
    const double i0083 = OnOrder("I0083"), i0106 = OnOrder("I0106"), i0061 = OnOrder("I0061");
    auto bill = NewReceipt(*d.proxy, QStringLiteral("SH-TWO"), TwoOrders(10, 5, 3));
    bill->show();
    QTest::mouseClick(SaveButton(*bill), Qt::LeftButton);
    ASSERT_TRUE(Saw(QStringLiteral(u"保存成功！"))) << LastBox();
    // Worked through: LineA1 had 37 open and 10 are received, giving "10|27". LineA2 goes 29 − 5 =
    // 24, LineB1 goes 8 − 3 = 5, and OrderA's total becomes 10 + 5 = 15.
    EXPECT_EQ(Line(LineA1), QStringLiteral("10|27"));
    EXPECT_EQ(Line(LineA2), QStringLiteral("5|24"));
    EXPECT_EQ(Line(LineB1), QStringLiteral("3|5"));
    EXPECT_EQ(Total(OrderA), 15);
    EXPECT_EQ(Total(OrderB), 3);
    EXPECT_EQ(OnOrder("I0083"), i0083 - 10);
    EXPECT_EQ(OnOrder("I0106"), i0106 - 5);
    EXPECT_EQ(OnOrder("I0061"), i0061 - 3);
    EXPECT_EQ(Disagreements(), QStringList());
}

TEST_F(OrderFigures, TheSampleReceiptFromTwoOrdersChangedAndChangedBack)
{
    Desktop d = NewDesktop();
    const QStringList before = Snapshot();
    // The precondition fixes the starting point. C1 is fully received (1 of 1) and D1 has 10 of 17
    // in, with 7 still open.
    ASSERT_EQ(Line(SampleLineC1), QStringLiteral("1|0"));
    ASSERT_EQ(Line(SampleLineD1), QStringLiteral("10|7"));
    const double totalC = Total(SampleOrderC), totalD = Total(SampleOrderD);
    const double i0069 = OnOrder("I0069"), i0090 = OnOrder("I0090");
    auto bill = Open(*d.proxy, ReceiptModule, QStringLiteral("POInStock"), SampleTwoOrders);
    bill->show();

    // Changed: the stored quantities are taken back and the new ones written.
    ChangeAndSave(*bill, {1, 7, 2});
    ASSERT_TRUE(Saw(QStringLiteral(u"保存成功！"))) << LastBox();
    EXPECT_EQ(Line(SampleLineC2), QStringLiteral("7|0"));
    EXPECT_EQ(Line(SampleLineD1), QStringLiteral("2|15"));
    EXPECT_EQ(Total(SampleOrderC), totalC + 3);
    EXPECT_EQ(Total(SampleOrderD), totalD - 8);
    EXPECT_EQ(OnOrder("I0069"), i0069 - 3);
    EXPECT_EQ(OnOrder("I0090"), i0090 + 8);
    EXPECT_EQ(Disagreements(), QStringList());

    // Changed back: every figure returns; nothing else moved.
    ChangeAndSave(*bill, {1, 4, 10});
    ASSERT_TRUE(Saw(QStringLiteral(u"保存成功！"))) << LastBox();
    EXPECT_EQ(Snapshot(), before);
}

// One order line received in thirds on three lines, another in a half: every figure follows to the
// hundredth, and a change and its undoing bring each back exactly.
TEST_F(OrderFigures, AnOrderLineReceivedInFractionsOnManyLinesIsWrittenBackExactly)
{
    Desktop d = NewDesktop();
    const QStringList before = Snapshot();
    const double i0083 = OnOrder("I0083"), i0106 = OnOrder("I0106");
    // Three lines against LineA1 add up to 0.33 + 0.33 + 0.34 = 1, giving "1|36" of its 37. LineA2
    // gets 0.5 of 29, so 28.5 stays open and the order's total is 1.5. The doubles are compared
    // exactly, so any rounding drift fails.
    auto bill = NewReceipt(*d.proxy, QStringLiteral("SH-THIRDS"),
                           {{LineA1, QStringLiteral("I0083"), 0.33, 3},
                            {LineA1, QStringLiteral("I0083"), 0.33, 3},
                            {LineA1, QStringLiteral("I0083"), 0.34, 3},
                            {LineA2, QStringLiteral("I0106"), 0.5, 2}});
    bill->show();
    QTest::mouseClick(SaveButton(*bill), Qt::LeftButton);
    ASSERT_TRUE(Saw(QStringLiteral(u"保存成功！"))) << LastBox();
    EXPECT_EQ(Line(LineA1), QStringLiteral("1|36"));
    EXPECT_EQ(Line(LineA2), QStringLiteral("0.5|28.5"));
    EXPECT_EQ(Total(OrderA), 1.5);
    EXPECT_EQ(OnOrder("I0083"), i0083 - 1);
    EXPECT_EQ(OnOrder("I0106"), i0106 - 0.5);
    EXPECT_EQ(Disagreements(), QStringList());

    // LineA1 now receives 0.25 × 3 = 0.75 and LineA2 receives 0.75, so each item's transit sits
    // 0.75 below its start.
    ChangeAndSave(*bill, {0.25, 0.25, 0.25, 0.75});
    ASSERT_TRUE(Saw(QStringLiteral(u"保存成功！"))) << LastBox();
    EXPECT_EQ(OnOrder("I0083"), i0083 - 0.75);
    EXPECT_EQ(OnOrder("I0106"), i0106 - 0.75);
    EXPECT_EQ(Disagreements(), QStringList());

    // Zero on every line takes all receipts back, and the snapshot must match the one from before
    // the first save exactly.
    ChangeAndSave(*bill, {0, 0, 0, 0});
    ASSERT_TRUE(Saw(QStringLiteral(u"保存成功！"))) << LastBox();
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(OrderFigures, AnOrdersOwnSaveKeepsItsItemsInTransit)
{
    Desktop d = NewDesktop();
    const double i0083 = OnOrder("I0083"), i0001 = OnOrder("I0001");
    auto bill = OpenOrder(*d.proxy, QStringLiteral(u"添加"));
    bill->show();
    const QString key = NewKey();
    FillNewHeader(*bill, key);
    AddLine(*bill, 1, QStringLiteral("I0083"), 7, 2);
    AddLine(*bill, 2, QStringLiteral("I0001"), 4, 2);
    QTest::mouseClick(SaveButton(*bill), Qt::LeftButton);
    ASSERT_TRUE(Saw(QStringLiteral(u"保存成功！"))) << LastBox();
    // A new order's own save adds its ordered quantities to transit: +7 and +4. Nothing has been
    // received, so its FInTotal stays 0.
    EXPECT_EQ(OnOrder("I0083"), i0083 + 7);
    EXPECT_EQ(OnOrder("I0001"), i0001 + 4);
    EXPECT_EQ(Total(key), 0);
    EXPECT_EQ(Disagreements(), QStringList());
    // More ordered: the open quantity and 在途数量 follow.
    ChangeAndSave(*bill, {12});
    ASSERT_TRUE(Saw(QStringLiteral(u"保存成功！"))) << LastBox();
    EXPECT_EQ(OnOrder("I0083"), i0083 + 12);
    EXPECT_EQ(OnOrder("I0001"), i0001 + 4);
    EXPECT_EQ(Disagreements(), QStringList());
}

// The batch goes out, the link breaks at the end of its upload: the resumed
// request is answered from the one run, the orders written back once.
TEST_F(OrderFigures, ACutDuringTheReceiptsSaveWritesBackOnce)
{
    tcptest::CuttingRelay::Limits limits;
    limits.MaxPiece = 0;
    // The relay sits between the client and the fixture's server. Only the proxy built here
    // connects through it; the direct desktop talks to the server as usual.
    tcptest::CuttingRelay relay(server->Port(), 0, limits, 1u);
    TVKTCPClient tcp(tcptest::FastIntervals());
    auto *proxy = new ArmingKQW;
    proxy->AddRef();
    proxy->Address = QStringLiteral("127.0.0.1:%1").arg(relay.Port());
    proxy->DataContext = tcp.AddDataConnection(QStringLiteral("127.0.0.1"), relay.Port());
    proxy->ReplyTimeLimitMs = 60000;
    proxies.push_back(proxy);
    // The relay is armed only when the save's batch is about to go out, so the loads made while
    // building and opening the bill pass uncut.
    proxy->BeforeBatch = [&] { relay.CutWhenClientSends("VKBUFFOVER;", 1); };
    Desktop direct = NewDesktop();
    const double i0083 = OnOrder("I0083");

    // The receipt is built through the direct desktop, and only its save is switched to the
    // relayed proxy.
    auto bill = NewReceipt(*direct.proxy, QStringLiteral("SH-CUT"), TwoOrders(10, 5, 3));
    bill->Proxy = proxy;
    bill->show();
    QTest::mouseClick(SaveButton(*bill), Qt::LeftButton);
    // Exactly one cut must fire and the save must still report success. The later counts show the
    // resumed request did not run the batch again: 3 entry rows, not 6, and LineA1 at 10 in rather
    // than 20.
    EXPECT_EQ(relay.TriggeredCuts(), 1);
    ASSERT_TRUE(Saw(QStringLiteral(u"保存成功！"))) << LastBox();
    const QString key = bill->Cds1().fieldByName(QStringLiteral("VKI")).asString();
    EXPECT_EQ(Value(QStringLiteral("select count(*) from POInStockEntry where MASVKI='") + key + "'"), 3);
    EXPECT_EQ(Line(LineA1), QStringLiteral("10|27"));
    EXPECT_EQ(Line(LineB1), QStringLiteral("3|5"));
    EXPECT_EQ(Total(OrderA), 15);
    EXPECT_EQ(OnOrder("I0083"), i0083 - 10);
    EXPECT_EQ(Disagreements(), QStringList());
}

// One desktop asks "是否反审?" of a receipt; meanwhile another saves and
// audits a delivery of its goods. The first desktop's batch is refused by its
// check and changes nothing.
TEST_F(OrderFigures, AnUnauditWaitingAtItsQuestionIsRefusedOnceAnotherDesktopDeliveredTheGoods)
{
    Desktop first = NewDesktop();
    Desktop second = NewDesktop();
    auto receipt = Open(*first.proxy, ReceiptModule, QStringLiteral("POInStock"), SampleReceipt);
    // Audits the sample receipt first, so the later ActAExecute on the same window is its unaudit,
    // which asks "是否反审?".
    receipt->ActAExecute();
    ASSERT_EQ(Status(QStringLiteral("POInStock"), SampleReceipt), 1) << LastBox();

    QString deliveryKey;
    QStringList afterDelivery;
    bool delivered = false;
    // The delivery's own save and audit raise boxes of their own, and these pass through this
    // handler too. The delivered flag keeps the handler from building a second delivery on them.
    onBox = [&](const QString &text) {
        if (text != QStringLiteral(u"是否反审?") || delivered)
            return;
        delivered = true;
        auto delivery = NewBill(*second.proxy, DeliveryModule, QStringLiteral("SOOutStock"));
        delivery->Cds1().fieldByName(QStringLiteral("FCustomer")).setAsString(QStringLiteral("C001"));
        delivery->Cds1().fieldByName(QStringLiteral("FStock")).setAsString(QStringLiteral("W01"));
        // Deliveries issue from a cost layer: the audited receipt's own.
        const QString layer =
            Rows(QStringLiteral("select top 1 VKI from FIFOLayer_V where FItem='I0088' order by VKI")).value(0);
        // It takes 30 of I0088 from W01 on the layer found above. This leaves 5 of the receipt's
        // 35, which the last check expects.
        vk::DataSet &line = *delivery->DetailDataSet(QStringLiteral("Cdss"));
        line.append();
        line.fieldByName(QStringLiteral("VKI")).setAsString(NewKey());
        line.fieldByName(QStringLiteral("MASVKI"))
            .setAsString(delivery->Cds1().fieldByName(QStringLiteral("VKI")).asString());
        line.fieldByName(QStringLiteral("FEntryID")).setValue(1);
        line.fieldByName(QStringLiteral("FItem")).setAsString(QStringLiteral("I0088"));
        line.fieldByName(QStringLiteral("FQty")).setValue(30);
        line.fieldByName(QStringLiteral("FPrice")).setValue(50);
        line.fieldByName(QStringLiteral("FAmount")).setValue(1500);
        line.fieldByName(QStringLiteral("FLayer")).setAsString(layer);
        line.post();
        deliveryKey = delivery->Cds1().fieldByName(QStringLiteral("VKI")).asString();
        QString notices, condition;
        // If the delivery's save fails, the handler stops here. deliveryKey is already set, so the
        // status assertion after the unaudit reports it.
        if (!delivery->SaveBill(notices, condition))
            return;
        delivery->setWindowTitle(QStringLiteral(u"修改"));
        delivery->ReloadBill(notices, condition);
        delivery->ActAExecute();
        // The snapshot is taken after the second desktop's delivery is audited but before the
        // first desktop's unaudit goes on. Any change made by the refused batch would show against
        // it.
        afterDelivery = Snapshot();
    };
    boxes.clear();
    // This is the unaudit. The hook answers its question Yes only after onBox has let the other
    // desktop deliver the goods.
    receipt->ActAExecute();
    onBox = nullptr;
    ASSERT_TRUE(delivered);
    ASSERT_EQ(Status(QStringLiteral("SOOutStock"), deliveryKey), 1) << LastBox();
    // The refusal is matched by its first line only, since the text goes on after the \r.
    EXPECT_TRUE(std::any_of(boxes.begin(), boxes.end(), [](const QString &b) {
        return b.startsWith(QStringLiteral(u"提交反审不成功！\r"));
    })) << LastBox();
    EXPECT_EQ(Status(QStringLiteral("POInStock"), SampleReceipt), 1);
    EXPECT_EQ(Snapshot(), afterDelivery);
    EXPECT_EQ(Value(QStringLiteral("select FQty from ICInventory where FStock='W01' and FMaterialID='I0088'")), 5);
}

// 销售订单: its customer counts it while it is audited, and 单据日志 notes each
// save, audit and unaudit with the user's name and id, quotes and all.
TEST_F(OrderFigures, ASalesOrderCountsForItsCustomerAndIsLogged)
{
    Desktop d = NewDesktop();
    // The customer and bill number come from the stored order itself, so the expected log rows do
    // not depend on fixed sample values.
    const QString customer =
        Rows(QStringLiteral("select FCustomer from SOOrder where VKI='") + OpenSalesOrder + "'").value(0);
    const QString billNo =
        Rows(QStringLiteral("select FBillNo from SOOrder where VKI='") + OpenSalesOrder + "'").value(0);
    auto count = [&] {
        return Value(QStringLiteral("select FOpenOrders from Customer where FNumber='") + customer + "'");
    };
    const double open = count();
    const QString user = UserName;
    // The global UserName is put back on scope exit, even when an ASSERT returns early, so later
    // tests keep the fixture's user.
    struct Restore {
        const QString &user;
        ~Restore() { UserName = user; }
    } restore{user};
    // The quote in the name checks that the log's insert copes with it: the log must hold O'Neil
    // exactly.
    UserName = QStringLiteral("O'Neil");
    auto bill = Open(*d.proxy, SalesOrderModule, QStringLiteral("SOOrder"), OpenSalesOrder);
    bill->show();
    // ActAExecute audits an unaudited order and unaudits an audited one. Here the first call
    // audits and raises the count by one, and the next call unaudits and takes it back.
    bill->ActAExecute();
    ASSERT_EQ(Status(QStringLiteral("SOOrder"), OpenSalesOrder), 1) << LastBox();
    EXPECT_EQ(count(), open + 1);
    bill->ActAExecute();
    ASSERT_EQ(Status(QStringLiteral("SOOrder"), OpenSalesOrder), 0) << LastBox();
    EXPECT_EQ(count(), open);
    // A plain save is logged too, and moves no count.
    ChangeAndSave(*bill, {});
    ASSERT_TRUE(Saw(QStringLiteral(u"保存成功！"))) << LastBox();
    EXPECT_EQ(count(), open);
    // The audit and unaudit each once; the saves (the window's own before an action, and the plain one) as 修改.
    QStringList logged =
        Rows(QStringLiteral("select FAction, FModuleName, FBillNo, FUser, FUserID, FBillVKI from BillLog"));
    const QString rest = QStringLiteral(u"|销售订单|") + billNo + QStringLiteral("|O'Neil|") + VkUser +
                         QLatin1Char('|') + OpenSalesOrder;
    EXPECT_EQ(logged.count(QStringLiteral(u"审核") + rest), 1) << logged.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(logged.count(QStringLiteral(u"反审") + rest), 1);
    EXPECT_GE(logged.count(QStringLiteral(u"修改") + rest), 1);
    // Every BillLog row read must carry this order's name, number, user, user id and key. Any
    // other logged row fails the check.
    EXPECT_EQ(logged.filter(rest).size(), logged.size());
}

// A receipt's unaudit takes back 可用数量 first, the column deliveries take at
// their save: with 30 of its 35 delivered meanwhile it is refused and nothing moves.
TEST_F(OrderFigures, AReceiptsUnauditNeverTakesAvailableStockBelowZero)
{
    Desktop d = NewDesktop();
    auto stock = [&] {
        // Returns "FQty|FUseQty" for I0088 in W01. The test needs exactly one such row.
        return Rows(QStringLiteral("select FQty, FUseQty from ICInventory where FStock='W01' and FMaterialID='I0088'"));
    };
    auto receipt = Open(*d.proxy, ReceiptModule, QStringLiteral("POInStock"), SampleReceipt);
    receipt->ActAExecute();
    ASSERT_EQ(Status(QStringLiteral("POInStock"), SampleReceipt), 1) << LastBox();
    const QStringList received = stock();
    ASSERT_EQ(received.size(), 1);
    // 30 delivered from a layer of another receipt.
    const QString layer =
        Rows(QStringLiteral("select top 1 VKI from FIFOLayer_V where FUseQty >= 30 and FBillVKI <> '") + SampleReceipt +
             QStringLiteral("' order by FDate"))
            .value(0);
    ASSERT_TRUE(layer.startsWith(QLatin1Char('{')));
    auto delivery = NewBill(*d.proxy, DeliveryModule, QStringLiteral("SOOutStock"));
    delivery->Cds1().fieldByName(QStringLiteral("FCustomer")).setAsString(QStringLiteral("C001"));
    delivery->Cds1().fieldByName(QStringLiteral("FStock")).setAsString(QStringLiteral("W01"));
    vk::DataSet &lines = *delivery->DetailDataSet(QStringLiteral("Cdss"));
    lines.append();
    lines.fieldByName(QStringLiteral("VKI")).setAsString(NewKey());
    lines.fieldByName(QStringLiteral("MASVKI"))
        .setAsString(delivery->Cds1().fieldByName(QStringLiteral("VKI")).asString());
    lines.fieldByName(QStringLiteral("FEntryID")).setValue(1);
    lines.fieldByName(QStringLiteral("FItem")).setAsString(QStringLiteral("I0088"));
    lines.fieldByName(QStringLiteral("FQty")).setValue(30);
    lines.fieldByName(QStringLiteral("FLayer")).setAsString(layer);
    lines.post();
    boxes.clear();
    // The delivery is only saved, not audited. Its save already takes 30 from FUseQty, as the next
    // assertion checks, while the stock rows stay otherwise as they were.
    QTest::mouseClick(SaveButton(*delivery), Qt::LeftButton);
    ASSERT_TRUE(Saw(QStringLiteral(u"保存成功！"))) << LastBox();
    const QStringList delivered = stock();
    ASSERT_EQ(delivered.value(0).section(QLatin1Char('|'), 1).toDouble() + 30,
              received.value(0).section(QLatin1Char('|'), 1).toDouble());

    // The receipt is reopened so its window reads the stored state after the delivery. ActAExecute
    // on an audited bill then attempts the unaudit.
    receipt = Open(*d.proxy, ReceiptModule, QStringLiteral("POInStock"), SampleReceipt);
    boxes.clear();
    receipt->ActAExecute();
    EXPECT_EQ(Status(QStringLiteral("POInStock"), SampleReceipt), 1);
    EXPECT_TRUE(std::any_of(boxes.begin(), boxes.end(), [](const QString &b) {
        return b.startsWith(QStringLiteral(u"本单据存在负库存不能反审\r"));
    })) << LastBox();
    // After the refusal, the status is still audited and both stock columns stay exactly as the
    // delivery left them.
    EXPECT_EQ(stock(), delivered);
}

// A sales order entered in the window: its line's 已发货数量 starts at 0, so its
// audit makes the delivery draft of what is still to deliver. The table starts
// the column at 0 too, for rows written without it.
TEST_F(OrderFigures, ASalesOrderEnteredInTheWindowAuditsAndDraftsItsDelivery)
{
    Desktop d = NewDesktop();
    // A single line of 7 of I0111 at 3. Its 已发货数量 is never set by the window, so the stored 0 has
    // to come from the save.
    auto bill = NewSalesOrder(*d.proxy, {{QStringLiteral("I0111"), 7}}, 3);
    const QString key = bill->Cds1().fieldByName(QStringLiteral("VKI")).asString();
    boxes.clear();
    QTest::mouseClick(SaveButton(*bill), Qt::LeftButton);
    ASSERT_TRUE(Saw(QStringLiteral(u"保存成功！"))) << LastBox();
    EXPECT_EQ(Rows(QStringLiteral("select FOutQty from SOOrderEntry where MASVKI='") + key + "'"),
              QStringList{QStringLiteral("0")});
    // Reopening loads the stored, unaudited order, so ActAExecute audits it. The delivery draft is
    // found through its FSrurceVKI pointing at the order.
    bill = Open(*d.proxy, SalesOrderModule, QStringLiteral("SOOrder"), key);
    boxes.clear();
    bill->ActAExecute();
    ASSERT_EQ(Status(QStringLiteral("SOOrder"), key), 1) << LastBox();
    EXPECT_EQ(Rows(QStringLiteral("select e.FQty from SOOutStockEntry e inner join SOOutStock h on h.VKI = e.MASVKI "
                                  "where h.FSrurceVKI='") +
                   key + "'"),
              QStringList{QStringLiteral("7")});

    // The raw insert omits FOutQty and FCloseQty, so reading them back as "0|0" shows the table's
    // own defaults.
    Sql("DEMODATA",
        "INSERT INTO SOOrderEntry (VKI, MASVKI, FEntryID, FItem, FQty) VALUES (NEWID(), NEWID(), 1, 'I0001', 2)");
    EXPECT_EQ(Rows(QStringLiteral("select FOutQty, FCloseQty from SOOrderEntry where FItem='I0001' and FQty=2")),
              QStringList{QStringLiteral("0|0")});
}

// A sales order of fractions on many lines of one item, audited, unaudited and audited again: each
// audit's delivery draft takes exactly its open quantity from 可用数量, each unaudit gives it back.
TEST_F(OrderFigures, ASalesOrdersDraftTakesAndGivesBackFractionsExactly)
{
    Desktop d = NewDesktop();
    const QString i0111 = QStringLiteral("I0111"), i0112 = QStringLiteral("I0112");
    // I0111 comes on three lines totalling 0.33 + 0.33 + 0.34 = 1, and I0112 on one line of 2.5.
    auto bill = NewSalesOrder(*d.proxy, {{i0111, 0.33}, {i0111, 0.33}, {i0111, 0.34}, {i0112, 2.5}}, 3);
    const QString key = bill->Cds1().fieldByName(QStringLiteral("VKI")).asString();
    boxes.clear();
    QTest::mouseClick(SaveButton(*bill), Qt::LeftButton);
    ASSERT_TRUE(Saw(QStringLiteral(u"保存成功！"))) << LastBox();
    const auto available = [&] {
        return Rows(QStringLiteral("select FMaterialID, SUM(FUseQty) from ICInventory where FStock='W02' and "
                                   "FMaterialID in ('I0111', 'I0112') group by FMaterialID order by FMaterialID"));
    };
    const QStringList before = available();
    ASSERT_EQ(before.size(), 2);
    // The expected figures after an audit are computed by the database itself, as the available
    // quantity less 1 and 2.5. They therefore come back in the same format as the rows of
    // available().
    const QStringList taken = Rows(QStringLiteral(
        "select FMaterialID, SUM(FUseQty) - CASE FMaterialID WHEN 'I0111' THEN 1 ELSE 2.5 END from ICInventory "
        "where FStock='W02' and FMaterialID in ('I0111', 'I0112') group by FMaterialID order by FMaterialID"));
    // Two rounds show that an audit after an unaudit takes the same amounts again. Each action
    // reopens the bill so it starts from the stored status, and each unaudit must leave no
    // delivery draft behind.
    for (int round = 1; round <= 2; ++round) {
        bill = Open(*d.proxy, SalesOrderModule, QStringLiteral("SOOrder"), key);
        boxes.clear();
        bill->ActAExecute();
        ASSERT_EQ(Status(QStringLiteral("SOOrder"), key), 1) << LastBox();
        EXPECT_EQ(available(), taken) << "audit " << round;
        bill = Open(*d.proxy, SalesOrderModule, QStringLiteral("SOOrder"), key);
        boxes.clear();
        bill->ActAExecute();
        ASSERT_EQ(Status(QStringLiteral("SOOrder"), key), 0) << LastBox();
        EXPECT_EQ(available(), before) << "unaudit " << round;
        EXPECT_EQ(Value(QStringLiteral("select count(*) from SOOutStock where FSrurceVKI='") + key + "'"), 0);
    }
}

} // namespace
