// First-in-first-out layers on the demo business: the commands' statements
// from their parameter texts, a receipt's layers written at its save, a
// delivery's issues following its save, change and delete and coming back,
// lines still carrying the sentinel refused at save and audit, a receipt
// whose layers were issued kept audited, and a layer chosen in the grid.
#include "BillSaveFixture.h"

#include "bills/BillActionGuards.h"
#include "modules/BillExecutor.h"
#include "rules/RuleHost.h"
#include "rules/RunRules.h"

#include "grid/DataGrid.h"
#include "grid/GridColumns.h"
#include "support/ActiveWindow.h"

#include <QApplication>
#include <QTest>

namespace {

const QString ReceiptModule = QStringLiteral("Zelvo0202");
const QString DeliveryModule = QStringLiteral("Zelvo0302");
// An audited sample receipt into 原料仓: I0111 36 pieces at 26.50, I0054 23 at 62.08, ….
const QString AuditedReceipt = QStringLiteral("{DFE01893-F3AE-D0B6-C7AC-1491DEF88334}");
// An unaudited sample receipt.
const QString OpenReceipt = QStringLiteral("{E01F5057-CA02-135E-92B1-D3F28EDE0D7A}");
// Auditing this sales order through ActAExecute creates a delivery draft whose FSrurceVKI holds
// this key, and the draft tests find it that way.
const QString OpenSalesOrder = QStringLiteral("{E2015522-40CB-ACD0-249A-45845DBE3023}");
// New delivery lines carry this layer key by default, as the grid test reads it at 564. Stored
// rows return it upper-cased, which is why 325 and 374 compare against Sentinel.toUpper().
const QString Sentinel = QStringLiteral("{ffffffff-ffff-ffff-ffff-ffffffffffff}");

// The rule engines as the list runs them: the stored lines, not a window's.
class ListHost : public RuleHost {
public:
    // Only references are kept, so the bill and the proxy must outlive the host; the audit lambda
    // at 327 builds both hosts inside the scope of the bill it opens.
    ListHost(TFBILL &bill, TKQW &proxy)
        : bill_(bill)
        , proxy_(proxy)
    {}
    // The rule definitions still come from the window's "CDS", so texts written by SetRules are
    // what this host runs as well.
    vk::DataSet *DefinitionDataSet() override { return bill_.FindDataSet(QStringLiteral("CDS")); }
    TKQW *Server() override { return &proxy_; }

private:
    TFBILL &bill_;
    TKQW &proxy_;
};

// Rows, Sql, NewKey, NewDesktop, WaitFor, COMPANIES and the boxes record of shown message texts
// are the base fixture's; the expectations below show that Rows gives each row as its columns
// joined by '|'.
class BillFifo : public BillSaveServer {
protected:
    // Takes the first row's text and converts it to a number. For a one-column query that text is
    // the value itself; with no rows, value(0) gives an empty string, which converts to 0.
    double Value(const QString &sql) { return Rows(sql).value(0).toDouble(); }
    // The layers and the issue rows.
    QStringList Layers()
    {
        // Concatenating both tables into one ordered list lets a single comparison show that both
        // the layers and the issue rows are unchanged.
        return Rows(QStringLiteral("select VKI, FBillVKI, FItem, FQty, FPrice, FOutQty from FIFOLayer order by VKI")) +
               Rows(QStringLiteral("select FBillVKI, FLayer, FQty, FCost from FIFOCost order by FBillVKI, FLayer"));
    }
    // Gives the layer key written for the receipt's line of that item, or an empty string if there
    // is none; the callers assert on that empty case.
    QString LayerOf(const QString &receipt, const QString &item)
    {
        return Rows(QStringLiteral("select VKI from FIFOLayer where FBillVKI='") + receipt +
                    QStringLiteral("' and FItem='") + item + "'")
            .value(0);
    }
    // Gives the layer's FOutQty, the running total issued from it. A missing layer reads as 0.
    double Issued(const QString &layer)
    {
        return Value(QStringLiteral("select FOutQty from FIFOLayer where VKI='") + layer + "'");
    }
    // An empty key opens a new bill: the 添加 title and a header query that can match no row (1=-1),
    // so only the columns load. A key opens that stored bill under 修改, and ApplyBillOpenState runs
    // only in that case, after InitBillForm.
    static std::unique_ptr<TFBILL> Open(TKQW &proxy, const QString &module, const QString &table, const QString &key)
    {
        auto bill = std::make_unique<TFBILL>();
        bill->ModuleIdText = module;
        bill->Proxy = &proxy;
        bill->setWindowTitle(key.isEmpty() ? QStringLiteral(u"添加") : QStringLiteral(u"修改"));
        bill->Cds1().setData(proxy
                                 .OpenData(QStringLiteral("select * from ") + table + QStringLiteral(" where ") +
                                           (key.isEmpty() ? QStringLiteral("1=-1") : "VKI='" + key + "'"))
                                 .toBytes());
        InitBillForm(*bill, module, proxy);
        if (!key.isEmpty())
            ApplyBillOpenState(*bill, false);
        return bill;
    }
    // A new delivery from 原料仓, its header filled; lines are the test's.
    static std::unique_ptr<TFBILL> NewDelivery(TKQW &proxy)
    {
        auto bill = Open(proxy, DeliveryModule, QStringLiteral("SOOutStock"), QString());
        vk::DataSet &h = bill->Cds1();
        // After Open the header may already be inserting or editing. edit() is called only when it
        // is in neither state, so the field writes below work in every case.
        if (h.state() != vk::DataSetState::Insert && h.state() != vk::DataSetState::Edit)
            h.edit();
        // Each delivery gets a fresh key so that repeated cases never collide. AddDeliveryLine
        // copies this key into MASVKI, so it must be set before any line is added.
        h.fieldByName(QStringLiteral("VKI")).setAsString(NewKey());
        h.fieldByName(QStringLiteral("FDate")).setValue(vk::Variant(QDateTime::currentDateTime()));
        h.fieldByName(QStringLiteral("FCustomer")).setAsString(QStringLiteral("C001"));
        h.fieldByName(QStringLiteral("FStock")).setAsString(QStringLiteral("W01"));
        return bill;
    }
    // A line; an empty layer leaves the line's default.
    static void AddDeliveryLine(TFBILL &bill, const QString &item, double qty, const QString &layer)
    {
        vk::DataSet &d = *bill.DetailDataSet(QStringLiteral("Cdss"));
        d.append();
        d.fieldByName(QStringLiteral("VKI")).setAsString(NewKey());
        d.fieldByName(QStringLiteral("MASVKI")).setAsString(bill.Cds1().fieldByName(QStringLiteral("VKI")).asString());
        d.fieldByName(QStringLiteral("FEntryID")).setValue(d.recordCount() + 1);
        d.fieldByName(QStringLiteral("FItem")).setAsString(item);
        d.fieldByName(QStringLiteral("FQty")).setValue(qty);
        // The line price is fixed at 2 and the amount follows from it (5 pieces give 10). The
        // issue costs checked later come from the layer's price instead, for example 5 × 26.50 =
        // 132.5.
        d.fieldByName(QStringLiteral("FPrice")).setValue(2);
        d.fieldByName(QStringLiteral("FAmount")).setValue(qty * 2);
        // An empty argument leaves the field untouched; 306 passes Sentinel explicitly to
        // reproduce that default.
        if (!layer.isEmpty())
            d.fieldByName(QStringLiteral("FLayer")).setAsString(layer);
        d.post();
    }
    // The notices text is discarded. The condition member carries over between saves and reloads,
    // which is why the layer test copies it after the first bill's save and restores it before
    // reloading that bill.
    bool Save(TFBILL &bill)
    {
        QString notices;
        return bill.SaveBill(notices, condition);
    }
    void Reload(TFBILL &bill)
    {
        QString notices;
        // Reload sets the change title before ReloadBill so the reloaded bill is treated like one
        // opened by key, matching Open's wording.
        bill.setWindowTitle(QStringLiteral(u"修改"));
        bill.ReloadBill(notices, condition);
    }
    // The module's rule texts replaced, on every row of the window's "CDS".
    static void SetRules(TFBILL &bill, const char *column, const QString &text)
    {
        // The filter is switched off so that every row gets the text, not only the visible ones,
        // and it is restored afterwards. mergeChangeLog leaves the edits as loaded data rather
        // than as pending changes.
        vk::DataSet &cds = *bill.FindDataSet(QStringLiteral("CDS"));
        const bool filtered = cds.filtered();
        cds.setFiltered(false);
        for (cds.first(); !cds.eof(); cds.next()) {
            cds.edit();
            cds.fieldByName(QString::fromLatin1(column)).setAsString(text);
            cds.post();
        }
        cds.mergeChangeLog();
        cds.setFiltered(filtered);
    }
    // Gives the most recent box text, or an empty string when no box appeared. It is returned as
    // std::string so gtest messages can stream it.
    std::string LastBox() const { return boxes.empty() ? std::string() : boxes.back().toStdString(); }

