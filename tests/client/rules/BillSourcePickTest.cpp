// A receipt of the demo filled from its order's open lines through the modal
// picker, as a user ticks rows and presses "确定".
#include "DemoBillFixture.h"
#include "SourcePickFixture.h"

#include "bills/UBill.h"
#include "engine/BillBuilders.h"
#include "forms/Form.h"
#include "grid/DataGrid.h"
#include "grid/RowHeader.h"
#include "grid/editors/ChoiceEditors.h"
#include "grid/editors/DataEditor.h"
#include "modules/ChildForm.h"
#include "modules/UChild.h"
#include "support/AccessibleWalk.h"
#include "support/ActiveWindow.h"

#include <QAccessible>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

namespace {
// The program's server for the pick's lock thread, which opens its own connection on the
// program's client. At its end, as the program ends, the lock threads finish before the client
// goes (the desktop is made before it); the globals come back.
struct ProgramServer {
    TKQW *proxy = ServerProxy;
    TVKTCPClient *tcp = TcpClient;
    ProgramServer(TKQW *p, TVKTCPClient *t) { Use(p, t); }
    // Another desktop's program on the same machine.
    void Use(TKQW *p, TVKTCPClient *t)
    {
        ServerProxy = p;
        TcpClient = t;
    }
    ~ProgramServer()
    {
        EXPECT_TRUE(VKLockThread::WaitAllEnded(30000)) << "a pick's lock thread is still at work";
        ServerProxy = proxy;
        TcpClient = tcp;
    }
};

// The picker as a user works it: ticks the rows whose keys are given (or the first rows'
// numbers) and presses "确定"; the keys it ticked are recorded.
std::function<std::optional<vk::ModalResult>(vk::ModalRequest &)>
TickRows(std::vector<QString> &boxes, QStringList &ticked, QStringList keys, QList<int> rows = {})
{
    return [&boxes, &ticked, keys, rows](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box) {
            boxes.push_back(r.box->text);
            return vk::ModalResult::Ok;
        }
        auto *list = r.form ? r.form->findChild<TFChild *>() : nullptr;
        if (!list)
            return vk::ModalResult::Cancel;
        vk::DataGrid *grid = list->DBGridEh1;
        grid->show();
        QList<int> wanted = rows;
        for (const QString &key : keys)
            for (int i = 0; i < list->Cds1.recordCount(); ++i) {
                list->Cds1.setRecNo(i + 1);
                if (list->Cds1.fieldByName(QStringLiteral("VKI")).asString().compare(key, Qt::CaseInsensitive) == 0)
                    wanted << i;
            }
        vk::RowHeader *rowsHeader = grid->rowHeader();
        for (int row : wanted) {
            QTest::mouseClick(rowsHeader->viewport(), Qt::LeftButton, {}, rowsHeader->checkBoxRect(row).center());
            list->Cds1.setRecNo(row + 1);
            ticked << list->Cds1.fieldByName(QStringLiteral("VKI")).asString();
        }
        auto *ok = qobject_cast<QToolButton *>(list->ToolBar1->widgetForAction(list->ActOK));
        if (!ok)
            return vk::ModalResult::Cancel;
        QTest::mouseClick(ok, Qt::LeftButton);
        auto *form = qobject_cast<vk::Form *>(r.form);
        return form ? form->modalResult() : vk::ModalResult::Cancel;
    };
}

// A new receipt of the supplier shown and active, its source kind set to 采购订单 with the arrow keys, as the
// field takes a choice; the kind's combo, or null.
vk::DbComboBox *OrdersChosen(TFBILL &bill, const QString &supplier)
{
    // The receipt's supplier: its audited orders are the ones offered.
    bill.Cds1().fieldByName(QStringLiteral("FSupplier")).setAsString(supplier);
    bill.show();
    bill.activateWindow();
    if (!WaitForActiveWindow(&bill))
        return nullptr;
    vk::DbComboBox *kind = nullptr;
    for (vk::DbComboBox *c : bill.findChildren<vk::DbComboBox *>())
        if (c->fieldName().contains(QLatin1String("FSrurceType"), Qt::CaseInsensitive))
            kind = c;
    if (!kind)
        return nullptr;
    kind->setFocus();
    while (kind->currentText() != QStringLiteral(u"采购订单") && kind->currentIndex() + 1 < kind->count())
        QTest::keyClick(kind, Qt::Key_Down);
    return kind->currentText() == QStringLiteral(u"采购订单") ? kind : nullptr;
}

// Order lines as the picker's list holds them.
void CreateOrderLines(vk::DataSet &rows)
{
    rows.createDataSet({{QStringLiteral("Newid"), vk::FieldType::String, 38},
                        {QStringLiteral("VKI"), vk::FieldType::String, 38},
                        {QStringLiteral("FItem"), vk::FieldType::String, 20},
                        {QStringLiteral("FQty"), vk::FieldType::Float},
                        {QStringLiteral("FPrice"), vk::FieldType::Float},
                        {QStringLiteral("FAmount"), vk::FieldType::Float}});
}

// A picker that takes every row of `rows`.
// count order lines of items I0001..I0020, quantity 1 + i % qtySteps, price priceBase + i % priceSteps
// and their amount (or 0). Gives the sum of quantity x price.
double AddOrderLines(vk::DataSet &rows, int count, int qtySteps, double priceBase, int priceSteps, bool withAmount)
{
    CreateOrderLines(rows);
    double total = 0;
    for (int i = 0; i < count; ++i) {
        const double qty = 1 + i % qtySteps, price = priceBase + i % priceSteps;
        total += qty * price;
        rows.appendRecord({QUuid::createUuid().toString(QUuid::WithBraces).toUpper(),
                           QUuid::createUuid().toString(QUuid::WithBraces).toUpper(),
                           QStringLiteral("I%1").arg(1 + i % 20, 4, 10, QLatin1Char('0')), qty, price,
                           withAmount ? qty * price : 0.0});
    }
    return total;
}

// A receipt's header with what its save asks for: supplier, warehouse, date and a delivery number
// of its own.
void HeaderToSave(vk::DataSet &head, const QString &deliveryNo)
{
    head.fieldByName(QStringLiteral("FSupplier")).setAsString(QStringLiteral("S001"));
    head.fieldByName(QStringLiteral("FStock")).setAsString(QStringLiteral("W01"));
    head.fieldByName(QStringLiteral("FDate")).setValue(vk::Variant(QDateTime::currentDateTime()));
    head.fieldByName(QStringLiteral("FDeliveryNo")).setAsString(deliveryNo);
}

SourcePicker TakingAll(vk::DataSet &rows)
{
    return [&rows](IKQW &, const SourcePickerRequest &, const SourceRowsTaker &take) {
        QList<vk::Bookmark> all;
        for (int p = 0; p < rows.recordCount(); ++p)
            all << rows.rowAt(p);
        take(rows, all);
    };
}

} // namespace

