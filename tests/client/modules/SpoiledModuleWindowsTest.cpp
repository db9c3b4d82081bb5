// The windows a user opens from the main window, other than the bill, with one row of their
// definitions spoiled by hand as an administrator's slip or a half-published class leaves it:
// a basic-data list queried and its record window opened, a bill list queried, a stored query
// run through its parameters, the dashboard, a bill's item copied into its record window by
// Ctrl+F9. Whatever the row, the window opens and works or it does not open and a box names the
// module (and where known what failed); the main window stays usable and the next module opens;
// nothing reaches the business tables.
#include "ModuleFixture.h"

#include "bills/UBill.h"
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "modules/dashboard/UFormChart.h"
#include "edit/UEdit.h"
#include "modules/UReportParams.h"
#include "support/ActiveWindow.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <iterator>
#include <string_view>
#include <ostream>
#include <utility>

namespace {

// A basic-data list: queried, then its first record changed (BasicList) or a new one added.
// BillCopy: a bill not audited yet opened for 修改, its first line's item copied by Ctrl+F9.
enum class Road { BasicList, BasicAdd, BillList, Query, Dashboard, BillCopy };

// One case per row of Spoils: `sql` is run against `database` only when it is non-empty, and
// before the desktop logs in, so the desktop reads the spoiled definitions at login. `module` is
// the menu string handed to ChildExecute, and the part before ';' is the window title expected. An
// empty `told` means no box may appear; otherwise some box must contain `told` as a substring.
struct Spoil {
    const char *what;
    const char *database; // where the row is spoiled
    const char *sql;      // before the desktop logs in
    Road road;
    const char *module; // as the menu opens it
    const char *told;   // what a box must say; empty: no box
};
// GoogleTest uses this overload to print a parameter, so a failing case shows its description
// rather than the raw bytes of the struct.
void PrintTo(const Spoil &s, std::ostream *os)
{
    *os << s.what;
}

// A text of 100 000 characters.
#define LONG_TEXT "REPLICATE(CAST(N'长' AS nvarchar(max)), 100000)"

// Each menu string is code and name, then ';' and the kind. NameOf matches only the code prefix,
// and the test takes the text before ';' as the caption.
const char *const Customers = "Zelvo0103 客户;基本资料";
const char *const Items = "Zelvo0102 物料;基本资料";
const char *const Staff = "Zelvo0107 职员;基本资料";
const char *const Orders = "Zelvo0201 采购订单;标准单据";
const char *const Stock = "Zelvo0401 库存查询;查询分析";
const char *const Charts = "Zelvo0501 经营图表;经营图表";
const char *const SalesOrders = "Zelvo0301 销售订单;标准单据";

// One row at a time.
const Spoil Spoils[] = {
    {"nothing spoiled: customers", "", "", Road::BasicList, Customers, ""},
    {"nothing spoiled: items", "", "", Road::BasicList, Items, ""},
    {"nothing spoiled: orders", "", "", Road::BillList, Orders, ""},
    {"nothing spoiled: stock query", "", "", Road::Query, Stock, ""},
    {"nothing spoiled: dashboard", "", "", Road::Dashboard, Charts, ""},
    {"a list field the table lacks", "DEMOSYS",
     "UPDATE TClassBillEntry SET FFiled = N'FNoSuch' WHERE FID = 103 AND FFiled = N'FContact'", Road::BasicList,
     Customers, "系统模块Zelvo0103 客户配置错误"},
    {"an order-by text that fails", "DEMOSYS",
     "UPDATE TClassBill SET FOrderByStr = N' ORDER BY FTableName.FNoSuch' WHERE FID = 103", Road::BasicList, Customers,
     "系统模块Zelvo0103 客户配置错误"},
    {"a list FROM text that fails", "DEMOSYS",
     "UPDATE TClassBill SET FVTableStr = N'Customer AS FTableName INNER JOIN NoSuch AS X ON X.A = FTableName.VKI' "
     "WHERE FID = 103",
     Road::BasicList, Customers, "系统模块Zelvo0103 客户配置错误"},
    {"a bill list's order-by text that fails", "DEMOSYS",
     "UPDATE TClassBill SET FOrderByStr = N' ORDER BY FTableName.FNoSuch' WHERE FID = 201", Road::BillList, Orders,
     "系统模块Zelvo0201 采购订单配置错误"},
    {"the class row missing", "DEMOSYS", "DELETE FROM TClassBill WHERE FID = 103", Road::BasicList, Customers,
     "系统模块Zelvo0103 客户配置错误"},
    {"the class without field rows", "DEMOSYS", "DELETE FROM TClassBillEntry WHERE FID = 103", Road::BasicList,
     Customers, "系统模块Zelvo0103 客户配置错误"},
    {"the class's table missing", "DEMOSYS", "UPDATE TClassBill SET FTableName = N'NoSuchTable' WHERE FID = 103",
     Road::BasicList, Customers, "系统模块Zelvo0103 客户配置错误"},
    {"a tree lookup naming a missing module", "DEMOSYS",
     "UPDATE TClassBillEntry SET FLookUpTableID = 9999 WHERE FID = 102 AND FFiled = N'FClass'", Road::BasicList, Items,
     ""},
    {"a tree lookup naming a missing field", "DEMOSYS",
     "UPDATE TClassBillEntry SET FKeyFiled = N'FNoKey' WHERE FID = 102 AND FFiled = N'FClass'", Road::BasicList, Items,
     "系统模块Zelvo0102 物料配置错误"},
    {"a tree lookup's order naming a missing field", "DEMOSYS",
     "UPDATE TClassBillEntry SET FLookUpFileds = N'FNoParent' WHERE FID = 102 AND FFiled = N'FClass'", Road::BasicList,
     Items, "系统模块Zelvo0102 物料配置错误请与系统管理员联系！\rTC101: Field 'FNoParent' not found"},
    {"nothing spoiled: a new employee", "", "", Road::BasicAdd, Staff, ""},
    {"a check box default that is no truth value", "DEMOSYS",
     "UPDATE TClassBillEntry SET Fdefault = N'maybe' WHERE FID = 107 AND FFiled = N'FActive'", Road::BasicAdd, Staff,
     "系统模块Zelvo0107 职员配置错误请与系统管理员联系！\r"},
    {"a lookup naming a missing module", "DEMOSYS",
     "UPDATE TClassBillEntry SET FLookUpTableID = 9999 WHERE FID = 107 AND FFiled = N'FDept'", Road::BasicList, Staff,
     ""},
    {"a lookup naming a missing key field", "DEMOSYS",
     "UPDATE TClassBillEntry SET FKeyFiled = N'FNoKey' WHERE FID = 107 AND FFiled = N'FDept'", Road::BasicList, Staff,
     "系统模块Zelvo0107 职员配置错误"},
    {"a lookup naming a missing display field", "DEMOSYS",
     "UPDATE TClassBillEntry SET FDisplayFiled = N'FNoName' WHERE FID = 107 AND FFiled = N'FDept'", Road::BasicList,
     Staff, "系统模块Zelvo0107 职员配置错误"},
    {"a lookup's drop-down naming a missing field", "DEMOSYS",
     "UPDATE TClassBillEntry SET FLookUpFileds = N'FNumber;FNoSuch' WHERE FID = 107 AND FFiled = N'FDept'",
     Road::BasicList, Staff, "系统模块Zelvo0107 职员配置错误请与系统管理员联系！\rTC106: Field 'FNoSuch' not found"},
    {"a lookup filter that does not parse", "DEMOSYS",
     "UPDATE TClassBillEntry SET FMasterFilter = N'FNumber = ((' WHERE FID = 102 AND FFiled = N'FClass'",
     Road::BasicList, Items, ""},
    {"a number format that cannot format", "DEMOSYS",
     "UPDATE TClassBillEntry SET FFormatStr = N'#.#.#%%;;;;' WHERE FID = 102 AND FFiled = N'FPrice'", Road::BasicList,
     Items, ""},
    {"a field name NULL", "DEMOSYS",
     "UPDATE TClassBillEntry SET FFiled = NULL WHERE FID = 103 AND FFiled = N'FContact'", Road::BasicList, Customers,
     "Zelvo0103 客户"},
    {"a field name empty", "DEMOSYS",
     "UPDATE TClassBillEntry SET FFiled = N'' WHERE FID = 103 AND FFiled = N'FContact'", Road::BasicList, Customers,
     "Zelvo0103 客户"},
    {"a data type NULL", "DEMOSYS",
     "UPDATE TClassBillEntry SET FDataType = NULL WHERE FID = 103 AND FFiled = N'FContact'", Road::BasicList, Customers,
     ""},
    {"a field script of 100 000 characters", "DEMOSYS",
     "UPDATE TClassBillEntry SET DBLookupComboboxEhUpdateData = " LONG_TEXT " WHERE FID = 103 AND FFiled = N'FContact'",
     Road::BasicList, Customers, ""},
    {"a saved layout naming columns that are gone", "DEMODATA",
     "INSERT INTO GridSeting (UserID, Moduleid, FromType, GridName, FieldName, DisplayName, FIndex, FWidth, "
     "ColIndex, UserRight, FDisplay, FSetDisplayColor) VALUES ('AD', 'Zelvo0103', N'基本资料', 'DBGridEh1', "
     "'FGone', N'旧列', 0, 90, 0, 1, 1, NULL), ('AD', 'Zelvo0103', N'基本资料', 'DBGridEh1', '', NULL, 1, 0, 5, 1, 1, NULL)",
     Road::BasicList, Customers, ""},
    {"a saved condition naming a field that is gone", "DEMODATA",
     "INSERT INTO TModCase (Module, CaseName, UserID) VALUES ('Zelvo0103', N'默认', 'AD')\n"
     "INSERT INTO TModCaseEntry (ID, EntryID, Logic, LBrackets, Filed, Relations, Value, RBrackets) VALUES "
     "(1, 1, NULL, NULL, 'String FTableName.FGone', '=', 'x', NULL)",
     Road::BasicList, Customers, "查询条件有误：第1行条件的字段“String FTableName.FGone”不是本模块的列表字段"},
    {"a colour rule that does not parse", "DEMODATA",
     "INSERT INTO GridSeting (UserID, Moduleid, FromType, GridName, FieldName, DisplayName, FIndex, FWidth, "
     "ColIndex, UserRight, FDisplay, FSetDisplayColor) VALUES ('AD', 'Zelvo0103', N'基本资料', 'DBGridEh1', "
     "'FName', N'名称', 0, 150, 0, 1, 1, N'如果 [[[ 等于' + CHAR(13) + N'))) 把')",
     Road::BasicList, Customers, ""},
    {"a parameter of an unknown type", "DEMOSYS",
     "UPDATE sysQueryParam SET FDataType = N'Money' WHERE FBillNo = N'Zelvo0401' AND FParam = N'ToDate'", Road::Query,
     Stock, ""},
    {"a parameter name NULL", "DEMOSYS",
     "UPDATE sysQueryParam SET FParam = NULL WHERE FBillNo = N'Zelvo0401' AND FParam = N'ToDate'", Road::Query, Stock,
     "查询条件不合理！"},
    {"a parameter lookup naming a missing module", "DEMOSYS",
     "UPDATE sysQueryParam SET FLookUpTableID = 9999 WHERE FBillNo = N'Zelvo0401' AND FParam = N'ItemNo'", Road::Query,
     Stock, ""},
    {"the stored query missing", "DEMOSYS", "DELETE FROM sysQuery WHERE FBillNo = N'Zelvo0401'", Road::Query, Stock,
     "查询条件不合理！"},
    {"a parameter caption NULL", "DEMOSYS",
     "UPDATE sysQueryParam SET FName = NULL, FWidth = NULL WHERE FBillNo = N'Zelvo0401' AND FParam = N'ToDate'",
     Road::Query, Stock, ""},
    {"a parameter lookup naming a missing field", "DEMOSYS",
     "UPDATE sysQueryParam SET FResultFiled = N'FNoSuch' WHERE FBillNo = N'Zelvo0401' AND FParam = N'ItemNo'",
     Road::Query, Stock, ""},
    {"a parameter type NULL", "DEMOSYS",
     "UPDATE sysQueryParam SET FDataType = NULL WHERE FBillNo = N'Zelvo0401' AND FParam = N'ItemNo'", Road::Query,
     Stock, ""},
    {"a stored query that fails", "DEMOSYS",
     "UPDATE sysQuery SET FSQLString = N'SELECT FNoSuch FROM Item' WHERE FBillNo = N'Zelvo0401'", Road::Query, Stock,
     "查询条件不合理！"},
    {"a stored query of 100 000 characters", "DEMOSYS",
     "UPDATE sysQuery SET FSQLString = FSQLString + N' --' + " LONG_TEXT " WHERE FBillNo = N'Zelvo0401'", Road::Query,
     Stock, ""},
    {"a query column's format that cannot format", "DEMOSYS",
     "UPDATE sysQueryEntry SET FFormatStr = N'#.#.#%%;;;;' WHERE FInterID = 1 AND FFiled = N'FQty'", Road::Query, Stock,
     ""},
    {"a query column name NULL", "DEMOSYS",
     "UPDATE sysQueryEntry SET FFiled = NULL WHERE FInterID = 1 AND FEntryID = 2", Road::Query, Stock, ""},
    {"the dashboard's stored query gone", "DEMOSYS", "DELETE FROM sysQuery WHERE FBillNo = N'Zelvo0501'",
     Road::Dashboard, Charts, "没有找到“Zelvo0501 经营图表”的图表查询"},
    {"the dashboard's pies cut short", "DEMOSYS",
     "UPDATE sysQuery SET FSQLString = LEFT(FSQLString, CHARINDEX(N'<PieS>', FSQLString) + 8) WHERE FBillNo = "
     "N'Zelvo0501'",
     Road::Dashboard, Charts, ""},
    {"the copied item's check box default no truth value", "DEMOSYS",
     "UPDATE TClassBillEntry SET FDataType = N'ComboBox', FComboBoxKey = N'True', FComboBoxStr = N'是', "
     "Fdefault = N'是' WHERE FID = 102 AND FFiled = N'FState'",
     Road::BillCopy, SalesOrders, "系统模块Zelvo0102 物料配置错误请与系统管理员联系！\r“是”不是有效的逻辑值"},
    {"the dashboard's stored query NULL", "DEMOSYS",
     "UPDATE sysQuery SET FSQLString = NULL WHERE FBillNo = N'Zelvo0501'", Road::Dashboard, Charts,
     "没有找到“Zelvo0501 经营图表”的图表查询"},
};

// Business tables whose rows no opening may touch; an added employee is counted apart.
const char *const Business[] = {"Customer", "Item", "ItemClass", "POOrder", "POOrderEntry", "ICInventory"};
// NewCode is typed into TE2 only when the record window's title begins with 添加. Added counts
// employees holding that code with the name "x", so it reads 1 only after a BasicAdd case has
// saved, and it must read 0 in every case that expects a box.
const QString NewCode = QStringLiteral("ZZ9");
const QString Added = QStringLiteral("select count(*) from Emp where FNumber = 'ZZ9' and FName = 'x'");

// One instance per Spoil. `edits` and `params` count the record windows and parameter dialogs that
// the modal hook in the test handles. The test reads them together with the boxes the hook
// collects to decide whether a window opened and worked.
class SpoiledModuleWindows : public ModuleServer, public ::testing::WithParamInterface<Spoil> {
protected:
    // Runs the statement through the proxy on COMPANIES and returns its value as text, so counts
    // and names are compared as strings.
    QString Var(TKQW &proxy, const QString &sql) { return proxy.GetVarDB(COMPANIES, sql).toString(); }
    // Holds one count per Business table, in the table's order. Comparing the whole list before
    // and after shows whether any row was added to or removed from any of them.
    QStringList Counts(TKQW &proxy)
    {
        QStringList out;
        for (const char *table : Business)
            out << Var(proxy, QStringLiteral("select count(*) from ") + QLatin1String(table));
        return out;
    }
    // Maps the module code prefix to the table behind it and reads FName of the record whose VKI
    // is `key`. Modules outside the three listed, such as the order and query modules, give an
    // empty string, so any comparison made for them sees empty on both sides.
    QString NameOf(TKQW &proxy, const Spoil &spoil, const QString &key)
    {
        static const std::pair<const char *, const char *> tables[] = {
            {"Zelvo0102", "Item"}, {"Zelvo0103", "Customer"}, {"Zelvo0107", "Emp"}};
        const QString module = QString::fromUtf8(spoil.module);
        const auto *t = std::find_if(std::begin(tables), std::end(tables),
                                     [&](const auto &p) { return module.startsWith(QLatin1String(p.first)); });
        if (t == std::end(tables))
            return QString();
        return Var(proxy, QStringLiteral("select FName from %1 where VKI = '%2'").arg(QLatin1String(t->second), key));
    }
    // Joins every box text with '|' so that failure messages show all of them at once.
    std::string Told() const { return QStringList(boxes.begin(), boxes.end()).join(QLatin1Char('|')).toStdString(); }
    // Clicks the list's toolbar button with this caption, then waits until the list can be made
    // busy again, meaning whatever the click started has finished. A successful BeginBusy is
    // released at once with EndBusy so the list is left as it was. The ASSERT returns from Press
    // only, not from the test.
    static void Press(TFChild &list, const QString &caption)
    {
        QToolButton *button = ListButton(list, caption);
        ASSERT_NE(button, nullptr) << caption.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(WaitFor([&] {
            // False here means the list is still busy with the work the click started, so the wait
            // goes on.
            if (list.BeginBusy())
                return false;
            list.EndBusy();
            return true;
        }));
    }

