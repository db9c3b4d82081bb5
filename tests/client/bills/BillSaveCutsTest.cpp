// A save is never lost or doubled: new orders saved through a relay that cuts
// the connection at random in the upload, the server's work and the download,
// and one saved while the server restarts between running the batch and
// handing over its reply. Each ends saved once or not at all, and the window
// shows which. A long order changed and saved again, and pictures of several
// megabytes, come through the cuts whole.
#include "BillSaveFixture.h"

#include "CuttingRelay.h"
#include "TcpTestKit.h"

#include "app/ServerAssembly.h"
#include "grid/GridColumns.h"
#include "net/AppServer.h"
#include "support/ActiveWindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QInputMethodEvent>
#include <QTest>

#include <mutex>
#include <random>

namespace {

// Runs a step just before the batch goes out.
class ArmingKQW : public TKQW {
public:
    bool UpDataBill(const QString &DBName, const vk::Variant &ExecType, const vk::Variant &SQLSTR,
                    const vk::Variant &Delta, QString &ErrorStr) override
    {
        if (BeforeBatch)
            BeforeBatch();
        const bool applied = TKQW::UpDataBill(DBName, ExecType, SQLSTR, Delta, ErrorStr);
        if (AfterBatch)
            AfterBatch();
        return applied;
    }
    std::function<void()> BeforeBatch, AfterBatch;
};

class BillSaveCuts : public BillSaveServer {
protected:
    static constexpr int Lines = 40;
    // A desktop whose data connection runs through the relay.
    ArmingKQW *ProxyThrough(TVKTCPClient &tcp, quint16 port)
    {
        auto *proxy = new ArmingKQW;
        proxy->AddRef();
        proxy->Address = QStringLiteral("127.0.0.1:%1").arg(port);
        proxy->DataContext = tcp.AddDataConnection(QStringLiteral("127.0.0.1"), port);
        proxy->ReplyTimeLimitMs = 60000;
        proxies.push_back(proxy);
        return proxy;
    }