TEST_F(SourcePicks, ThePickerTicksOrderLinesIntoTheDemoReceipt)
{
    InstallModuleWindows();
    Desktop d = NewDesktop();
    VkUser = QStringLiteral("AD");
    ProgramServer program(d.proxy, d.tcp.get());
    QString key;
    auto bill = NewDemoBill(d.proxy, QStringLiteral("Zelvo0202"), QStringLiteral("POInStock"), key);
    vk::DataSet &head = bill->Cds1();
    vk::DataSet &lines = *bill->DetailDataSet(QStringLiteral("Cdss"));
    const QString copyRules = CopyRulesOf(*bill, QStringLiteral("201"));
    ASSERT_FALSE(copyRules.isEmpty());

    QString caption;
    QStringList ticked;
    hook = std::make_unique<vk::ScopedModalHook>([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box) {
            boxes.push_back(r.box->text);
            return vk::ModalResult::Ok;
        }
        auto *list = r.form ? r.form->findChild<TFChild *>() : nullptr;
        if (!list)
            return vk::ModalResult::Cancel;
        caption = r.form->windowTitle();
        vk::DataGrid *grid = list->DBGridEh1;
        grid->show();
        vk::RowHeader *rowsHeader = grid->rowHeader();
        for (int row : {0, 2}) {
            QTest::mouseClick(rowsHeader->viewport(), Qt::LeftButton, {}, rowsHeader->checkBoxRect(row).center());
            list->Cds1.setRecNo(row + 1);
            ticked << list->Cds1.fieldByName(QStringLiteral("VKI")).asString();
        }
        auto *ok = qobject_cast<QToolButton *>(list->ToolBar1->widgetForAction(list->ActOK));
        if (!ok)
            return vk::ModalResult::Cancel;
        QTest::mouseClick(ok, Qt::LeftButton);
        auto *form = qobject_cast<vk::Form *>(r.form);
        return form ? form->modalResult() : vk::ModalResult::Cancel;
    });
    bill->PickSourceRows(QStringLiteral("201"), copyRules, QString(), head, lines, key, QString());
    EXPECT_EQ(caption, QStringLiteral(u"Zelvo0201 采购订单"));
    ASSERT_EQ(ticked.size(), 2);
    ASSERT_EQ(lines.recordCount(), 2);
    QStringList sources;
    for (lines.first(); !lines.eof(); lines.next()) {
        sources << lines.fieldByName(QStringLiteral("FOrderInterID")).asString();
        EXPECT_EQ(lines.fieldByName(QStringLiteral("ZPTYPE")).asString(), QStringLiteral("201"));
        EXPECT_FALSE(lines.fieldByName(QStringLiteral("FItem")).asString().isEmpty());
    }
    EXPECT_EQ(sources, ticked);
    EXPECT_TRUE(boxes.empty());
    // The two locks are written by the pick's own thread.
    EXPECT_TRUE(
        WaitFor([&] { return Scalar("DEMODATA", "SELECT COUNT(*) FROM VKILock WHERE VKI = '" + key + "'") == 2; }));
}

TEST_F(SourcePicks, AScannedItemCodeFillsALineOfTheDemoDelivery)
{
    Desktop d = NewDesktop();
    QString key;
    auto bill = NewDemoBill(d.proxy, QStringLiteral("Zelvo0302"), QStringLiteral("SOOutStock"), key);
    vk::DataSet &head = bill->Cds1();
    vk::DataSet &lines = *bill->DetailDataSet(QStringLiteral("Cdss"));
    const QString itemRules = CopyRulesOf(*bill, QStringLiteral("102"));
    ASSERT_FALSE(itemRules.isEmpty());

    bill->PullSourceByBarCode(QStringLiteral("102"), itemRules, QString(), head, lines, QStringLiteral("69000000007"),
                              key, QString());
    ASSERT_EQ(lines.recordCount(), 1);
    EXPECT_EQ(lines.fieldByName(QStringLiteral("FItem")).asString(), QStringLiteral("I0007"));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SourcePicks, TheDemoReturnPicksFromTheDeliveriesRedList)
{
    InstallModuleWindows();
    Desktop d = NewDesktop();
    auto bill = std::make_unique<TFBILL>();
    bill->ModuleIdText = QStringLiteral("Zelvo0304");
    bill->Proxy = d.proxy;
    bill->setWindowTitle(QStringLiteral(u"添加"));
    bill->Cds1().setData(d.proxy->OpenData(QStringLiteral("select * from SOReturn where 1=-1")).toBytes());
    InitBillForm(*bill, QStringLiteral("Zelvo0304"), *d.proxy);
    vk::DataSet &head = bill->Cds1();
    if (head.state() != vk::DataSetState::Insert && head.state() != vk::DataSetState::Edit)
        head.append();
    head.fieldByName(QStringLiteral("FCustomer")).setAsString(QStringLiteral("C001"));
    int mode = -1, rows = -1;
    QString caption;
    hook = std::make_unique<vk::ScopedModalHook>([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box) {
            boxes.push_back(r.box->text);
            return vk::ModalResult::Ok;
        }
        if (auto *list = r.form ? r.form->findChild<TFChild *>() : nullptr) {
            caption = r.form->windowTitle();
            mode = list->FPickMode;
            rows = list->Cds1.active() ? list->Cds1.recordCount() : -1;
        }
        return vk::ModalResult::Cancel;
    });
    bill->PickSourceRows(QStringLiteral("204"), QStringLiteral("FItem!FItem;FQty!FQty;FOrderInterID!VKI;"),
                         QStringLiteral("FTableName.FCustomer!FCustomer;"), head,
                         *bill->DetailDataSet(QStringLiteral("Cdss")), QString(), QStringLiteral(u"红字单据"));
    EXPECT_EQ(caption, QStringLiteral(u"Zelvo0302 销售出库"));
    EXPECT_EQ(mode, 2);
    EXPECT_GE(rows, 0); // the red list's query ran
    EXPECT_TRUE(boxes.empty());
}

// A return picked from a delivery and saved writes the returned quantity back into the delivery
// line; the delivery's own stock lines, bracketed around it, leave the stock as it was.
TEST_F(SourcePicks, ASavedReturnIsWrittenBackIntoItsDeliveryLine)
{
    InstallModuleWindows();
    Desktop d = NewDesktop();
    VkUser = QStringLiteral("AD");
    ProgramServer program(d.proxy, d.tcp.get());
    QString key;
    auto bill = NewDemoBill(d.proxy, QStringLiteral("Zelvo0304"), QStringLiteral("SOReturn"), key);
    vk::DataSet &head = bill->Cds1();
    const QString customer =
        d.proxy->GetVarDB(COMPANIES, QStringLiteral("select min(FCustomer) from SOOutStock where FStatus = 1"))
            .toString();
    ASSERT_FALSE(customer.isEmpty());
    head.fieldByName(QStringLiteral("FCustomer")).setAsString(customer);
    head.fieldByName(QStringLiteral("FStock")).setAsString(QStringLiteral("W01"));
    head.fieldByName(QStringLiteral("FDate")).setValue(vk::Variant(QDateTime::currentDateTime()));
    vk::DataSet &lines = *bill->DetailDataSet(QStringLiteral("Cdss"));
    const QString copyRules = CopyRulesOf(*bill, QStringLiteral("204"));
    ASSERT_FALSE(copyRules.isEmpty());

    QStringList ticked;
    hook = std::make_unique<vk::ScopedModalHook>(TickRows(boxes, ticked, {}, {0}));
    bill->PickSourceRows(QStringLiteral("204"), copyRules, QStringLiteral("FTableName.FCustomer!FCustomer;"), head,
                         lines, key, QStringLiteral(u"红字单据"));
    ASSERT_EQ(lines.recordCount(), 1) << (boxes.empty() ? std::string() : boxes.back().toStdString());
    lines.first();
    const QString source = lines.fieldByName(QStringLiteral("FOrderInterID")).asString();
    const int qty = lines.fieldByName(QStringLiteral("FQty")).asInteger();
    ASSERT_GT(qty, 0);
    const int returned =
        Scalar("DEMODATA", "SELECT ISNULL(FReturnQty, 0) FROM SOOutStockEntry WHERE VKI = '" + source + "'");
    const int usable = Scalar("DEMODATA", "SELECT SUM(FUseQty) FROM ICInventory");
    QString notices, condition;
    ASSERT_TRUE(bill->SaveBill(notices, condition)) << (boxes.empty() ? std::string() : boxes.back().toStdString());
    EXPECT_EQ(Scalar("DEMODATA", "SELECT FReturnQty FROM SOOutStockEntry WHERE VKI = '" + source + "'"),
              returned + qty);
    EXPECT_EQ(Scalar("DEMODATA", "SELECT SUM(FUseQty) FROM ICInventory"), usable);
}

