// Module windows and their opening when a window goes while a server read waits:
// a basic-data list closed by its user while it is read again after a stored
// record, and the main window shut down while a module list is being built.
#include "ModuleFixture.h"

#include "edit/UEdit.h"
#include "dataset/Field.h"
#include "modules/BasicRecordCopy.h"
#include "modules/ListQuery.h"

#include <QCheckBox>
#include <QPointer>
#include <QTest>

namespace {

// Runs a step inside the next read whose statement starts with the armed text, as
// a click the read's wait handles: the caller finds its effect when the read returns.
class StepInReadKQW : public TKQW {
public:
    vk::Variant OpenData(const QString &sql) override
    {
        take(sql);
        return TKQW::OpenData(sql);
    }
    vk::Variant OpenDataDB(const QString &db, const QString &sql) override
    {
        take(sql);
        return TKQW::OpenDataDB(db, sql);
    }
    QString prefix;
    std::function<void()> step;

private:
    void take(const QString &sql)
    {
        if (step && sql.startsWith(prefix))
            std::exchange(step, {})();
    }
};

class WindowGoneInWait : public ModuleServer {
protected:
    void SetUp() override
    {
        ModuleServer::SetUp();
        SetBasicNoticeSender([this](const QString &line) { notices.push_back(line); });
    }
    void TearDown() override
    {
        SetBasicNoticeSender({});
        ModuleServer::TearDown();
    }
    int Count(TKQW *proxy, const QString &sql) { return proxy->GetVarDB(COMPANIES, sql).toInt(); }
    std::vector<QString> notices;
};

} // namespace

TEST_F(WindowGoneInWait, ARecordStoredThenTheListClosedDuringItsRereadEndsTheOperation)
{
    struct Case {
        QString operation, name, noticeWord;
    };
    const Case cases[] = {
        {QStringLiteral(u"添加"), QStringLiteral(u"关窗添加"), QStringLiteral(u"添加")},
        {QStringLiteral(u"复制"), QStringLiteral(u"关窗复制"), QStringLiteral(u"添加")},
        {QStringLiteral(u"修改"), QStringLiteral(u"关窗修改"), QStringLiteral(u"修改")},
    };
    auto *proxy = new StepInReadKQW;
    Desktop d = NewDesktop(proxy);
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.operation.toStdString());
        notices.clear();
        TFChild *fees = OpenList(main, QStringLiteral(u"Zelvo0125 费用项目;基本资料"));
        ASSERT_NE(fees, nullptr);
        ASSERT_GT(fees->Cds1.recordCount(), 0);
        const QPointer<TFChild> list(fees);
        // Without "消息更新" the list reads its rows again itself after a store.
        if (fees->RefreshB->isChecked())
            QTest::mouseClick(fees->RefreshB, Qt::LeftButton);
        ASSERT_FALSE(fees->RefreshB->isChecked());
        int windows = 0;
        vk::ScopedModalHook hook([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
            if (r.box) {
                boxes.push_back(r.box->text);
                return vk::ModalResult::Ok;
            }
            auto *edit = qobject_cast<TFEdit *>(r.form);
            if (!edit)
                return r.form && r.form->objectName() == QLatin1String("FDialog") ? vk::ModalResult::Ok
                                                                                  : vk::ModalResult::Cancel;
            if (++windows > 1)
                return vk::ModalResult::Cancel;
            edit->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(edit));
            edit->Cds1().fieldByName(QStringLiteral("FName")).setAsString(c.name);
            // Once stored, the list reads its rows again; the user closes it meanwhile.
            proxy->prefix = list->FListSelect;
            proxy->step = [list] {
                if (list)
                    QTest::mouseClick(list->ToolBar1->widgetForAction(list->ActClose), Qt::LeftButton);
            };
            QTest::mouseClick(edit->ToolBar1->widgetForAction(edit->ActSave), Qt::LeftButton);
            return edit->modalResult();
        });
        QToolButton *button = ListButton(*fees, c.operation);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(WaitFor([&] { return list.isNull(); }));
        EXPECT_FALSE(proxy->step) << "the list was not read again";
        proxy->step = {};
        EXPECT_EQ(windows, 1);
        EXPECT_EQ(Count(d.proxy, QStringLiteral("select count(*) from FeeItem where FName = N'") + c.name + "'"), 1);
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_TRUE(
            notices[0].startsWith(QStringLiteral("BASIC:") + c.noticeWord + QStringLiteral(";Moduleid:Zelvo0125;")))
            << notices[0].toStdString();
    }
    // The main window works on.
    EXPECT_NE(OpenList(main, QStringLiteral(u"Zelvo0103 客户;基本资料")), nullptr);
}

TEST_F(WindowGoneInWait, AMainWindowShutDownWhileAListIsBuiltShowsNoConditionDialogAndNoList)
{
    auto *proxy = new StepInReadKQW;
    Desktop d = NewDesktop(proxy);
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    int dialogs = 0;
    vk::ScopedModalHook hook([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box) {
            boxes.push_back(r.box->text);
            return r.box->buttons == vk::MsgButtons::YesNo ? vk::ModalResult::Yes : vk::ModalResult::Ok;
        }
        if (r.form && r.form->objectName() == QLatin1String("FDialog")) {
            ++dialogs;
            return vk::ModalResult::Ok;
        }
        return vk::ModalResult::Cancel;
    });
    // While the list's definition is read the user closes the main window and says Yes.
    proxy->prefix = ListDefinitionSql(QStringLiteral("Zelvo0103"));
    proxy->step = [&main] { main.close(); };
    main.ChildExecute(QStringLiteral(u"Zelvo0103 客户;基本资料"));
    EXPECT_FALSE(proxy->step) << "the definition was not read";
    EXPECT_TRUE(main.ShutDown());
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(main.findChildren<TFChild *>().isEmpty());
    EXPECT_EQ(boxes, std::vector<QString>{QStringLiteral(u"是否退出系统Y/N?")});
}
