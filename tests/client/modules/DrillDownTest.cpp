// The drill-down from a list row against the appserver with the demo
// business: a 库存查询 row opens 物料出入库明细 for its item, a column's stored
// sub-query opens over the row's values, refusals and errors end the busy state.
#include "ModuleFixture.h"

#include "connection/LoginContext.h"
#include "dataset/Field.h"
#include "forms/Form.h"
#include "forms/ModalHook.h"
#include "grid/DataGrid.h"
#include "grid/GridColumn.h"
#include "grid/GridColumns.h"
#include "modules/ChildForm.h"
#include "modules/ModulePick.h"
#include "modules/UChild.h"
#include "modules/UReportParams.h"
#include "protocol/CallText.h"
#include "shell/ModuleOpener.h"
#include "shell/UMain.h"
#include "protocol/SqlQuote.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTimer>

namespace {

// Drives drill-downs from module lists against the demo appserver: a test opens a list with
// OpenList on a shown TFMain, fires the grid's double click, and then checks what the Answer hook
// recorded. Answer installs one modal hook for the whole test. It fills the list's own TFTReport
// parameter dialog, lets an auto-confirming dialog finish by itself, and for any modal form
// holding a TFChild waits for its dataset, then tallies its rows, quantity and items before
// cancelling it. The counters it fills are fixture state that the assertions read after each
// operation. ExpectFree then checks that the operation left neither the list's busy mark nor the
// main window's held.
class DrillDown : public ModuleServer {
protected:
    // Answers the list's own parameter dialog with every item, lets a dialog
    // that confirms itself do so, and records the modal sub-list it meets.
    std::unique_ptr<vk::ScopedModalHook> Answer()
    {
        return std::make_unique<vk::ScopedModalHook>([this](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
            // Message boxes are recorded and acknowledged with Ok, so a test can assert on their
            // text afterwards.
            if (r.box) {
                boxes.push_back(r.box->text);
                return vk::ModalResult::Ok;
            }
            // Checked first, so a TFTReport request never reaches the sub-list branch below.
            if (auto *dialog = qobject_cast<TFTReport *>(r.form)) {
                // An auto-confirming dialog accepts itself, so the hook only waits up to 5 seconds
                // for result() to turn non-zero and passes on the dialog's own modal result. asked
                // is not touched, which is how the first test tells the sub-query's dialog from
                // the list's.
                if (dialog->FAutoConfirm) {
                    ++autoConfirmed;
                    WaitFor([&] { return dialog->result() != 0; }, 5000);
                    return dialog->modalResult();
                }
                ++asked;
                // Clearing ItemNo before saving leaves the item unrestricted; a dialog without
                // that combo box is saved as it is.
                if (auto *item = dialog->findChild<QComboBox *>(QStringLiteral("ItemNo")))
                    item->setCurrentText(QString());
                // ActSave confirms the dialog, and its modalResult is handed back as the answer to
                // the request.
                dialog->ActSave->trigger();
                return dialog->modalResult();
            }
            // A form named FDialog is confirmed without being inspected.
            if (r.form && r.form->objectName() == QLatin1String("FDialog"))
                return vk::ModalResult::Ok;
            // Any other form counts as a sub-list only if a TFChild lives in it; otherwise it is
            // cancelled and nothing is recorded.
            auto *list = r.form ? r.form->findChild<TFChild *>() : nullptr;
            if (!list)
                return vk::ModalResult::Cancel;
            ++subLists;
            subCaption = r.form->windowTitle();
            // The sub-list's dataset may open after the form is shown, so the hook waits up to 10
            // seconds. If it never opens, subRows becomes -1 and nothing is summed.
            WaitFor([&] { return list->Cds1.active(); }, 10000);
            subRows = list->Cds1.active() ? list->Cds1.recordCount() : -1;
            subQty = 0;
            // Records are walked from 1 to recordCount with setRecNo, summing FQty and collecting
            // distinct FItem values; for example, three rows of one item leave subItems holding
            // that one item.
            if (list->Cds1.active())
                for (int i = 1; i <= subRows; ++i) {
                    list->Cds1.setRecNo(i);
                    subQty += list->Cds1.fieldByName(QStringLiteral("FQty")).asFloat();
                    subItems.insert(list->Cds1.fieldByName(QStringLiteral("FItem")).asString());
                }
            // Each sub-list is cancelled once it has been measured.
            return vk::ModalResult::Cancel;
        });
    }

    // Reads a single count from the company database; the tests derive their expected totals from
    // it.
    int Count(TKQW &proxy, const QString &sql) { return proxy.GetVarDB(COMPANIES, sql).toInt(); }