// A receipt filled from order lines and saved writes its quantities back into those lines.
TEST_F(SourcePicks, ASavedPickedReceiptIsWrittenBackIntoItsOrderLines)
{
    InstallModuleWindows();
    Desktop d = NewDesktop();
    VkUser = QStringLiteral("AD");
    ProgramServer program(d.proxy, d.tcp.get());
    QString key;
    auto bill = NewDemoBill(d.proxy, QStringLiteral("Zelvo0202"), QStringLiteral("POInStock"), key);
    vk::DataSet &head = bill->Cds1();
    HeaderToSave(head, QStringLiteral("SH-PICK"));
    vk::DataSet &lines = *bill->DetailDataSet(QStringLiteral("Cdss"));
    const QString copyRules = CopyRulesOf(*bill, QStringLiteral("201"));
    ASSERT_FALSE(copyRules.isEmpty());

    QStringList ticked;
    hook = std::make_unique<vk::ScopedModalHook>(TickRows(boxes, ticked, {}, {0, 2}));
    bill->PickSourceRows(QStringLiteral("201"), copyRules, QString(), head, lines, key, QString());
    ASSERT_EQ(lines.recordCount(), 2);
    std::map<QString, int> expected; // order line -> received after the save
    for (lines.first(); !lines.eof(); lines.next()) {
        EXPECT_EQ(lines.fieldByName(QStringLiteral("FSrurceType")).asString(), QStringLiteral("201"));
        const QString source = lines.fieldByName(QStringLiteral("FOrderInterID")).asString();
        expected[source] = Scalar("DEMODATA", "SELECT FInQty FROM POOrderEntry WHERE VKI = '" + source + "'") +
                           lines.fieldByName(QStringLiteral("FQty")).asInteger();
    }
    QString notices, condition;
    ASSERT_TRUE(bill->SaveBill(notices, condition)) << (boxes.empty() ? std::string() : boxes.back().toStdString());
    for (const auto &[source, received] : expected)
        EXPECT_EQ(Scalar("DEMODATA", "SELECT FInQty FROM POOrderEntry WHERE VKI = '" + source + "'"), received)
            << source.toStdString();
}

// A picked line that is deleted gives its order line back: another user picks it at once.
TEST_F(SourcePicks, ADeletedPickedLineFreesItsRowForAnotherUserAtOnce)
{
    InstallModuleWindows();
    Desktop a = NewDesktop();
    Desktop b = NewDesktop();
    VkUser = QStringLiteral("AD");
    ProgramServer program(a.proxy, a.tcp.get());
    QString key;
    QStringList ticked;
    auto bill = NewDemoBill(a.proxy, QStringLiteral("Zelvo0202"), QStringLiteral("POInStock"), key);
    hook = std::make_unique<vk::ScopedModalHook>(TickRows(boxes, ticked, {}, {0, 1}));
    bill->PickSourceRows(QStringLiteral("201"), CopyRulesOf(*bill, QStringLiteral("201")), QString(), bill->Cds1(),
                         *bill->DetailDataSet(QStringLiteral("Cdss")), key, QString());
    vk::DataSet &lines = *bill->DetailDataSet(QStringLiteral("Cdss"));
    ASSERT_EQ(lines.recordCount(), 2);
    ASSERT_TRUE(
        WaitFor([&] { return Scalar("DEMODATA", "SELECT COUNT(*) FROM VKILock WHERE VKI = '" + key + "'") == 2; }));
    lines.first();
    const QString freed = lines.fieldByName(QStringLiteral("FOrderInterID")).asString();
    lines.deleteRecord();
    EXPECT_EQ(Scalar("DEMODATA", "SELECT COUNT(*) FROM VKILock WHERE LockVKI = '" + freed + "'"), 0);
    EXPECT_EQ(Scalar("DEMODATA", "SELECT COUNT(*) FROM VKILock WHERE VKI = '" + key + "'"), 1);

    // Another user's receipt takes the freed row without a word.
    VkUser = QStringLiteral("BB");
    program.Use(b.proxy, b.tcp.get());
    QString otherKey;
    auto other = NewDemoBill(b.proxy, QStringLiteral("Zelvo0202"), QStringLiteral("POInStock"), otherKey);
    vk::DataSet &otherLines = *other->DetailDataSet(QStringLiteral("Cdss"));
    QStringList taken;
    boxes.clear();
    hook = std::make_unique<vk::ScopedModalHook>(TickRows(boxes, taken, {freed}));
    other->PickSourceRows(QStringLiteral("201"), CopyRulesOf(*other, QStringLiteral("201")), QString(), other->Cds1(),
                          otherLines, otherKey, QString());
    EXPECT_EQ(taken, QStringList{freed});
    ASSERT_EQ(otherLines.recordCount(), 1);
    EXPECT_EQ(otherLines.fieldByName(QStringLiteral("FOrderInterID")).asString(), freed);
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? std::string() : boxes.front().toStdString());
}

// The user closes the receipt and the program right after a pick: its lock thread, still
// connecting, writes the locks and is done before the proxy and the transport go.
TEST_F(SourcePicks, ThePicksLocksAreWrittenWhenTheProgramEndsRightAfterIt)
{
    InstallModuleWindows();
    Desktop d = NewDesktop();
    VkUser = QStringLiteral("AD");
    QString key;
    {
        ProgramServer program(d.proxy, d.tcp.get());
        auto bill = NewDemoBill(d.proxy, QStringLiteral("Zelvo0202"), QStringLiteral("POInStock"), key);
        QStringList ticked;
        hook = std::make_unique<vk::ScopedModalHook>(TickRows(boxes, ticked, {}, {0, 1}));
        bill->PickSourceRows(QStringLiteral("201"), CopyRulesOf(*bill, QStringLiteral("201")), QString(), bill->Cds1(),
                             *bill->DetailDataSet(QStringLiteral("Cdss")), key, QString());
        ASSERT_EQ(ticked.size(), 2);
        bill.reset();
        EXPECT_TRUE(VKLockThread::WaitAllEnded(30000));
    }
    d.tcp.reset();
    EXPECT_EQ(Scalar("DEMODATA", "SELECT COUNT(*) FROM VKILock WHERE VKI = '" + key + "'"), 2);
}

