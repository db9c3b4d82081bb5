// The demo's 开料单 opened from its list: "自动填充" pressed as a user would
// plans the panels on the boards in stock, then fills the parameters and the
// lines' remarks.
#include "ModuleFixture.h"
#include "BillOpenHook.h"

#include "bills/PanelCut.h"
#include "bills/UBill.h"
#include "dataset/Field.h"
#include "grid/DataGrid.h"

#include <QAction>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

namespace {

// Fixture that opens the 开料单 bill from its list on a new desktop and drives it through toolbar
// clicks. `boxes` collects the text of every message box the hooks answer during a test.
class PanelCutBill : public ModuleServer {
public:
    // Each call builds its own desktop and main window, so two calls in one test start from
    // separate windows. `inspect` is handed to BillOpenHook as its steps, so it runs on the opened
    // bill while that hook handles the bill's modal request; `shown` is set by the hook.
    void OpenFirst(const QString &button, const std::function<void(TFBILL &)> &inspect)
    {
        Desktop d = NewDesktop();
        TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
        main.show();
        TFChild *child = nullptr;
        {
            // Answers every modal request with Ok while the list opens and records each box's
            // text. Its scope ends before `watch` is installed, so only one hook is active at a
            // time.
            vk::ScopedModalHook early([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
                if (r.box)
                    boxes.push_back(r.box->text);
                return vk::ModalResult::Ok;
            });
            child = OpenList(main, QStringLiteral(u"Zelvo0604 开料单;标准单据"));
        }
        ASSERT_NE(child, nullptr);

        // `watch` must be installed before the click below, because the click is what raises the
        // bill's modal request.
        bool shown = false;
        vk::ScopedModalHook watch(BillOpenHook(boxes, shown, {.steps = inspect, .show = BillShow::Exposed}));
        QToolButton *b = nullptr;
        // A prefix match on the action text; if several buttons match, the last one found wins
        // because the loop keeps overwriting `b`.
        for (QToolButton *t : child->ToolBar1->findChildren<QToolButton *>())
            if (t->defaultAction() && t->defaultAction()->text().startsWith(button))
                b = t;
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
        // On failure, prints the last box text (or nothing if none was raised) so the reason the
        // bill did not open is visible.
        ASSERT_TRUE(shown) << (boxes.empty() ? std::string() : boxes.back().toStdString());
    }

    // Finds the button by its action object rather than its caption. The test also requires the
    // button to be visible on this bill, not merely present.
    static void PressAutoFill(TFBILL &bill)
    {
        QToolButton *button = nullptr;
        for (QToolButton *t : bill.ToolBar1->findChildren<QToolButton *>())
            if (t->defaultAction() == bill.Action(QStringLiteral("ActAutoFill")))
                button = t;
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
    }

