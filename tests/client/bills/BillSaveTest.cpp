// The save batch of the bill window per mode, its refusals, and the whole
// save through the window's buttons: number from GetBillNo, back in "修改",
// saved again, announced to another desktop.
#include "BillSaveFixture.h"

#include "connection/UnitServer.h"
#include "shell/UMain.h"
#include "shell/UMessage.h"
#include "shell/MessageStore.h"

#include "forms/Messages.h"
#include "shell/NoticeLine.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

namespace {

// Key of a stored order that the non-new modes open. Because the first test only records batches
// and never sends them, this order keeps its stored status and lines from one case to the next.
const QString Existing = QStringLiteral("{1738F7D9-3D9C-1724-11E2-0B8F6B0D549B}");

// What the transport hands to a message thread: the notice lines.
class LineCatcher : public QObject {
public:
    // Picks out the notice lines. Only events that are a vk::Message numbered 1157 and carry a
    // QByteArray payload are decoded with DecodeNoticeLine and appended. Any other event passes
    // through unrecorded.
    bool event(QEvent *e) override
    {
        // dynamic_cast yields null for every event that is not a vk::Message, so the m check comes
        // before number() is read.
        if (auto *m = dynamic_cast<vk::Message *>(e); m && m->number() == 1157)
            if (const QByteArray *line = m->payloadAs<QByteArray>())
                lines << DecodeNoticeLine(*line);
        // Always hands the event on to QObject, so catching a line does not consume the event.
        return QObject::event(e);
    }
    // Decoded lines in the order they arrived. The announcement test counts the ones that mention
    // its save.
    QStringList lines;
};

// Notes every batch; sends it on only when asked to.
class RecordingKQW : public TKQW {
public:
    // One recorded step. kind comes from ExecType, text from SQLSTR, and hasDelta says whether
    // that step's Delta entry was bytes rather than null.
    struct Step {
        QString kind, text;
        bool hasDelta = false;
    };
    // Records the batch before deciding anything. It reads texts[i] and deltas[i] for each index
    // of kinds, so the three arrays are taken to be of one length. Unless forward is set, it
    // reports success with an empty ErrorStr, so the window goes on as if the server had stored
    // the bill.
    bool UpDataBill(const QString &DBName, const vk::Variant &ExecType, const vk::Variant &SQLSTR,
                    const vk::Variant &Delta, QString &ErrorStr) override
    {
        std::vector<Step> batch;
        const vk::VariantList kinds = ExecType.toArray(), texts = SQLSTR.toArray(), deltas = Delta.toArray();
        for (qsizetype i = 0; i < kinds.size(); ++i)
            batch.push_back({kinds[i].toString(), texts[i].toString(), deltas[i].isBytes()});
        // Pushed before the optional forward, so a batch the server refuses is still recorded.
        batches.push_back(batch);
        // Only the last call's database name is kept.
        database = DBName;
        if (forward)
            return TKQW::UpDataBill(DBName, ExecType, SQLSTR, Delta, ErrorStr);
        // Cleared so the caller finds no error text next to the true result.
        ErrorStr.clear();
        return true;
    }
    std::vector<std::vector<Step>> batches;
    QString database;
    bool forward = false;
};

// Fixture that adds a recording proxy to the bill-save server fixture.
class BillSave : public BillSaveServer {
protected:
    // Builds a RecordingKQW on the desktop's TCP client. It takes a reference with AddRef and
    // keeps the proxy in proxies. It points the proxy at the test server, opens a data connection
    // to the server's port on loopback, and allows 20000 ms (20 s) per reply.
    RecordingKQW *Recorder(TVKTCPClient &tcp)
    {
        auto *proxy = new RecordingKQW;
        proxy->AddRef();
        proxy->Address = server->Address();
        // The data connection lets OpenOrder and OpenData read through this proxy. Only UpDataBill
        // is intercepted.
        proxy->DataContext = tcp.AddDataConnection(QStringLiteral("127.0.0.1"), server->Port());
        proxy->ReplyTimeLimitMs = 20000;
        proxies.push_back(proxy);
        return proxy;
    }
};

// For each of four modes, opens the order, changes it, saves it through the recording proxy, and
// compares the single batch step by step with the expected kinds and texts.
TEST_F(BillSave, TheBatchOfEachMode)
{
    // The 变更 case's expected steps insert into the …Version tables.
    AddVersionTables();
    // The frame's own steps: without the order's rules, which add theirs.
    Sql("DEMOSYS", "UPDATE TClassBill SET BeforeSave = NULL, AfterSave = NULL, FCdss2 = NULL WHERE FID = 201\n"
                   "DELETE FROM TClassBillEntry WHERE FID = 201 AND FTableType = 'FCdss2'"); // nor its deliveries
    // One desktop serves every case. Since nothing is forwarded, each case reopens the same
    // unchanged stored bill.
    Desktop d = NewDesktop();
    RecordingKQW *proxy = Recorder(*d.tcp);
    // Expected last step of a new bill: it deletes the number reserved for module Zelvo0201 and
    // user AD.
    const QString release = QStringLiteral("Delete from t_UserBillNO where FModuleID='Zelvo0201' and FUserID='AD'");
    // "where 1=-1" matches no row, so these selects only give the columns. The UpdateData steps
    // carry them with the deltas.
    const QString lines = QStringLiteral("select * from POOrderEntry where 1=-1");
    const QString header = QStringLiteral("select * from POOrder where 1=-1");
    // A text with '|' is "table|condition" for a version copy and is checked in parts. Any other
    // text must match exactly.
    struct Expected {
        const char *kind;
        QString text; // "insert into …Version" steps: the table and condition
    };
    struct Case {
        const char16_t *mode;
        bool isNew;
        std::vector<Expected> steps;
    };
    // A stored bill's batch holds only while the bill keeps the status the window shows.
    const QString guard = QStringLiteral("IF NOT EXISTS (SELECT 1 FROM [DEMODATA].dbo.POOrder WHERE (VKI='") +
                          Existing +
                          QStringLiteral(u"') AND FStatus=0) RAISERROR(N'本单据已被其他用户修改,请重新查看!',16,1)");
    // And only while its lines are those the window read: their number (a save that adds or
    // deletes lines also names their keys).
    const QString stored = QStringLiteral("IF (SELECT COUNT(*) FROM POOrderEntry WHERE (MASVKI='") + Existing +
                           QStringLiteral(u"'))<>4 RAISERROR(N'本单据已被其他用户修改,请重新查看!',16,1)");
    // 添加 sends lines, header, then the number release. 修改 and 复制 first send the two concurrency
    // guards. 变更 adds a version copy before each table's UpdateData. In every mode the lines go
    // before the header. The 4 in the stored guard is the stored line count of Existing.
    const Case cases[] = {
        {u"添加", true, {{"UpdateData", lines}, {"UpdateData", header}, {"ExecSQL", release}}},
        {u"修改", false, {{"ExecSQL", guard}, {"ExecSQL", stored}, {"UpdateData", lines}, {"UpdateData", header}}},
        {u"复制", false, {{"ExecSQL", guard}, {"ExecSQL", stored}, {"UpdateData", lines}, {"UpdateData", header}}},
        {u"变更",
         false,
         {{"ExecSQL", guard},
          {"ExecSQL", stored},
          {"ExecSQL", QStringLiteral("POOrderEntry|MASVKI='") + Existing + "'"},
          {"UpdateData", lines},
          {"ExecSQL", QStringLiteral("POOrder|VKI='") + Existing + "'"},
          {"UpdateData", header}}},
    };
    for (const Case &c : cases) {
        const QString mode = QString::fromUtf16(c.mode);
        // Labels every failure below with the mode it happened in.
        SCOPED_TRACE(mode.toStdString());
        // A new bill opens without a key; the others open Existing.
        auto bill = OpenOrder(*proxy, mode, c.isNew ? QString() : Existing);
        // The condition SaveBill returns must name this key, as in VKI='…'.
        const QString key = c.isNew ? NewKey() : Existing;
        // A new bill gets a header and two lines, since a bill without lines is refused (see the
        // next test).
        if (c.isNew) {
            FillNewHeader(*bill, key);
            AddLine(*bill, 1, QStringLiteral("I0001"), 2, 3.5);
            AddLine(*bill, 2, QStringLiteral("I0002"), 1, 10);
        } else {
            // Stored bills get a changed first line, so the lines' UpdateData has a delta to
            // carry.
            vk::DataSet &lines = *bill->DetailDataSet(QStringLiteral("Cdss"));
            lines.first();
            lines.edit();
            lines.fieldByName(QStringLiteral("FQty")).setValue(99);
            // The header may already be editing after the first detail edit. edit() is called only
            // when it is not.
            if (bill->Cds1().state() != vk::DataSetState::Edit)
                bill->Cds1().edit();
        }
        // The note has a quote, yet no expected step text contains it. The note therefore travels
        // in the header's delta, not in SQL text.
        bill->Cds1().fieldByName(QStringLiteral("FNote")).setAsString(QStringLiteral("it's noted"));
        // Cleared so only this save's batch is compared.
        proxy->batches.clear();
        QString notices, condition;
        ASSERT_TRUE(bill->SaveBill(notices, condition));
        EXPECT_EQ(condition, QStringLiteral("VKI='") + key + "'");
        EXPECT_EQ(proxy->database, COMPANIES);
        // Exactly one UpDataBill call per save: every step goes in one batch.
        ASSERT_EQ(proxy->batches.size(), 1u);
        const auto &batch = proxy->batches.front();
        ASSERT_EQ(batch.size(), c.steps.size());
        for (size_t i = 0; i < batch.size(); ++i) {
            EXPECT_EQ(batch[i].kind, QString::fromLatin1(c.steps[i].kind)) << i;
            // Only UpdateData steps carry a delta; each ExecSQL step's delta is not bytes.
            EXPECT_EQ(batch[i].hasDelta, batch[i].kind == QLatin1String("UpdateData")) << i;
            const QString &want = c.steps[i].text;
            // Example: "POOrder|VKI='…'" must start with "insert into
            // POOrderVersion(FVersion,VKI,", contain ") select '000',VKI,", and end with " from
            // POOrder where VKI='…'". The column list in between is not pinned here.
            if (want.contains(QLatin1Char('|'))) {
                const QString table = want.section(QLatin1Char('|'), 0, 0);
                const QString where = want.section(QLatin1Char('|'), 1);
                EXPECT_TRUE(batch[i].text.startsWith(QStringLiteral("insert into ") + table +
                                                     QStringLiteral("Version(FVersion,VKI,")))
                    << batch[i].text.toStdString();
                EXPECT_TRUE(batch[i].text.contains(QStringLiteral(") select '000',VKI,")))
                    << batch[i].text.toStdString();
                EXPECT_TRUE(
                    batch[i].text.endsWith(QStringLiteral(" from ") + table + QStringLiteral(" where ") + where))
                    << batch[i].text.toStdString();
            } else {
                EXPECT_EQ(batch[i].text, want) << i;
            }
        }
        // Streams the last box text if any box was raised, then clears the boxes so the next mode
        // starts empty.
        EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? std::string() : boxes.back().toStdString());
        boxes.clear();
    }
}