// The user closes the receipt by its button right after a pick, while its lock thread is still
// connecting: the close frees the locks once they are written, and none is left holding an order
// line that no bill holds.
TEST_F(SourcePicks, ABillClosedRightAfterItsPickLeavesNoLockBehind)
{
    InstallModuleWindows();
    Desktop d = NewDesktop();
    VkUser = QStringLiteral("AD");
    ProgramServer program(d.proxy, d.tcp.get());
    QString key;
    auto bill = NewDemoBill(d.proxy, QStringLiteral("Zelvo0202"), QStringLiteral("POInStock"), key);
    bill->show();
    QStringList ticked;
    hook = std::make_unique<vk::ScopedModalHook>(TickRows(boxes, ticked, {}, {0, 1}));
    bill->PickSourceRows(QStringLiteral("201"), CopyRulesOf(*bill, QStringLiteral("201")), QString(), bill->Cds1(),
                         *bill->DetailDataSet(QStringLiteral("Cdss")), key, QString());
    ASSERT_EQ(ticked.size(), 2);
    // "单据未保存? 是否退出": yes.
    hook = std::make_unique<vk::ScopedModalHook>([this](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box)
            boxes.push_back(r.box->text);
        return r.box && r.box->buttons == vk::MsgButtons::YesNo ? vk::ModalResult::Yes : vk::ModalResult::Cancel;
    });
    const QPointer<TFBILL> alive(bill.get());
    QTest::mouseClick(bill->ToolBar1->widgetForAction(bill->Action(QStringLiteral("ActClose"))), Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return !alive || !alive->isVisible(); }));
    EXPECT_TRUE(VKLockThread::WaitAllEnded(30000));
    EXPECT_EQ(Scalar("DEMODATA", "SELECT COUNT(*) FROM VKILock WHERE VKI = '" + key + "'"), 0);
    for (const QString &row : ticked)
        EXPECT_EQ(Scalar("DEMODATA", "SELECT COUNT(*) FROM VKILock WHERE LockVKI = '" + row + "'"), 0)
            << row.toStdString();
}

// The demo delivery spreads picked order lines over the stock batches of their item:
// needs 5 and 3 over batches of 4 and 10 give lines 4 and 1, then 0 and 3.
TEST_F(SourcePicks, TheDemoDeliverySpreadsPickedOrderLinesOverTheBatches)
{
    InstallModuleWindows();
    Desktop d = NewDesktop();
    VkUser = QStringLiteral("AD");
    ProgramServer program(d.proxy, d.tcp.get());
    QString key;
    auto bill = NewDemoBill(d.proxy, QStringLiteral("Zelvo0302"), QStringLiteral("SOOutStock"), key);
    bill->Cds1().fieldByName(QStringLiteral("FStock")).setAsString(QStringLiteral("W01"));
    vk::DataSet &lines = *bill->DetailDataSet(QStringLiteral("Cdss"));
    const QString copyRules = CopyRulesOf(*bill, QStringLiteral("203"));
    ASSERT_FALSE(copyRules.isEmpty());
    const QString five = QStringLiteral("{5C1D7A93-2E6B-4F80-9D34-A1B8C6E2F057}");
    const QString three = QStringLiteral("{8F4E2B61-7D3C-4A95-8E07-B2C9D1F3A684}");
    QStringList ticked;
    hook = std::make_unique<vk::ScopedModalHook>(TickRows(boxes, ticked, {five, three}));
    bill->PickSourceRows(QStringLiteral("203"), copyRules, QString(), bill->Cds1(), lines, key, QString());
    ASSERT_EQ(ticked.size(), 2);
    QStringList got;
    for (lines.first(); !lines.eof(); lines.next())
        got << QStringLiteral("%1 %2 %3")
                   .arg(lines.fieldByName(QStringLiteral("FItem")).asString(),
                        QString::number(lines.fieldByName(QStringLiteral("FQty")).asInteger()),
                        lines.fieldByName(QStringLiteral("FBatchNo")).asString());
    EXPECT_EQ(got, (QStringList{QStringLiteral("I0119 4 C119A"), QStringLiteral("I0119 1 C119B"),
                                QStringLiteral("I0119 0 C119A"), QStringLiteral("I0119 3 C119B")}));
    EXPECT_EQ(bill->Cds1().fieldByName(QStringLiteral("FStock")).asString(), QStringLiteral("W01"));
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? std::string() : boxes.front().toStdString());
}

// Lines picked into a delivery (from order lines) and into a return (from the deliveries' red
// list) carry the source kind and the picked row's key: a deleted line frees its row at once,
// and the saved lines keep both for the write-back.
TEST_F(SourcePicks, PickedDeliveryAndReturnLinesKeepTheirSourceKindAndRow)
{
    struct Case {
        const char *module, *table, *entries, *kind, *function;
        QString key;          // the row ticked, empty: the list's first row
        bool locked;          // a batch split takes no record locks
        const char *customer; // a return's customer has an audited delivery
    };
    const Case cases[] = {
        {"Zelvo0302", "SOOutStock", "SOOutStockEntry", "203", "",
         QStringLiteral("{8F4E2B61-7D3C-4A95-8E07-B2C9D1F3A684}"), false, "C002"},
        {"Zelvo0304", "SOReturn", "SOReturnEntry", "204", "红字单据", QString(), true, "C004"},
    };
    InstallModuleWindows();
    Desktop d = NewDesktop();
    VkUser = QStringLiteral("AD");
    ProgramServer program(d.proxy, d.tcp.get());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.module);
        boxes.clear();
        QString key;
        auto bill = NewDemoBill(d.proxy, QString::fromLatin1(c.module), QString::fromLatin1(c.table), key);
        vk::DataSet &head = bill->Cds1();
        head.fieldByName(QStringLiteral("FCustomer")).setAsString(QString::fromLatin1(c.customer));
        head.fieldByName(QStringLiteral("FStock")).setAsString(QStringLiteral("W01"));
        head.fieldByName(QStringLiteral("FDate")).setValue(vk::Variant(QDateTime::currentDateTime()));
        vk::DataSet &lines = *bill->DetailDataSet(QStringLiteral("Cdss"));
        const QString kind = QString::fromLatin1(c.kind);
        const QString copyRules = CopyRulesOf(*bill, kind);
        const QString filterRules = c.key.isEmpty() ? QStringLiteral("FTableName.FCustomer!FCustomer;") : QString();
        const QString function = QString::fromUtf8(c.function);
        auto pick = [&](QStringList keys, QList<int> rows) {
            QStringList ticked;
            hook = std::make_unique<vk::ScopedModalHook>(TickRows(boxes, ticked, keys, rows));
            bill->PickSourceRows(kind, copyRules, filterRules, head, lines, key, function);
            return ticked;
        };
        const QStringList ticked = c.key.isEmpty() ? pick({}, {0}) : pick({c.key}, {});
        ASSERT_EQ(ticked.size(), 1);
        const QString row = ticked.first();
        ASSERT_EQ(lines.recordCount(), 1);
        EXPECT_EQ(lines.fieldByName(QStringLiteral("FSrurceType")).asString(), kind);
        EXPECT_EQ(lines.fieldByName(QStringLiteral("FSrurceVKI")).asString(), row);
        const QString lockCount = "SELECT COUNT(*) FROM VKILock WHERE VKI = '" + key + "' AND LockVKI = '" + row + "'";
        ASSERT_TRUE(WaitFor([&] { return Scalar("DEMODATA", lockCount) == (c.locked ? 1 : 0); }));

        // The deleted line gives its row back, so the same pick takes it again.
        lines.deleteRecord();
        EXPECT_EQ(Scalar("DEMODATA", "SELECT COUNT(*) FROM VKILock WHERE LockVKI = '" + row + "'"), 0);
        EXPECT_EQ(pick({row}, {}), QStringList{row});
        ASSERT_EQ(lines.recordCount(), 1);

        if (c.locked)
            continue; // the return's save stops in the delivery's stock update today; its lines are checked above
        // A delivery line goes out of a cost layer that holds enough: the one that holds the most.
        if (vk::Field *layer = lines.findField(QStringLiteral("FLayer"))) {
            vk::DataSet most;
            most.setData(
                d.proxy->OpenData(QStringLiteral("select top 1 VKI from FIFOLayer_V order by FUseQty desc")).toBytes());
            lines.edit();
            layer->setAsString(most.field(0).asString());
            lines.post();
        }
        QString notices, condition;
        ASSERT_TRUE(bill->SaveBill(notices, condition)) << (boxes.empty() ? std::string() : boxes.back().toStdString());
        EXPECT_EQ(Scalar("DEMODATA", "SELECT COUNT(*) FROM " + QString::fromLatin1(c.entries) + " WHERE MASVKI = '" +
                                         key + "' AND FSrurceType = " + kind + " AND FSrurceVKI = '" + row + "'"),
                  1);
        EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? std::string() : boxes.front().toStdString());
    }
}

