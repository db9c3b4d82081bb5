// Two desktops on one customer, each through its own 客户 list and record
// window: both change the record and save different fields, one deletes the
// record while the other has it open, and both add a customer of one name at
// once. What the database holds decides.
#include "ModuleFixture.h"

#include "edit/UEdit.h"
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "support/ActiveWindow.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>

#include <functional>

namespace {

const QString CustomerList = QStringLiteral(u"Zelvo0103 客户;基本资料");

class RecordTwoDesktops : public ModuleServer {
protected:
    void SetUp() override
    {
        ModuleServer::SetUp();
        // A customer no bill names, so that it may be deleted.
        Sql("DEMODATA", "INSERT INTO Customer (VKI, FNumber, FName, FContact, FPhone) "
                        "VALUES (NEWID(), 'ZZ02', N'双开客户', N'旧联系人', '000')");
        a = NewDesktop();
        b = NewDesktop();
        ServerProxy = a.proxy;
        mainA = std::make_unique<TFMain>(QStringLiteral("A"), ShellLink{a.proxy, a.tcp.get()});
        mainB = std::make_unique<TFMain>(QStringLiteral("B"), ShellLink{b.proxy, b.tcp.get()});
        mainA->show();
        mainB->show();
        listA = OpenList(*mainA, CustomerList);
        listB = OpenList(*mainB, CustomerList);
    }
    void TearDown() override
    {
        mainA.reset();
        mainB.reset();
        ServerProxy = nullptr;
        ModuleServer::TearDown();
    }

    QString Stored(const char *column)
    {
        return a.proxy
            ->GetVarDB(COMPANIES, QStringLiteral("select ") + QString::fromLatin1(column) +
                                      QStringLiteral(" from Customer where FNumber = 'ZZ02'"))
            .toString();
    }

    // The window in front, a field clicked, its text replaced by `text`.
    static void Type(TFEdit &edit, const char *editor, const QString &text)
    {
        edit.show();
        edit.activateWindow();
        EXPECT_TRUE(WaitForActiveWindow(&edit));
        auto *field = edit.findChild<QLineEdit *>(QString::fromLatin1(editor));
        ASSERT_NE(field, nullptr);
        QTest::mouseClick(field, Qt::LeftButton);
        field->selectAll();
        // Chinese comes through the input method, as a user's typing does.
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(field, &commit);
    }

    static void ClickSave(TFEdit &edit)
    {
        edit.activateWindow();
        EXPECT_TRUE(WaitForActiveWindow(&edit));
        QTest::mouseClick(edit.ToolBar1->widgetForAction(edit.ActSave), Qt::LeftButton);
    }

    // A adds a record and saves; B adds one of its own and stores it before A's store goes. fill
    // types the n-th window's values (1: A's, 2: B's); A's window, when it comes back refused,
    // hands its text of `kept` to keptText and is given up, as is B's next new record.
    void AddTogether(TFChild &onA, TFChild &onB, const std::function<void(TFEdit &, int)> &fill,
                     const char *kept = nullptr, QString *keptText = nullptr)
    {
        TFEdit *editA = nullptr;
        int opened = 0;
        vk::ScopedModalHook hook([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
            if (r.box) {
                boxes.push_back(r.box->text);
                return vk::ModalResult::Ok;
            }
            auto *edit = qobject_cast<TFEdit *>(r.form);
            if (edit && edit == editA && kept && keptText)
                *keptText = edit->findChild<QLineEdit *>(QString::fromLatin1(kept))->text();
            if (!edit || edit == editA || ++opened > 2)
                return vk::ModalResult::Cancel;
            fill(*edit, opened);
            ClickSave(*edit);
            if (opened == 1) {
                // A's check found nothing; B stores its record before A's store goes.
                editA = edit;
                QTest::mouseClick(ListButton(onB, QStringLiteral(u"添加")), Qt::LeftButton);
            }
            return edit->modalResult();
        });
        QTest::mouseClick(ListButton(onA, QStringLiteral(u"添加")), Qt::LeftButton);
    }

    bool OnRow(TFChild *list)
    {
        return list && list->Cds1.locate(QStringLiteral("FNumber"), vk::Variant(QStringLiteral("ZZ02")));
    }

    Desktop a, b;
    std::unique_ptr<TFMain> mainA, mainB;
    TFChild *listA = nullptr, *listB = nullptr;
};

} // namespace

