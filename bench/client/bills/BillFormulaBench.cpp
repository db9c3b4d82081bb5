// A quantity typed on line 250 of a 500-line purchase order, through the bill window's formula
// handler: the line's amount, the amount footer and the header total. Beside it, in interleaved
// pairs, the peer: the calculator evaluating the same statement and one footer update of the
// same grid (the line's amount edited and posted), ten entries timed together. Goal: ours <= 2x
// the peer, and under 10 ms.
// On loopback against an in-process appserver with the demo business.
#include "bills/UBill.h"
#include "calc/Expression.h"
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "connection/UnitTCPClient.h"
#include "dataset/Field.h"
#include "forms/ModalHook.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"
#include "modules/ChildForm.h"
#include "modules/UChild.h"
#include "peer/PeerRatio.h"
#include "shell/UMain.h"
#include "peer/DesktopSession.h"
#include "support/TestAppServer.h"
#include "tsql/Session.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int Lines = 500;
constexpr int EditedLine = 250;
// 500 samples of 10 entries each, so 5 000 single entries are timed in all.
constexpr int Samples = 500;
constexpr int CallsPerSample = 10;
// Order header key; the line keys are Guid(0) to Guid(499).
const QString OrderKey = QStringLiteral("{00000001-0000-0000-0000-000000000500}");