// A bill with no lines is refused before anything is sent. Once every rule row's BeforeSave reads
// "IsNoEntry();", the same bill sends only its header and the number release.
TEST_F(BillSave, ABillWithoutLinesIsNotSent)
{
    Desktop d = NewDesktop();
    RecordingKQW *proxy = Recorder(*d.tcp);
    auto bill = OpenOrder(*proxy, QStringLiteral(u"添加"));
    FillNewHeader(*bill, NewKey());
    QString notices, condition;
    // Refused on the client: nothing reaches the recording proxy, and exactly one box says why.
    EXPECT_FALSE(bill->SaveBill(notices, condition));
    EXPECT_TRUE(proxy->batches.empty());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], QStringLiteral(u"单据明细记录为0,不能保存!"));

    // A module whose BeforeSave text says "IsNoEntry();" saves a bill without lines.
    vk::DataSet &cds = *bill->FindDataSet(QStringLiteral("CDS"));
    // The filter is switched off so every rule row gets the new text, and is restored afterwards.
    const bool filtered = cds.filtered();
    cds.setFiltered(false);
    for (cds.first(); !cds.eof(); cds.next()) {
        cds.edit();
        cds.fieldByName(QStringLiteral("BeforeSave")).setAsString(QStringLiteral("IsNoEntry();"));
        // AfterSave is emptied on every row, so no after-save statement adds to the batch and it
        // stays at the two steps asserted below.
        cds.fieldByName(QStringLiteral("AfterSave")).setAsString(QString());
        cds.post();
    }
    cds.setFiltered(filtered);
    // Drops the first attempt's box, so an empty list means the second save raised none.
    boxes.clear();
    EXPECT_TRUE(bill->SaveBill(notices, condition));
    EXPECT_TRUE(boxes.empty());
    ASSERT_EQ(proxy->batches.size(), 1u);
    // No lines step, since there are no lines. The header's UpdateData comes first.
    ASSERT_EQ(proxy->batches[0].size(), 2u); // the header and the number release
    EXPECT_EQ(proxy->batches[0][0].text, QStringLiteral("select * from POOrder where 1=-1"));
}