    // The counters accumulate over the whole test and are never reset, so later checks compare
    // against running totals, such as subLists staying 1 after an ignored click.
    int asked = 0, autoConfirmed = 0, subLists = 0, subRows = 0;
    double subQty = 0;
    QString subCaption;
    QSet<QString> subItems;
};

// The window is free again: its mark and the main window's can be taken.
void ExpectFree(TFMain &main, TFChild &list)
{
    // Each BeginBusy is paired with an EndBusy, so the check itself leaves both marks released.
    EXPECT_FALSE(list.BeginBusy());
    list.EndBusy();
    EXPECT_TRUE(main.BeginBusy());
    main.EndBusy();
}

} // namespace

TEST_F(DrillDown, AStockRowOpensTheMovementsOfItsItem)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    auto answers = Answer();
    TFChild *stock = OpenList(main, QStringLiteral(u"Zelvo0401 库存查询;查询分析"));
    ASSERT_NE(stock, nullptr);
    ASSERT_EQ(asked, 1);
    // The smallest item with an issue bill is chosen, so the row has at least one movement to
    // drill into.
    const QString item = d.proxy->GetVarDB(COMPANIES, "select min(FItem) from SOOutStockEntry").toString();
    ASSERT_TRUE(stock->Cds1.locate(QStringLiteral("FItem"), item));
    const double stockQty = stock->Cds1.fieldByName(QStringLiteral("FQty")).asFloat();

    // The double click acts on the current record, which locate has just moved to the chosen item.
    stock->DBGridEh1DblClick();
    EXPECT_TRUE(boxes.empty()) << boxes.back().toStdString();
    ASSERT_EQ(subLists, 1);
    EXPECT_EQ(subCaption, QStringLiteral(u"Zelvo0402 物料出入库明细"));
    // The sub-query's dialog took the row's item and confirmed itself.
    EXPECT_EQ(autoConfirmed, 1);
    EXPECT_EQ(asked, 1);
    const QString q = QuotedSql(item);
    // The sub-list covers both receipts and issues of the item, so its row count must equal the
    // receipt rows plus the issue rows.
    EXPECT_EQ(subRows, Count(*d.proxy, "select count(*) from POInStockEntry where FItem=" + q) +
                           Count(*d.proxy, "select count(*) from SOOutStockEntry where FItem=" + q));
    EXPECT_EQ(subItems, QSet<QString>{item});
    // The row shows the stock table's balance; the movements are every bill's.
    EXPECT_DOUBLE_EQ(
        stockQty, d.proxy->GetVarDB(COMPANIES, "select sum(FQty) from ICInventory where FMaterialID=" + q).toDouble());
    // subQty adds FQty as the sub-list shows it, so this equality holds only if issues appear
    // negated: receipts of 10 and issues of 3 must sum to 7. isnull turns a missing side into 0.
    EXPECT_DOUBLE_EQ(subQty, d.proxy
                                 ->GetVarDB(COMPANIES, "select (select isnull(sum(FQty),0) from POInStockEntry where "
                                                       "FItem=" +
                                                           q +
                                                           ") - (select isnull(sum(FQty),0) from "
                                                           "SOOutStockEntry where FItem=" +
                                                           q + ")")
                                 .toDouble());
    ExpectFree(main, *stock);

    // A busy window ignores the double click.
    ASSERT_FALSE(stock->BeginBusy());
    // With the list's mark held, the double click must open nothing and show no box. EndBusy then
    // releases the mark.
    stock->DBGridEh1DblClick();
    EXPECT_EQ(subLists, 1);
    EXPECT_TRUE(boxes.empty());
    stock->EndBusy();
}

TEST_F(DrillDown, WithoutTheRightTheRowsModuleIsRefused)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    // Set before the list opens, so the list still opens but the drill-down's right check runs for
    // U01 and refuses Zelvo0402 with one box.
    VkUser = QStringLiteral("U01");
    auto answers = Answer();
    TFChild *stock = OpenList(main, QStringLiteral(u"Zelvo0401 库存查询;查询分析"));
    ASSERT_NE(stock, nullptr);
    ASSERT_TRUE(stock->Cds1.active());
    ASSERT_FALSE(stock->Cds1.isEmpty());

    stock->DBGridEh1DblClick();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes.back(), QStringLiteral(u"你没有权限进入 Zelvo0402"));
    EXPECT_EQ(subLists, 0);
    ExpectFree(main, *stock);
}