    static QString Text(vk::DataSet &ds, const char *field)
    {
        return ds.fieldByName(QString::fromUtf8(field)).asString();
    }
};

// One result of a run, shaped for whole-list comparison: one string per grid row. `total`,
// `biggest` and `unresolved` stay empty when the bill has no parameter of that name.
struct Seen {
    QStringList lines, issues, remarks, used;
    QString total, biggest, unresolved;
    bool busyAfter = true;
};

// Presses auto fill `presses` times, then reads the lines grid, the issue grid, the enabled
// parameters and three named parameter values, and finally probes the busy state.
Seen PressAndRead(TFBILL &bill, int presses)
{
    Seen s;
    for (int i = 0; i < presses; ++i)
        [&] { PanelCutBill::PressAutoFill(bill); }();
    vk::DataSet &lines = *bill.FCdss->dataSet();
    for (lines.first(); !lines.eof(); lines.next()) {
        // Formats each line as "item LxW cut/qty cost" with two decimals, for example "I1101
        // 600x400 20/20 198.69".
        s.lines << QStringLiteral("%1 %2x%3 %4/%5 %6")
                       .arg(lines.fieldByName(QStringLiteral("FItem")).asString())
                       .arg(lines.fieldByName(QStringLiteral("FLong")).asInteger())
                       .arg(lines.fieldByName(QStringLiteral("FWidth")).asInteger())
                       .arg(lines.fieldByName(QStringLiteral("FCutQty")).asInteger())
                       .arg(lines.fieldByName(QStringLiteral("FQty")).asInteger())
                       .arg(lines.fieldByName(QStringLiteral("FCost")).asFloat(), 0, 'f', 2);
        s.remarks << lines.fieldByName(QStringLiteral("Remark")).asString();
    }
    vk::DataSet &issue = *bill.FCdss3->dataSet();
    for (issue.first(); !issue.eof(); issue.next()) {
        const QString stor = issue.fieldByName(QStringLiteral("FStor")).asString();
        // Shows a store equal to panelcut::NoStock as "back" and any other store as "stock", for
        // example "I1102 1000x500 stock -1 -30.00".
        s.issues << QStringLiteral("%1 %2x%3 %4 %5 %6")
                        .arg(issue.fieldByName(QStringLiteral("FItem")).asString())
                        .arg(issue.fieldByName(QStringLiteral("FLong")).asInteger())
                        .arg(issue.fieldByName(QStringLiteral("FWidth")).asInteger())
                        .arg(stor == panelcut::NoStock ? QStringLiteral("back") : QStringLiteral("stock"))
                        .arg(issue.fieldByName(QStringLiteral("FQty")).asInteger())
                        .arg(issue.fieldByName(QStringLiteral("FAmount")).asFloat(), 0, 'f', 2);
    }
    vk::DataSet &params = *bill.FCdss2->dataSet();
    for (params.first(); !params.eof(); params.next())
        if (params.fieldByName(QStringLiteral("isEnabled")).asInteger() == 1)
            s.used << params.fieldByName(QStringLiteral("CNAME")).asString();
    // Sorted, so the expected list does not depend on the order of rows in the parameter grid.
    s.used.sort();
    // findField gives null for a missing parameter, which leaves the field empty.
    if (const vk::Field *f = bill.CDSParam().findField(QStringLiteral(u"总数量")))
        s.total = f->asString();
    if (const vk::Field *f = bill.CDSParam().findField(QStringLiteral(u"最大数量")))
        s.biggest = f->asString();
    if (const vk::Field *f = bill.CDSParam().findField(QStringLiteral(u"坏条件")))
        s.unresolved = f->asString();
    // TryBeginBusy returns false when the window was idle and this call made it busy. In that case
    // EndBusy hands the state back, so the probe leaves the window as it found it.
    s.busyAfter = bill.TryBeginBusy();
    if (!s.busyAfter)
        bill.EndBusy();
    return s;
}

} // namespace

