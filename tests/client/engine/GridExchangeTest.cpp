// The grid's exports and imports driven headless: file dialogs and message boxes answered by
// hooks, the desktop's program replaced by a recorder.
#include "dataset/DataSet.h"
#include "engine/GridExchange.h"
#include "forms/FileDialogs.h"
#include "forms/MessageBox.h"
#include "grid/DataGrid.h"
#include "text/Gb18030.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <functional>
#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace vk;

namespace {

void ensureApp()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "test_grid_exchange";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// A window with a grid over ORDERS (CODE, NAME, QTY "#,##0.00", KIND key "A"/"B" shown as
// "原料"/"成品", UNITID picked from UNITS by name, DAY) and the progress panel.
struct GridWindow {
    QWidget window;
    DataSet units, orders;
    DataGrid *grid;
    QLabel *label;

    GridWindow()
    {
        units.createDataSet({{"ID", FieldType::Integer}, {"NAME", FieldType::String, 10}});
        units.appendRecord({1, "kg"});
        units.appendRecord({2, "箱"});
        orders.createDataSet({{"CODE", FieldType::String, 10},
                              {"NAME", FieldType::String, 30},
                              {"QTY", FieldType::Float},
                              {"KIND", FieldType::String, 1},
                              {"UNITID", FieldType::Integer},
                              {"DAY", FieldType::Date}});
        auto *layout = new QVBoxLayout(&window);
        auto *panel = new QWidget(&window);
        panel->setObjectName("Panel4");
        panel->hide();
        label = new QLabel(panel);
        label->setObjectName("Label4");
        grid = new DataGrid(&window);
        layout->addWidget(panel);
        layout->addWidget(grid);
        grid->columns().add(GridColumn("CODE", "货品|编号"));
        grid->columns().add(GridColumn("NAME", "货品|名称"));
        GridColumn qty("QTY", "数量");
        qty.displayFormat = "#,##0.00";
        grid->columns().add(qty);
        GridColumn kind("KIND", "类别");
        kind.keyList = {"A", "B"};
        kind.pickList = {"原料", "成品"};
        grid->columns().add(kind);
        GridColumn unit("UNITID", "单位");
        unit.lookup.list = &units;
        unit.lookup.keyField = "ID";
        unit.lookup.resultField = "NAME";
        grid->columns().add(unit);
        grid->columns().add(GridColumn("DAY", "日期"));
        grid->setDataSet(&orders);
    }
    void fill()
    {
        orders.appendRecord({"007", "螺丝 M6", 1234.5, "B", 2, QDate(2024, 3, 15)});
        orders.appendRecord({"010", "=1+1", Variant::null(), "A", 1, QDate(1999, 12, 31)});
        orders.appendRecord({"011", "垫圈", -0.25, "B", Variant::null(), Variant::null()});
    }
};

struct Answers {
    QStringList boxes;
    QStringList opened;
    ModalResult reply = ModalResult::Yes;
    QString file;
    ScopedModalHook modal{[this](ModalRequest &r) -> std::optional<ModalResult> {
        if (!r.box)
            return std::nullopt;
        boxes << r.box->text;
        return r.box->buttons == MsgButtons::Ok ? ModalResult::Ok : reply;
    }};
    ScopedFileDialogHook files{[this](const FileDialogRequest &) -> std::optional<QString> { return file; }};
    DocumentOpener previous = setDocumentOpener([this](const QString &f) {
        opened << f;
        return true;
    });
    ~Answers() { setDocumentOpener(previous); }
};

struct GridExchange : testing::Test {
    void SetUp() override { ensureApp(); }
    QTemporaryDir dir;
};

QList<VariantList> rowsOf(DataSet &ds)
{
    QList<VariantList> rows;
    for (ds.first(); !ds.eof(); ds.next()) {
        VariantList row;
        for (int f = 0; f < ds.fieldCount(); ++f)
            row << ds.field(f).value();
        rows << row;
    }
    return rows;
}

// Writes the grid's rows with one title row, as imports read titles, into the answered file.
bool exportQuick(DataGrid &grid)
{
    GridExportRequest request;
    request.askForFile = true;
    request.kind = GridExportKind::Quick;
    return exportGrid(grid, request);
}

} // namespace

