// The code check of 物料's save as a user meets it: a new item of a class
// with its own codes is saved through the record window; a code that another
// record took meanwhile is renewed to the class's next one, a free code is
// kept, a code taken between the check and the store is refused by the store
// and renewed by the next save, and a changed record keeps its code.
#include "RecordEditFixture.h"

#include "modules/BasicEditOpeners.h"
#include "modules/ChildForm.h"
#include "modules/UChild.h"

#include "forms/Form.h"
#include "support/ActiveWindow.h"
#include "grid/TreeList.h"

#include <QAction>
#include <QLineEdit>
#include <QTest>
#include <QToolBar>

namespace {

class RecordCodeCheck : public RecordEdit {
protected:
    void TearDown() override
    {
        list = nullptr;
        form.reset();
        RecordEdit::TearDown();
    }

    void OpenItems()
    {
        form = std::make_unique<vk::Form>();
        list = new TFChild(*proxy, nullptr, form.get());
        list->setWindowTitle(QStringLiteral(u"Zelvo0102 物料"));
        InitChildForm(*list, *proxy, 5);
        list->ApplyData();
    }

    void SelectClass(const char *code)
    {
        ASSERT_TRUE(list->Tree.locate(QStringLiteral("FNumber"), vk::Variant(QString::fromLatin1(code))));
        list->dxDBTreeView1->setCurrentIndex(list->dxDBTreeView1->treeModel()->indexOf(list->Tree.bookmark()));
    }

    void Run(void (*operation)(TFChild &, QAction &), const QString &caption)
    {
        QAction action(caption);
        action.setToolTip(caption.section(QLatin1Char('('), 0, 0));
        ASSERT_FALSE(list->BeginBusy());
        operation(*list, action);
        list->EndBusy();
    }

    int Count(const QString &sql) { return proxy->GetVarDB(COMPANIES, sql).toInt(); }

    std::unique_ptr<vk::Form> form;
    TFChild *list = nullptr;
};

} // namespace

TEST_F(RecordCodeCheck, ANewItemsTakenCodeIsRenewedOnSave)
{
    // Run one after another over the same items of class 07.
    struct Case {
        const char *what;
        const char *proposed; // the code the window proposes
        QStringList taken;    // the codes other users store while the window is open
        const char *stored;   // the code the new item is stored with
    };
    const Case cases[] = {
        {"a free code is kept", "A0001", {}, "A0001"},
        {"a code taken meanwhile gets the next one", "A0002", {QStringLiteral("A0002")}, "A0003"},
        {"the next after the greatest taken", "A0004", {QStringLiteral("A0004"), QStringLiteral("A0009")}, "A0010"},
    };
    OpenItems();
    int n = 0;
    for (const Case &c : cases) {
        ++n;
        const QString name = QStringLiteral("Check%1").arg(n);
        QString proposed;
        int shown = 0;
        vk::ScopedModalHook hook([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
            if (r.box) {
                boxes.push_back(r.box->text);
                return vk::ModalResult::Ok;
            }
            auto *edit = qobject_cast<TFEdit *>(r.form);
            if (!edit || shown++ > 0)
                return vk::ModalResult::Cancel;
            edit->show();
            proposed = Text(*edit, "FNumber");
            auto *e = edit->findChild<QLineEdit *>(QStringLiteral("TE3"));
            EXPECT_NE(e, nullptr);
            if (!e)
                return vk::ModalResult::Cancel;
            e->setFocus();
            QTest::keyClicks(e, name);
            QTest::keyClick(e, Qt::Key_Return);
            for (const QString &code : c.taken)
                Sql("DEMODATA", QStringLiteral("INSERT INTO Item (VKI, FNumber, FName, FClass) VALUES (NEWID(), '%1', "
                                               "N'other', '07')")
                                    .arg(code));
            QTest::mouseClick(edit->ToolBar1->widgetForAction(edit->ActSave), Qt::LeftButton);
            return edit->modalResult();
        });
        SelectClass("07");
        Run(&BasicAddRecords, QStringLiteral(u"添加(&A)"));
        EXPECT_EQ(proposed, QString::fromLatin1(c.proposed)) << c.what;
        EXPECT_EQ(Count(QStringLiteral("select count(*) from Item where FName = '%1' and FNumber = '%2'")
                            .arg(name, QString::fromLatin1(c.stored))),
                  1)
            << c.what;
        EXPECT_EQ(
            Count(QStringLiteral("select count(*) from Item where FNumber = '%1'").arg(QString::fromLatin1(c.stored))),
            1)
            << c.what << ": one item per code";
        EXPECT_TRUE(boxes.empty()) << c.what << ": the check never refuses";
    }
}

