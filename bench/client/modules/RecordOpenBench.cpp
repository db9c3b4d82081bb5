// The record window of a 40-field module with 5 lookups opened on one record,
// as the list's modify opens it, on loopback against an in-process appserver.
// Cold (no cached definitions or lookup rows) beside the SQLite library
// running the same statements on copies of the same files and a plain window
// of the same editors (a label and a line editor for each text field, a combo
// box for each lookup: any program showing the record builds them), in
// interleaved pairs; warm (definitions and lookups cached) counting the server
// calls.
#include "edit/UEdit.h"
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "connection/UnitTCPClient.h"
#include "engine/InitEditForm.h"
#include "peer/PeerRatio.h"
#include "peer/PlanScans.h"
#include "peer/SqlitePeer.h"
#include "peer/VolumeFill.h"
#include "peer/SqliteToolCopies.h"
#include "runtime/ShellCaches.h"
#include "peer/DesktopSession.h"
#include "support/TestAppServer.h"
#include "tsql/Session.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QDir>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

constexpr int Fields = 40, Lookups = 5, Pairs = 30;
const QString Module = QStringLiteral("Bench0901");
using Clock = std::chrono::steady_clock;

// The desktop's proxy, counting the client's calls (one operation may run through another).
class CountingProxy : public TKQW {
public:
    int calls = 0;
    vk::Variant OpenData(const QString &sql) override
    {
        return count([&] { return TKQW::OpenData(sql); });
    }
    vk::Variant OpenDataDB(const QString &db, const QString &sql) override
    {
        return count([&] { return TKQW::OpenDataDB(db, sql); });
    }
    vk::Variant GetVar(const QString &sql) override
    {
        return count([&] { return TKQW::GetVar(sql); });
    }
    vk::Variant GetVarDB(const QString &db, const QString &sql) override
    {
        return count([&] { return TKQW::GetVarDB(db, sql); });
    }

private:
    template <class F>
    vk::Variant count(F call)
    {
        if (depth_++ == 0)
            ++calls;
        const vk::Variant reply = call();
        --depth_;
        return reply;
    }
    int depth_ = 0;
};

// The module: 35 text fields and 5 lookups of the demo's basic data, and one record.
void AddModule(const QString &dataDir)
{
    appserver::tsql::Session sys(dataDir, QStringLiteral("DEMOSYS"));
    QString batch = QStringLiteral("INSERT INTO TClassBill (FID, FNumber, FName, FTableName, FBillType, FLookUpFags) "
                                   "VALUES (901, N'%1', N'记录', N'BenchRecord', N'基本资料', 0)\r")
                        .arg(Module);
    const int lookupIds[Lookups] = {102, 103, 104, 105, 106};
    for (int i = 1; i <= Fields; ++i) {
        const bool lookup = i > Fields - Lookups;
        batch +=
            QStringLiteral("INSERT INTO TClassBillEntry (FID, FIndex, FTableType, FFiled, FFiledDesc, FDataType, "
                           "FHeight, FDataLong, FEnabled, FIsEditer, FIsEdit, FLookUpTableID, FKeyFiled, "
                           "FDisplayFiled, FLookUpFileds) VALUES (901, %1, N'FTableName', N'F%1', N'字段%1', N'%2', "
                           "23, 120, 1, 1, 1, %3, %4, %5, %6)\r")
                .arg(i)
                .arg(lookup ? QStringLiteral("LookUP") : QStringLiteral("String"))
                .arg(lookup ? QString::number(lookupIds[i - (Fields - Lookups) - 1]) : QStringLiteral("NULL"))
                .arg(lookup ? QStringLiteral("N'FNumber'") : QStringLiteral("NULL"))
                .arg(lookup ? QStringLiteral("N'FName'") : QStringLiteral("NULL"))
                .arg(lookup ? QStringLiteral("N'FNumber;FName'") : QStringLiteral("NULL"));
    }
    if (const auto r = sys.execute(batch, QStringLiteral("DEMOSYS")); !r.ok)
        std::fprintf(stderr, "module: %s\n", qPrintable(r.error.text()));
    appserver::tsql::Session data(dataDir, QStringLiteral("DEMODATA"));
    QString columns, values;
    for (int i = 1; i <= Fields; ++i) {
        columns += QStringLiteral(", F%1 nvarchar(60) NULL").arg(i);
        values += QStringLiteral(", N'值%1'").arg(i);
    }
    const QString table =
        QStringLiteral("CREATE TABLE BenchRecord (FID int NOT NULL%1)\rINSERT INTO BenchRecord VALUES (1%2)")
            .arg(columns, values);
    if (const auto r = data.execute(table, QStringLiteral("DEMODATA")); !r.ok)
        std::fprintf(stderr, "table: %s\n", qPrintable(r.error.text()));
}