    // Saves a new order of three lines by its button; what the window and the server show.
    struct Outcome {
        bool saidSaved = false, saidRefused = false;
        QString mode;
        qint64 headers = -1, lines = -1;
        bool pending = false;
    };
    Outcome SaveNewOrder(TKQW &opener, TKQW &proxy)
    {
        Outcome o;
        auto bill = OpenOrder(opener, QStringLiteral(u"添加"));
        bill->Proxy = &proxy; // the save's own requests go through the relay
        bill->show();
        const QString key = NewKey();
        FillNewHeader(*bill, key);
        // Enough lines that the batch's upload and the reload's download take time to cut into.
        for (int i = 1; i <= Lines; ++i)
            AddLine(*bill, i, QStringLiteral("I%1").arg(i, 4, 10, QLatin1Char('0')), i, 1.5);
        boxes.clear();
        QTest::mouseClick(SaveButton(*bill), Qt::LeftButton);
        for (const QString &box : boxes) {
            o.saidSaved = o.saidSaved || box == QStringLiteral(u"保存成功！");
            o.saidRefused = o.saidRefused || box.startsWith(QStringLiteral(u"本单据不能"));
        }
        o.mode = bill->windowTitle();
        o.pending = bill->Cds1().changeCount() > 0 || bill->DetailDataSet(QStringLiteral("Cdss"))->changeCount() > 0;
        o.headers = Count(QStringLiteral("select count(*) from POOrder where VKI='") + key + "'");
        o.lines = Count(QStringLiteral("select count(*) from POOrderEntry where MASVKI='") + key + "'");
        return o;
    }
    // Saved once and shown so, or not saved and shown so with the changes kept.
    QString Said() const { return QStringList(boxes.begin(), boxes.end()).join(QStringLiteral(" | ")); }
    static void ExpectOnceOrNot(const Outcome &o, int n)
    {
        if (o.saidSaved) {
            EXPECT_EQ(o.mode, QStringLiteral(u"修改")) << n;
            EXPECT_EQ(o.headers, 1) << n;
            EXPECT_EQ(o.lines, Lines) << n;
            EXPECT_FALSE(o.pending) << n;
            EXPECT_FALSE(o.saidRefused) << n;
        } else {
            EXPECT_TRUE(o.saidRefused) << n;
            EXPECT_EQ(o.mode, QStringLiteral(u"添加")) << n;
            EXPECT_EQ(o.headers, 0) << n;
            EXPECT_EQ(o.lines, 0) << n;
            EXPECT_TRUE(o.pending) << n;
        }
    }
};

TEST_F(BillSaveCuts, SavesThroughRandomCutsRunOnce)
{
    tcptest::CuttingRelay::Limits limits;
    limits.MaxBytes = 30000;
    limits.MinMs = 5;
    limits.MaxMs = 150;
    limits.MaxPiece = 1500;
    tcptest::CuttingRelay relay(server->Port(), 400, limits, 20261214u);
    // The server's work on a batch is short: some cuts are made to fall in it,
    // at the end of an upload, when the server has the whole request.
    relay.CutWhenClientSends("VKBUFFOVER;", 6);
    TVKTCPClient tcp(tcptest::FastIntervals());
    TKQW *proxy = ProxyThrough(tcp, relay.Port());
    Desktop direct = NewDesktop();

    int saved = 0;
    const int saves = 20;
    for (int n = 1; n <= saves; ++n) {
        const Outcome o = SaveNewOrder(*direct.proxy, *proxy);
        ExpectOnceOrNot(o, n);
        saved += o.saidSaved ? 1 : 0;
    }
    EXPECT_EQ(saved, saves); // the transport resumes every cut save to its real answer
    EXPECT_GE(relay.Cuts(), 30);
    EXPECT_GE(relay.CutsIn(tcptest::CuttingRelay::Upload), 3);
    EXPECT_EQ(relay.TriggeredCuts(), 6);
    EXPECT_GE(relay.CutsIn(tcptest::CuttingRelay::Download), 3);
    RecordProperty("cuts", relay.Cuts());
    RecordProperty("saves", saved);
    std::printf("cuts %d (handshake %d, upload %d, working %d + %d at the end of an upload, download %d) over %d "
                "saves, %d saved once\n",
                relay.Cuts(), relay.CutsIn(tcptest::CuttingRelay::Handshake),
                relay.CutsIn(tcptest::CuttingRelay::Upload), relay.CutsIn(tcptest::CuttingRelay::Working),
                relay.TriggeredCuts(), relay.CutsIn(tcptest::CuttingRelay::Download), saves, saved);
}

// The batch runs, the link breaks before its reply is fetched, and the
// server restarts: the restarted server answers the resumed request from the
// record it committed with the batch.
TEST_F(BillSaveCuts, ARestartBetweenTheBatchAndItsReplySavesOnce)
{
    const quint16 port = server->Port();
    tcptest::CuttingRelay::Limits limits;
    limits.MaxPiece = 0;
    tcptest::CuttingRelay relay(port, 0, limits, 1u);
    TVKTCPClient tcp(tcptest::FastIntervals());
    ArmingKQW *proxy = ProxyThrough(tcp, relay.Port());
    auto bill = OpenOrder(*proxy, QStringLiteral(u"添加"));
    bill->show();
    const QString key = NewKey();
    FillNewHeader(*bill, key);
    for (int i = 1; i <= 3; ++i)
        AddLine(*bill, i, QStringLiteral("I000%1").arg(i), i, 2);
    for (int i = 4; i <= Lines; ++i)
        AddLine(*bill, i, QStringLiteral("I%1").arg(i, 4, 10, QLatin1Char('0')), i, 2);

    // The link breaks at the end of the batch's upload; the resumed request runs the batch.
    // When the client then asks for the reply, the server stops and another starts on its
    // files before the request goes on, so the restarted server hands the reply over.
    std::unique_ptr<appserver::AppServer> restarted;
    std::uint64_t runsBefore = 0, runsAtRestart = 0;
    std::mutex restartLock; // the step runs on the relay's thread
    proxy->BeforeBatch = [&] {
        runsBefore = server->Server().CallsRun();
        relay.CutWhenClientSends("VKBUFFOVER;", 1);
        relay.RunAndCutWhenClientSends("IGETBUF:", [&] {
            std::lock_guard guard(restartLock);
            runsAtRestart = server->Server().CallsRun();
            server->Stop();
            auto next = std::make_unique<appserver::AppServer>();
            next->SetLogSink({});
            appserver::AssembleServer(*next, server->DataDir());
            next->Start("127.0.0.1", port);
            restarted = std::move(next);
        });
    };
    boxes.clear();
    const std::uint64_t requestsBefore = proxy->RequestCount();
    QTest::mouseClick(SaveButton(*bill), Qt::LeftButton);
    std::unique_lock restartGuard(restartLock);
    ASSERT_TRUE(restarted) << "the server never restarted; requests " << proxy->RequestCount() - requestsBefore;
    EXPECT_GT(runsAtRestart, runsBefore); // the batch ran before the restart
    EXPECT_EQ(relay.TriggeredCuts(), 1);
    Outcome o;
    for (const QString &box : boxes) {
        o.saidSaved = o.saidSaved || box == QStringLiteral(u"保存成功！");
        o.saidRefused = o.saidRefused || box.startsWith(QStringLiteral(u"本单据不能"));
    }
    o.mode = bill->windowTitle();
    o.pending = bill->Cds1().changeCount() > 0 || bill->DetailDataSet(QStringLiteral("Cdss"))->changeCount() > 0;
    o.headers = Count(QStringLiteral("select count(*) from POOrder where VKI='") + key + "'");
    o.lines = Count(QStringLiteral("select count(*) from POOrderEntry where MASVKI='") + key + "'");
    ExpectOnceOrNot(o, 1);
    EXPECT_TRUE(o.saidSaved);
    std::printf("restart: saved %d, refused %d, rows %lld + %lld\n", int(o.saidSaved), int(o.saidRefused), o.headers,
                o.lines);
    bill.reset();
    restarted->Stop();
}

// The server is slow with the batch (another transaction holds its turn) and
// the window gives the reply up at its time limit; the server then goes on.
// The window asks again for that reply and reports what the server did: a
// new line saved in "修改" is saved (and the next save does not send it
// again), a second save in "复制" that the server refuses is refused.
TEST_F(BillSaveCuts, AGivenUpReplyIsAskedForAgainAndReported)
{
    TVKTCPClient tcp(tcptest::FastIntervals());
    ArmingKQW *proxy = ProxyThrough(tcp, server->Port());
    std::unique_ptr<appserver::tsql::Session> turn;
    bool slow = false;
    proxy->BeforeBatch = [&] {
        if (!slow)
            return;
        turn = std::make_unique<appserver::tsql::Session>(server->DataDir(), QStringLiteral("DEMODATA"));
        ASSERT_TRUE(turn->begin(nullptr));
        proxy->ReplyTimeLimitMs = 200;
    };
    proxy->AfterBatch = [&] {
        if (!turn)
            return;
        EXPECT_TRUE(proxy->LastCallGivenUp());
        proxy->ReplyTimeLimitMs = 20000;
        turn->commit(nullptr);
        turn.reset();
        slow = false;
    };
    auto said = [this](const QString &text) {
        return std::count_if(boxes.begin(), boxes.end(), [&](const QString &b) { return b.startsWith(text); });
    };

    // "修改": the order gets a fourth line.
    const QString order = NewKey();
    {
        auto bill = OpenOrder(*proxy, QStringLiteral(u"添加"));
        bill->show();
        FillNewHeader(*bill, order);
        for (int i = 1; i <= 3; ++i)
            AddLine(*bill, i, QStringLiteral("I000%1").arg(i), i, 2);
        QTest::mouseClick(SaveButton(*bill), Qt::LeftButton);
    }
    ASSERT_EQ(Count("select count(*) from POOrderEntry where MASVKI='" + order + "'"), 3);
    auto bill = OpenOrder(*proxy, QStringLiteral(u"修改"), order);
    bill->show();
    AddLine(*bill, 4, QStringLiteral("I0004"), 4, 2);
    boxes.clear();
    slow = true;
    QTest::mouseClick(SaveButton(*bill), Qt::LeftButton);
    EXPECT_EQ(said(QStringLiteral(u"保存成功！")), 1);
    EXPECT_EQ(said(QStringLiteral(u"本单据不能")), 0)
        << QStringList(boxes.begin(), boxes.end()).join(" | ").toStdString();
    EXPECT_EQ(Count("select count(*) from POOrderEntry where MASVKI='" + order + "'"), 4);
    EXPECT_EQ(bill->DetailDataSet(QStringLiteral("Cdss"))->changeCount(), 0);
    // The next save sends no line again.
    boxes.clear();
    QTest::mouseClick(SaveButton(*bill), Qt::LeftButton);
    EXPECT_EQ(said(QStringLiteral(u"保存成功！")), 1);
    EXPECT_EQ(Count("select count(*) from POOrderEntry where MASVKI='" + order + "'"), 4);
    bill.reset();

    // "复制": saved once; the second save brings a line whose key another line has.
    const QString copy = NewKey();
    auto copied = OpenOrder(*proxy, QStringLiteral(u"复制"));
    copied->show();
    FillNewHeader(*copied, copy);
    const QString lineKey = NewKey();
    AddLine(*copied, 1, QStringLiteral("I0001"), 1, 2, lineKey);
    QTest::mouseClick(SaveButton(*copied), Qt::LeftButton);
    ASSERT_EQ(Count("select count(*) from POOrder where VKI='" + copy + "'"), 1);
    ASSERT_EQ(copied->windowTitle(), QStringLiteral(u"复制"));
    AddLine(*copied, 2, QStringLiteral("I0002"), 1, 2, lineKey);
    boxes.clear();
    slow = true;
    QTest::mouseClick(SaveButton(*copied), Qt::LeftButton);
    EXPECT_EQ(said(QStringLiteral(u"保存成功！")), 0);
    EXPECT_EQ(said(QStringLiteral(u"本单据不能复制")), 1);
    EXPECT_EQ(Count("select count(*) from POOrderEntry where MASVKI='" + copy + "'"), 1);
    EXPECT_GT(copied->DetailDataSet(QStringLiteral("Cdss"))->changeCount(), 0) << "the refused line stays to be mended";
}

// A long order through the cutting relay: 2 000 lines saved, then lines
// deleted in the middle, one inserted and typed, two moved, and saved again.
// Every line is stored once, numbered in grid order, its figures and Chinese
// note whole, and the header's total is the sum of the stored amounts.
TEST_F(BillSaveCuts, ALongOrderChangedThroughCutsIsStoredWholeAndInOrder)
{
    constexpr int Long = 2000;
    tcptest::CuttingRelay::Limits limits;
    limits.MaxBytes = 250000;
    limits.MinMs = 20;
    limits.MaxMs = 400;
    limits.MaxPiece = 4000;
    tcptest::CuttingRelay relay(server->Port(), 40, limits, 20261217u);
    TVKTCPClient tcp(tcptest::FastIntervals());
    ArmingKQW *proxy = ProxyThrough(tcp, relay.Port());

    // Each line's figures in hundredths, so the expected amounts are exact.
    struct Line {
        QString item, note;
        qint64 qty, price;
    };
    QList<Line> expected;
    // As the server writes a decimal: no trailing zeros.
    const auto money = [](qint64 hundredths) {
        QString text = QStringLiteral("%1.%2").arg(hundredths / 100).arg(hundredths % 100, 2, 10, QLatin1Char('0'));
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
        return text;
    };
    const auto amount = [](const Line &l) { return (l.qty * l.price + 50) / 100; };
    const QString key = NewKey();
    {
        auto bill = OpenOrder(*proxy, QStringLiteral(u"添加"));
        bill->show();
        FillNewHeader(*bill, key);
        vk::DataSet &d = *bill->DetailDataSet(QStringLiteral("Cdss"));
        qint64 total = 0;
        for (int i = 1; i <= Long; ++i) {
            const Line l{QStringLiteral("I%1").arg(i, 4, 10, QLatin1Char('0')),
                         QStringLiteral(u"第%1行：螺丝钉").arg(i), i * 100 + i % 7, (i % 50) * 100 + 25 + i % 3};
            AddLine(*bill, i, l.item, l.qty / 100.0, l.price / 100.0);
            d.edit();
            d.fieldByName(QStringLiteral("FAmount")).setValue(amount(l) / 100.0);
            d.fieldByName(QStringLiteral("FNote")).setAsString(l.note);
            d.post();
            expected << l;
            total += amount(l);
        }
        bill->Cds1().fieldByName(QStringLiteral("FAllAmount")).setValue(total / 100.0);
        boxes.clear();
        QTest::mouseClick(SaveButton(*bill), Qt::LeftButton);
        ASSERT_EQ(bill->windowTitle(), QStringLiteral(u"修改")) << Said().toStdString();
    }
    ASSERT_EQ(Count("select count(*) from POOrderEntry where MASVKI='" + key + "'"), Long);

    auto bill = OpenOrder(*proxy, QStringLiteral(u"修改"), key);
    bill->show();
    bill->activateWindow();
    ASSERT_TRUE(WaitForActiveWindow(bill.get()));
    vk::DataGrid &grid = *bill->FCdss;
    vk::DataSet &d = *grid.dataSet();
    grid.setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bill->FActiveGrid == &grid; }));
    ASSERT_EQ(d.recordCount(), Long);
    const auto press = [&](const char *action) {
        QTest::mouseClick(
            qobject_cast<QToolButton *>(bill->ToolBar1->widgetForAction(bill->Action(QString::fromLatin1(action)))),
            Qt::LeftButton);
    };
    for (const int at : {1500, 1000, 500, 2}) { // in the middle, and near the top
        d.setRecNo(at);
        press("ActRowDel");
        expected.removeAt(at - 1);
    }
    // A new line before line 700, its figures typed into the grid and left by Tab.
    d.setRecNo(700);
    press("ActInsert");
    ASSERT_EQ(d.state(), vk::DataSetState::Insert);
    const int newRow = d.recNo() - 1;
    const auto type = [&](const char *field, const QString &text) {
        const QModelIndex cell = grid.model()->index(newRow, grid.columns().indexOfField(QLatin1String(field)));
        static_cast<QAbstractItemView &>(grid).scrollTo(cell);
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(cell).center());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QInputMethodEvent commit; // Chinese comes through the input method
        commit.setCommitString(text);
        QApplication::sendEvent(QApplication::focusWidget(), &commit);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    };
    d.fieldByName(QStringLiteral("FItem")).setAsString(QStringLiteral("I9999"));
    if (d.fieldByName(QStringLiteral("MASVKI")).isNull())
        d.fieldByName(QStringLiteral("MASVKI")).setAsString(key);
    type("FQty", QStringLiteral("3"));
    type("FPrice", QStringLiteral("2.5"));
    type("FNote", QStringLiteral(u"插入的行"));
    press("ActInsert"); // an editing grid only posts
    expected.insert(699, Line{QStringLiteral("I9999"), QStringLiteral(u"插入的行"), 300, 250});
    d.setRecNo(10);
    press("ActPrior");
    expected.swapItemsAt(8, 9);
    d.setRecNo(20);
    press("ActNext");
    expected.swapItemsAt(19, 20);

    boxes.clear();
    QTest::mouseClick(SaveButton(*bill), Qt::LeftButton);
    EXPECT_NE(std::find(boxes.begin(), boxes.end(), QStringLiteral(u"保存成功！")), boxes.end())
        << Said().toStdString();
    EXPECT_GE(relay.Cuts(), 20);

    QStringList want;
    qint64 total = 0;
    for (int i = 0; i < expected.size(); ++i) {
        const Line &l = expected[i];
        want << QStringLiteral("%1|%2|%3|%4|%5|%6")
                    .arg(i + 1)
                    .arg(l.item, money(l.qty), money(l.price), money(amount(l)), l.note);
        total += amount(l);
    }
    const QStringList stored =
        Rows("select FEntryID, FItem, FQty, FPrice, FAmount, FNote from POOrderEntry where MASVKI='" + key +
             "' order by FEntryID");
    ASSERT_EQ(stored.size(), want.size());
    for (int i = 0; i < want.size(); ++i)
        ASSERT_EQ(stored[i].toStdString(), want[i].toStdString()) << "line " << i + 1;
    EXPECT_EQ(Count("select count(distinct VKI) from POOrderEntry where MASVKI='" + key + "'"), want.size());
    EXPECT_EQ(Rows("select FAllAmount from POOrder where VKI='" + key + "'").join(u' ').toStdString(),
              money(total).toStdString());
}