// Another desktop stores the proposed code after the check found it free and before the store:
// the store refuses, the window comes back with the input, and saving again renews the code.
TEST_F(RecordCodeCheck, ACodeTakenBetweenTheCheckAndTheStoreIsRenewedByTheNextSave)
{
    OpenItems();
    int shown = 0;
    QString proposed, kept;
    vk::ScopedModalHook hook([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box) {
            boxes.push_back(r.box->text);
            return vk::ModalResult::Ok;
        }
        auto *edit = qobject_cast<TFEdit *>(r.form);
        if (!edit || ++shown > 2)
            return vk::ModalResult::Cancel; // the next new record
        edit->show();
        edit->activateWindow();
        EXPECT_TRUE(WaitForActiveWindow(edit));
        if (shown == 1) {
            proposed = Text(*edit, "FNumber");
            auto *e = edit->findChild<QLineEdit *>(QStringLiteral("TE3"));
            EXPECT_NE(e, nullptr);
            if (!e)
                return vk::ModalResult::Cancel;
            e->setFocus();
            QTest::keyClicks(e, QStringLiteral("Raced"));
            QTest::keyClick(e, Qt::Key_Tab);
        } else {
            kept = edit->findChild<QLineEdit *>(QStringLiteral("TE3"))->text();
        }
        QTest::mouseClick(edit->ToolBar1->widgetForAction(edit->ActSave), Qt::LeftButton);
        if (shown == 1)
            Sql("DEMODATA", QStringLiteral("INSERT INTO Item (VKI, FNumber, FName, FClass) VALUES (NEWID(), '%1', "
                                           "N'other', '07')")
                                .arg(proposed));
        return edit->modalResult();
    });
    SelectClass("07");
    Run(&BasicAddRecords, QStringLiteral(u"添加(&A)"));
    EXPECT_EQ(proposed, QStringLiteral("A0001"));
    EXPECT_EQ(kept, QStringLiteral("Raced"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral(u"重复不能保存！"))) << boxes[0].toStdString();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Item where FNumber = 'A0001'")), 1);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Item where FName = 'Raced' and FNumber = 'A0002'")), 1);
}

TEST_F(RecordCodeCheck, AChangedRecordKeepsItsCode)
{
    Sql("DEMODATA", "INSERT INTO Item (VKI, FNumber, FName, FClass) VALUES (NEWID(), 'A0001', N'first', '07')");
    Sql("DEMODATA", "INSERT INTO Item (VKI, FNumber, FName, FClass) VALUES (NEWID(), 'A0001', N'twin', '07')");
    auto edit = Open(QStringLiteral("Zelvo0102"), QStringLiteral("FName = 'twin'"));
    edit->setWindowTitle(QStringLiteral(u"修改"));
    edit->show();
    QTest::mouseClick(edit->ToolBar1->widgetForAction(edit->ActSave), Qt::LeftButton);
    EXPECT_EQ(edit->modalResult(), vk::ModalResult::Ok);
    EXPECT_EQ(Text(*edit, "FNumber"), QStringLiteral("A0001"));
}