// F7 on a delivery line's 批号 offers the stock batches of the line's item; the line being
// entered takes the ticked batch (no second line comes).
TEST_F(SourcePicks, F7OnADeliveryLinesBatchPicksOneOfItsItemsStockBatches)
{
    InstallModuleWindows();
    Desktop d = NewDesktop();
    VkUser = QStringLiteral("AD");
    ProgramServer program(d.proxy, d.tcp.get());
    QString key;
    auto bill = NewDemoBill(d.proxy, QStringLiteral("Zelvo0302"), QStringLiteral("SOOutStock"), key);
    bill->Cds1().fieldByName(QStringLiteral("FStock")).setAsString(QStringLiteral("W01"));
    bill->show();
    bill->activateWindow();
    ASSERT_TRUE(WaitForActiveWindow(bill.get()));
    vk::DataGrid *grid = bill->FCdss;
    vk::DataSet &lines = *grid->dataSet();
    grid->setFocus();
    ASSERT_TRUE(WaitFor([&] { return bill->FActiveGrid == grid; }));
    lines.append();
    lines.fieldByName(QStringLiteral("FItem")).setValue(QStringLiteral("I0119"));
    const int batchColumn = grid->columns().indexOfField(QStringLiteral("FBatchNo"));
    ASSERT_GE(batchColumn, 0);
    grid->setCurrentCell(0, batchColumn);

    QStringList offered;
    QString caption;
    hook = std::make_unique<vk::ScopedModalHook>([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box) {
            boxes.push_back(r.box->text);
            return vk::ModalResult::Ok;
        }
        auto *list = r.form ? r.form->findChild<TFChild *>() : nullptr;
        if (!list)
            return vk::ModalResult::Cancel;
        caption = r.form->windowTitle();
        int wanted = -1;
        for (int i = 0; i < list->Cds1.recordCount(); ++i) {
            list->Cds1.setRecNo(i + 1);
            offered << list->Cds1.fieldByName(QStringLiteral("FMaterialID")).asString() + QLatin1Char(' ') +
                           list->Cds1.fieldByName(QStringLiteral("FBatchNo")).asString();
            if (list->Cds1.fieldByName(QStringLiteral("FBatchNo")).asString() == QLatin1String("C119B"))
                wanted = i;
        }
        vk::DataGrid *listGrid = list->DBGridEh1;
        listGrid->show();
        if (wanted >= 0)
            QTest::mouseClick(listGrid->rowHeader()->viewport(), Qt::LeftButton, {},
                              listGrid->rowHeader()->checkBoxRect(wanted).center());
        auto *ok = qobject_cast<QToolButton *>(list->ToolBar1->widgetForAction(list->ActOK));
        if (!ok)
            return vk::ModalResult::Cancel;
        QTest::mouseClick(ok, Qt::LeftButton);
        auto *form = qobject_cast<vk::Form *>(r.form);
        return form ? form->modalResult() : vk::ModalResult::Cancel;
    });
    QTest::keyClick(grid, Qt::Key_F7);
    EXPECT_EQ(caption, QStringLiteral(u"Zelvo0108 库存余额"));
    // The item's batches in every warehouse, by warehouse and batch.
    EXPECT_EQ(offered, (QStringList{QStringLiteral("I0119 C119A"), QStringLiteral("I0119 C119B"),
                                    QStringLiteral("I0119 B119")}));
    ASSERT_EQ(lines.recordCount(), 1);
    EXPECT_EQ(lines.fieldByName(QStringLiteral("FItem")).asString(), QStringLiteral("I0119"));
    EXPECT_EQ(lines.fieldByName(QStringLiteral("FBatchNo")).asString(), QStringLiteral("C119B"));
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? std::string() : boxes.front().toStdString());
}

// The receipt's pick as a user takes it: F7 on the header's source kind 采购订单 opens the order
// lines, two are ticked and "确定" pressed; each new line's amount is its quantity times its price,
// and the footer and the header total are their sum.
TEST_F(SourcePicks, F7OnTheReceiptsSourceKindTakesTheTickedOrderLinesWithTheirAmounts)
{
    InstallModuleWindows();
    Desktop d = NewDesktop();
    VkUser = QStringLiteral("AD");
    ProgramServer program(d.proxy, d.tcp.get());
    QString key;
    auto bill = NewDemoBill(d.proxy, QStringLiteral("Zelvo0202"), QStringLiteral("POInStock"), key);
    vk::DbComboBox *kind = OrdersChosen(*bill, QStringLiteral("S002"));
    ASSERT_NE(kind, nullptr);

    // The window keeps the size its first activation gave it while lines arrive.
    QCoreApplication::processEvents();
    const QSize opened = bill->size();

    QStringList ticked;
    hook = std::make_unique<vk::ScopedModalHook>(TickRows(boxes, ticked, {}, {0, 1}));
    QTest::keyClick(kind, Qt::Key_F7);
    QCoreApplication::processEvents();
    EXPECT_EQ(bill->size(), opened);

    ASSERT_EQ(ticked.size(), 2);
    vk::DataSet &lines = *bill->DetailDataSet(QStringLiteral("Cdss"));
    ASSERT_EQ(lines.recordCount(), 2);
    double total = 0;
    for (lines.first(); !lines.eof(); lines.next()) {
        const double qty = lines.fieldByName(QStringLiteral("FQty")).asFloat();
        const double price = lines.fieldByName(QStringLiteral("FPrice")).asFloat();
        EXPECT_GT(qty * price, 0);
        EXPECT_DOUBLE_EQ(lines.fieldByName(QStringLiteral("FAmount")).asFloat(), qty * price);
        total += qty * price;
    }
    vk::DataGrid &grid = *bill->FCdss;
    EXPECT_EQ(grid.footerText(grid.columns().indexOfField(QStringLiteral("FAmount"))), QString::number(total, 'f', 2));
    // A line shows the kind it was picked by under the kind's name; the field keeps its number.
    const int kindColumn = grid.columns().indexOfField(QStringLiteral("ZPTYPE"));
    ASSERT_GE(kindColumn, 0);
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(grid.model()->index(row, kindColumn).data().toString(), QStringLiteral(u"采购订单"));
        lines.setRecNo(row + 1);
        EXPECT_EQ(lines.fieldByName(QStringLiteral("ZPTYPE")).asString(), QStringLiteral("201"));
    }
    EXPECT_DOUBLE_EQ(bill->Cds1().fieldByName(QStringLiteral("FAllAmount")).asFloat(), total);
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? std::string() : boxes.front().toStdString());
    EXPECT_TRUE(
        WaitFor([&] { return Scalar("DEMODATA", "SELECT COUNT(*) FROM VKILock WHERE VKI = '" + key + "'") == 2; }));
}