// Pictures of 5 MB saved with a new order and read back through a relay that
// forwards small pieces and cuts: one of noise (the packets stay large when
// compressed) and one of a single colour (they shrink to little).
TEST_F(BillSaveCuts, PicturesOfFiveMegabytesComeBackByteForByte)
{
    tcptest::CuttingRelay::Limits limits;
    limits.MaxBytes = 1 << 21;
    limits.MinMs = 50;
    limits.MaxMs = 600;
    limits.MaxPiece = 1500;
    tcptest::CuttingRelay relay(server->Port(), 12, limits, 5u);
    TVKTCPClient tcp(tcptest::FastIntervals());
    ArmingKQW *proxy = ProxyThrough(tcp, relay.Port());

    QByteArray noise(5 << 20, Qt::Uninitialized);
    std::mt19937 random(17);
    for (char &c : noise)
        c = char(random());
    const struct {
        const char *what;
        QByteArray bytes;
    } cases[] = {{"noise", noise}, {"one colour", QByteArray(5 << 20, '\x7f')}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString key = NewKey();
        auto bill = OpenOrder(*proxy, QStringLiteral(u"添加"));
        bill->show();
        FillNewHeader(*bill, key);
        bill->Cds1().fieldByName(QStringLiteral("FPicture")).setValue(vk::Variant::fromBytes(c.bytes));
        AddLine(*bill, 1, QStringLiteral("I0001"), 1, 2);
        boxes.clear();
        QTest::mouseClick(SaveButton(*bill), Qt::LeftButton);
        ASSERT_EQ(bill->windowTitle(), QStringLiteral(u"修改")) << Said().toStdString();
        // The window reloaded the bill through the relay.
        EXPECT_TRUE(bill->Cds1().fieldByName(QStringLiteral("FPicture")).asBytes() == c.bytes);
        appserver::tsql::Session session(server->DataDir(), QStringLiteral("DEMODATA"));
        const auto stored =
            session.execute("select FPicture from POOrder where VKI='" + key + "'", QStringLiteral("DEMODATA"));
        ASSERT_TRUE(stored.ok);
        ASSERT_EQ(stored.resultSets.front().rows.size(), 1u);
        const QByteArray held = stored.resultSets.front().rows.front().front().toBlob();
        EXPECT_EQ(held.size(), c.bytes.size());
        EXPECT_TRUE(held == c.bytes);
    }
    EXPECT_GE(relay.Cuts(), 1);
}

} // namespace
