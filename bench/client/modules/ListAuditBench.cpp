// A 500-line receipt audited from its list: from the click on "审核" to the
// list read again with the receipt's new status, on loopback against an
// in-process appserver with the demo business. Beside it, in interleaved
// pairs, the SQLite library running the statements the audit had the server
// run (its reads, the status batch, the log row and the list query) in
// SQLite's words, in one committed transaction on a copy of the same files.
// Between pairs the receipt is unaudited again, untimed.
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "connection/UnitTCPClient.h"
#include "dataset/Field.h"
#include "forms/ModalHook.h"
#include "modules/ChildForm.h"
#include "modules/UChild.h"
#include "peer/MeasuredFloor.h"
#include "peer/PeerRatio.h"
#include "peer/PlanScans.h"
#include "peer/VolumeFill.h"
#include "peer/RepaintClock.h"
#include "peer/SqliteStatements.h"
#include "peer/SqliteToolCopies.h"
#include "shell/UMain.h"
#include "peer/DesktopSession.h"
#include "support/TestAppServer.h"
#include "tsql/Session.h"

#include <sqlite3.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int Lines = 500;
constexpr int Pairs = 11;
const QString Receipts = QStringLiteral(u"Zelvo0202 采购入库;标准单据");
const QString ReceiptKey = QStringLiteral("{0000A111-0000-0000-0000-000000000001}");
using Clock = std::chrono::steady_clock;

// The desktop's proxy, noting the statements the server runs while recording.
class RecordingProxy : public TKQW {
public:
    bool recording = false;
    QStringList statements;
    // When each recorded call started and how long it took, in ms from the click.
    std::vector<std::pair<double, double>> times;
    QStringList timed;
    Clock::time_point clicked;
    // When the first call after the click started, recording or not: the list frame's wait
    // (its Delay(100)) comes before it, and nothing of the server's.
    std::optional<Clock::time_point> firstCall;

    vk::Variant OpenData(const QString &sql) override
    {
        return note(sql, [&] { return TKQW::OpenData(sql); });
    }
    vk::Variant OpenDataDB(const QString &db, const QString &sql) override
    {
        return note(sql, [&] { return TKQW::OpenDataDB(db, sql); });
    }
    vk::Variant GetVar(const QString &sql) override
    {
        return note(sql, [&] { return TKQW::GetVar(sql); });
    }
    vk::Variant GetVarDB(const QString &db, const QString &sql) override
    {
        return note(sql, [&] { return TKQW::GetVarDB(db, sql); });
    }
    bool CheckRight(const QString &user, const QString &module, const QString &right, vk::Variant &msgs) override
    {
        // Answered from the proxy's own cache once asked; timed, not a statement of the peer.
        const auto start = Clock::now();
        noteFirst(start);
        const bool may = TKQW::CheckRight(user, module, right, msgs);
        if (recording && depth_ == 0) {
            times.emplace_back(ms(clicked, start), ms(start, Clock::now()));
            timed << QStringLiteral("CheckRight ") + right;
        }
        return may;
    }
    bool ExecSQL(const QString &sql) override
    {
        return note(sql, [&] { return vk::Variant(TKQW::ExecSQL(sql)); }).toBool();
    }
    bool ExecSQLDB(const QString &db, const QString &sql) override
    {
        return note(sql, [&] { return vk::Variant(TKQW::ExecSQLDB(db, sql)); }).toBool();
    }
    QString GetList(const QString &sql) override
    {
        return note(sql, [&] { return vk::Variant(TKQW::GetList(sql)); }).toString();
    }
    bool UpDataBill(const QString &db, const vk::Variant &kinds, const vk::Variant &texts, const vk::Variant &deltas,
                    QString &error) override
    {
        const bool top = recording && depth_ == 0;
        if (top)
            for (const vk::Variant &t : texts.toArray())
                statements << t.toString();
        const auto start = Clock::now();
        noteFirst(start);
        ++depth_;
        const bool ok = TKQW::UpDataBill(db, kinds, texts, deltas, error);
        --depth_;
        if (top) {
            times.emplace_back(ms(clicked, start), ms(start, Clock::now()));
            timed << QStringLiteral("UpDataBill of %1 statements").arg(texts.arrayCount());
        }
        return ok;
    }

private:
    template <class F>
    vk::Variant note(const QString &sql, F call)
    {
        const bool top = recording && depth_ == 0;
        if (top)
            statements << sql;
        const auto start = Clock::now();
        noteFirst(start);
        ++depth_;
        const vk::Variant reply = call();
        --depth_;
        if (top) {
            times.emplace_back(ms(clicked, start), ms(start, Clock::now()));
            timed << sql;
        }
        return reply;
    }
    void noteFirst(Clock::time_point start)
    {
        if (!firstCall && start >= clicked)
            firstCall = start;
    }
    static double ms(Clock::time_point a, Clock::time_point b)
    {
        return std::chrono::duration<double, std::milli>(b - a).count();
    }
    int depth_ = 0;
};