// Uses the desktop's own proxy, so the batch really reaches the server. A refusal leaves the
// window in 添加 with its unsaved rows and pending changes. A mended save from the same window then
// succeeds.
TEST_F(BillSave, ARefusedBatchKeepsThePendingChangesAndTheMode)
{
    Desktop d = NewDesktop();
    auto bill = OpenOrder(*d.proxy, QStringLiteral(u"添加"));
    // Shown so the mouse click reaches the save button.
    bill->show();
    const QString key = NewKey();
    FillNewHeader(*bill, key);
    // Two lines under one key: the server refuses the whole batch.
    const QString line = NewKey();
    // The last argument gives both lines the same key, which the server refuses.
    AddLine(*bill, 1, QStringLiteral("I0001"), 2, 3.5, line);
    AddLine(*bill, 2, QStringLiteral("I0002"), 1, 10, line);
    QTest::mouseClick(SaveButton(*bill), Qt::LeftButton);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral(u"本单据不能添加\r"))) << boxes[0].toStdString();
    // The window prefixes its own text with "\r" and appends the server's error after it.
    EXPECT_GT(boxes[0].size(), QStringLiteral(u"本单据不能添加\r").size()); // the server's text follows
    EXPECT_EQ(bill->windowTitle(), QStringLiteral(u"添加"));
    EXPECT_EQ(bill->DetailDataSet(QStringLiteral("Cdss"))->recordCount(), 2);
    // The pending changes stay unmerged, so the next save sends the same lines again.
    EXPECT_GT(bill->DetailDataSet(QStringLiteral("Cdss"))->changeCount(), 0);
    EXPECT_GT(bill->Cds1().changeCount(), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from POOrder where VKI='") + key + "'"), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from POOrderEntry where MASVKI='") + key + "'"), 0);
    EXPECT_TRUE(bill->FDataChanged);
    // The bill's number stays reserved for the clerk: the release went with the refused batch.
    const QString reserved = QStringLiteral("select count(*) from t_UserBillNO where FModuleID='Zelvo0201' and "
                                            "FUserID='AD' and FBillNO='") +
                             bill->Cds1().fieldByName(QStringLiteral("FBillNo")).asString() + "'";
    // Still 1: the number release was a step of the refused batch, so it did not run.
    EXPECT_EQ(Count(reserved), 1);

    // Mended, it saves from the same window.
    boxes.clear();
    vk::DataSet &lines = *bill->DetailDataSet(QStringLiteral("Cdss"));
    // Gives the second line a key of its own and posts it, which mends the duplicate.
    lines.last();
    lines.edit();
    lines.fieldByName(QStringLiteral("VKI")).setAsString(NewKey());
    lines.post();
    QTest::mouseClick(SaveButton(*bill), Qt::LeftButton);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), QStringLiteral(u"保存成功！"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from POOrderEntry where MASVKI='") + key + "'"), 2);
    // Now 0, because the release ran with the accepted batch.
    EXPECT_EQ(Count(reserved), 0);
}