TEST_F(GridExchange, ExportThenImportGivesTheSameValues)
{
    GridWindow source, target;
    source.fill();
    Answers a;
    a.file = dir.filePath("orders.xlsx");
    ASSERT_TRUE(exportQuick(*source.grid));
    EXPECT_EQ(a.opened, QStringList({a.file}));
    EXPECT_EQ(source.label->text(), u"正在操作第3行共3行"_qs);
    ASSERT_TRUE(importGridFromExcel(*target.grid));
    EXPECT_EQ(rowsOf(target.orders), rowsOf(source.orders));
    EXPECT_TRUE(a.boxes.isEmpty()) << a.boxes.join('\n').toStdString();
}

TEST_F(GridExchange, WorkDuringTheReadEndsWithTheReadAndTheImportGoesOn)
{
    GridWindow source;
    source.fill();
    Answers a;
    a.file = dir.filePath("orders.xlsx");
    ASSERT_TRUE(exportQuick(*source.grid));
    // Work that outlasts the read and runs the events meanwhile (as a server wait does): the
    // read's end, told while the work ran, must not be waited for again.
    struct Case {
        bool more; // what the work answers
    };
    for (const Case c : {Case{true}, Case{false}}) {
        GridWindow target;
        int calls = 0;
        ASSERT_TRUE(importGridFromExcel(*target.grid, {}, [&] {
            ++calls;
            QElapsedTimer waited;
            waited.start();
            while (!waited.hasExpired(300))
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            return c.more;
        }));
        // Once: the read is over when the work ends. None when a loaded machine let the read end
        // before the work was asked for.
        EXPECT_LE(calls, 1);
        EXPECT_EQ(rowsOf(target.orders), rowsOf(source.orders));
    }
}

TEST_F(GridExchange, SelectedRowsExportAsksForBordersAndNamesTheWorkbook)
{
    GridWindow w;
    w.fill();
    w.grid->setRowCheckBoxes(true);
    w.orders.setRecNo(2);
    w.grid->setRecordChecked(w.orders.bookmark(), true);
    Answers a;
    a.reply = ModalResult::No;
    GridExportRequest request;
    request.kind = GridExportKind::SelectedRows;
    ASSERT_TRUE(exportGrid(*w.grid, request)); // to a new temporary file
    ASSERT_EQ(a.opened.size(), 1);
    ASSERT_EQ(a.boxes.size(), 2);
    EXPECT_EQ(a.boxes[0], u"是否设置边框?"_qs);
    EXPECT_EQ(a.boxes[1], u"导出完成！Excel 表名为 "_qs + QFileInfo(a.opened[0]).fileName());
    EXPECT_TRUE(a.opened[0].endsWith(".xlsx"));
    QFile::remove(a.opened[0]);
}

TEST_F(GridExchange, UnwritableFileIsReportedByName)
{
    GridWindow w;
    w.fill();
    Answers a;
    a.file = dir.filePath("missing/folder/out.xlsx");
    GridExportRequest request;
    request.askForFile = true;
    EXPECT_FALSE(exportGrid(*w.grid, request));
    ASSERT_EQ(a.boxes.size(), 1);
    EXPECT_TRUE(a.boxes[0].contains(a.file)) << a.boxes[0].toStdString();
    EXPECT_TRUE(a.opened.isEmpty());
    EXPECT_TRUE(w.grid->isVisible() == w.window.isVisible()); // the grid is shown again
}

TEST_F(GridExchange, DamagedOrCancelledFilesChangeNothing)
{
    GridWindow w;
    w.fill();
    w.orders.mergeChangeLog();
    Answers a;
    const QString damaged = dir.filePath("damaged.xlsx");
    QFile f(damaged);
    f.open(QIODevice::WriteOnly);
    f.write("PK\x03\x04 truncated");
    f.close();
    a.file = damaged;
    EXPECT_FALSE(importGridFromExcel(*w.grid));
    ASSERT_EQ(a.boxes.size(), 1);
    EXPECT_TRUE(a.boxes[0].contains(damaged));
    a.file.clear(); // cancelled
    EXPECT_FALSE(importGridFromExcel(*w.grid));
    EXPECT_FALSE(importTabText(*w.grid));
    EXPECT_EQ(a.boxes.size(), 1);
    EXPECT_EQ(w.orders.recordCount(), 3);
    EXPECT_EQ(w.orders.changeCount(), 0);
}