struct Fixture {
    appserver::testing::TestAppServer server;
    std::unique_ptr<TVKTCPClient> tcp;
    RecordingProxy *proxy = nullptr;
    std::unique_ptr<TFMain> main;
    std::unique_ptr<vk::ScopedModalHook> hook;
    TFChild *list = nullptr;
    // Of the last press: seconds from the click to the first server call (the frame's own wait).
    double frameWait = -1;
    bench::RepaintMark paintsAtEnd;        // the clock's reading when the last press was over
    bench::MeasuredFloor *floor = nullptr; // when set, each press's floor is measured too

    Fixture()
    {
        bench::PlanScans::Start(server.DataDir());
        server.Start();
        appserver::tsql::Session session(server.DataDir(), QStringLiteral("DEMODATA"));
        session.begin();
        QString batch = QStringLiteral("INSERT INTO POInStock (VKI, FBillNo, FDeliveryNo, FDate, FSupplier, FStock, "
                                       "FStatus, FUser, FAllAmount) VALUES ('%1', 'R000001', 'SH9999', '2024-05-01', "
                                       "'S001', 'W01', 0, N'系统管理员', 100)\r")
                            .arg(ReceiptKey);
        for (int line = 0; line < Lines; ++line)
            batch += QStringLiteral("INSERT INTO POInStockEntry (VKI, MASVKI, FEntryID, FItem, FQty, FPrice, FAmount) "
                                    "VALUES ('{0000A222-0000-0000-0000-%1}', '%2', %3, 'I%4', %5, 2.50, %6)\r")
                         .arg(line, 12, 10, QLatin1Char('0'))
                         .arg(ReceiptKey)
                         .arg(line + 1)
                         .arg(1 + line % 100, 4, 10, QLatin1Char('0'))
                         .arg(line + 1)
                         .arg((line + 1) * 2.5, 0, 'f', 2);
        if (const auto result = session.execute(batch); !result.ok)
            std::fprintf(stderr, "fill failed: %s\n", qPrintable(result.error.text()));
        session.commit();
        if (bench::VolumeWanted())
            bench::FillBillVolume(server.DataDir());
        bench::SignInDemo(true);
        Shell().startDelayMs = 0;
        Shell().selfUpdate = false;
        tcp = std::make_unique<TVKTCPClient>();
        proxy = bench::ConnectProxy<RecordingProxy>(*tcp, server, COMPANIES);
        ServerProxy = proxy;
        hook = std::make_unique<vk::ScopedModalHook>(
            bench::AnswerModals({.question = vk::ModalResult::Yes, .printQuestions = false}));
        InstallModuleWindows();
        main = std::make_unique<TFMain>(QStringLiteral(u"演示公司"), ShellLink{proxy, tcp.get()});
        main->show();
        main->ChildExecute(Receipts);
        QMdiSubWindow *sub = main->MdiArea->activeSubWindow();
        list = sub ? qobject_cast<TFChild *>(sub->widget()) : nullptr;
        if (list) {
            // The list is read again by the action itself, not by notices.
            list->RefreshB->setChecked(false);
            list->FAutoRefresh = false;
        }
        waitFor([&] { return list && list->Cds1.active(); });
    }
    ~Fixture()
    {
        main.reset();
        ServerProxy = nullptr;
        proxy->Release();
        tcp.reset();
    }