// Builds a receipt window by hand and gives every rule row a FIFO check keyed on the line's FNote.
// A line carrying the sentinel key makes SaveBill fail with one box and no batch sent.
TEST_F(BillSave, ARuleThatRefusesStopsTheSaveBeforeAnythingIsSent)
{
    // A receipt whose rules refuse a line that carries the sentinel key.
    Desktop d = NewDesktop();
    RecordingKQW *proxy = Recorder(*d.tcp);
    auto bill = std::make_unique<TFBILL>();
    bill->ModuleIdText = QStringLiteral("Zelvo0202");
    bill->Proxy = proxy;
    bill->setWindowTitle(QStringLiteral(u"添加"));
    // The header gets POInStock's columns from an empty-row select before InitBillForm reads the
    // module.
    bill->Cds1().setData(proxy->OpenData(QStringLiteral("select * from POInStock where 1=-1")).toBytes());
    InitBillForm(*bill, QStringLiteral("Zelvo0202"), *proxy);
    vk::DataSet &cds = *bill->FindDataSet(QStringLiteral("CDS"));
    const bool filtered = cds.filtered();
    cds.setFiltered(false); // every row, also those a handler's filter hides
    for (cds.first(); !cds.eof(); cds.next()) {
        cds.edit();
        cds.fieldByName(QStringLiteral("BeforeSave"))
            .setAsString(QStringLiteral("OnCheckFIFO(TableType:Cdss,KeyField:FNote,QTYField:FQty);"));
        cds.post();
    }
    // Merges the edits, so the rule texts stand as the dataset's data rather than as pending
    // changes.
    cds.mergeChangeLog();
    cds.setFiltered(filtered);
    FillNewHeader(*bill, NewKey());
    bill->Cds1().fieldByName(QStringLiteral("FStock")).setAsString(QStringLiteral("K01"));
    bill->Cds1().fieldByName(QStringLiteral("FDeliveryNo")).setAsString(QStringLiteral("SH-1"));
    vk::DataSet &lines = *bill->DetailDataSet(QStringLiteral("Cdss"));
    lines.append();
    lines.fieldByName(QStringLiteral("VKI")).setAsString(NewKey());
    // MASVKI ties the line to the header's key.
    lines.fieldByName(QStringLiteral("MASVKI")).setAsString(bill->Cds1().fieldByName(QStringLiteral("VKI")).asString());
    lines.fieldByName(QStringLiteral("FEntryID")).setValue(1);
    lines.fieldByName(QStringLiteral("FItem")).setAsString(QStringLiteral("I0001"));
    lines.fieldByName(QStringLiteral("FQty")).setValue(2);
    // FNote is the KeyField the rule reads, and it carries the sentinel key.
    lines.fieldByName(QStringLiteral("FNote")).setAsString(QStringLiteral("{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}"));
    lines.post();
    QString notices, condition;
    EXPECT_FALSE(bill->SaveBill(notices, condition));
    // The refusal came before UpDataBill, so nothing was recorded.
    EXPECT_TRUE(proxy->batches.empty());
    EXPECT_EQ(boxes, std::vector<QString>{QStringLiteral(u"本单据存在不合法仓库项不能保存！")});
}