TEST_F(RecordTwoDesktops, BothChangeDifferentFieldsAndBothChangesStand)
{
    ASSERT_TRUE(OnRow(listA) && OnRow(listB));
    int opened = 0;
    vk::ScopedModalHook hook([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box) {
            boxes.push_back(r.box->text);
            return vk::ModalResult::Ok;
        }
        auto *edit = qobject_cast<TFEdit *>(r.form);
        if (!edit)
            return vk::ModalResult::Cancel;
        if (++opened == 1) {
            // A types the contact and leaves it by Tab; B opens the same record meanwhile,
            // changes its phone and saves first (Enter leaves the field).
            Type(*edit, "TE4", QStringLiteral(u"甲联系人"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QTest::mouseClick(ListButton(*listB, QStringLiteral(u"修改")), Qt::LeftButton);
            ClickSave(*edit);
            return edit->modalResult();
        }
        Type(*edit, "TE5", QStringLiteral("0571-999"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ClickSave(*edit);
        return edit->modalResult();
    });
    QTest::mouseClick(ListButton(*listA, QStringLiteral(u"修改")), Qt::LeftButton);
    EXPECT_EQ(opened, 2);
    EXPECT_TRUE(boxes.empty()) << boxes.front().toStdString();
    EXPECT_EQ(Stored("FContact"), QStringLiteral(u"甲联系人"));
    EXPECT_EQ(Stored("FPhone"), QStringLiteral("0571-999"));
    EXPECT_EQ(Stored("FName"), QStringLiteral(u"双开客户"));
}

TEST_F(RecordTwoDesktops, ARecordDeletedWhileOpenIsNotStoredAgain)
{
    ASSERT_TRUE(OnRow(listA) && OnRow(listB));
    int opened = 0;
    QString keptInput;
    vk::ScopedModalHook hook([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box) {
            boxes.push_back(r.box->text);
            return r.box->buttons == vk::MsgButtons::YesNo ? vk::ModalResult::Yes : vk::ModalResult::Ok;
        }
        auto *edit = qobject_cast<TFEdit *>(r.form);
        if (!edit)
            return vk::ModalResult::Cancel;
        if (++opened == 1) {
            Type(*edit, "TE4", QStringLiteral(u"甲联系人"));
            // B deletes the record while A has it open; then A saves.
            QTest::mouseClick(ListButton(*listB, QStringLiteral(u"删除")), Qt::LeftButton);
            ClickSave(*edit);
            return edit->modalResult();
        }
        // The refusal keeps the window with what was typed; the user gives up.
        keptInput = edit->findChild<QLineEdit *>(QStringLiteral("TE4"))->text();
        return vk::ModalResult::Cancel;
    });
    QTest::mouseClick(ListButton(*listA, QStringLiteral(u"修改")), Qt::LeftButton);
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(keptInput, QStringLiteral(u"甲联系人"));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], QStringLiteral(u"是否删除Y/N?"));
    EXPECT_TRUE(boxes[1].startsWith(QStringLiteral(u"本记录已被其他用户修改或删除"))) << boxes[1].toStdString();
    EXPECT_EQ(
        a.proxy->GetVarDB(COMPANIES, QStringLiteral("select count(*) from Customer where FNumber = 'ZZ02'")).toInt(),
        0);
}

TEST_F(RecordTwoDesktops, TwoNewCustomersOfOneNameAtOnceOnlyOneIsStored)
{
    const QString name = QStringLiteral(u"同时新增客户");
    QString keptInput;
    AddTogether(
        *listA, *listB,
        [&](TFEdit &edit, int n) {
            Type(edit, "TE2", n == 1 ? QStringLiteral("ZZ21") : QStringLiteral("ZZ22"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            Type(edit, "TE3", name);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        },
        "TE3", &keptInput);
    EXPECT_EQ(keptInput, name);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral(u"重复不能保存！"))) << boxes[0].toStdString();
    // B's customer alone.
    EXPECT_EQ(a.proxy
                  ->GetVarDB(COMPANIES, QStringLiteral("select FNumber from Customer where FName = N'") + name +
                                            QStringLiteral("'"))
                  .toString(),
              QStringLiteral("ZZ22"));
    EXPECT_EQ(
        a.proxy->GetVarDB(COMPANIES, QStringLiteral("select count(*) from Customer where FNumber = 'ZZ21'")).toInt(),
        0);
}

// A code names one record: two desktops giving two new records one code at once store one of them,
// in every list whose records bills name by code.
TEST_F(RecordTwoDesktops, TwoNewRecordsOfOneCodeAtOnceOnlyOneIsStored)
{
    struct Case {
        const char *list, *table;
    };
    const Case cases[] = {
        {"Zelvo0103 客户;基本资料", "Customer"}, {"Zelvo0104 供应商;基本资料", "Supplier"},
        {"Zelvo0105 仓库;基本资料", "Stock"},    {"Zelvo0106 部门;基本资料", "Dept"},
        {"Zelvo0107 职员;基本资料", "Emp"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        TFChild *onA = OpenList(*mainA, QString::fromUtf8(c.list));
        TFChild *onB = OpenList(*mainB, QString::fromUtf8(c.list));
        ASSERT_TRUE(onA && onB);
        boxes.clear();
        AddTogether(*onA, *onB, [](TFEdit &edit, int n) {
            Type(edit, "TE2", QStringLiteral("ZZ31"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            Type(edit, "TE3", n == 1 ? QStringLiteral(u"甲方新增") : QStringLiteral(u"乙方新增"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        });
        EXPECT_EQ(boxes.size(), 1u);
        for (const QString &box : boxes)
            EXPECT_TRUE(box.contains(QStringLiteral(u"重复不能保存！"))) << box.toStdString();
        EXPECT_EQ(a.proxy
                      ->GetVarDB(COMPANIES, QStringLiteral("select count(*) from %1 where FNumber = 'ZZ31'")
                                                .arg(QString::fromLatin1(c.table)))
                      .toInt(),
                  1);
        EXPECT_EQ(a.proxy
                      ->GetVarDB(COMPANIES, QStringLiteral("select FName from %1 where FNumber = 'ZZ31'")
                                                .arg(QString::fromLatin1(c.table)))
                      .toString(),
                  QStringLiteral(u"乙方新增"));
    }
}
