// The demo's 领料单 and 收款单 opened from their lists against the appserver, their
// tool buttons pressed as a user would: "合并到表" expands the kit and merges the
// requested lines over the stock, "自动冲账" writes the received amount off.
#include "ModuleFixture.h"
#include "BillOpenHook.h"

#include "bills/UBill.h"
#include "dataset/Field.h"
#include "grid/DataGrid.h"

#include <QAction>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <cmath>

namespace {

class MergeRoad : public ModuleServer {
protected:
    // Opens the list's first bill by "修改" and lets the test work the window before "退出".
    void OpenFirst(const QString &list, const std::function<void(TFBILL &)> &work)
    {
        Desktop d = NewDesktop();
        TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
        main.show();
        TFChild *child = OpenList(main, list);
        ASSERT_NE(child, nullptr);
        bool shown = false;
        // Closing asks whether to leave the bill unsaved: yes.
        const auto steps = [&](TFBILL &bill) {
            work(bill);
            boxesWhileOpen = boxes;
        };
        vk::ScopedModalHook watch(BillOpenHook(boxes, shown, {.steps = steps, .show = BillShow::AsOpened}));
        QToolButton *b = nullptr;
        for (QToolButton *t : child->ToolBar1->findChildren<QToolButton *>())
            if (t->defaultAction() && t->defaultAction()->text().startsWith(QStringLiteral(u"修改")))
                b = t;
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
        ASSERT_TRUE(shown) << (boxes.empty() ? std::string() : boxes.back().toStdString());
    }

    std::vector<QString> boxesWhileOpen; // the boxes before "退出"

    static void Press(TFBILL &bill, const char *action)
    {
        auto *button =
            qobject_cast<QToolButton *>(bill.ToolBar1->widgetForAction(bill.Action(QString::fromLatin1(action))));
        ASSERT_NE(button, nullptr) << action;
        // The window is not on screen here; the button shows with its action.
        ASSERT_TRUE(bill.Action(QString::fromLatin1(action))->isVisible()) << action;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // "field field …; …" per line, numbers without trailing zeros, in the grid's order.
    static QString Lines(vk::DataSet &ds, const QStringList &fields)
    {
        QStringList out;
        for (ds.first(); !ds.eof(); ds.next()) {
            QStringList row;
            for (const QString &f : fields) {
                const vk::Field &field = ds.fieldByName(f);
                const bool number =
                    field.dataType() != vk::FieldType::String && field.dataType() != vk::FieldType::WideString;
                row << (number && !field.isNull() ? QString::number(field.asFloat()) : field.asString());
            }
            out << row.join(QLatin1Char(' '));
        }
        return out.join(QStringLiteral("; "));
    }
};

TEST_F(MergeRoad, MergeToBillExpandsTheKitAndSpreadsTheRequestedLinesOverTheStock)
{
    QString kits, parts, issue, again, sources;
    bool busyAfter = true, panelAfter = true;
    OpenFirst(QStringLiteral(u"Zelvo0603 领料单;标准单据"), [&](TFBILL &bill) {
        Press(bill, "ActSumtoBill");
        kits = Lines(*bill.DetailDataSet(QStringLiteral("Cdss3")), {QStringLiteral("FItem"), QStringLiteral("FQty")});
        parts = Lines(*bill.DetailDataSet(QStringLiteral("Cdss4")),
                      {QStringLiteral("FItem"), QStringLiteral("FQty"), QStringLiteral("FKQty")});
        const QStringList shown{QStringLiteral("FItem"),   QStringLiteral("FStock"), QStringLiteral("FQty"),
                                QStringLiteral("FOutQty"), QStringLiteral("FKQty"),  QStringLiteral("FSrcBillNos")};
        issue = Lines(*bill.DetailDataSet(QStringLiteral("Cdss")), shown);
        sources =
            Lines(*bill.DetailDataSet(QStringLiteral("Cdss2")), {QStringLiteral("FItem"), QStringLiteral("FQty")});
        // Pressed again: the same lines.
        Press(bill, "ActSumtoBill");
        again = Lines(*bill.DetailDataSet(QStringLiteral("Cdss")), shown);
        busyAfter = bill.TryBeginBusy();
        if (!busyAfter)
            bill.EndBusy();
        panelAfter = bill.Panel4->isVisibleTo(&bill);
    });
    EXPECT_TRUE(boxesWhileOpen.empty()) << boxesWhileOpen.front().toStdString();
    // I0005 asks 5 + 3 and the kit holds 2 of it: 4 kits; I0006 asks 1 of the kits' 4.
    EXPECT_EQ(kits, QStringLiteral("I0117 4"));
    EXPECT_EQ(parts, QStringLiteral("I0005 8 0; I0006 4 3"));
    // I0005: 6 from 辅料仓 first, 2 from the issue store; I0119: the store's two batch rows 4 and 8.
    // The line of the second batch row comes last, with the next line number.
    EXPECT_EQ(issue, QStringLiteral("I0005 W01 8 2 -6 SQ001/SQ002; I0119 W01 4 4 0 SQ001; I0006 W01 1 1 0 SQ002; "
                                    "I0119 W01 8 8 0 SQ001"));
    EXPECT_EQ(again, issue);
    EXPECT_EQ(sources, QStringLiteral("I0005 5; I0119 12; I0005 3; I0006 1"));
    EXPECT_FALSE(busyAfter);
    EXPECT_FALSE(panelAfter);
}

TEST_F(MergeRoad, WriteOffTakesTheReceivedAmountIntoEveryOpenLineAndItemFillInChangesNothing)
{
    QString before, written, filled;
    OpenFirst(QStringLiteral(u"Zelvo0305 收款单;标准单据"), [&](TFBILL &bill) {
        vk::DataSet &lines = *bill.DetailDataSet(QStringLiteral("Cdss"));
        before = Lines(lines, {QStringLiteral("FSuAmount")});
        Press(bill, "ActAutoSu");
        written = Lines(lines, {QStringLiteral("FSrcBillNo"), QStringLiteral("FSuAmount")});
        Press(bill, "ActAutoReSetting");
        filled = Lines(lines, {QStringLiteral("FSrcBillNo"), QStringLiteral("FSuAmount")});
    });
    EXPECT_TRUE(boxesWhileOpen.empty()) << boxesWhileOpen.front().toStdString();
    EXPECT_EQ(before, QStringLiteral("0; 200; 100"));
    // 250 received: every line sees all of it, none beyond its own amount.
    EXPECT_EQ(written, QStringLiteral("YS001 250; YS002 400; YS003 100"));
    EXPECT_EQ(filled, written);
}

} // namespace