// The user's road: "添加" on the list, the header typed, lines entered, "保存"
// pressed; the window comes back in "修改" with its number, saves again, and
// the other desktop finds the save in its message window.
TEST_F(BillSave, ANewOrderSavedThroughItsButtonsAndAnnounced)
{
    // Desktop a drives the shell and saves; desktop b only listens on its message connection.
    Desktop a = NewDesktop();
    Desktop b = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{a.proxy, a.tcp.get()});
    main.show();
    // The other desktop: its message connection and what reaches its message thread.
    LineCatcher caught;
    // b's messages go to caught. The thread is set before the connection opens, so no early line
    // is missed.
    b.tcp->SetMessageThread(&caught);
    b.tcp->OpenMessageConnection(QStringLiteral("127.0.0.1"), server->Port());
    // Waits until both message connections are up and the server counts two. Otherwise a save
    // could be announced before b listens.
    ASSERT_TRUE(WaitFor([&] {
        return a.tcp->MessageContext() && a.tcp->MessageContext()->Connected() && b.tcp->MessageContext() &&
               b.tcp->MessageContext()->Connected() && server->Server().MessageConnectionCount() == 2;
    }));
    TFChild *orders = OpenList(main, QStringLiteral(u"Zelvo0201 采购订单;标准单据"));
    ASSERT_NE(orders, nullptr);
    // Row count before the save. The list must later grow by the new bill's two lines.
    const int before = orders->Cds1.recordCount();
    QTest::mouseClick(orders->RefreshB, Qt::LeftButton); // 消息更新 unticked: the list re-queries itself
    ASSERT_FALSE(orders->FAutoRefresh);
    // Filled inside onBill while the window is open. The starting values, -1 and true, fail the
    // checks if the callback never runs.
    QString key, billNo, modeAfter, modeAfterSecond;
    int linesAfter = -1;
    bool pendingAfter = true;
    // Runs on the bill window that the list's 添加 opens. It enters the bill, saves it, changes a
    // quantity, saves again and closes.
    onBill = [&](TFBILL &bill) {
        // Sends the window's save notices over desktop a's TCP client, which carries the message
        // connection.
        bill.NoticeTcp = a.tcp.get();
        bill.show();
        bill.activateWindow();
        // The number the window already shows is read before the header is filled. The stored bill
        // must keep it.
        auto *number = bill.findChild<QLineEdit *>(QStringLiteral("TE2"));
        billNo = number ? number->text() : QString();
        key = NewKey();
        FillNewHeader(bill, key);
        // Typed into the note editor, and Return makes the editor write FNote. The stored
        // FNote='urgent' checked later depends on it.
        auto *note = bill.findChild<QLineEdit *>(QStringLiteral("TE9"));
        if (note) {
            note->setFocus();
            QTest::keyClicks(note, QStringLiteral("urgent"));
            QTest::keyClick(note, Qt::Key_Return);
        }
        AddLine(bill, 1, QStringLiteral("I0001"), 2, 3.5);
        AddLine(bill, 2, QStringLiteral("I0002"), 4, 10);
        // First save; the mode, lines and pending changes are read right after it.
        QTest::mouseClick(SaveButton(bill), Qt::LeftButton);
        modeAfter = bill.windowTitle();
        linesAfter = bill.DetailDataSet(QStringLiteral("Cdss"))->recordCount();
        pendingAfter = bill.Cds1().changeCount() > 0 || bill.DetailDataSet(QStringLiteral("Cdss"))->changeCount() > 0;
        // Saved again in "修改": a quantity changed.
        vk::DataSet &lines = *bill.DetailDataSet(QStringLiteral("Cdss"));
        lines.first();
        lines.edit();
        lines.fieldByName(QStringLiteral("FQty")).setValue(7);
        lines.post();
        // Second save, now in 修改, with the first line's quantity at 7.
        QTest::mouseClick(SaveButton(bill), Qt::LeftButton);
        modeAfterSecond = bill.windowTitle();
        bill.Action(QStringLiteral("ActClose"))->trigger();
    };
    // Opens the bill window from the list; onBill runs inside this click.
    QTest::mouseClick(ListButton(*orders, QStringLiteral(u"添加")), Qt::LeftButton);
    ASSERT_FALSE(key.isEmpty());
    EXPECT_FALSE(billNo.isEmpty());
    EXPECT_EQ(modeAfter, QStringLiteral(u"修改"));
    EXPECT_EQ(modeAfterSecond, QStringLiteral(u"修改"));
    EXPECT_EQ(linesAfter, 2);
    EXPECT_FALSE(pendingAfter); // reloaded from the server
    // One success box per save.
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), QStringLiteral(u"保存成功！")), 2);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from POOrder where VKI='") + key + "' and FBillNo='" + billNo +
                    "' and FNote='urgent'"),
              1);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from POOrderEntry where MASVKI='") + key + "'"), 2);
    EXPECT_EQ(Count(QStringLiteral("select FQty from POOrderEntry where FEntryID=1 and MASVKI='") + key + "'"), 7);
    // The list (a row per line), its 消息更新 unticked, shows the new bill's lines on its return.
    EXPECT_TRUE(WaitFor([&] { return orders->Cds1.recordCount() == before + 2; })) << orders->Cds1.recordCount();
    // The other desktop got the save's line, once for the module.
    // (The items' 在途数量 changed with it: those lines name 物料.)
    const QString saved = QStringLiteral(u";MESSAGE:修改;MODULEID:ZELVO0201;VKI:") + key + QStringLiteral(";");
    // Counts the caught lines that carry this save's message, module and key.
    auto orderLines = [&] {
        return std::count_if(caught.lines.begin(), caught.lines.end(),
                             [&](const QString &line) { return line.contains(saved); });
    };
    ASSERT_TRUE(WaitFor([&] { return orderLines() >= 2; })) << caught.lines.size();
    // The predicate is never true, so this waits the full 300 ms to let any late line arrive.
    WaitFor([] { return false; }, 300); // nothing more comes
    // Exactly 2, one per save.
    EXPECT_EQ(orderLines(), 2);
    for (const QString &line : caught.lines)
        EXPECT_TRUE(line.contains(saved) || line.contains(QStringLiteral("MODULEID:ZELVO0102;"))) << line.toStdString();
}

} // namespace