// Opens the window as the modify operation does; true when every editor is there.
bool OpenRecord(CountingProxy &proxy, ShellCaches *caches)
{
    TFEdit edit(&proxy);
    edit.Cds1().setData(proxy.OpenData(QStringLiteral("select * from BenchRecord where FID=1")).toBytes());
    InitEditForm(edit, proxy, Module, caches);
    edit.Cds1().edit();
    return edit.findChild<QWidget *>(QStringLiteral("TE%1").arg(Fields)) != nullptr;
}

// The plain window: 40 captions, 35 line editors with the record's texts and 5 combo boxes.
double PlainWindow()
{
    const auto start = Clock::now();
    {
        QWidget window;
        for (int i = 1; i <= Fields; ++i) {
            auto *label = new QLabel(QStringLiteral("字段%1").arg(i), &window);
            label->move(8, 8 + 26 * i);
            QWidget *editor = nullptr;
            if (i > Fields - Lookups) {
                auto *combo = new QComboBox(&window);
                combo->setEditable(true);
                combo->setEditText(QStringLiteral("值%1").arg(i));
                editor = combo;
            } else {
                editor = new QLineEdit(QStringLiteral("值%1").arg(i), &window);
            }
            editor->setObjectName(QStringLiteral("TE%1").arg(i));
            editor->setGeometry(80, 8 + 26 * i, 120, 23);
        }
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    appserver::testing::TestAppServer server;
    bench::PlanScans::Start(server.DataDir());
    server.Start();
    if (bench::VolumeWanted())
        bench::FillBillVolume(server.DataDir());
    AddModule(server.DataDir());
    bench::SignInDemo();
    TVKTCPClient tcp;
    auto *proxy = bench::ConnectProxy<CountingProxy>(tcp, server, COMPANIES);
    ServerProxy = proxy;
    OpenRecord(*proxy, nullptr); // the connection and the rights are up before the runs

    // The peer: the definition query, the five lookup tables and the record on the tool's copies.
    const QString tool = bench::ToolCopies(server.DataDir());
    bench::SqlitePeer peer(QDir(tool).filePath(QStringLiteral("DEMODATA.db")).toStdString());
    peer.setup(
        "attach '" + QDir(tool).filePath(QStringLiteral("DEMOSYS.db")).toStdString() + "' as sys;" +
        bench::StoredViews(QDir(server.DataDir()).filePath(QStringLiteral("DEMODATA.db")), QStringLiteral(" Item_V "))
            .toStdString());
    const std::string definition =
        "SELECT t.FNumber, t.FName, t.FTableName, c.*, CASE WHEN T2.FLookUpFags=1 THEN T2.FTableName||'_V' ELSE "
        "T2.FTableName END AS FLookUpTableName, T2.FNumber AS FLookUpFNumber, t.BeforeSave, t.AfterSave FROM "
        "sys.TClassBill AS t INNER JOIN sys.TClassBillEntry AS c ON t.FID = c.FID LEFT OUTER JOIN sys.TClassBill AS T2 "
        "ON c.FLookUpTableID = T2.FID where t.FNumber = 'Bench0901' ORDER BY c.FIndex";
    const char *lookups[] = {"select * from Item_V", "select * from Customer", "select * from Supplier",
                             "select * from Stock", "select * from Dept"};

    bench::PeerRatio cold;
    bool complete = true;
    for (int i = 0; i < Pairs; ++i) {
        ShellCaches fresh;
        const auto start = Clock::now();
        complete = OpenRecord(*proxy, &fresh) && complete;
        const double ours = std::chrono::duration<double>(Clock::now() - start).count();
        double theirs = peer.run(definition);
        for (const char *sql : lookups)
            theirs += peer.run(sql);
        theirs += peer.run("select * from BenchRecord where FID=1");
        theirs += PlainWindow();
        cold.add(ours, theirs);
    }
    cold.print("record window, 40 fields and 5 lookups, cold", "sqlite3 library and a plain window", 2.0);

    ShellCaches warm;
    OpenRecord(*proxy, &warm);
    proxy->calls = 0;
    const auto start = Clock::now();
    complete = OpenRecord(*proxy, &warm) && complete;
    const double warmMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::printf("record window, warm: %d server call(s) (goal 1), %.2f ms\n", proxy->calls, warmMs);
    if (!complete)
        std::printf("record window: an editor was missing\n");
    const int warmCalls = proxy->calls;
    ServerProxy = nullptr;
    proxy->Release();
    bench::PlanScans::Print();
    return complete && warmCalls <= 1 ? 0 : 1;
}
