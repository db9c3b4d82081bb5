// Errors inside the actions of the bill, record-edit and MRP windows, each window running its own
// event loop as it does for a user: the error is shown in Chinese, the window stays open and
// usable, and the program goes on.
#include "BillSaveFixture.h"

#include "mrp/UMrp.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"

#include <QHash>
#include <QTest>
#include <QTimer>

namespace {

class ActionErrors : public BillSaveServer {
protected:
    using Steps = std::function<void(QDialog &)>;

    void SetUp() override
    {
        BillSaveServer::SetUp();
        watch.reset();
        // Boxes are noted and answered; the forms that have steps run their own loop, the
        // steps coming in through it as a user's clicks would.
        watch = std::make_unique<vk::ScopedModalHook>([this](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
            if (r.box) {
                said.push_back(*r.box);
                return r.box->buttons == vk::MsgButtons::Ok ? vk::ModalResult::Ok : vk::ModalResult::Yes;
            }
            const QString kind = r.form ? QString::fromLatin1(r.form->metaObject()->className()) : QString();
            const Steps steps = inLoop.value(kind);
            if (!steps) // a list's query conditions are taken as they are
                return r.form && r.form->objectName() == QLatin1String("FDialog") ? vk::ModalResult::Ok
                                                                                  : vk::ModalResult::Cancel;
            ++opened[kind];
            QPointer<QDialog> form(r.form);
            QTimer::singleShot(0, form, [form, steps] {
                steps(*form);
                if (form && form->isVisible())
                    form->reject();
            });
            return std::nullopt;
        });
    }

    // Opens the list and the first of its bills not audited yet for 修改; the bill's steps run
    // in its window's loop.
    void ChangeFromList(const QString &list, const QString &table)
    {
        Desktop d = NewDesktop();
        TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
        main.show();
        TFChild *bills = OpenList(main, list);
        ASSERT_NE(bills, nullptr);
        for (int i = 1; i <= bills->Cds1.recordCount(); ++i) {
            bills->Cds1.setRecNo(i);
            const QString key = bills->Cds1.fieldByName(QStringLiteral("VKI")).asString();
            if (d.proxy
                    ->GetVarDB(COMPANIES, QStringLiteral("select FStatus from ") + table +
                                              QStringLiteral(" where VKI='") + key + "'")
                    .toInt() == 0)
                break;
        }
        QTest::mouseClick(ListButton(*bills, QStringLiteral(u"修改")), Qt::LeftButton);
        EXPECT_EQ(opened.value(QStringLiteral("TFBILL")), 1) << Said().join(u'|').toStdString();
    }
    // An audited task, opened as a user opens it: 生产任务单 from the main window, its row, 修改;
    // the task's steps run in its window's loop.
    void ChangeTaskFromList()
    {
        Sql(QStringLiteral("DEMODATA"),
            QStringLiteral("INSERT INTO PPTask (VKI, FBillNo, FDate, FStock, FStatus, FUser) VALUES ('") + Task +
                QStringLiteral("', 'SCERR1', GETDATE(), 'W01', 1, N'系统管理员')\n"
                               "INSERT INTO PPTaskEntry (VKI, MASVKI, FEntryID, FItem, FQty) VALUES (NEWID(), '") +
                Task + QStringLiteral("', 1, 'I0010', 10)"));
        Desktop d = NewDesktop();
        TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
        main.show();
        TFChild *tasks = OpenList(main, QStringLiteral(u"Zelvo0602 生产任务单;标准单据"));
        ASSERT_NE(tasks, nullptr);
        bool found = false;
        for (int i = 1; i <= tasks->Cds1.recordCount() && !found; ++i) {
            tasks->Cds1.setRecNo(i);
            found = tasks->Cds1.fieldByName(QStringLiteral("VKI")).asString().compare(Task, Qt::CaseInsensitive) == 0;
        }
        ASSERT_TRUE(found);
        QTest::mouseClick(ListButton(*tasks, QStringLiteral(u"修改")), Qt::LeftButton);
        EXPECT_EQ(opened.value(QStringLiteral("TFBILL")), 1) << Said().join(u'|').toStdString();
    }
    static void Click(QToolBar *bar, QAction *action)
    {
        ASSERT_TRUE(action->isVisible() && action->isEnabled()) << action->text().toStdString();
        QTest::mouseClick(bar->widgetForAction(action), Qt::LeftButton);
    }
    QStringList Said() const
    {
        QStringList texts;
        for (const vk::MessageBoxRequest &r : said)
            texts << r.text;
        return texts;
    }

    const QString Task = QStringLiteral("{7A5C0000-0000-4000-8000-0000000000E1}");
    QHash<QString, Steps> inLoop;
    QHash<QString, int> opened;
    std::vector<vk::MessageBoxRequest> said;
};

} // namespace