    // `edits` is raised before it is checked, so the hook saves in the first record window and
    // cancels every later one.
    int edits = 0, params = 0;
};

} // namespace

TEST_P(SpoiledModuleWindows, OpensAndWorksOrSaysWhichModuleAndWritesNothing)
{
    const Spoil &spoil = GetParam();
    // Empty sql is the "nothing spoiled" control. The spoil has to be in place before NewDesktop,
    // because the desktop's login is what reads it.
    if (*spoil.sql)
        Sql(QString::fromLatin1(spoil.database), QString::fromUtf8(spoil.sql));
    Desktop d = NewDesktop();
    // The struct's destructor clears ServerProxy on every way out of the test, including a failed
    // ASSERT. Because `reset` is declared after `d`, it is destroyed first, so the pointer is
    // cleared before the desktop holding the proxy goes away.
    ServerProxy = d.proxy;
    struct Reset {
        ~Reset() { ServerProxy = nullptr; }
    } reset;
    // Taken before the main window exists, so any write made by opening, querying or editing shows
    // in the comparison at the end.
    const QStringList before = Counts(*d.proxy);
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    // Every box noted; the condition dialog and the parameters confirmed; a record window
    // seen and left without saving.
    vk::ScopedModalHook watch([this](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        // Every message box is recorded and answered Ok, so no box blocks the test and every box's
        // text is available to the checks.
        if (r.box) {
            boxes.push_back(r.box->text);
            return vk::ModalResult::Ok;
        }
        // The query-condition dialog is accepted as it stands.
        if (r.form && r.form->objectName() == QLatin1String("FDialog"))
            return vk::ModalResult::Ok;
        // The parameters dialog is shown and its events are processed, then its save button is
        // clicked. If the click set no result, for example because the parameters were refused,
        // Cancel is returned so the modal loop still ends.
        if (auto *dialog = qobject_cast<TFTReport *>(r.form)) {
            ++params;
            dialog->show();
            QCoreApplication::processEvents();
            QTest::mouseClick(dialog->BtnSave, Qt::LeftButton);
            const vk::ModalResult result = dialog->modalResult();
            dialog->hide();
            return result == vk::ModalResult::None ? vk::ModalResult::Cancel : result;
        }
        // Returning nullopt lets the bill run its own modal loop. The single-shot timer fires
        // inside that loop. Because `form` is the timer's context object, the call is dropped if
        // the bill is destroyed first, and after the key press the bill may already be gone, hence
        // the check before reject.
        if (auto *bill = qobject_cast<TFBILL *>(r.form)) {
            // The bill runs its own loop; Ctrl+F9 on the first line's item, then the bill closed.
            QPointer<TFBILL> form(bill);
            QTimer::singleShot(0, form, [form] {
                vk::DataGrid *grid = form->FCdss;
                grid->setFocus();
                grid->setCurrentCell(0, grid->columns().indexOfField(QStringLiteral("FItem")));
                QTest::keyClick(grid, Qt::Key_F9, Qt::ControlModifier);
                if (form && form->isVisible())
                    form->reject();
            });
            return std::nullopt;
        }
        auto *edit = qobject_cast<TFEdit *>(r.form);
        // Anything that is not a record window, and every record window after the first, is
        // cancelled. In the BasicAdd case, the second window is the new record offered after a
        // save, which is why that case expects `edits` to be 2.
        if (!edit || ++edits > 1)
            return vk::ModalResult::Cancel; // the next new record after a save
        edit->show();
        edit->activateWindow();
        WaitForActiveWindow(edit);
        // A new record takes a code; either way "x" ends the name.
        for (const auto &[editor, text] : {std::pair{"TE2", NewCode}, std::pair{"TE3", QStringLiteral("x")}}) {
            if (editor == std::string_view("TE2") && !edit->windowTitle().startsWith(QStringLiteral(u"添加")))
                continue;
            auto *field = edit->findChild<QLineEdit *>(QLatin1String(editor));
            EXPECT_NE(field, nullptr) << editor;
            if (!field)
                return vk::ModalResult::Cancel;
            QTest::mouseClick(field, Qt::LeftButton);
            QTest::keyClick(field, Qt::Key_End);
            QTest::keyClicks(field, text);
            QTest::keyClick(field, Qt::Key_Tab);
        }
        // Saves through the toolbar action, as a user would, and returns whatever modal result the
        // save left on the window.
        QTest::mouseClick(edit->ToolBar1->widgetForAction(edit->ActSave), Qt::LeftButton);
        return edit->modalResult();
    });
    const QString module = QString::fromUtf8(spoil.module);
    // If the module fails to open there may be no active sub-window, so `window` and `list` can be
    // null. The assertions on the "told" path allow for that.
    main.ChildExecute(module);
    QMdiSubWindow *sub = main.MdiArea->activeSubWindow();
    QWidget *window = sub ? sub->widget() : nullptr;
    auto *list = qobject_cast<TFChild *>(window);
    QString key, name; // the record the record window changes, and its name before
    // The expected title is the menu string up to ';', for example "Zelvo0103 客户".
    const QString caption = module.section(QLatin1Char(';'), 0, 0);
    if (list) {
        if (spoil.road == Road::Query) {
            // The query runs once the window shows, its parameters asked first; it ends in rows or a box.
            WaitFor([&] { return list->Cds1.recordCount() > 0 || !boxes.empty(); });
        } else {
            // On the other roads the list is queried by its button once its dataset is active.
            WaitFor([&] { return list->Cds1.active(); });
            Press(*list, QStringLiteral(u"查询"));
        }
        // The key and name are read from the database before the record window opens. This lets
        // both paths compare the stored name afterwards, whether it gained an "x" or was left as
        // it was.
        if (spoil.road == Road::BasicList && list->Cds1.recordCount() > 0) {
            list->Cds1.first();
            key = list->Cds1.fieldByName(QStringLiteral("VKI")).asString();
            name = NameOf(*d.proxy, spoil, key);
            Press(*list, QStringLiteral(u"修改"));
        }
        if (spoil.road == Road::BasicAdd)
            Press(*list, QStringLiteral(u"添加"));
        // Stops at the first order whose FStatus is '0'. If there is none, the cursor is left on
        // the last row, and 修改 then opens that one.
        if (spoil.road == Road::BillCopy) {
            for (int i = 1; i <= list->Cds1.recordCount(); ++i) {
                list->Cds1.setRecNo(i);
                if (Var(*d.proxy, QStringLiteral("select FStatus from SOOrder where VKI='") +
                                      list->Cds1.fieldByName(QStringLiteral("VKI")).asString() + "'") ==
                    QLatin1String("0"))
                    break;
            }
            Press(*list, QStringLiteral(u"修改"));
        }
    }
    // A summary of what the window ended as, used in failure messages.
    const auto state = [&] {
        return "window " + (window ? window->windowTitle().toStdString() : std::string("none")) + ", rows " +
               std::to_string(list ? list->Cds1.recordCount() : -1) + ", record windows " + std::to_string(edits) +
               ", parameter dialogs " + std::to_string(params) + ", boxes: " + Told();
    };
    // True only when some box contains the expected text. A substring is enough, so `told` may
    // give just the leading part of a longer message.
    const bool told = *spoil.told && std::any_of(boxes.begin(), boxes.end(), [&](const QString &b) {
        return b.contains(QString::fromUtf8(spoil.told));
    });
    if (!*spoil.told) {
        // It opens and works, telling nothing.
        EXPECT_TRUE(boxes.empty()) << state();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->windowTitle(), caption);
        // The dashboard has no list, so only its type is checked.
        if (spoil.road == Road::Dashboard) {
            EXPECT_NE(qobject_cast<TFormChart *>(window), nullptr);
        } else {
            ASSERT_NE(list, nullptr);
            EXPECT_GT(list->Cds1.recordCount(), 0) << state();
            if (spoil.road == Road::BasicList) {
                // The name typed in the record window is stored.
                EXPECT_EQ(edits, 1) << state();
                // The stored name must be the name read before the edit with the typed "x"
                // appended.
                EXPECT_EQ(NameOf(*d.proxy, spoil, key), name + QLatin1Char('x'));
            }
            if (spoil.road == Road::BasicAdd) {
                // The new one saved, the next one offered and left.
                EXPECT_EQ(edits, 2) << state();
                EXPECT_EQ(Var(*d.proxy, Added), QStringLiteral("1"));
            }
        }
    } else {
        // Either it does not open, or it opens; both ways the box says what failed.
        EXPECT_TRUE(told) << state();
        EXPECT_EQ(edits, 0);
        EXPECT_EQ(Var(*d.proxy, Added), QStringLiteral("0"));
        if (!key.isEmpty()) {
            EXPECT_EQ(NameOf(*d.proxy, spoil, key), name);
        }
    }
    // The business tables must hold the same number of rows whatever the case, spoiled or not.
    EXPECT_EQ(Counts(*d.proxy), before);

    // The main window takes the next module.
    ASSERT_TRUE(main.BeginBusy());
    main.EndBusy();
    boxes.clear();
    // The departments module is one that no spoil touches, so it has to open cleanly after every
    // case.
    TFChild *depts = OpenList(main, QStringLiteral(u"Zelvo0106 部门;基本资料"));
    ASSERT_NE(depts, nullptr);
    EXPECT_EQ(depts->windowTitle(), QStringLiteral(u"Zelvo0106 部门"));
    EXPECT_TRUE(depts->Cds1.active());
    EXPECT_TRUE(boxes.empty()) << Told();
}

// Each case is named by its index, because the descriptions contain spaces and punctuation that
// test names do not allow.
INSTANTIATE_TEST_SUITE_P(OneRowSpoiled, SpoiledModuleWindows, ::testing::ValuesIn(Spoils),
                         [](const ::testing::TestParamInfo<Spoil> &info) {
                             return "Case" + std::to_string(info.index);
                         });