TEST_F(DrillDown, AColumnScriptOpensItsStoredQueryOverTheRowAndAnErrorEndsTheBusyState)
{
    // 物料 without a modify operation, its number column drilling into a stored query.
    Sql("DEMOSYS", QStringLiteral("DELETE FROM modright WHERE modright_rightid_n = 4 AND module_Newid = (SELECT "
                                  "module_Newid FROM module WHERE module_id_s = N'Zelvo0102')"));
    // The stored query takes its item from the :FItem parameter, so the rows it returns depend on
    // the value the script hands over.
    Sql("DEMOSYS", QStringLiteral("UPDATE sysQuery SET FSQLString = N'SELECT e.FItem, e.FQty FROM POInStockEntry e "
                                  "WHERE e.FItem = :FItem' WHERE FBillNo = N'Zelvo0402'"));
    // The field's script is wrapped in DblClickStr(...). The grid column is expected to carry only
    // the inner ClickQuery(...) text, as checked below.
    Sql("DEMOSYS", QStringLiteral("UPDATE TClassBillEntry SET DBLookupComboboxEhUpdateData = "
                                  "N'DblClickStr(ClickQuery(QueryBill:Zelvo0402,SetParamS:FItem,KeyParamS:FNumber));' "
                                  "WHERE FID = 102 AND FFiled = N'FNumber'"));
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *items = OpenList(main, QStringLiteral(u"Zelvo0102 物料;基本资料"));
    ASSERT_NE(items, nullptr);
    // With no TBA4 action on this list, the double click below is left to the column script.
    ASSERT_EQ(items->findChild<QAction *>(QStringLiteral("TBA4")), nullptr);
    // The hook is installed only after OpenList, so asked and autoConfirmed count only the dialogs
    // met during the drill-down.
    auto answers = Answer();
    int number = -1;
    // Finds the grid column bound to FNumber. If several match, the last one wins, and number
    // stays -1 when none does.
    for (int i = 0; i < items->DBGridEh1->columns().count(); ++i)
        if (items->DBGridEh1->columns().at(i).fieldName == QLatin1String("FNumber"))
            number = i;
    ASSERT_GE(number, 0);
    const QString item = d.proxy->GetVarDB(COMPANIES, "select min(FItem) from POInStockEntry").toString();
    // Items are located by FNumber using a value read from the receipts' FItem, so the assertion
    // requires receipt entries to store the item number.
    ASSERT_TRUE(items->Cds1.locate(QStringLiteral("FNumber"), item));
    // Grid rows start at 0 while recNo starts at 1, hence the minus one; this puts the current
    // cell on the FNumber column of that record.
    items->DBGridEh1->setCurrentCell(items->Cds1.recNo() - 1, number);

    // The column took its script from the field's definition.
    const vk::GridColumn column = items->DBGridEh1->columns().at(number);
    EXPECT_EQ(column.script, QStringLiteral("ClickQuery(QueryBill:Zelvo0402,SetParamS:FItem,KeyParamS:FNumber);"));

    // A script naming no stored query fails inside; the window stays usable.
    vk::GridColumn broken = column;
    broken.script = QStringLiteral("ClickQuery(QueryBill:NoSuchQuery,SetParamS:FItem,KeyParamS:FNumber);");
    items->DBGridEh1->columns().set(number, broken);
    items->DBGridEh1DblClick();
    EXPECT_EQ(subLists, 0);
    ExpectFree(main, *items);

    // The original column is restored, and the current cell is set again before the second double
    // click.
    items->DBGridEh1->columns().set(number, column);
    items->DBGridEh1->setCurrentCell(items->Cds1.recNo() - 1, number);
    items->DBGridEh1DblClick();
    ASSERT_EQ(subLists, 1);
    EXPECT_EQ(subCaption, QStringLiteral(u"Zelvo0402 物料出入库明细"));
    // The rows came with the window: no parameter dialog was shown.
    EXPECT_EQ(asked + autoConfirmed, 0);
    // The stored query reads only POInStockEntry, so the expected count is receipts alone, unlike
    // the stock drill-down that also counts issues.
    EXPECT_EQ(subRows, Count(*d.proxy, "select count(*) from POInStockEntry where FItem=" + QuotedSql(item)));
    EXPECT_EQ(subItems, QSet<QString>{item});
    ExpectFree(main, *items);
}