    QString condition;
};

// The four statement commands: parameter texts to statements, on the delivery
// window (its module's tables). The key goes in quoted, also with a quote in it.
TEST_F(BillFifo, CommandTextsGiveTheirStatements)
{
    Desktop d = NewDesktop();
    // A fixed key lets each expected statement be written out in full.
    const QString K = QStringLiteral("{0F8FAD5B-D9CB-469F-A165-70867728950E}");
    // The same command text is used by three cases. Before a delete it gives the sums back and
    // removes the data rows. After an add it first makes any missing stock rows and then applies
    // the sums. At an audit it produces nothing.
    const QString update = QStringLiteral(
        "UpdateFIFOData(STORBill:Lay,UpdateField:FOutQty/FOutAmt,DateField:FQty/FCost,UpdateType:-,DataBill:Dat,"
        "DataVKIIs:FBillVKI,SrurceFilter: AND FQty<>0,DataKey:FLayer/FStock,STORKey:VKI/FStock,InsField:FOutQty/FOutAmt,"
        "InsSUM:0/0);");
    // This UPDATE is shared by the delete and add cases. It groups the key's Dat rows by the
    // DataKey columns, keeps the filter text " AND FQty<>0" as written, and joins on each
    // STORKey/DataKey pair.
    const QString setPart =
        QStringLiteral(" UPDATE Lay SET FOutQty=Lay.FOutQty-T.FQty,FOutAmt=Lay.FOutAmt-T.FCost FROM Lay INNER JOIN "
                       "(SELECT FLayer,FStock,SUM(FQty) AS FQty,SUM(FCost) AS FCost FROM Dat WHERE FBillVKI='") +
        K + QStringLiteral("' AND FQty<>0 GROUP BY FLayer,FStock) AS T ON Lay.VKI=T.FLayer AND Lay.FStock=T.FStock");
    // after selects both the rule column and the runner. action is the window's wording for the
    // operation. statements is the exact expected text, with every statement ended by '\r'.
    struct Case {
        const char *what;
        bool after;
        QString text;
        const char16_t *action;
        QString key;
        QString statements;
    };
    // Per the cases: '/' in a field list becomes ',', each %s becomes the quoted key, and a quote
    // inside the key is doubled, so K'1 is written 'K''1'.
    const Case cases[] = {
        {"layers deleted before a change", false,
         QStringLiteral("DeleteFIFOStor(StorFOBillMod:Zelvo0403,StorFOBillName:FTableName,FIFOStorKey:FBillVKI);"),
         u"修改", K, QStringLiteral("Delete From FIFOLayer Where FBillVKI ='") + K + QStringLiteral("'\r")},
        {"a key with a quote stays one literal", false,
         QStringLiteral("DeleteFIFOStor(StorFOBillMod:Zelvo0403,StorFOBillName:FTableName,FIFOStorKey:FBillVKI);"),
         u"删除", QStringLiteral("K'1"), QStringLiteral("Delete From FIFOLayer Where FBillVKI ='K''1'\r")},
        {"layers inserted after a new bill, the key twice", true,
         QStringLiteral("InsertFIFOStor(StorFOBillMod:Zelvo0403,StorFOBillName:FTableName,StorFOBillIns:VKI/FBillVKI,"
                        "SELECTSQL: SELECT VKI/%s FROM POInStockEntry WHERE MASVKI=%s);"),
         u"添加", K,
         QStringLiteral("INSERT INTO FIFOLayer(VKI,FBillVKI) SELECT VKI,'") + K +
             QStringLiteral("' FROM POInStockEntry WHERE MASVKI='") + K + QStringLiteral("'\r")},
        {"a select without the key is kept apart from its commas", true,
         QStringLiteral("InsertFIFOStor(StorFOBillMod:Zelvo0403,StorFOBillName:FCdss,StorFOBillIns:A/B,"
                        "SELECTSQL: SELECT 1/2);"),
         u"修改", K, QStringLiteral("INSERT INTO FIFOCost(A,B) SELECT 1,2\r")},
        {"data rows after a change", true,
         QStringLiteral("SetFIFOData(DataBill:Dat,DataFields:FBillVKI/FQty,SelectSql: SELECT MASVKI/FQty FROM X "
                        "WHERE MASVKI=%s);"),
         u"修改", K,
         QStringLiteral("INSERT INTO Dat(FBillVKI,FQty) SELECT MASVKI,FQty FROM X WHERE MASVKI='") + K +
             QStringLiteral("'\r")},
        {"sums taken back and rows removed before a delete", false, update, u"删除", K,
         setPart + QStringLiteral("\rDELETE FROM Dat WHERE FBillVKI='") + K + QStringLiteral("' AND FQty<>0\r")},
        {"missing stock rows made, then the sums applied after a save (the stock table's own VKI)", true, update,
         u"添加", K,
         QStringLiteral(" INSERT INTO Lay(VKI,FStock,FOutQty,FOutAmt)SELECT T.FLayer,T.FStock,0,0 FROM Lay RIGHT OUTER "
                        "JOIN Dat AS T ON Lay.VKI=T.FLayer AND Lay.FStock=T.FStock WHERE (Lay.VKI IS NULL) AND "
                        "T.FBillVKI='") +
             K + QStringLiteral("' GROUP BY T.FLayer,T.FStock\r") + setPart + QLatin1Char('\r')},
        {"data columns without stock columns name empty ones", false,
         QStringLiteral("UpdateFIFOData(STORBill:S,DateField:FQty,UpdateType:+,DataBill:D,DataVKIIs:V,SrurceFilter:,"
                        "DataKey:L,STORKey:VKI);"),
         u"修改", K,
         QStringLiteral(" UPDATE S SET =S.+T.FQty FROM S INNER JOIN (SELECT L,SUM(FQty) AS FQty FROM D WHERE V='") + K +
             QStringLiteral("' GROUP BY L) AS T ON S.VKI=T.L\rDELETE FROM D WHERE V='") + K + QStringLiteral("'\r")},
        {"nothing of it at an audit", false, update, u"审核", K, QString()},
    };
    for (const Case &c : cases) {
        boxes.clear();
        // Each case gets a fresh window so that rule texts from an earlier case cannot carry over.
        auto bill = Open(*d.proxy, DeliveryModule, QStringLiteral("SOOutStock"), QString());
        // The text goes into only one of the two columns; the other is cleared, so the runner not
        // under test finds no command.
        SetRules(*bill, "BeforeSave", c.after ? QString() : c.text);
        SetRules(*bill, "AfterSave", c.after ? c.text : QString());
        BillRuleHost host(*bill);
        QString sql, notices, check;
        const QString action = QString::fromUtf16(c.action);
        // Only the after-save runner takes the check output, and no case may fill it.
        const bool ran = c.after ? RunAfterSaveRules(DeliveryModule, action, c.key, check, sql, notices, host)
                                 : RunBeforeSaveRules(DeliveryModule, action, c.key, sql, notices, host);
        EXPECT_TRUE(ran) << c.what << ": " << LastBox();
        EXPECT_EQ(sql, c.statements) << c.what;
        EXPECT_TRUE(check.isEmpty()) << c.what;
    }
}

TEST_F(BillFifo, AReceiptWritesOneLayerPerLineAndReadsWhatWasIssuedBack)
{
    Desktop d = NewDesktop();
    auto receipt = Open(*d.proxy, ReceiptModule, QStringLiteral("POInStock"), OpenReceipt);
    // The columns are chosen to line up with the layer query, so equality shows that each layer
    // takes its receipt line's VKI, item, quantity and price.
    const QStringList lines =
        Rows(QStringLiteral("select VKI, MASVKI, FItem, FQty, FPrice from POInStockEntry where MASVKI='") +
             OpenReceipt + QStringLiteral("' order by VKI"));
    // At least two lines are needed for "one layer per line" to be tested on more than one line.
    ASSERT_GE(lines.size(), 2);
    auto layers = [&] {
        return Rows(QStringLiteral("select VKI, FBillVKI, FItem, FQty, FPrice from FIFOLayer where FBillVKI='") +
                    OpenReceipt + QStringLiteral("' order by VKI"));
    };
    EXPECT_EQ(layers(), lines);
    // 7 were issued from the first layer meanwhile: a save writes the layers anew and keeps that.
    const QString first = lines.front().section(QLatin1Char('|'), 0, 0);
    // A fresh NEWID stands for the issuing bill, so these 7 belong to no delivery in the sample
    // data.
    Sql("DEMODATA",
        "INSERT INTO FIFOCost (VKI, FBillVKI, FLayer, FQty, FCost) VALUES (NEWID(), NEWID(), '" + first + "', 7, 0)");
    // Zeroing both the quantity and FOutQty forces the save to rewrite the layer, so the 7 checked
    // at 237 can only have been read back from FIFOCost.
    Sql("DEMODATA", "UPDATE FIFOLayer SET FQty = 0, FOutQty = 0 WHERE FBillVKI = '" + OpenReceipt + "'");
    ASSERT_TRUE(Save(*receipt)) << LastBox();
    EXPECT_EQ(layers(), lines);
    EXPECT_EQ(Issued(first), 7);
    // A total of exactly 7 shows that no other layer of the receipt picked up issued quantity.
    EXPECT_EQ(Value(QStringLiteral("select sum(FOutQty) from FIFOLayer where FBillVKI='") + OpenReceipt + "'"), 7);
}

TEST_F(BillFifo, ADeliverysIssuesFollowItsSaveChangeAndDeleteAndComeBack)
{
    Desktop d = NewDesktop();
    // These are the I0111 layer at 26.50 and the I0054 layer at 62.08 from the sample receipt.
    const QString a = LayerOf(AuditedReceipt, QStringLiteral("I0111")),
                  b = LayerOf(AuditedReceipt, QStringLiteral("I0054"));
    ASSERT_FALSE(a.isEmpty());
    ASSERT_FALSE(b.isEmpty());
    const QStringList before = Layers();
    auto bill = NewDelivery(*d.proxy);
    // Two lines on layer a and one on layer b, so a should show 5 + 3 = 8 issued and b should show
    // 2.
    AddDeliveryLine(*bill, QStringLiteral("I0111"), 5, a);
    AddDeliveryLine(*bill, QStringLiteral("I0111"), 3, a);
    AddDeliveryLine(*bill, QStringLiteral("I0054"), 2, b);
    // Issue costs ordered by quantity: 2 × 62.08 = 124.16, 3 × 26.5 = 79.5 and 5 × 26.5 = 132.5.
    ASSERT_TRUE(Save(*bill)) << LastBox();
    const QString key = bill->Cds1().fieldByName(QStringLiteral("VKI")).asString();
    EXPECT_EQ(Issued(a), 8);
    EXPECT_EQ(Issued(b), 2);
    // One issue row per line, at the layer's price.
    EXPECT_EQ(
        Rows(QStringLiteral("select FLayer, FQty, FCost from FIFOCost where FBillVKI='") + key +
             QStringLiteral("' order by FQty")),
        (QStringList{b + QStringLiteral("|2|124.16"), a + QStringLiteral("|3|79.5"), a + QStringLiteral("|5|132.5")}));

    // Changed: the second line moves to the other layer, the first to 6.
    Reload(*bill);
    vk::DataSet &lines = *bill->DetailDataSet(QStringLiteral("Cdss"));
    // The loop stops at the first line whose quantity is not 2. In the stored order that is the
    // 5-piece line, since the expectations give a = 6 and not 3 + 6.
    lines.first();
    for (; !lines.eof(); lines.next())
        if (lines.fieldByName(QStringLiteral("FQty")).asFloat() != 2)
            break;
    lines.edit();
    lines.fieldByName(QStringLiteral("FQty")).setValue(6);
    lines.post();
    // Moving the 3-piece line to layer b gives b 2 + 3 = 5 and leaves a with only the 6.
    for (lines.first(); !lines.eof(); lines.next())
        if (lines.fieldByName(QStringLiteral("FQty")).asFloat() == 3) {
            lines.edit();
            lines.fieldByName(QStringLiteral("FLayer")).setAsString(b);
            lines.post();
        }
    ASSERT_TRUE(Save(*bill)) << LastBox();
    EXPECT_EQ(Issued(a), 6);
    EXPECT_EQ(Issued(b), 5);
    // There are still three issue rows, so the change replaced the earlier rows rather than adding
    // to them.
    EXPECT_EQ(Value(QStringLiteral("select count(*) from FIFOCost where FBillVKI='") + key + "'"), 3);

    // Deleted as the list deletes: the rules' statements and the rows in one batch.
    Reload(*bill);
    BillRuleHost host(*bill);
    QString sql, notices;
    ASSERT_TRUE(RunBeforeSaveRules(DeliveryModule, QStringLiteral(u"删除"), key, sql, notices, host)) << LastBox();
    QString error;
    // The rule statements run first in the batch, followed by the entry and header deletes, with
    // one null per item as the third array. error receives the server's message for the failure
    // output.
    ASSERT_TRUE(d.proxy->UpDataBill(
        COMPANIES, vk::Variant::array({vk::Variant(QStringLiteral("ExecSQL")), vk::Variant(QStringLiteral("ExecSQL"))}),
        vk::Variant::array({vk::Variant(sql), vk::Variant(QStringLiteral("delete from SOOutStockEntry where MASVKI='") +
                                                          key + "'\rdelete from SOOutStock where VKI='" + key + "'")}),
        vk::Variant::array({vk::Variant::null(), vk::Variant::null()}), error))
        << error.toStdString();
    // Matching the first snapshot means the layers' FOutQty values are restored and the delivery's
    // issue rows are gone.
    EXPECT_EQ(Layers(), before);
}

TEST_F(BillFifo, ALineWithoutLayerIsNotSavedAndNothingChanges)
{
    Desktop d = NewDesktop();
    const QStringList before = Layers();
    // The delivery count shows that the header was not written either.
    const double deliveries = Value(QStringLiteral("select count(*) from SOOutStock"));
    auto bill = NewDelivery(*d.proxy);
    AddDeliveryLine(*bill, QStringLiteral("I0111"), 5, LayerOf(AuditedReceipt, QStringLiteral("I0111")));
    AddDeliveryLine(*bill, QStringLiteral("I0054"), 1, Sentinel); // the new line's default, kept
    // The whole save is refused, so even the valid first line issues nothing; 309 checks this.
    EXPECT_FALSE(Save(*bill));
    EXPECT_EQ(boxes, std::vector<QString>{QStringLiteral(u"本单据存在不合法仓库项不能保存！")});
    EXPECT_EQ(Layers(), before);
    EXPECT_EQ(Value(QStringLiteral("select count(*) from SOOutStock")), deliveries);
}

// The drafts a 销售订单 audit makes carry the sentinel: their audit is refused,
// in the bill window from its lines and elsewhere from the stored ones, until
// every line has its layer.
TEST_F(BillFifo, ADraftsAuditIsRefusedUntilItsLinesHaveLayers)
{
    Desktop d = NewDesktop();
    // Opening the order by key and calling ActAExecute audits it, and the audit creates the draft.
    auto order = Open(*d.proxy, QStringLiteral("Zelvo0301"), QStringLiteral("SOOrder"), OpenSalesOrder);
    order->ActAExecute();
    const QString draft =
        Rows(QStringLiteral("select VKI from SOOutStock where FSrurceVKI='") + OpenSalesOrder + "'").value(0);
    // A leading brace shows that a key was found rather than the empty string from value(0).
    ASSERT_TRUE(draft.startsWith(QLatin1Char('{'))) << LastBox();
    ASSERT_EQ(Rows(QStringLiteral("select distinct FLayer from SOOutStockEntry where MASVKI='") + draft + "'"),
              QStringList{Sentinel.toUpper()});
    const QString refusal = QStringLiteral(u"本单据存在不合法仓库项不能审核！");
    // A fresh window is opened on every call so that the window host sees the rows as updated by
    // Sql in the meantime. The lambda returns an empty string on a pass, the last box text on a
    // refusal, and "no box" when the run was refused without any box.
    auto audit = [&](bool inWindow) {
        boxes.clear();
        auto bill = Open(*d.proxy, DeliveryModule, QStringLiteral("SOOutStock"), draft);
        BillRuleHost window(*bill);
        ListHost list(*bill, *d.proxy);
        QString sql, notices;
        const bool passed = RunBeforeSaveRules(DeliveryModule, QStringLiteral(u"审核"), draft, sql, notices,
                                               inWindow ? static_cast<RuleHost &>(window) : list);
        return passed ? QString() : boxes.empty() ? QStringLiteral("no box") : boxes.back();
    };
    EXPECT_EQ(audit(true), refusal);
    EXPECT_EQ(audit(false), refusal);
    // Running the before-save rules only checks the draft; its status stays unaudited.
    EXPECT_EQ(Value(QStringLiteral("select FStatus from SOOutStock where VKI='") + draft + "'"), 0);
    // Sentinel lines that move nothing pass, in the window and elsewhere alike.
    Sql("DEMODATA", "UPDATE SOOutStockEntry SET FQty = 0 WHERE MASVKI = '" + draft + "'");
    EXPECT_EQ(audit(true), QString());
    EXPECT_EQ(audit(false), QString());
    // The quantity is restored and every line is given a real layer, so the check passes with
    // goods actually moving.
    Sql("DEMODATA", "UPDATE SOOutStockEntry SET FQty = 1 WHERE MASVKI = '" + draft + "'");
    Sql("DEMODATA", "UPDATE SOOutStockEntry SET FLayer = '" + LayerOf(AuditedReceipt, QStringLiteral("I0111")) +
                        "' WHERE MASVKI = '" + draft + "'");
    EXPECT_EQ(audit(true), QString());
    EXPECT_EQ(audit(false), QString());
}

// With a quantity column, a sentinel line that moves nothing passes and any
// one that moves a quantity refuses, wherever it stands.
TEST_F(BillFifo, TheAuditCheckLooksAtEverySentinelLine)
{
    Desktop d = NewDesktop();
    const QString layer = LayerOf(AuditedReceipt, QStringLiteral("I0111"));
    struct Case {
        const char *what;
        std::vector<std::pair<double, bool>> lines; // quantity, sentinel
        bool refused;
    };
    const Case cases[] = {
        {"a first sentinel line of 0, a later one of 5", {{0, true}, {5, true}}, true},
        {"a first sentinel line of 5", {{5, true}, {0, true}}, true},
        {"sentinel lines of 0 only", {{0, true}, {4, false}, {0, true}}, false},
        {"no sentinel line", {{4, false}}, false},
    };
    for (const Case &c : cases) {
        boxes.clear();
        auto bill = NewDelivery(*d.proxy);
        // The rules are set to this single check so that no other before-save command can refuse
        // the run.
        SetRules(*bill, "BeforeSave",
                 QStringLiteral("OnAuditCheckFIFO(TableType:Cdss,KeyField:FLayer,QTYField:FQty);"));
        for (const auto &[qty, sentinel] : c.lines)
            AddDeliveryLine(*bill, QStringLiteral("I0111"), qty, sentinel ? Sentinel.toUpper() : layer);
        BillRuleHost host(*bill);
        QString sql, notices;
        const QString key = bill->Cds1().fieldByName(QStringLiteral("VKI")).asString();
        EXPECT_EQ(RunBeforeSaveRules(DeliveryModule, QStringLiteral(u"审核"), key, sql, notices, host), !c.refused)
            << c.what;
        // A refusal shows exactly one box and a pass shows none.
        EXPECT_EQ(boxes.size(), c.refused ? 1u : 0u) << c.what;
    }
}

TEST_F(BillFifo, AReceiptWhoseLayersWereIssuedStaysAudited)
{
    Desktop d = NewDesktop();
    auto delivery = NewDelivery(*d.proxy);
    AddDeliveryLine(*delivery, QStringLiteral("I0111"), 4, LayerOf(AuditedReceipt, QStringLiteral("I0111")));
    ASSERT_TRUE(Save(*delivery)) << LastBox();
    // Stock enough besides, so that what holds the receipt is its issued layer.
    Sql("DEMODATA", "UPDATE ICInventory SET FQty = FQty + 100, FUseQty = FUseQty + 100 WHERE FMaterialID = 'I0111'");
    auto receipt = Open(*d.proxy, ReceiptModule, QStringLiteral("POInStock"), AuditedReceipt);
    // This snapshot shows that a refused unaudit leaves the stock quantities untouched.
    const QStringList stock = Rows(QStringLiteral("select FStock, FMaterialID, FQty from ICInventory order by VKI"));
    boxes.clear();
    // On this audited receipt ActAExecute attempts the unaudit, as the status change to 0 at 405
    // shows.
    receipt->ActAExecute();
    EXPECT_TRUE(std::find(boxes.begin(), boxes.end(), QStringLiteral(u"本单据已经确认不能反审\r已被先进先出层使用")) !=
                boxes.end())
        << LastBox();
    EXPECT_EQ(Value(QStringLiteral("select FStatus from POInStock where VKI='") + AuditedReceipt + "'"), 1);
    EXPECT_EQ(Rows(QStringLiteral("select FStock, FMaterialID, FQty from ICInventory order by VKI")), stock);
    // Once nothing is issued from it, it unaudits.
    Sql("DEMODATA", QStringLiteral("DELETE FROM FIFOCost"));
    boxes.clear();
    receipt->ActAExecute();
    EXPECT_EQ(Value(QStringLiteral("select FStatus from POInStock where VKI='") + AuditedReceipt + "'"), 0)
        << LastBox();
}

// A layer gives no more than it holds: a save that would take more is refused
// naming the layer, whatever the lines (one or several, this bill's stored
// issues given back first); an audit likewise against what audited deliveries
// left. The layer picker offers layers oldest first with what each still holds.
TEST_F(BillFifo, ALayerIsNeverIssuedBeyondWhatItHolds)
{
    Desktop d = NewDesktop();
    const QString a = LayerOf(AuditedReceipt, QStringLiteral("I0111")); // 36 pieces
    // The refusal texts name the layer as 成本层, the receipt's bill number and the item.
    const QString name = QStringLiteral(u"成本层 ") +
                         Rows("select FBillNo from POInStock where VKI='" + AuditedReceipt + "'").value(0) +
                         QStringLiteral(" I0111");
    // Traced through the test: FQty 36 never changes; a save of 30 sets FOutQty to 30 and FUseQty
    // to 36 − 30 = 6; FLeftQty stays 36 until an audit takes the delivery off it, leaving 0 at
    // 468.
    auto held = [&] { return Rows("select FQty, FOutQty, FUseQty, FLeftQty from FIFOLayer where VKI='" + a + "'"); };
    ASSERT_EQ(held(), QStringList{QStringLiteral("36|0|36|36")});
    // Stock enough in the store: what is short is the layer.
    Sql("DEMODATA", "UPDATE ICInventory SET FQty = FQty + 100, FUseQty = FUseQty + 100 WHERE FMaterialID = 'I0111'");
    auto first = NewDelivery(*d.proxy);
    AddDeliveryLine(*first, QStringLiteral("I0111"), 30, a);
    ASSERT_TRUE(Save(*first)) << LastBox();
    ASSERT_EQ(held(), QStringList{QStringLiteral("36|30|6|36")});
    // Copied because the refused saves in the loop overwrite condition before the first bill is
    // reloaded.
    const QString firstCondition = condition;

    struct Case {
        const char *what;
        std::vector<double> lines;
    };
    // Seven exceeds the 6 left. The 4 + 3 case also totals 7, so the check must add up the lines
    // of a layer rather than test each line alone.
    for (const Case &c : {Case{"one line of 7", {7}}, Case{"two lines of 4 and 3", {4, 3}}}) {
        boxes.clear();
        auto bill = NewDelivery(*d.proxy);
        for (double q : c.lines)
            AddDeliveryLine(*bill, QStringLiteral("I0111"), q, a);
        EXPECT_FALSE(Save(*bill)) << c.what;
        // The box text is trimmed before comparison, so surrounding whitespace does not count.
        EXPECT_EQ(QString::fromStdString(LastBox()).trimmed(), QStringLiteral(u"本单据不能添加\r") + name) << c.what;
        EXPECT_EQ(held(), QStringList{QStringLiteral("36|30|6|36")}) << c.what;
    }
    // The first bill changed to 36 takes its own 30 back first: it fits exactly.
    condition = firstCondition;
    Reload(*first);
    vk::DataSet &lines = *first->DetailDataSet(QStringLiteral("Cdss"));
    lines.first();
    lines.edit();
    // Its own 30 are given back first, so 6 + 30 = 36 are available: exactly enough, leaving
    // FUseQty at 0.
    lines.fieldByName(QStringLiteral("FQty")).setValue(36);
    lines.post();
    ASSERT_TRUE(Save(*first)) << LastBox();
    EXPECT_EQ(held(), QStringList{QStringLiteral("36|36|0|36")});

    // At audit: audited deliveries took the layer down to 20 meanwhile.
    Sql("DEMODATA", "UPDATE FIFOLayer SET FLeftQty = 20 WHERE VKI = '" + a + "'");
    const QString key = first->Cds1().fieldByName(QStringLiteral("VKI")).asString();
    boxes.clear();
    Reload(*first);
    // On this saved, unaudited delivery ActAExecute audits it, as the status checks around it
    // show.
    first->ActAExecute();
    EXPECT_TRUE(std::find(boxes.begin(), boxes.end(), QStringLiteral(u"本单据存在负库存不能审核\r") + name) !=
                boxes.end())
        << LastBox();
    EXPECT_EQ(Value("select FStatus from SOOutStock where VKI='" + key + "'"), 0);
    // With 36 left the audit passes, and FLeftQty drops to 36 − 36 = 0.
    Sql("DEMODATA", "UPDATE FIFOLayer SET FLeftQty = 36 WHERE VKI = '" + a + "'");
    boxes.clear();
    first->ActAExecute();
    EXPECT_EQ(Value("select FStatus from SOOutStock where VKI='" + key + "'"), 1) << LastBox();
    EXPECT_EQ(held(), QStringList{QStringLiteral("36|36|0|0")});

    // The picker of a new delivery: oldest layers first, each with what it still holds.
    auto next = NewDelivery(*d.proxy);
    // The window's layer picker dataset must exist and show FUseQty, the quantity each layer still
    // holds.
    vk::DataSet *picker = next->FindDataSet(QStringLiteral("TCFLayer115"));
    ASSERT_NE(picker, nullptr);
    ASSERT_NE(picker->findField(QStringLiteral("FUseQty")), nullptr);
    QString previous, held0;
    bool ordered = true;
    // ISO text of a date sorts the same way as the date. The first row compares against an empty
    // string and always passes, and one out-of-order row keeps ordered false.
    for (picker->first(); !picker->eof(); picker->next()) {
        const QString date = picker->fieldByName(QStringLiteral("FDate")).asDateTime().toString(Qt::ISODate);
        ordered = ordered && date >= previous;
        previous = date;
        if (picker->fieldByName(QStringLiteral("VKI")).asString().compare(a, Qt::CaseInsensitive) == 0)
            held0 = picker->fieldByName(QStringLiteral("FUseQty")).asString();
    }
    EXPECT_TRUE(ordered);
    // It stays empty, and fails, if layer a is missing from the picker; "0" shows the first bill
    // holds all 36.
    EXPECT_EQ(held0, QStringLiteral("0"));
}

// A sales order's unaudit deletes the delivery draft its audit made; the draft
// gives back all its save took: issue rows, layers, 可用数量.
TEST_F(BillFifo, AnUnauditedOrdersDraftGivesBackItsIssues)
{
    Desktop d = NewDesktop();
    const QString a = LayerOf(AuditedReceipt, QStringLiteral("I0111"));
    // Both snapshots are taken before the order's audit so that 522 and 523 can show everything
    // was given back.
    auto layers = [&] { return Rows("select VKI, FOutQty, FUseQty, FLeftQty from FIFOLayer order by VKI"); };
    auto stock = [&] { return Rows("select FStock, FMaterialID, FQty, FUseQty from ICInventory order by VKI"); };
    const QStringList layersBefore = layers(), stockBefore = stock();
    auto order = Open(*d.proxy, QStringLiteral("Zelvo0301"), QStringLiteral("SOOrder"), OpenSalesOrder);
    order->ActAExecute();
    const QString draft = Rows("select VKI from SOOutStock where FSrurceVKI='" + OpenSalesOrder + "'").value(0);
    ASSERT_TRUE(draft.startsWith(QLatin1Char('{'))) << LastBox();
    // The user gives the draft's lines their layer (one piece each) and saves it.
    auto bill = Open(*d.proxy, DeliveryModule, QStringLiteral("SOOutStock"), draft);
    vk::DataSet &lines = *bill->DetailDataSet(QStringLiteral("Cdss"));
    int count = 0;
    // Each draft line is set to one piece from layer a, so count pieces in total are issued.
    for (lines.first(); !lines.eof(); lines.next(), ++count) {
        lines.edit();
        lines.fieldByName(QStringLiteral("FQty")).setValue(1);
        lines.fieldByName(QStringLiteral("FLayer")).setAsString(a);
        lines.post();
    }
    ASSERT_GT(count, 0);
    ASSERT_TRUE(Save(*bill)) << LastBox();
    // One issue row per line, and the layer's FOutQty equals the number of lines.
    ASSERT_EQ(Value("select count(*) from FIFOCost where FBillVKI='" + draft + "'"), count);
    ASSERT_EQ(Issued(a), count);

    boxes.clear();
    // The order is opened again so the window sees its audited state; ActAExecute on it then
    // unaudits.
    order = Open(*d.proxy, QStringLiteral("Zelvo0301"), QStringLiteral("SOOrder"), OpenSalesOrder);
    order->ActAExecute();
    ASSERT_EQ(Value("select FStatus from SOOrder where VKI='" + OpenSalesOrder + "'"), 0) << LastBox();
    // The draft header is gone together with its issue rows, layer totals and stock quantities.
    EXPECT_EQ(Value("select count(*) from SOOutStock where VKI='" + draft + "'"), 0);
    EXPECT_EQ(Value("select count(*) from FIFOCost where FBillVKI='" + draft + "'"), 0);
    EXPECT_EQ(layers(), layersBefore);
    EXPECT_EQ(stock(), stockBefore);
}

// The user's road: a new delivery, a line typed into the grid, its layer
// chosen from the 成本层 list by the item shown in it, "保存" pressed.
TEST_F(BillFifo, ALayerChosenInTheGridIsIssuedOnSave)
{
    Desktop d = NewDesktop();
    const QString layer = LayerOf(AuditedReceipt, QStringLiteral("I0111"));
    auto bill = NewDelivery(*d.proxy);
    // The header is posted so that new grid lines take its key.
    bill->Cds1().post(); // the header as the new-bill road leaves it, so that new lines take its key
    bill->show();
    ASSERT_TRUE(WaitFor([&] { return bill->isVisible(); }));
    bill->activateWindow();
    // Key presses below go to the focused widget, which needs the window to be active first.
    ASSERT_TRUE(WaitForActiveWindow(bill.get()));
    vk::DataGrid &grid = *bill->FCdss;
    // Events are processed several times so that events posted by other events are handled as
    // well.
    auto settle = [] {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    };
    // F2 opens the editor in row 0 of the field's column; focus must then sit on an editor and not
    // on the grid. Ctrl+A selects any existing text so the typing replaces it. Lookup columns take
    // a second Return to accept the offered row.
    auto typeInto = [&](const QString &field, const QString &text, bool lookup) {
        grid.setFocus();
        grid.setCurrentCell(0, grid.columns().indexOfField(field));
        QTest::keyClick(&grid, Qt::Key_F2);
        QWidget *editor = QApplication::focusWidget();
        ASSERT_TRUE(editor && editor != &grid) << field.toStdString();
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        if (lookup)
            QTest::keyClick(editor, Qt::Key_Return);
        settle();
    };
    grid.setFocus();
    // Down on the empty grid appends the first line; the row count of 1 confirms it.
    QTest::keyClick(&grid, Qt::Key_Down);
    settle();
    ASSERT_EQ(grid.model()->rowCount(), 1);
    vk::DataSet &lines = *grid.dataSet();
    typeInto(QStringLiteral("FItem"), QStringLiteral("I0111"), true);
    // The lookup fills the item asynchronously, so the test waits up to 5000 ms.
    ASSERT_TRUE(WaitFor([&] { return lines.fieldByName(QStringLiteral("FItem")).asString() == "I0111"; }, 5000));
    typeInto(QStringLiteral("FQty"), QStringLiteral("5"), false);
    // Entering the quantity still leaves the sentinel in place, so the layer must be chosen
    // explicitly.
    EXPECT_EQ(lines.fieldByName(QStringLiteral("FLayer")).asString().toLower(), Sentinel);
    // The list of layers narrowed to the one of I0111 of an audited receipt.
    typeInto(QStringLiteral("FLayer"), QStringLiteral("I0111"), true);
    ASSERT_TRUE(WaitFor(
        [&] { return lines.fieldByName(QStringLiteral("FLayer")).asString().compare(layer, Qt::CaseInsensitive) == 0; },
        5000))
        << lines.fieldByName(QStringLiteral("FLayer")).asString().toStdString();
    boxes.clear();
    // The save is triggered by clicking the toolbar button for ActSave, as a user would, instead
    // of calling SaveBill.
    QTest::mouseClick(
        qobject_cast<QToolButton *>(bill->ToolBar1->widgetForAction(bill->Action(QStringLiteral("ActSave")))),
        Qt::LeftButton);
    settle();
    EXPECT_TRUE(std::find(boxes.begin(), boxes.end(), QStringLiteral(u"保存成功！")) != boxes.end()) << LastBox();
    EXPECT_EQ(Issued(layer), 5);
    // 5 pieces at the layer's 26.50 give 132.5, not the line's price of 2.
    EXPECT_EQ(Value(QStringLiteral("select FCost from FIFOCost where FLayer='") + layer + "'"), 132.5);
}

// 先进先出层 lists one row per receipt line (and per issue from it) and offers
// no editing: layers are the receipts' and deliveries' to write.
TEST_F(BillFifo, TheLayerListShowsEveryLayerAndOffersNoEditing)
{
    Desktop d = NewDesktop();
    // The list is opened from a real main window connected through the desktop's proxy and
    // connection.
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    // OpenList looks the list up by this menu text and returns null if it fails, which the next
    // line guards against.
    TFChild *list = OpenList(main, QStringLiteral(u"Zelvo0403 先进先出层;基本资料"));
    ASSERT_NE(list, nullptr);
    // Nothing is issued from the sample layers yet.
    const double lines = Value(QStringLiteral("select count(*) from POInStockEntry"));
    ASSERT_GT(lines, 0);
    // With nothing issued yet, each layer gives exactly one list row, so the list, the layers and
    // the receipt lines all have the same count.
    EXPECT_EQ(list->Cds1.recordCount(), lines);
    EXPECT_EQ(Value(QStringLiteral("select count(*) from FIFOLayer")), lines);
    // TB2 must exist, which shows the toolbar was built and these other codes were left out of it.
    for (int code : {3, 4, 5, 12})
        EXPECT_EQ(list->findChild<QToolButton *>(QStringLiteral("TB") + QString::number(code)), nullptr) << code;
    EXPECT_NE(list->findChild<QToolButton *>(QStringLiteral("TB2")), nullptr);
}

// The list's 出库数量 is the issue's quantity, not the layer's 入库数量 of the same name.
TEST_F(BillFifo, TheLayerListShowsEachIssuesOwnQuantity)
{
    Desktop d = NewDesktop();
    const QString a = LayerOf(AuditedReceipt, QStringLiteral("I0111")); // 36 received
    auto bill = NewDelivery(*d.proxy);
    // A single 7-piece issue from the 36-piece layer.
    AddDeliveryLine(*bill, QStringLiteral("I0111"), 7, a);
    ASSERT_TRUE(Save(*bill)) << LastBox();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *list = OpenList(main, QStringLiteral(u"Zelvo0403 先进先出层;基本资料"));
    ASSERT_NE(list, nullptr);
    QStringList shown;
    // Of the list's rows for layer a, the two titled columns are collected. The expected list
    // holds exactly one pair, so only one row matches a, and it shows 36 received and the issue's
    // 7.
    for (list->Cds1.first(); !list->Cds1.eof(); list->Cds1.next())
        if (list->Cds1.fieldByName(QStringLiteral("VKI")).asString().compare(a, Qt::CaseInsensitive) == 0)
            for (int i = 0; i < list->DBGridEh1->columns().count(); ++i) {
                const vk::GridColumn &c = list->DBGridEh1->columns().at(i);
                if (c.title == QStringLiteral(u"入库数量") || c.title == QStringLiteral(u"出库数量"))
                    shown << c.title + QLatin1Char('=') + list->Cds1.fieldByName(c.fieldName).asString();
            }
    EXPECT_EQ(shown, (QStringList{QStringLiteral(u"入库数量=36"), QStringLiteral(u"出库数量=7")}));
}

} // namespace