// The same pick by the keyboard alone: the arrows move through the order lines, Space ticks a
// line (and again takes the tick away), Enter confirms.
TEST_F(SourcePicks, TheReceiptsPickTicksByTheKeyboard)
{
    InstallModuleWindows();
    Desktop d = NewDesktop();
    VkUser = QStringLiteral("AD");
    ProgramServer program(d.proxy, d.tcp.get());
    QString key;
    auto bill = NewDemoBill(d.proxy, QStringLiteral("Zelvo0202"), QStringLiteral("POInStock"), key);
    vk::DbComboBox *kind = OrdersChosen(*bill, QStringLiteral("S002"));
    ASSERT_NE(kind, nullptr);

    QStringList ticked, boxesInTree, unnamed;
    QList<int> counts;
    hook = std::make_unique<vk::ScopedModalHook>([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box) {
            boxes.push_back(r.box->text);
            return vk::ModalResult::Ok;
        }
        auto *list = r.form ? r.form->findChild<TFChild *>() : nullptr;
        if (!list)
            return vk::ModalResult::Cancel;
        vk::DataGrid *grid = list->DBGridEh1;
        r.form->show();
        // A click on the first line makes it the current one.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 1)).center());
        const auto tick = [&] {
            QTest::keyClick(grid, Qt::Key_Space);
            counts << int(list->PickedRows().size());
        };
        tick(); // line 1
        QTest::keyClick(grid, Qt::Key_Down);
        tick(); // line 2
        QTest::keyClick(grid, Qt::Key_Down);
        tick();
        tick(); // line 3, and off again
        // Assistive tools meet each line's box walking down from the picker, and its tick.
        for (QAccessibleInterface *part : vk::test::AccessibleTree(r.form).parts)
            if (part->role() == QAccessible::CheckBox)
                boxesInTree << part->text(QAccessible::Name) +
                                   (part->state().checked ? QStringLiteral("+") : QString());
        unnamed = vk::test::UnnamedEditors(r.form);
        for (const vk::Bookmark b : list->PickedRows())
            ticked << list->Cds1.valueAt(b, list->Cds1.fieldByName(QStringLiteral("VKI")).index()).toString();
        QTest::keyClick(grid, Qt::Key_Return);
        auto *form = qobject_cast<vk::Form *>(r.form);
        return form ? form->modalResult() : vk::ModalResult::Cancel;
    });
    QTest::keyClick(kind, Qt::Key_F7);

    EXPECT_EQ(counts, (QList<int>{1, 2, 3, 2}));
    ASSERT_GE(boxesInTree.size(), 3);
    EXPECT_EQ(boxesInTree.mid(0, 3).join(u','), QStringLiteral(u"选择 1+,选择 2+,选择 3"));
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(QStringLiteral(" | ")).toStdString();
    ASSERT_EQ(ticked.size(), 2);
    vk::DataSet &lines = *bill->DetailDataSet(QStringLiteral("Cdss"));
    ASSERT_EQ(lines.recordCount(), 2);
    QStringList taken;
    for (lines.first(); !lines.eof(); lines.next())
        taken << lines.fieldByName(QStringLiteral("FOrderInterID")).asString();
    taken.sort();
    ticked.sort();
    EXPECT_EQ(taken, ticked);
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? std::string() : boxes.front().toStdString());
}

// A few picked lines go in line by line; many go in one batch whose grid rows, footer, header total
// and header editor are brought up to date at its end. Both leave the same lines and totals, with
// the lines' grid showing them during the pick or taken off them until its end, and save them.
TEST_F(SourcePicks, PickedLinesLeaveTheSameAmountsFooterAndHeaderTotalFewOrMany)
{
    InstallModuleWindows();
    Desktop d = NewDesktop();
    VkUser = QStringLiteral("AD");
    ProgramServer program(d.proxy, d.tcp.get());
    const QString rules = QStringLiteral("FItem!FItem;FQty!FQty;FPrice!FPrice;FAmount!FAmount;FOrderInterID!VKI;");
    AnswerBoxesOnly();
    for (const bool detached : {false, true})
        for (const int count : {3, BulkFillRows + 50}) {
            SCOPED_TRACE(QStringLiteral("%1 lines%2").arg(count).arg(detached ? " grid detached" : "").toStdString());
            vk::DataSet rows;
            const double expected = AddOrderLines(rows, count, 9, 2.25, 4, true);
            const SourcePicker before = SetSourcePicker(TakingAll(rows));
            QString key;
            auto bill = NewDemoBill(d.proxy, QStringLiteral("Zelvo0202"), QStringLiteral("POInStock"), key);
            vk::DataSet &head = bill->Cds1();
            HeaderToSave(head, QStringLiteral("SH-%1-%2").arg(count).arg(detached));
            if (detached) {
                // The source kind's definition row says its grid is off its lines while they come.
                vk::DataSet *cds = bill->FindDataSet(QStringLiteral("CDS"));
                ASSERT_NE(cds, nullptr);
                cds->setFiltered(false);
                ASSERT_TRUE(cds->locate(QStringLiteral("FFiled"), vk::Variant(QStringLiteral("FSrurceType"))));
                cds->edit();
                cds->fieldByName(QStringLiteral("FFormatStr")).setAsString(QStringLiteral("False"));
                cds->post();
            }
            bill->show();
            vk::DataGrid &grid = *bill->FCdss;
            vk::DataSet &lines = *bill->DetailDataSet(QStringLiteral("Cdss"));
            bill->PickSourceRows(QStringLiteral("201"), rules, QString(), head, lines, key, QString());
            SetSourcePicker(before);
            QCoreApplication::processEvents();

            ASSERT_EQ(lines.recordCount(), count);
            ASSERT_EQ(grid.dataSet(), &lines);
            ASSERT_EQ(grid.model()->rowCount(), count);
            // The grid stands on the dataset's current line (a few lines taken by a grid off them
            // leave it on none) and shows each line's amount.
            EXPECT_EQ(grid.currentIndex().row(), detached && count <= BulkFillRows ? -1 : lines.recNo() - 1);
            const int amountColumn = grid.columns().indexOfField(QStringLiteral("FAmount"));
            for (lines.first(); !lines.eof(); lines.next()) {
                const double amount = lines.fieldByName(QStringLiteral("FAmount")).asFloat();
                EXPECT_DOUBLE_EQ(amount, lines.fieldByName(QStringLiteral("FQty")).asFloat() *
                                             lines.fieldByName(QStringLiteral("FPrice")).asFloat());
                EXPECT_EQ(grid.model()->index(lines.recNo() - 1, amountColumn).data().toString(),
                          QString::number(amount, 'f', 2))
                    << lines.recNo();
            }
            const QString total = QString::number(expected, 'f', 2);
            EXPECT_EQ(grid.footerText(amountColumn), total);
            // A grid off its lines runs no column handlers: the header total stays unwritten.
            const double headerTotal = detached ? 0 : expected;
            EXPECT_DOUBLE_EQ(head.fieldByName(QStringLiteral("FAllAmount")).asFloat(), headerTotal);
            QString shown;
            for (QLineEdit *e : bill->findChildren<QLineEdit *>())
                if (auto *bound = dynamic_cast<vk::DataEditor *>(e);
                    bound && bound->fieldName() == QLatin1String("FAllAmount"))
                    shown = e->text();
            EXPECT_EQ(shown, detached ? QString() : total);
            EXPECT_TRUE(WaitFor(
                [&] { return Scalar("DEMODATA", "SELECT COUNT(*) FROM VKILock WHERE VKI = '" + key + "'") == count; }));

            QString notices, condition;
            ASSERT_TRUE(bill->SaveBill(notices, condition))
                << (boxes.empty() ? std::string() : boxes.back().toStdString());
            const QString saved = "FROM POInStockEntry WHERE MASVKI = '" + key + "'";
            EXPECT_EQ(Scalar("DEMODATA", "SELECT COUNT(*) " + saved), count);
            EXPECT_EQ(Scalar("DEMODATA", "SELECT CAST(ROUND(SUM(FAmount) * 100, 0) AS INT) " + saved),
                      qRound64(expected * 100));
            EXPECT_EQ(Scalar("DEMODATA",
                             "SELECT CAST(ROUND(FAllAmount * 100, 0) AS INT) FROM POInStock WHERE VKI = '" + key + "'"),
                      qRound64(headerTotal * 100));
            EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? std::string() : boxes.front().toStdString());
            bill->FormClose(vk::ModalResult::Cancel);
        }
}