QString Guid(int n)
{
    // Guid(5) gives "{00000002-0000-0000-0000-000000000005}".
    return QStringLiteral("{00000002-0000-0000-0000-%1}").arg(n, 12, 10, QLatin1Char('0'));
}

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void Measure(TFBILL &bill)
{
    vk::DataGrid &grid = *bill.FCdss;
    vk::DataSet &lines = *grid.dataSet();
    // Returns without timing unless the grid holds exactly the 500 seeded lines.
    if (lines.recordCount() != Lines) {
        std::printf("the order has %d lines, not %d\n", lines.recordCount(), Lines);
        return;
    }
    const int qtyColumn = grid.columns().indexOfField(QStringLiteral("FQty"));
    vk::Field &amount = lines.fieldByName(QStringLiteral("FAmount"));
    vk::Field &total = bill.Cds1().fieldByName(QStringLiteral("FAllAmount"));
    bench::PeerRatio pairs;
    std::vector<double> single; // one entry each, for the 10 ms goal
    int step = 0;
    for (int s = 0; s < Samples; ++s) {
        // Ours: the quantity typed, as the grid hands it to the column's handler.
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < CallsPerSample; ++i) {
            lines.setRecNo(EditedLine);
            // step is shared by both halves and keeps rising, so quantities cycle through 1 to 7
            // (1 + step % 7) and each entry differs from the one before it.
            QString text = QString::number(1 + (++step % 7));
            vk::Variant value;
            bool useText = false, handled = false;
            const auto one = std::chrono::steady_clock::now();
            // Called as the grid calls it on an edit of the quantity column. Each call's own time
            // goes into single as well as into the sample total.
            bill.FAmountChange(grid, qtyColumn, text, value, useText, handled);
            single.push_back(Seconds(std::chrono::steady_clock::now() - one));
        }
        const double ours = Seconds(std::chrono::steady_clock::now() - start) / CallsPerSample;
        // The peer: the same statement through the calculator and one footer update.
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < CallsPerSample; ++i) {
            lines.setRecNo(EditedLine);
            // The peer's statement is the quantity times the seeded price 2.5, as text: step 2
            // gives "3 *2.5 ".
            const long double v =
                vk::evalExpression(QString::number(1 + (++step % 7)) + QStringLiteral(" *") + QStringLiteral("2.5 "));
            // The amount then goes through one edit and post on the same dataset.
            lines.edit();
            amount.setValue(static_cast<double>(v));
            lines.post();
        }
        const double peer = Seconds(std::chrono::steady_clock::now() - start) / CallsPerSample;
        pairs.add(ours, peer);
    }
    pairs.print("quantity on line 250 of 500 (line, footer, header total)", "calculator + footer update", 2.0);
    // With 5 000 sorted entries, the median is at index 2 500 and the 99th percentile at index 4
    // 950.
    std::sort(single.begin(), single.end());
    std::printf("one entry: median %.3f ms, 99th percentile %.3f ms, slowest %.3f ms (goal < 10 ms)\n",
                single[single.size() / 2] * 1000, single[single.size() * 99 / 100] * 1000, single.back() * 1000);
    // The last entry's work, as the window shows it.
    lines.setRecNo(EditedLine);
    QString text = QStringLiteral("4");
    vk::Variant value;
    bool useText = false, handled = false;
    bill.FAmountChange(grid, qtyColumn, text, value, useText, handled);
    std::printf("line 250: amount %.2f; header total %.2f (expected %.2f)\n", amount.asFloat(), total.asFloat(),
                (Lines - 1) * 2.5 + 4 * 2.5);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    appserver::testing::TestAppServer server;
    server.Start();
    {
        appserver::tsql::Session session(server.DataDir(), QStringLiteral("DEMODATA"));
        session.begin();
        // All lines go in one batch separated by \r, inside a transaction that is committed only
        // if the batch succeeds.
        QString batch =
            QStringLiteral("INSERT INTO POOrder (VKI, FBillNo, FDate, FSupplier, FDept, FEmp, FStatus, FUser, "
                           "FAllAmount) VALUES ('%1', 'A000001', '2024-05-01', 'S001', 'D01', 'E01', 0, "
                           "N'系统管理员', 0)\r")
                .arg(OrderKey);
        for (int line = 0; line < Lines; ++line)
            batch += QStringLiteral("INSERT INTO POOrderEntry (VKI, MASVKI, FEntryID, FItem, FQty, FPrice, FAmount) "
                                    "VALUES ('%1', '%2', %3, 'I%4', 1, 2.50, 2.50)\r")
                         .arg(Guid(line), OrderKey)
                         .arg(line + 1)
                         .arg(1 + line % 120, 4, 10, QLatin1Char('0'));
        const auto result = session.execute(batch);
        // A failed fill exits with 1 before signing in.
        if (!result.ok) {
            std::fprintf(stderr, "fill failed: %s\n", qPrintable(result.error.text()));
            return 1;
        }
        session.commit();
    }
    bench::SignInDemo();
    Shell().startDelayMs = 0;
    Shell().selfUpdate = false;
    auto tcp = std::make_unique<TVKTCPClient>();
    auto *proxy = bench::ConnectProxy(*tcp, server, COMPANIES);
    bool measured = false;
    {
        // The hook drives the run. Message boxes are answered No. The bill window opened modally
        // by the 修改 click runs Measure inside the hook and is then cancelled. Any other modal gets
        // Ok.
        vk::ScopedModalHook hook([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
            if (r.box)
                return bench::AnswerBox(*r.box, {.question = vk::ModalResult::No});
            if (auto *bill = qobject_cast<TFBILL *>(r.form)) {
                Measure(*bill);
                measured = true;
                return vk::ModalResult::Cancel;
            }
            return vk::ModalResult::Ok;
        });
        InstallModuleWindows();
        auto main = std::make_unique<TFMain>(QStringLiteral(u"演示公司"), ShellLink{proxy, tcp.get()});
        main->show();
        main->ChildExecute(QStringLiteral(u"Zelvo0201 采购订单;标准单据"));
        QMdiSubWindow *sub = main->MdiArea->activeSubWindow();
        auto *orders = sub ? qobject_cast<TFChild *>(sub->widget()) : nullptr;
        QElapsedTimer wait;
        wait.start();
        // Waits up to 60 s for the order list to load, processing events a millisecond at a time.
        while (orders && !orders->Cds1.active() && wait.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (!orders || !orders->Cds1.locate(QStringLiteral("VKI"), vk::Variant(OrderKey))) {
            std::fprintf(stderr, "the order is not listed\n");
            return 1;
        }
        // With the seeded order located as the current row, clicks the first toolbar button whose
        // action text starts with 修改.
        for (QToolButton *b : orders->ToolBar1->findChildren<QToolButton *>())
            if (b->defaultAction() && b->defaultAction()->text().startsWith(QStringLiteral(u"修改"))) {
                b->click();
                break;
            }
        // The main window is destroyed while the hook is still installed.
        main.reset();
    }
    proxy->Release();
    tcp.reset();
    // Exits with 1 if the bill window never reached the hook, so Measure never ran.
    return measured ? 0 : 1;
}