    static bool waitFor(const std::function<bool()> &ready)
    {
        QElapsedTimer wait;
        wait.start();
        while (!ready()) {
            if (wait.elapsed() > 60000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        return true;
    }
    int shownStatus() const
    {
        if (!list->Cds1.locate(QStringLiteral("VKI"), vk::Variant(ReceiptKey)))
            return -1;
        return list->Cds1.fieldByName(QStringLiteral("FStatus")).asInteger();
    }
    QToolButton *auditButton() const
    {
        for (QToolButton *b : list->ToolBar1->findChildren<QToolButton *>())
            if (b->defaultAction() && b->defaultAction()->text().startsWith(QStringLiteral(u"审核")))
                return b;
        return nullptr;
    }
    // One press of "审核" until the list shows the status wanted; seconds, negative on failure.
    double press(int wanted)
    {
        QToolButton *button = auditButton();
        if (!list || !button || shownStatus() < 0)
            return -1;
        // The window has painted what came before, as it has when a user clicks.
        settle();
        if (floor)
            floor->before(main.get(), proxy->RequestCount());
        const auto start = Clock::now();
        proxy->clicked = start;
        proxy->firstCall.reset();
        button->click();
        if (!waitFor([&] { return shownStatus() == wanted; }))
            return -1;
        // Timed to the list shown: its one paint at the end is timed, as every repaint before it (all
        // printed apart).
        bench::FinishPaint();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        paintsAtEnd = bench::RepaintMark();
        frameWait = proxy->firstCall ? std::chrono::duration<double>(*proxy->firstCall - start).count() : -1;
        if (floor)
            floor->after(main.get(), proxy->RequestCount());
        settle();
        return seconds;
    }
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
};

// The statements in SQLite's words.
QString SqliteText(const QString &sql)
{
    return bench::SqliteStatements(sql).join(QStringLiteral(";\n"));
}

// The peer: the statements on one connection, each read to its end.
class Peer {
public:
    explicit Peer(const QString &folder)
    {
        if (sqlite3_open_v2(QDir(folder).filePath(QStringLiteral("DEMODATA.db")).toUtf8().constData(), &db_,
                            SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open the copy");
        exec(QStringLiteral("attach '%1' as DEMOSYS").arg(QDir(folder).filePath(QStringLiteral("DEMOSYS.db"))));
        // The appserver's files are kept so; the copies are too, so that a commit costs the same on both sides.
        exec(QStringLiteral("PRAGMA main.journal_mode=WAL; PRAGMA main.synchronous=NORMAL; "
                            "PRAGMA DEMOSYS.journal_mode=WAL; PRAGMA DEMOSYS.synchronous=NORMAL"));
    }
    ~Peer() { sqlite3_close(db_); }
    // Runs every statement of the text; false (with the message) when SQLite cannot.
    bool exec(const QString &text, QString *error = nullptr)
    {
        const QByteArray utf8 = text.toUtf8();
        const char *tail = utf8.constData();
        while (tail && *tail) {
            sqlite3_stmt *stmt = nullptr;
            if (sqlite3_prepare_v2(db_, tail, -1, &stmt, &tail) != SQLITE_OK) {
                if (error)
                    *error = QString::fromUtf8(sqlite3_errmsg(db_));
                return false;
            }
            if (!stmt)
                continue;
            const int columns = sqlite3_column_count(stmt);
            int rc;
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
                for (int c = 0; c < columns; ++c)
                    sink_ += size_t(sqlite3_column_bytes(stmt, c)) + (sqlite3_column_text(stmt, c) ? 1 : 0);
            sqlite3_finalize(stmt);
            if (rc != SQLITE_DONE) {
                if (error)
                    *error = QString::fromUtf8(sqlite3_errmsg(db_));
                return false;
            }
        }
        return true;
    }

private:
    sqlite3 *db_ = nullptr;
    size_t sink_ = 0;
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::RepaintTimedApplication app(argc, argv);
    bench::RepaintShare repaint;
    Fixture f;
    if (!f.list) {
        std::fprintf(stderr, "the receipts' list did not open\n");
        return 1;
    }
    // Steady state: one audit and unaudit first, then a second audit recording its statements.
    const double warm = f.press(1);
    if (warm >= 0)
        f.press(0);
    f.proxy->recording = true;
    const double first = f.press(1);
    f.proxy->recording = false;
    if (warm < 0 || first < 0 || f.press(0) < 0) {
        std::fprintf(stderr, "the receipt was not audited and unaudited from its list\n");
        return 1;
    }
    const QString folder = bench::ToolCopies(f.server.DataDir());
    Peer peer(folder);
    // The stored views the list query names, as temporary views.
    QString all;
    for (const QString &s : f.proxy->statements)
        all += SqliteText(s) + QLatin1Char(' ');
    peer.exec(bench::StoredViews(QDir(folder).filePath(QStringLiteral("DEMODATA.db")), all));
    QStringList runnable;
    peer.exec(QStringLiteral("begin"));
    for (const QString &s : f.proxy->statements) {
        const QString text = SqliteText(s);
        QString error;
        if (peer.exec(text, &error))
            runnable << text;
        else
            std::fprintf(stderr, "sqlite3 leaves out: %s (%s)\n", qPrintable(text.simplified().left(140)),
                         qPrintable(error));
    }
    peer.exec(QStringLiteral("rollback"));
    // Each statement's own time in sqlite3, beside the calls' times below.
    if (qEnvironmentVariableIsSet("LIST_AUDIT_STATEMENTS")) {
        peer.exec(QStringLiteral("begin"));
        for (const QString &s : runnable) {
            const auto t = Clock::now();
            peer.exec(s);
            std::printf("  sqlite3 %6.2f ms: %s\n", std::chrono::duration<double, std::milli>(Clock::now() - t).count(),
                        qPrintable(s.simplified().left(70)));
        }
        peer.exec(QStringLiteral("rollback"));
    }
    // Where the audit's time went: each call's start after the click and its length.
    for (qsizetype i = 0; i < f.proxy->timed.size(); ++i)
        std::printf("  at %6.1f ms, %6.1f ms: %s\n", f.proxy->times[size_t(i)].first, f.proxy->times[size_t(i)].second,
                    qPrintable(f.proxy->timed[i].simplified().left(70)));
    if (qEnvironmentVariableIsSet("LIST_AUDIT_STATEMENTS"))
        for (const QString &s : f.proxy->statements)
            std::printf("%s\n---\n", qPrintable(SqliteText(s)));
    std::printf("the audit ran %lld statements on the server; sqlite3 runs %lld of them\n",
                static_cast<long long>(f.proxy->statements.size()), static_cast<long long>(runnable.size()));

    bench::PeerRatio pairs;
    bench::MeasuredFloor floor;
    std::vector<double> waits, totals;
    for (int i = 0; i < Pairs; ++i) {
        repaint.begin();
        f.floor = &floor;
        const double ours = f.press(1);
        f.floor = nullptr;
        repaint.end(ours, f.paintsAtEnd);
        const double frameWait = std::max(f.frameWait, 0.0);
        if (ours > 0 && f.frameWait >= 0) {
            waits.push_back(f.frameWait);
            totals.push_back(ours);
        }
        const auto start = Clock::now();
        // Committed, as the server commits the audit's batch and log row.
        peer.exec(QStringLiteral("begin"));
        for (const QString &s : runnable)
            peer.exec(s);
        peer.exec(QStringLiteral("commit"));
        const double tool = std::chrono::duration<double>(Clock::now() - start).count();
        if (ours < 0 || f.press(0) < 0) {
            std::fprintf(stderr, "audit %d did not finish\n", i);
            return 1;
        }
        pairs.add(ours, tool, frameWait, repaint.last());
        floor.add(ours > 0 ? tool : 0, 0, repaint.last());
    }
    pairs.print("500-line receipt audited from its list (click to list read again) beside sqlite3 in one transaction",
                "sqlite3", 2.0);
    repaint.print("  500-line receipt audited from its list");
    floor.print("  500-line receipt audited from its list", 2.0, "sqlite3");
    // Informative, beside the ratio (which keeps it): how much of our time is the list frame's own
    // wait before its first server call, which the product must keep.
    if (!waits.empty()) {
        const auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
        };
        std::vector<double> rest;
        for (size_t i = 0; i < waits.size(); ++i)
            rest.push_back(totals[i] - waits[i]);
        std::printf("  of it the list frame's own wait (click to its first server call; its Delay 100 ms, kept): "
                    "median %.2f ms of ours %.2f ms (%.0f%%); after it %.2f ms\n",
                    median(waits) * 1000, median(totals) * 1000, 100 * median(waits) / median(totals),
                    median(rest) * 1000);
    }
    // Where the list's re-query goes: through the server, and in the server's engine alone.
    const QString listQuery = f.proxy->statements.isEmpty() ? QString() : f.proxy->statements.last();
    if (listQuery.startsWith(QStringLiteral("Select TOP"), Qt::CaseInsensitive)) {
        appserver::tsql::Session engine(f.server.DataDir(), QStringLiteral("DEMODATA"));
        const QString tool = SqliteText(listQuery);
        bench::PeerRatio called, alone;
        for (int i = 0; i < Pairs; ++i) {
            auto start = Clock::now();
            f.proxy->OpenData(listQuery);
            const double ours = std::chrono::duration<double>(Clock::now() - start).count();
            start = Clock::now();
            peer.exec(tool);
            called.add(ours, std::chrono::duration<double>(Clock::now() - start).count());
            start = Clock::now();
            engine.execute(listQuery);
            const double inEngine = std::chrono::duration<double>(Clock::now() - start).count();
            start = Clock::now();
            peer.exec(tool);
            alone.add(inEngine, std::chrono::duration<double>(Clock::now() - start).count());
        }
        called.print("  the list query through the server", "sqlite3", 2.0);
        alone.print("  the list query in the server's engine alone", "sqlite3", 2.0);
    }
    bench::PlanScans::Print();
    return 0;
}