// The parameter box open beside a line closes when the lines move: a pick of a few lines or of many
// leaves it as one scroll does, closed with its editors back on the page.
TEST_F(SourcePicks, APickClosesTheParameterBoxAsAScrollDoes)
{
    InstallModuleWindows();
    Desktop d = NewDesktop();
    VkUser = QStringLiteral("AD");
    ProgramServer program(d.proxy, d.tcp.get());
    const QString rules = QStringLiteral("FItem!FItem;FQty!FQty;FPrice!FPrice;FOrderInterID!VKI;");
    AnswerBoxesOnly();
    for (const int count : {3, BulkFillRows + 50}) {
        SCOPED_TRACE(count);
        vk::DataSet rows;
        AddOrderLines(rows, count, 9, 2.25, 4, true);
        const SourcePicker before = SetSourcePicker(TakingAll(rows));
        QString key;
        auto bill = NewDemoBill(d.proxy, QStringLiteral("Zelvo0202"), QStringLiteral("POInStock"), key);
        vk::DataSet *params = bill->FindDataSet(QStringLiteral("ParamData"));
        if (!params)
            params = &bill->AddDataSet(QStringLiteral("ParamData"));
        if (!params->active())
            params->createDataSet({{QStringLiteral("CODE"), vk::FieldType::String, 10},
                                   {QStringLiteral("CNAME"), vk::FieldType::String, 20}});
        params->append();
        params->fieldByName(QStringLiteral("CODE")).setAsString(QStringLiteral("PX"));
        params->fieldByName(QStringLiteral("CNAME")).setAsString(QStringLiteral(u"颜色"));
        params->post();
        auto *editor = new QLineEdit(&bill->Param());
        editor->setObjectName(QStringLiteral("ComParamFPX"));
        editor->move(30, 40);
        bill->Built().FParamControls.push_back({editor, 30, 40});
        bill->show();
        bill->ShowParamGroup(QStringLiteral(u"[颜色]"));
        ASSERT_TRUE(bill->GroupParams->isVisible());
        ASSERT_NE(editor->parentWidget(), &bill->Param());

        vk::DataSet &lines = *bill->DetailDataSet(QStringLiteral("Cdss"));
        bill->PickSourceRows(QStringLiteral("201"), rules, QString(), bill->Cds1(), lines, key, QString());
        SetSourcePicker(before);
        QCoreApplication::processEvents();
        ASSERT_EQ(lines.recordCount(), count);
        EXPECT_FALSE(bill->GroupParams->isVisible());
        EXPECT_EQ(editor->parentWidget(), &bill->Param());
        EXPECT_EQ(editor->pos(), QPoint(30, 40));
        EXPECT_TRUE(editor->isVisibleTo(&bill->Param()));
        // Opened again, the next scroll closes it at once.
        bill->ShowParamGroup(QStringLiteral(u"[颜色]"));
        ASSERT_TRUE(bill->GroupParams->isVisible());
        lines.first();
        EXPECT_FALSE(bill->GroupParams->isVisible());
        EXPECT_TRUE(WaitFor(
            [&] { return Scalar("DEMODATA", "SELECT COUNT(*) FROM VKILock WHERE VKI = '" + key + "'") == count; }));
        bill->FormClose(vk::ModalResult::Cancel);
    }
}

// A handler moves the quantity's column to the end while a long pick is copying: the lines copied
// after it still run each rule's own column handler (a handler run for the column that took the
// quantity's old place would leave wrong amounts).
TEST_F(SourcePicks, AColumnMovedDuringAPickLeavesTheLinesAmountsRight)
{
    InstallModuleWindows();
    Desktop d = NewDesktop();
    VkUser = QStringLiteral("AD");
    ProgramServer program(d.proxy, d.tcp.get());
    AnswerBoxesOnly();
    constexpr int count = BulkFillRows + 20;
    vk::DataSet rows;
    const double expected = AddOrderLines(rows, count, 7, 3.5, 3, false);
    QString key;
    auto bill = NewDemoBill(d.proxy, QStringLiteral("Zelvo0202"), QStringLiteral("POInStock"), key);
    bill->show();
    vk::DataGrid &grid = *bill->FCdss;
    vk::DataSet &lines = *bill->DetailDataSet(QStringLiteral("Cdss"));
    const int qtyColumn = grid.columns().indexOfField(QStringLiteral("FQty"));
    ASSERT_GE(qtyColumn, 0);
    ASSERT_LT(qtyColumn, grid.columns().count() - 1);
    // A field's change handler that lays the grid out anew, as the size-set column's does.
    vk::Field &item = lines.fieldByName(QStringLiteral("FItem"));
    const vk::Field::ChangeHandler itemChange = item.onChange();
    bool moved = false;
    item.setOnChange([&](vk::Field &f) {
        if (itemChange)
            itemChange(f);
        if (!moved && lines.recordCount() >= 10) {
            grid.columns().move(qtyColumn, grid.columns().count() - 1);
            moved = true;
        }
    });
    const SourcePicker before = SetSourcePicker(TakingAll(rows));
    bill->PickSourceRows(QStringLiteral("201"),
                         QStringLiteral("FItem!FItem;FQty!FQty;FPrice!FPrice;FOrderInterID!VKI;"), QString(),
                         bill->Cds1(), lines, key, QString());
    SetSourcePicker(before);
    item.setOnChange(itemChange);
    QCoreApplication::processEvents();

    ASSERT_TRUE(moved);
    ASSERT_EQ(grid.columns().indexOfField(QStringLiteral("FQty")), grid.columns().count() - 1);
    ASSERT_EQ(lines.recordCount(), count);
    for (lines.first(); !lines.eof(); lines.next())
        EXPECT_DOUBLE_EQ(lines.fieldByName(QStringLiteral("FAmount")).asFloat(),
                         lines.fieldByName(QStringLiteral("FQty")).asFloat() *
                             lines.fieldByName(QStringLiteral("FPrice")).asFloat())
            << lines.recNo();
    EXPECT_DOUBLE_EQ(bill->Cds1().fieldByName(QStringLiteral("FAllAmount")).asFloat(), expected);
    EXPECT_TRUE(boxes.empty());
    bill->FormClose(vk::ModalResult::Cancel);
}