TEST_F(DrillDown, APickerConfirmsAndAListRunsItsModifyOperation)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *items = OpenList(main, QStringLiteral(u"Zelvo0102 物料;基本资料"));
    ASSERT_NE(items, nullptr);
    QAction *modify = items->findChild<QAction *>(QStringLiteral("TBA4"));
    ASSERT_NE(modify, nullptr);
    QSignalSpy modified(modify, &QAction::triggered);
    // A double click of the mouse on the second row's first cell runs the
    // modify operation on that row.
    QWidget *cells = items->DBGridEh1->viewport();
    // Model row 1 is the second record, hence recNo 2 afterwards. The event lands at the centre of
    // that cell in viewport coordinates.
    const QPoint at = items->DBGridEh1->visualRect(items->DBGridEh1->model()->index(1, 1)).center();
    QMouseEvent click(QEvent::MouseButtonDblClick, at, cells->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // The event is sent straight to the viewport, so the grid's own mouse handling starts the
    // double click rather than a direct call of DBGridEh1DblClick.
    QCoreApplication::sendEvent(cells, &click);
    EXPECT_EQ(items->Cds1.recNo(), 2);
    EXPECT_EQ(modified.count(), 1);
    ExpectFree(main, *items);
    // boxes is cleared so the picker part starts from an empty record.
    boxes.clear();

    // A picker confirms the row double-clicked, not the export of the same code.
    const QString second =
        d.proxy->GetVarDB(COMPANIES, "select min(FNumber) from Item where FNumber > (select min(FNumber) from Item)")
            .toString();
    // The picker driver's target is the next-to-smallest FNumber, so it must choose a row other
    // than the first. It locates that row in the modal list, double-clicks it, and returns
    // whatever modal result the click left on the form; any form without that row is cancelled.
    vk::ScopedModalHook pick([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box) {
            boxes.push_back(r.box->text);
            return vk::ModalResult::Ok;
        }
        auto *form = qobject_cast<vk::Form *>(r.form);
        auto *list = form ? form->findChild<TFChild *>() : nullptr;
        if (!list || !list->Cds1.locate(QStringLiteral("FNumber"), second))
            return vk::ModalResult::Cancel;
        list->DBGridEh1DblClick();
        return form->modalResult();
    });
    EXPECT_EQ(PickFromModuleList(*d.proxy, QStringLiteral("Zelvo0102"), QStringLiteral("FNumber"), {}).toString(),
              second);
    EXPECT_TRUE(boxes.empty());
    // The count stays 1: inside a picker the double click confirms the choice and does not trigger
    // TBA4.
    EXPECT_EQ(modified.count(), 1);
}

TEST_F(DrillDown, AfterADrillDownTheQueryListKeepsItsLayoutUnderItsOwnModule)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    auto answers = Answer();
    TFChild *stock = OpenList(main, QStringLiteral(u"Zelvo0401 库存查询;查询分析"));
    ASSERT_NE(stock, nullptr);
    ASSERT_FALSE(stock->Cds1.isEmpty());
    stock->DBGridEh1DblClick();
    ASSERT_EQ(subLists, 1);
    // After the drill-down the list still answers to its own module ID, not the sub-query's
    // Zelvo0402.
    EXPECT_EQ(stock->FModuleID, QStringLiteral("Zelvo0401"));

    // The display settings store the layout shown before the dialog.
    stock->ActSeting->trigger();
    // Counts the GridSeting rows of user AD for one module. After ActSeting the list's module
    // holds one row per grid column and Zelvo0402 holds none.
    const auto rowsOf = [&](const char *module) {
        return Count(*d.proxy, QStringLiteral("select count(*) from GridSeting where UserID='AD' and Moduleid='") +
                                   QLatin1String(module) + QLatin1Char('\''));
    };
    EXPECT_EQ(rowsOf("Zelvo0401"), stock->DBGridEh1->columns().count());
    EXPECT_EQ(rowsOf("Zelvo0402"), 0);
    EXPECT_EQ(stock->FModuleID, QStringLiteral("Zelvo0401"));
    ExpectFree(main, *stock);
}

TEST_F(DrillDown, AnOperationAfterAModalWindowTakesTheMarkBackFromAStaleHolder)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *items = OpenList(main, QStringLiteral(u"Zelvo0102 物料;基本资料"));
    ASSERT_NE(items, nullptr);
    // Released in time: the operation goes on as soon as the mark is free.
    ASSERT_FALSE(items->BeginBusy());
    // The timer releases the mark after 700 ms. RetakeBusy has to wait for that, and afterwards
    // the list's BeginBusy reports as it does once the mark is retaken.
    QTimer::singleShot(700, items, [items] { items->EndBusy(); });
    items->RetakeBusy();
    EXPECT_TRUE(items->BeginBusy());
    items->EndBusy();
    // Held and never given back (another window's action that ended badly):
    // from the sixth try on the mark is forced free and taken.
    ASSERT_TRUE(main.BeginBusy());
    // The main window holds the mark and nothing releases it, so RetakeBusy can only return after
    // forcing it free.
    items->RetakeBusy();
    EXPECT_TRUE(items->BeginBusy());
    items->EndBusy();
    ExpectFree(main, *items);
}