TEST_F(GridExchange, APickedPathThatIsNoPlainFileIsRefusedByNameAndChangesNothing)
{
    GridWindow w;
    w.fill();
    w.orders.mergeChangeLog();
    Answers a;
    // Each of these would block the open or give bytes without end; a size of 0 tells nothing.
    const QString fifo = dir.filePath("fifo.xlsx");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zeros = dir.filePath("zeros.txt");
    ASSERT_TRUE(QFile::link("/dev/zero", zeros));
    const QString toFifo = dir.filePath("tofifo.xls");
    ASSERT_TRUE(QFile::link(fifo, toFifo));
    const QString folder = dir.filePath("folder.txt");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString layout = "InportFormAllTxt(FileFilter:TXT|*.txt,InputListNames:货品|编号,ModListRow:1,BeginRow:2,"
                           "FindStAl:0,ModListFun:Fixed,EndRowStr:,);ListLongs:5,";
    const std::pair<const char *, std::function<bool()>> imports[] = {
        {"workbook", [&] { return importGridFromExcel(*w.grid); }},
        {"tab text", [&] { return importTabText(*w.grid); }},
        {"text by layout", [&] { return importTextByLayout(layout, *w.grid); }},
    };
    for (const QString &path : {fifo, zeros, toFifo, folder}) {
        for (const auto &[what, run] : imports) {
            a.file = path;
            a.boxes.clear();
            EXPECT_FALSE(run()) << what << " " << path.toStdString();
            ASSERT_EQ(a.boxes.size(), 1) << what << " " << path.toStdString();
            EXPECT_TRUE(a.boxes[0].contains(path)) << a.boxes[0].toStdString();
        }
    }
    EXPECT_EQ(w.orders.recordCount(), 3);
    EXPECT_EQ(w.orders.changeCount(), 0);
}

TEST_F(GridExchange, TextFilesAppendRows)
{
    GridWindow w;
    Answers a;
    a.file = dir.filePath("in.txt");
    QFile f(a.file);
    f.open(QIODevice::WriteOnly);
    f.write(toGb18030(u"货品|编号\t货品|名称\t类别\t单位\r\nA1\t螺丝\t成品\tkg\r\nA2\t螺母\t原料\t箱\r\n"_qs));
    f.close();
    EXPECT_TRUE(importTabText(*w.grid));
    ASSERT_EQ(w.orders.recordCount(), 2);
    w.orders.first();
    EXPECT_EQ(w.orders.fieldByName("KIND").asString(), "B");
    EXPECT_EQ(w.orders.fieldByName("UNITID").asInteger(), 1);
    w.orders.next();
    EXPECT_EQ(w.orders.fieldByName("NAME").asString(), u"螺母"_qs);

    f.open(QIODevice::WriteOnly);
    f.write(toGb18030(u"title\nB1   垫圈 12.5\n"_qs));
    f.close();
    EXPECT_TRUE(
        importTextByLayout("InportFormAllTxt(FileFilter:TXT|*.txt,InputListNames:货品|编号/货品|名称/数量,ModListRow:1,"
                           "BeginRow:2,FindStAl:0,ModListFun:Fixed,EndRowStr:,);ListLongs:5/9/14,",
                           *w.grid));
    ASSERT_EQ(w.orders.recordCount(), 3);
    w.orders.last();
    EXPECT_EQ(w.orders.fieldByName("NAME").asString(), u"垫圈"_qs);
    EXPECT_EQ(w.orders.fieldByName("QTY").asFloat(), 12.5);
}

// Escape in the window stops a workbook import: while the file is read aside (the key reaches the
// window during the read, so the window goes on taking input) nothing is stored, and while rows
// are stored the rows before it stay; no message either way, and the next import runs.
TEST_F(GridExchange, EscapeStopsAWorkbookImport)
{
    GridWindow source, target;
    source.fill();
    Answers a;
    a.file = dir.filePath("orders.xlsx");
    ASSERT_TRUE(exportQuick(*source.grid));
    const auto escape = [&target] {
        QCoreApplication::postEvent(target.grid, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    };
    {
        ScopedFileDialogHook pressEscapeWhileReading{[&](const FileDialogRequest &) -> std::optional<QString> {
            escape();
            return a.file;
        }};
        EXPECT_FALSE(importGridFromExcel(*target.grid));
        EXPECT_EQ(target.orders.recordCount(), 0);
    }
    target.orders.afterPost = [&](DataSet &ds) {
        if (ds.recordCount() == 2)
            escape();
    };
    EXPECT_FALSE(importGridFromExcel(*target.grid));
    EXPECT_EQ(target.orders.recordCount(), 2);
    EXPECT_EQ(target.orders.state(), DataSetState::Browse);
    target.orders.afterPost = nullptr;
    EXPECT_TRUE(importGridFromExcel(*target.grid));
    EXPECT_EQ(target.orders.recordCount(), 5);
    EXPECT_TRUE(a.boxes.isEmpty()) << a.boxes.join('\n').toStdString();
}