namespace {

// A changed order keeps its versions: each "变更" save copies the stored
// header and lines under the next version before the change, and leaves the
// window read-only in "修改"; a saved copy stays "复制".
TEST_F(BillSave, ChangesKeepTheirVersionsAndACopyKeepsItsMode)
{
    // Two 变更 rounds on the stored order, each saved through the button. Then a 复制 of it is saved.
    AddVersionTables();
    Desktop d = NewDesktop();
    // Stored line count, read before any change. Version 001 must copy this many lines.
    const qint64 lines = Count(QStringLiteral("select count(*) from POOrderEntry where MASVKI='") + Existing + "'");
    for (int round = 0; round < 2; ++round) {
        // Each round reopens the order, so round 2 copies what round 1 stored.
        auto bill = OpenOrder(*d.proxy, QStringLiteral(u"变更"), Existing);
        bill->show();
        vk::DataSet &rows = *bill->DetailDataSet(QStringLiteral("Cdss"));
        rows.first();
        rows.edit();
        // Round 0 stores 500 and round 1 stores 501. Version 001 therefore holds 500 and the live
        // line holds 501.
        rows.fieldByName(QStringLiteral("FQty")).setValue(500 + round);
        rows.post();
        boxes.clear();
        QTest::mouseClick(SaveButton(*bill), Qt::LeftButton);
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back(), QStringLiteral(u"保存成功！"));
        EXPECT_EQ(bill->windowTitle(), QStringLiteral(u"修改"));
        // After a 变更 save the window is read-only: save is disabled.
        EXPECT_FALSE(bill->Action(QStringLiteral("ActSave"))->isEnabled());
        EXPECT_EQ(rows.changeCount(), 0);
    }
    // Version "000" holds the order as it was, "001" after the first change.
    EXPECT_EQ(
        Count(QStringLiteral("select count(*) from POOrderVersion where FVersion='000' and VKI='") + Existing + "'"),
        1);
    EXPECT_EQ(
        Count(QStringLiteral("select count(*) from POOrderVersion where FVersion='001' and VKI='") + Existing + "'"),
        1);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from POOrderEntryVersion where FVersion='001' and MASVKI='") +
                    Existing + "'"),
              lines);
    // This query has no MASVKI filter, so exactly one line of version 001 in the whole table has
    // 500.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from POOrderEntryVersion where FVersion='001' and FQty=500")), 1);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from POOrderEntry where FQty=501 and MASVKI='") + Existing + "'"),
              1);

    // A 复制 save returns in 复制 rather than 修改.
    auto copy = OpenOrder(*d.proxy, QStringLiteral(u"复制"), Existing);
    copy->show();
    copy->Cds1().fieldByName(QStringLiteral("FNote")).setAsString(QStringLiteral("copied"));
    boxes.clear();
    QTest::mouseClick(SaveButton(*copy), Qt::LeftButton);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), QStringLiteral(u"保存成功！"));
    EXPECT_EQ(copy->windowTitle(), QStringLiteral(u"复制"));
}