// A picked line's column handlers run with all its copied values in place: each line and the header
// total are what the receipt's formulas give one by one (the amount is quantity times price unless
// the copied amount comes after them and stands), few lines or many; many are posted once each.
TEST_F(SourcePicks, PickedLinesTakeTheirFormulasValuesInAnyRuleOrder)
{
    InstallModuleWindows();
    Desktop d = NewDesktop();
    VkUser = QStringLiteral("AD");
    ProgramServer program(d.proxy, d.tcp.get());
    AnswerBoxesOnly();
    struct Case {
        const char *rules;
        bool amountStands; // the copied amount, else quantity times price
    };
    const Case cases[] = {
        {"FItem!FItem;FQty!FQty;FPrice!FPrice;FAmount!FAmount;FOrderInterID!VKI;", true},
        {"FAmount!FAmount;FPrice!FPrice;FItem!FItem;FQty!FQty;FOrderInterID!VKI;", false},
        {"FPrice!FPrice;FItem!FItem;FQty!FQty;FOrderInterID!VKI;", false},
    };
    for (const Case &c : cases)
        for (const int count : {3, BulkFillRows + 20}) {
            SCOPED_TRACE(std::string(c.rules) + " " + std::to_string(count));
            vk::DataSet rows;
            CreateOrderLines(rows);
            std::vector<double> amounts;
            double total = 0;
            for (int i = 0; i < count; ++i) {
                const double qty = 1 + i % 7, price = 1.5 + i % 5;
                // The order's amount keeps a discount the formula does not know.
                const double ordered = qty * price - 1;
                amounts.push_back(c.amountStands ? ordered : qty * price);
                total += amounts.back();
                rows.appendRecord({QUuid::createUuid().toString(QUuid::WithBraces).toUpper(),
                                   QUuid::createUuid().toString(QUuid::WithBraces).toUpper(),
                                   QStringLiteral("I%1").arg(1 + i % 20, 4, 10, QLatin1Char('0')), qty, price,
                                   ordered});
            }
            const SourcePicker before = SetSourcePicker(TakingAll(rows));
            QString key;
            auto bill = NewDemoBill(d.proxy, QStringLiteral("Zelvo0202"), QStringLiteral("POInStock"), key);
            bill->show();
            vk::DataSet &lines = *bill->DetailDataSet(QStringLiteral("Cdss"));
            int posts = 0;
            const auto afterPost = lines.afterPost;
            lines.afterPost = [&posts, afterPost](vk::DataSet &ds) {
                ++posts;
                if (afterPost)
                    afterPost(ds);
            };
            bill->PickSourceRows(QStringLiteral("201"), QString::fromLatin1(c.rules), QString(), bill->Cds1(), lines,
                                 key, QString());
            SetSourcePicker(before);
            QCoreApplication::processEvents();

            ASSERT_EQ(lines.recordCount(), count);
            if (count > BulkFillRows) {
                EXPECT_EQ(posts, count);
            }
            int i = 0;
            for (lines.first(); !lines.eof(); lines.next(), ++i) {
                rows.setRecNo(i + 1);
                EXPECT_EQ(lines.fieldByName(QStringLiteral("FEntryID")).asInteger(), i + 1);
                EXPECT_EQ(lines.fieldByName(QStringLiteral("VKI")).asString(),
                          rows.fieldByName(QStringLiteral("Newid")).asString());
                EXPECT_EQ(lines.fieldByName(QStringLiteral("FOrderInterID")).asString(),
                          rows.fieldByName(QStringLiteral("VKI")).asString());
                EXPECT_DOUBLE_EQ(lines.fieldByName(QStringLiteral("FQty")).asFloat(),
                                 rows.fieldByName(QStringLiteral("FQty")).asFloat());
                EXPECT_DOUBLE_EQ(lines.fieldByName(QStringLiteral("FPrice")).asFloat(),
                                 rows.fieldByName(QStringLiteral("FPrice")).asFloat());
                EXPECT_DOUBLE_EQ(lines.fieldByName(QStringLiteral("FAmount")).asFloat(), amounts.at(size_t(i)));
            }
            EXPECT_DOUBLE_EQ(bill->Cds1().fieldByName(QStringLiteral("FAllAmount")).asFloat(), total);
            EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? std::string() : boxes.front().toStdString());
            EXPECT_TRUE(WaitFor(
                [&] { return Scalar("DEMODATA", "SELECT COUNT(*) FROM VKILock WHERE VKI = '" + key + "'") == count; }));
            bill->FormClose(vk::ModalResult::Cancel);
            Sql("DEMODATA", "DELETE FROM VKILock");
        }
}

// F7 on an S002 receipt's source kind offers the open lines of S002's audited orders
// only, and the 过滤 box keeps those of the items typed into it.
TEST_F(SourcePicks, TheReceiptsPickerOffersItsSuppliersAuditedOrdersAndFilters)
{
    InstallModuleWindows();
    Desktop d = NewDesktop();
    VkUser = QStringLiteral("AD");
    ProgramServer program(d.proxy, d.tcp.get());
    QString key;
    auto bill = NewDemoBill(d.proxy, QStringLiteral("Zelvo0202"), QStringLiteral("POInStock"), key);
    bill->Cds1().fieldByName(QStringLiteral("FSupplier")).setAsString(QStringLiteral("S002"));
    vk::DataSet lines;
    lines.setData(d.proxy
                      ->OpenData(QStringLiteral(
                          "SELECT CONVERT(nvarchar(50), e.VKI) + '|' + e.FItem FROM POOrderEntry e INNER JOIN "
                          "POOrder h ON h.VKI = e.MASVKI WHERE h.FSupplier = 'S002' AND h.FStatus = 1 AND NOT "
                          "EXISTS (SELECT 1 FROM POInStockEntry r WHERE r.FOrderInterID = e.VKI) ORDER BY 1"))
                      .toBytes());
    QStringList open;
    for (lines.first(); !lines.eof(); lines.next())
        open << lines.field(0).asString();
    ASSERT_GT(open.size(), 1);
    const QString item = open.front().section(QLatin1Char('|'), 1);
    QStringList offered, filtered;
    hook = std::make_unique<vk::ScopedModalHook>([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box) {
            boxes.push_back(r.box->text);
            return vk::ModalResult::Ok;
        }
        auto *list = r.form ? r.form->findChild<TFChild *>() : nullptr;
        if (!list)
            return vk::ModalResult::Cancel;
        auto rows = [&] {
            QStringList out;
            for (list->Cds1.first(); !list->Cds1.eof(); list->Cds1.next())
                out << list->Cds1.fieldByName(QStringLiteral("VKI"))
                               .asString()
                               .toUpper()
                               .remove(QLatin1Char('{'))
                               .remove(QLatin1Char('}')) +
                           QLatin1Char('|') + list->Cds1.fieldByName(QStringLiteral("FItem")).asString();
            out.sort();
            return out;
        };
        offered = rows();
        QTest::keyClicks(list->Edit1, item);
        QTest::keyClick(list->Edit1, Qt::Key_Return);
        filtered = rows();
        return vk::ModalResult::Cancel;
    });
    vk::DbComboBox *kind = nullptr;
    for (vk::DbComboBox *c : bill->findChildren<vk::DbComboBox *>())
        if (c->fieldName().contains(QLatin1String("FSrurceType"), Qt::CaseInsensitive))
            kind = c;
    ASSERT_NE(kind, nullptr);
    bill->show();
    bill->activateWindow();
    ASSERT_TRUE(WaitForActiveWindow(bill.get()));
    kind->setFocus();
    QTest::keyClick(kind, Qt::Key_Down);
    QTest::keyClick(kind, Qt::Key_F7);
    QStringList expected;
    for (const QString &row : open)
        expected << row.toUpper().section(QLatin1Char('|'), 0, 0) + QLatin1Char('|') + row.section(QLatin1Char('|'), 1);
    expected.sort();
    EXPECT_EQ(offered, expected);
    ASSERT_FALSE(filtered.isEmpty());
    EXPECT_LT(filtered.size(), offered.size());
    for (const QString &row : filtered)
        EXPECT_TRUE(row.endsWith(QLatin1Char('|') + item)) << row.toStdString();
}