// 保存 in the MRP window with a required field left empty: the row stays in edit, the window
// open; filled in, 保存 closes it with OK.
TEST_F(ActionErrors, MrpSaveWithARequiredFieldEmptyKeepsTheWindow)
{
    Sql(QStringLiteral("DEMOSYS"), QStringLiteral("UPDATE TClassBillEntry SET FRequired = 1 WHERE FID = 225 AND "
                                                  "FTableType = N'FTableName' AND FFiled = N'QJMOD'"));
    bool stayed = false, closedWithOk = false;
    inLoop.insert(QStringLiteral("TFMRP"), [&](QDialog &form) {
        auto &mrp = static_cast<TFMRP &>(form);
        vk::DataSet &head = mrp.Cds1();
        if (head.state() == vk::DataSetState::Browse)
            head.edit();
        head.fieldByName(QStringLiteral("QJMOD")).setValue(vk::Variant::null());
        Click(mrp.ToolBar1, mrp.ActSave);
        stayed = mrp.isVisible() && head.state() != vk::DataSetState::Browse;
        head.fieldByName(QStringLiteral("QJMOD")).setValue(9);
        Click(mrp.ToolBar1, mrp.ActSave);
        closedWithOk = !mrp.isVisible() && mrp.result() == int(vk::ModalResult::Ok);
    });
    inLoop.insert(QStringLiteral("TFBILL"), [&](QDialog &form) {
        auto &task = static_cast<TFBILL &>(form);
        Click(task.ToolBar1, task.Action(QStringLiteral("ActMrp")));
    });
    ChangeTaskFromList();
    EXPECT_EQ(opened.value(QStringLiteral("TFMRP")), 1);
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(closedWithOk);
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.front().text, QStringLiteral(u"\"齐套模式\" 不可以为空值!"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from MRPPlan where VKI='") + Task + "'"), 1);
}

// "运行MRP" of a 采购订单 whose stored query gives no data leaves the lines as they are; one whose
// stored query is missing says so in Chinese; the window goes on working after both.
TEST_F(ActionErrors, MrpPullWithoutDataOrQueryLeavesTheLines)
{
    int before = -1, afterEmpty = -1, afterMissing = -1;
    QString hint;
    inLoop.insert(QStringLiteral("TFBILL"), [&](QDialog &form) {
        auto &b = static_cast<TFBILL &>(form);
        QAction *pull = b.Action(QStringLiteral("ActMRP2"));
        vk::DataSet &lines = *b.DetailDataSet(QStringLiteral("Cdss"));
        before = lines.recordCount();
        // A change makes the bill savable, and the pull with it.
        b.Cds1().edit();
        b.Cds1().fieldByName(QStringLiteral("FNote")).setValue(QStringLiteral("x"));
        b.Action(QStringLiteral("ActSave"))->setEnabled(true);
        pull->setEnabled(true);
        hint = pull->toolTip();
        Sql(QStringLiteral("DEMOSYS"), QStringLiteral("UPDATE sysQuery SET FSQLString = N'DECLARE @none int' "
                                                      "WHERE FBillNo = N'Zelvo0605P'"));
        Click(b.ToolBar1, pull);
        afterEmpty = lines.recordCount();
        Sql(QStringLiteral("DEMOSYS"), QStringLiteral("DELETE FROM sysQuery WHERE FBillNo = N'Zelvo0605P'"));
        Click(b.ToolBar1, pull);
        afterMissing = lines.recordCount();
        // Usable: the action runs again (no busy mark left behind by the failed one).
        Click(b.ToolBar1, pull);
    });
    ChangeFromList(QStringLiteral(u"Zelvo0201 采购订单;标准单据"), QStringLiteral("POOrder"));
    ASSERT_TRUE(hint.contains(QStringLiteral("MrpToBill("))) << hint.toStdString();
    EXPECT_EQ(afterEmpty, before);
    EXPECT_EQ(afterMissing, before);
    const QStringList texts = Said();
    EXPECT_EQ(texts.count(QStringLiteral(u"找不到查询“Zelvo0605P”")), 2) << texts.join(u'|').toStdString();
    for (const vk::MessageBoxRequest &r : said)
        if (r.text.startsWith(QStringLiteral(u"找不到查询"))) {
            EXPECT_EQ(r.caption, QStringLiteral(u"错误"));
            EXPECT_EQ(r.icon, vk::MsgIcon::Error);
        }
}

// Ctrl+F9 on a 销售订单's item copies the item into its record window. A definition the record
// window cannot be built from is told in Chinese, naming the item's module, and the next Ctrl+F9 is
// taken again.
TEST_F(ActionErrors, CtrlF9CopyOfAnItemThatCannotBeBuilt)
{
    // The item's 状态 made a check box whose default is no truth value.
    Sql(QStringLiteral("DEMOSYS"),
        QStringLiteral(u"UPDATE TClassBillEntry SET FDataType = N'ComboBox', FComboBoxKey = N'True', "
                       u"FComboBoxStr = N'是', Fdefault = N'是' WHERE FID = 102 AND FFiled = N'FState'"));
    inLoop.insert(QStringLiteral("TFBILL"), [&](QDialog &form) {
        vk::DataGrid *grid = static_cast<TFBILL &>(form).FCdss;
        for (int i = 0; i < 2; ++i) {
            grid->setFocus();
            grid->setCurrentCell(0, grid->columns().indexOfField(QStringLiteral("FItem")));
            QTest::keyClick(grid, Qt::Key_F9, Qt::ControlModifier);
        }
    });
    ChangeFromList(QStringLiteral(u"Zelvo0301 销售订单;标准单据"), QStringLiteral("SOOrder"));
    const QStringList texts = Said();
    EXPECT_EQ(texts.count(QStringLiteral(u"系统模块Zelvo0102 物料配置错误请与系统管理员联系！\r“是”不是有效的逻辑值")),
              2)
        << texts.join(u'|').toStdString();
    EXPECT_EQ(opened.value(QStringLiteral("TFEdit")), 0);
}