// The header's edit time is the server's, written at every post.
TEST_F(BillSave, TheHeaderTakesTheServersTimeAtEveryPost)
{
    // Adds the column, so the header opened next has an FEditDatetime field.
    Sql(QStringLiteral("DEMODATA"), QStringLiteral("ALTER TABLE POOrder ADD FEditDatetime datetime NULL"));
    Desktop d = NewDesktop();
    auto bill = OpenOrder(*d.proxy, QStringLiteral(u"修改"), Existing);
    vk::DataSet &h = bill->Cds1();
    // The header may already be editing. The post then runs with no change of the user's.
    if (h.state() != vk::DataSetState::Edit)
        h.edit();
    h.post();
    // The server time as an OLE date in days, so 5.0 / 86400 allows 5 seconds.
    const double server = d.proxy->GetServerDateTime();
    const vk::Field &stamp = h.fieldByName(QStringLiteral("FEditDatetime"));
    ASSERT_FALSE(stamp.isNull());
    EXPECT_NEAR(stamp.value().toOleDate(), server, 5.0 / 86400);
    // Even a cleared stamp is written again by the next post.
    h.edit();
    h.fieldByName(QStringLiteral("FEditDatetime")).clear();
    h.post();
    EXPECT_FALSE(h.fieldByName(QStringLiteral("FEditDatetime")).isNull());
}

} // namespace