// The same bill is opened twice, pressed once and then twice. Equal results show that a second
// press rebuilds the grids rather than adding to them.
TEST_F(PanelCutBill, AutoFillCutsTheBoardsInStockThenFillsParametersAndRemarks)
{
    Seen once, twice;
    OpenFirst(QStringLiteral(u"修改"), [&](TFBILL &bill) { once = PressAndRead(bill, 1); });
    OpenFirst(QStringLiteral(u"修改"), [&](TFBILL &bill) { twice = PressAndRead(bill, 2); });
    // Lines in their cutting order: each board, the longer panels first. The 300 x 200 panels
    // come out of the 1220 x 840 offcut the second 2440 x 1220 board left.
    EXPECT_EQ(once.lines,
              (QStringList{QStringLiteral("I1101 600x400 20/20 198.69"), QStringLiteral("I1101 300x200 12/12 30.48"),
                           QStringLiteral("I1102 300x200 5/5 25.20")}))
        << once.lines.join('\n').toStdString();
    // Two 2440 x 1220 and one 1000 x 500 taken; the offcuts wide enough come back.
    ASSERT_GE(once.issues.size(), 3);
    // The first two issue rows are the boards taken from stock, with negative quantity and amount.
    // Every later row is an offcut coming back with quantity 1.
    EXPECT_EQ(once.issues.mid(0, 2), (QStringList{QStringLiteral("I1101 2440x1220 stock -2 -240.00"),
                                                  QStringLiteral("I1102 1000x500 stock -1 -30.00")}))
        << once.issues.join('\n').toStdString();
    for (const QString &back : once.issues.mid(2))
        EXPECT_TRUE(back.contains(QStringLiteral(" back 1 "))) << back.toStdString();
    // 37 is the sum of the cut quantities 20 + 12 + 5.
    EXPECT_EQ(once.total, QStringLiteral("37"));
    EXPECT_EQ(once.remarks, (QStringList{QStringLiteral(u"纸箱 侧板"), QStringLiteral(u"送货 "), QString()}));
    EXPECT_EQ(once.used, (QStringList{QStringLiteral(u"交货方式"), QStringLiteral(u"包装说明")}));
    // False means the run released its busy state and this probe could take it.
    EXPECT_FALSE(once.busyAfter);
    // Pressed twice, the same.
    EXPECT_EQ(twice.lines, once.lines);
    EXPECT_EQ(twice.issues, once.issues);
    EXPECT_EQ(twice.remarks, once.remarks);
    EXPECT_EQ(twice.used, once.used);
    // Only the close question of the changed bill was asked.
    for (const QString &box : boxes)
        EXPECT_EQ(box, QStringLiteral(u"单据未保存?\r是否退出"));
}

// Adds two parameters. 最大数量 takes the largest 数量 below 15. 坏条件 filters on a field the lines lack.
// Entry 3's remark is given an unknown placeholder followed by an unclosed bracket.
TEST_F(PanelCutBill, AnUnknownCaptionStopsItsAggregateAndAnUnknownPlaceholderStaysInTheRemark)
{
    Sql(QStringLiteral("DEMODATA"),
        QStringLiteral(
            "INSERT INTO BillParam (VKI, CODE, CNAME, CLAS, FDefault, FUNSTR) VALUES "
            "(NEWID(), '07', N'最大数量', N'Select', N'0', N'MAX(MAXBill:FCdss,MAXField:数量,Filter:[数量]<15,);'),"
            "(NEWID(), '08', N'坏条件', N'Select', N'0', N'MAX(MAXBill:FCdss,MAXField:数量,Filter:[无此字段]>0,);');\n"
            "UPDATE PanelCutEntry SET BASERemark = N'[无此参数][包装说明' WHERE FEntryID = 3"));
    Seen seen;
    OpenFirst(QStringLiteral(u"修改"), [&](TFBILL &bill) { seen = PressAndRead(bill, 1); });
    // Of the quantities 20, 12 and 5, only 12 and 5 pass the filter < 15, so the maximum is 12.
    EXPECT_EQ(seen.biggest, QStringLiteral("12"));
    // The failed filter leaves 坏条件 at its default 0.
    EXPECT_EQ(seen.unresolved, QStringLiteral("0"));
    ASSERT_FALSE(boxes.empty());
    // Exactly one box names the unknown field, so the failing aggregate is reported once, not once
    // per line.
    EXPECT_EQ(std::count_if(boxes.begin(), boxes.end(),
                            [](const QString &b) { return b.contains(QStringLiteral(u"[无此字段]")); }),
              1);
    ASSERT_EQ(seen.remarks.size(), 3);
    // Both the unknown placeholder and the unclosed bracket stay in the remark unchanged.
    EXPECT_EQ(seen.remarks[2], QStringLiteral(u"[无此参数][包装说明"));
    EXPECT_EQ(seen.lines.size(), 3); // the cut before the aggregates still ran
    EXPECT_FALSE(seen.busyAfter);
}
