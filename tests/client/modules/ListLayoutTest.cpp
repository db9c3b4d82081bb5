// The list window's layout rows and the display settings dialog, against the
// appserver with the demo business.
#include "ModuleFixture.h"

#include "connection/LoginContext.h"
#include "dataset/DataSet.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"
#include "grid/TreeList.h"
#include "modules/ChildForm.h"
#include "modules/ListLayout.h"
#include "modules/UChild.h"
#include "windowparts/UDisplaySeting.h"
#include "shell/ModuleOpener.h"
#include "shell/UMain.h"
#include "protocol/SqlQuote.h"

#include <QAction>
#include <QColorDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <utility>

namespace {

// The module code is followed by its name, then the module class after the semicolon. GridSeting
// rows store the code as Moduleid and the class as FromType.
const QString Items = QStringLiteral(u"Zelvo0102 物料;基本资料");

// boxes collects message box texts and dialogs counts settings dialogs, so each test can check
// what was shown during the module's actions.
class ListLayout : public ModuleServer {
protected:
    // Runs the settings action with a hook that drives the dialog.
    void runSettings(TFChild &list, const std::function<vk::ModalResult(TFDisplaySeting &)> &drive)
    {
        // While the hook lives, each modal request is answered here. Message boxes are recorded
        // and accepted, colour dialogs pick red, and settings dialogs are handed to drive;
        // anything else is cancelled.
        vk::ScopedModalHook driver([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
            if (r.box) {
                boxes.push_back(r.box->text);
                return vk::ModalResult::Ok;
            }
            if (auto *colours = qobject_cast<QColorDialog *>(r.form)) {
                colours->setCurrentColor(Qt::red);
                return vk::ModalResult::Ok;
            }
            if (auto *dialog = qobject_cast<TFDisplaySeting *>(r.form)) {
                ++dialogs;
                // drive returns the dialog's result, usually after clicking one of its buttons,
                // and that value ends the modal run.
                return drive(*dialog);
            }
            return vk::ModalResult::Cancel;
        });
        // trigger runs the whole dialog, and any writes it makes, before it returns, while the
        // hook is still in scope.
        list.ActSeting->trigger();
    }
    // Moves the dialog's cursor to the row of a column.
    static void pick(TFDisplaySeting &dialog, const QString &field)
    {
        // An ASSERT in a void helper returns only from pick, not from the test, which then goes on
        // with the cursor where it was.
        ASSERT_TRUE(dialog.Ds()->locate(QStringLiteral("FieldName"), vk::Variant(field)));
    }
    static void setRowValue(TFDisplaySeting &dialog, const char *name, const vk::Variant &value)
    {
        // The value is set between edit and post, so the dialog sees a posted row change.
        dialog.Ds()->edit();
        dialog.Ds()->fieldByName(QLatin1String(name)).setValue(value);
        dialog.Ds()->post();
    }
    static QStringList fieldOrder(TFChild &list)
    {
        QStringList out;
        // Columns come in grid order, hidden ones included, so visibility is checked separately.
        for (const vk::GridColumn &c : list.DBGridEh1->columns().all())
            out << c.fieldName;
        return out;
    }
    static const vk::GridColumn &column(TFChild &list, const QString &field)
    {
        const vk::GridColumns &cols = list.DBGridEh1->columns();
        return cols.at(cols.indexOfField(field));
    }
    // The background a rule gives the cell of the row with the number.
    static QColor background(TFChild &list, const QString &number, const QString &field)
    {
        // The lambda runs first and moves Cds1 to the row with the number. positionOf then turns
        // its bookmark into the grid row that cellColors needs.
        const int row = list.Cds1.positionOf([&] {
            list.Cds1.locate(QStringLiteral("FNumber"), vk::Variant(number));
            return list.Cds1.bookmark();
        }());
        // The background is an invalid colour where no rule colours the cell.
        return list.DBGridEh1->gridModel()->cellColors(row, list.DBGridEh1->columns().indexOfField(field)).background;
    }
    int dialogs = 0;
};

// The program's proxy with a step run just before its next write of layout rows, and a
// switch that has the server refuse such writes.
class LayoutWriteKQW : public TKQW {
public:
    // Only texts that mention GridSeting reach the step and the refusal; all other writes pass
    // straight through.
    int UpdateDataDB(const QString &DBName, const QString &SQL, const vk::Variant &Delta) override
    {
        if (!MayWrite(SQL))
            return 0;
        return TKQW::UpdateDataDB(DBName, SQL, Delta);
    }
    bool UpDataBill(const QString &DBName, const vk::Variant &ExecType, const vk::Variant &SQLSTR,
                    const vk::Variant &Delta, QString &ErrorStr) override
    {
        // SQLSTR holds several statements, so they are joined and a GridSeting statement anywhere
        // in the bill counts.
        QString texts;
        for (const vk::Variant &t : SQLSTR.toArray())
            texts += t.toString();
        if (!MayWrite(texts)) {
            ErrorStr = QStringLiteral("refused");
            return false;
        }
        return TKQW::UpDataBill(DBName, ExecType, SQLSTR, Delta, ErrorStr);
    }
    // The step runs once: MayWrite swaps it out for an empty function before calling it, so later
    // writes go without it.
    std::function<void()> BeforeWrite;
    // When set, UpdateDataDB returns 0 and UpDataBill fails with ErrorStr "refused" for layout
    // writes.
    bool Refuse = false;

private:
    bool MayWrite(const QString &sql)
    {
        if (!sql.contains(QLatin1String("GridSeting")))
            return true;
        if (auto step = std::exchange(BeforeWrite, {}))
            step();
        return !Refuse;
    }
};

} // namespace

TEST_F(ListLayout, ARuleAndALayoutConfirmedInTheDialogSurviveLoggingOutAndIn)
{
    QStringList before;
    QString number;
    {
        // The first desktop lives in this scope, so its session ends before the second desktop
        // logs in and the layout must come back from the server.
        Desktop d = NewDesktop();
        TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
        main.show();
        TFChild *items = OpenList(main, Items);
        ASSERT_NE(items, nullptr);
        before = fieldOrder(*items);
        ASSERT_GE(before.size(), 4);
        ASSERT_EQ(before[0], QStringLiteral("FNumber"));
        ASSERT_EQ(before[1], QStringLiteral("FName"));
        items->Cds1.first();
        // The first record's number is the value the colour rule compares against.
        number = items->Cds1.fieldByName(QStringLiteral("FNumber")).asString();

        runSettings(*items, [&](TFDisplaySeting &dialog) {
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral(u"表格显示设定"));
            // Every column the user may see, in grid order.
            EXPECT_EQ(dialog.Ds()->recordCount(), before.size());
            pick(dialog, QStringLiteral("FNumber"));
            EXPECT_EQ(dialog.FieldNameS->text(), QStringLiteral(u"编码"));
            // ToolButton2 moves the current row down: FNumber goes from the first column to the
            // second, which gives ColIndex 1.
            dialog.ToolButton2->click();
            EXPECT_EQ(dialog.Ds()->fieldByName(QStringLiteral("FieldName")).asString(), QStringLiteral("FNumber"));
            EXPECT_EQ(dialog.Ds()->fieldByName(QStringLiteral("ColIndex")).asInteger(), 1);
            setRowValue(dialog, "FWidth", 123);
            // The rule reads: if 编码 equals the number, set the colour, then lock to this column.
            // Button3, Button4, Button5 and N1 add its parts, and the memo shows them.
            dialog.Cmd->setCurrentText(QStringLiteral(u"如果"));
            dialog.ComboBox1->setCurrentText(QStringLiteral(u"等于"));
            dialog.Edit1->setText(number);
            dialog.Button3->click();
            dialog.Button4->click(); // the colour dialog answers red
            dialog.Button5->click();
            dialog.N1->trigger();
            // Red is written in blue-green-red order: RGB FF0000 appears as $0000FF. The memo
            // holds plain line feeds, so the expected \r\n is turned into \n.
            EXPECT_EQ(dialog.DBMemoEh1->toPlainText(),
                      QStringLiteral(u"如果 [编码] 等于 (%1)\r\n把颜色设为： $0000FF\r\n~锁定到本列~")
                          .arg(number)
                          .replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
            pick(dialog, QStringLiteral("FModel"));
            setRowValue(dialog, "FDisplay", false);
            // Button1 confirms, so the rows are applied to the grid and stored.
            dialog.Button1->click();
            return dialog.modalResult();
        });
        EXPECT_EQ(dialogs, 1);
        EXPECT_TRUE(boxes.empty()) << boxes.back().toStdString();
        EXPECT_EQ(fieldOrder(*items).mid(0, 2), (QStringList{QStringLiteral("FName"), QStringLiteral("FNumber")}));
        EXPECT_EQ(column(*items, QStringLiteral("FNumber")).width, 123);
        EXPECT_FALSE(column(*items, QStringLiteral("FModel")).visible);
        // The lock now sits on FNumber at index 1, so the single column to its left, FName, is
        // frozen.
        EXPECT_EQ(items->DBGridEh1->frozenColumns(), 1);
        // The rule colours only the row whose number matches.
        EXPECT_EQ(background(*items, number, QStringLiteral("FNumber")), QColor(Qt::red));
        main.close();
    }
    // This is a new login, so everything checked below was read back from GridSeting.
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *items = OpenList(main, Items);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(fieldOrder(*items).mid(0, 2), (QStringList{QStringLiteral("FName"), QStringLiteral("FNumber")}));
    EXPECT_EQ(column(*items, QStringLiteral("FNumber")).width, 123);
    EXPECT_FALSE(column(*items, QStringLiteral("FModel")).visible);
    EXPECT_EQ(items->DBGridEh1->frozenColumns(), 1);
    EXPECT_EQ(background(*items, number, QStringLiteral("FNumber")), QColor(Qt::red));
    items->Cds1.last();
    const QString other = items->Cds1.fieldByName(QStringLiteral("FNumber")).asString();
    ASSERT_NE(other, number);
    // Another number fails the rule's condition, so its cell has no background.
    EXPECT_FALSE(background(*items, other, QStringLiteral("FNumber")).isValid());
    // Stored under the user, the module and the module class, one row per column.
    EXPECT_EQ(d.proxy
                  ->GetVarDB(COMPANIES, QStringLiteral(u"select count(*) from GridSeting where UserID='AD' and "
                                                       "Moduleid='Zelvo0102' and FromType=N'基本资料' and "
                                                       "GridName='DBGridEh1'"))
                  .toInt(),
              items->DBGridEh1->columns().count());
}

TEST_F(ListLayout, ACancelledDialogChangesNothingAndTheEndsDoNotMove)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *items = OpenList(main, Items);
    ASSERT_NE(items, nullptr);
    const QStringList before = fieldOrder(*items);
    const int width = column(*items, QStringLiteral("FName")).width;
    runSettings(*items, [&](TFDisplaySeting &dialog) {
        // rows is the dialog's own data set; moves below change only it until the dialog is
        // confirmed.
        vk::DataSet &rows = *dialog.Ds();
        rows.first();
        // ToolButton1 on the first row leaves it first, and ToolButton2 on the last row leaves it
        // last with its ColIndex.
        dialog.ToolButton1->click();
        EXPECT_EQ(rows.recNo(), 1);
        EXPECT_EQ(rows.fieldByName(QStringLiteral("FieldName")).asString(), before.front());
        rows.last();
        const QString last = rows.fieldByName(QStringLiteral("FieldName")).asString();
        const int lastIndex = rows.fieldByName(QStringLiteral("ColIndex")).asInteger();
        dialog.ToolButton2->click();
        EXPECT_EQ(rows.fieldByName(QStringLiteral("FieldName")).asString(), last);
        EXPECT_EQ(rows.fieldByName(QStringLiteral("ColIndex")).asInteger(), lastIndex);
        // Up from the second row swaps with the first.
        rows.setRecNo(2);
        dialog.ToolButton1->click();
        EXPECT_EQ(rows.recNo(), 1);
        EXPECT_EQ(rows.fieldByName(QStringLiteral("FieldName")).asString(), before[1]);
        pick(dialog, QStringLiteral("FName"));
        setRowValue(dialog, "FWidth", width + 50);
        dialog.Button3->click();
        EXPECT_FALSE(dialog.DBMemoEh1->toPlainText().isEmpty());
        // Button6 clears the rule memo that Button3 filled.
        dialog.Button6->click();
        EXPECT_TRUE(dialog.DBMemoEh1->toPlainText().isEmpty());
        // Button2 cancels, so neither the moves nor the width reach the grid or the stored rows.
        dialog.Button2->click();
        return dialog.modalResult();
    });
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(fieldOrder(*items), before);
    EXPECT_EQ(column(*items, QStringLiteral("FName")).width, width);
    // The stored rows are the layout as it was shown before the dialog.
    EXPECT_EQ(d.proxy
                  ->GetVarDB(COMPANIES, QStringLiteral("select FWidth from GridSeting where UserID='AD' and "
                                                       "Moduleid='Zelvo0102' and FieldName='FName'"))
                  .toInt(),
              width);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ListLayout, HiddenByRightStaysHiddenAndABrokenRuleIsToldWhileTheListShows)
{
    // Rows stored while the user still saw prices, and a colour nobody can read.
    const QString key = QStringLiteral(u"'U01', 'Zelvo0102', N'基本资料', 'DBGridEh1'");
    Sql("DEMODATA", QStringLiteral("INSERT INTO GridSeting (UserID, Moduleid, FromType, GridName, FieldName, "
                                   "DisplayName, FIndex, FWidth, ColIndex, UserRight, FDisplay, FSetDisplayColor) "
                                   "VALUES (") +
                        key + QStringLiteral(u", 'FPrice', N'单价', 0, 90, 0, 1, 1, NULL)"));
    Sql("DEMODATA", QStringLiteral("INSERT INTO GridSeting (UserID, Moduleid, FromType, GridName, FieldName, "
                                   "DisplayName, FIndex, FWidth, ColIndex, UserRight, FDisplay, FSetDisplayColor) "
                                   "VALUES (") +
                        key +
                        QStringLiteral(u", 'FName', N'名称', 1, 150, 1, 1, 1, N'如果 [名称] 等于 (x)' + CHAR(13) + "
                                       "CHAR(10) + N'把颜色设为： 黄色')"));
    // The user switches before the desktop logs in, so U01's rows apply and U01's rights hide the
    // price columns.
    VkUser = QStringLiteral("U01");
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *items = OpenList(main, Items);
    ASSERT_NE(items, nullptr);
    EXPECT_GT(items->Cds1.recordCount(), 0);
    // The broken rule is reported once, and the list still loads its records.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes.back().contains(QStringLiteral(u"“名称”列：把颜色设为： 黄色"))) << boxes.back().toStdString();
    // The stored order still applies to the hidden FPrice column, which stays first.
    EXPECT_EQ(fieldOrder(*items).mid(0, 2), (QStringList{QStringLiteral("FPrice"), QStringLiteral("FName")}));
    EXPECT_FALSE(column(*items, QStringLiteral("FPrice")).visible);
    EXPECT_EQ(column(*items, QStringLiteral("FName")).width, 150);
    // Painting the broken rule's cells keeps their colour.
    items->Cds1.first();
    EXPECT_FALSE(
        background(*items, items->Cds1.fieldByName(QStringLiteral("FNumber")).asString(), QStringLiteral("FName"))
            .isValid());

    // The dialog offers no price column (单价, 最近进价), and storing keeps them out of sight.
    runSettings(*items, [&](TFDisplaySeting &dialog) {
        EXPECT_FALSE(dialog.Ds()->locate(QStringLiteral("FieldName"), vk::Variant(QStringLiteral("FPrice"))));
        EXPECT_FALSE(dialog.Ds()->locate(QStringLiteral("FieldName"), vk::Variant(QStringLiteral("FLastPrice"))));
        // Two fewer rows than grid columns: the two price columns are left out.
        EXPECT_EQ(dialog.Ds()->recordCount(), items->DBGridEh1->columns().count() - 2);
        return vk::ModalResult::Ok;
    });
    // Applying the confirmed rows tells of the broken colour again.
    EXPECT_EQ(boxes.size(), 2u);
    // Storing rewrites U01's FPrice row with UserRight 0 and FDisplay 0, so the stale visible row
    // is gone.
    EXPECT_EQ(d.proxy
                  ->GetVarDB(COMPANIES, QStringLiteral("select count(*) from GridSeting where UserID='U01' and "
                                                       "FieldName='FPrice' and UserRight=0 and FDisplay=0"))
                  .toInt(),
              1);
    EXPECT_FALSE(column(*items, QStringLiteral("FPrice")).visible);
}

TEST_F(ListLayout, TheUsersRowsAreReplacedWholeByTheLastStoreOrKeptWhenTheWriteFails)
{
    auto *writes = new LayoutWriteKQW;
    Desktop a = NewDesktop(writes);
    Desktop b = NewDesktop();
    TFMain mainA(QStringLiteral("A"), ShellLink{a.proxy, a.tcp.get()});
    TFMain mainB(QStringLiteral("B"), ShellLink{b.proxy, b.tcp.get()});
    mainA.show();
    mainB.show();
    // B opens first so that its list exists before A's write calls into it.
    TFChild *listB = OpenList(mainB, Items);
    TFChild *listA = OpenList(mainA, Items);
    ASSERT_TRUE(listA && listB);
    const int columns = listA->DBGridEh1->columns().count();
    const int widthA = column(*listA, QStringLiteral("FName")).width;
    // stored queries GridSeting through A's proxy for user AD, this module and class. where adds
    // one more filter.
    const auto stored = [&](const char *what, const char *where = "1=1") {
        return a.proxy
            ->GetVarDB(COMPANIES, QStringLiteral(u"select %1 from GridSeting where UserID='AD' and "
                                                 "Moduleid='Zelvo0102' and FromType=N'基本资料' and %2")
                                      .arg(QLatin1String(what), QLatin1String(where)))
            .toInt();
    };
    // Dialogs are told apart by parent: B's widens FName and confirms, and A's cancels.
    const auto drive = [&](TFDisplaySeting &dialog) {
        if (dialog.parentWidget() == listB) {
            // The same user on the other desktop widens 名称 and confirms.
            pick(dialog, QStringLiteral("FName"));
            setRowValue(dialog, "FWidth", widthA + 77);
            dialog.Button1->click();
        } else {
            dialog.Button2->click();
        }
        return dialog.modalResult();
    };
    // Desktop B stores its layout between A's removal of the user's rows and A's new rows.
    writes->BeforeWrite = [&] { runSettings(*listB, drive); };
    // A's cancelled dialog still writes GridSeting; that write runs BeforeWrite, which opens B's
    // dialog inside it, so dialogs reaches 2.
    runSettings(*listA, drive);
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(column(*listB, QStringLiteral("FName")).width, widthA + 77);
    // A stored last: its rows alone (a row per column and the tree's), nothing of B's added to them.
    EXPECT_EQ(stored("count(*)"), columns + 1);
    // FName holds A's width, so B's wider value was replaced whole.
    EXPECT_EQ(stored("max(FWidth)", "FieldName='FName'"), widthA);

    // A write the server refuses keeps the rows stored before.
    writes->Refuse = true;
    // The refused write fails quietly: the rows stay as they were and no box is shown.
    runSettings(*listA, drive);
    EXPECT_EQ(dialogs, 3);
    EXPECT_EQ(stored("count(*)"), columns + 1);
    EXPECT_TRUE(boxes.empty()) << boxes.front().toStdString();
}

TEST_F(ListLayout, TheClassTreeKeepsTheWidthTheUserDraggedItTo)
{
    int dragged = 0;
    {
        Desktop d = NewDesktop();
        TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
        main.show();
        TFChild *items = OpenList(main, Items);
        ASSERT_NE(items, nullptr);
        ASSERT_TRUE(items->dxDBTreeView1->isVisible());
        const int before = items->dxDBTreeView1->width();
        // The user drags the bar between the tree and the grid 80 pixels to the right.
        QWidget *bar = items->Splitter1->handle(1);
        const QPoint at = bar->rect().center();
        QTest::mousePress(bar, Qt::LeftButton, {}, at);
        QTest::mouseMove(bar, at + QPoint(80, 0));
        // The bar has moved with the pointer, which now stands at its middle.
        QTest::mouseRelease(bar, Qt::LeftButton, {}, at);
        dragged = items->dxDBTreeView1->width();
        ASSERT_EQ(dragged, before + 80);
        runSettings(*items, [](TFDisplaySeting &dialog) {
            // The dialog offers the grid's columns only.
            EXPECT_FALSE(dialog.Ds()->locate(QStringLiteral("GridName"), vk::Variant(ListTreeName)));
            dialog.Button2->click();
            return dialog.modalResult();
        });
        // Even with the dialog cancelled, the tree's dragged width is stored as its FClass row at
        // ColIndex 0.
        EXPECT_EQ(d.proxy
                      ->GetVarDB(COMPANIES, QStringLiteral("select FWidth from GridSeting where UserID='AD' and "
                                                           "Moduleid='Zelvo0102' and GridName='dxDBTreeView1' and "
                                                           "FieldName='FClass' and ColIndex=0"))
                      .toInt(),
                  dragged);
        EXPECT_TRUE(boxes.empty()) << boxes.front().toStdString();
        main.close();
    }
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *items = OpenList(main, Items);
    ASSERT_NE(items, nullptr);
    // The new login restores the tree's width from that row.
    EXPECT_EQ(items->dxDBTreeView1->width(), dragged);
}

// Rows stored before the definition changed, one of them damaged: a column that is gone, a
// column moved right past the locked one, widths of zero and below.
TEST_F(ListLayout, RowsOfAnEarlierDefinitionApplyToTheColumnsStillThereAndFreezeLeftOfTheLock)
{
    // Width, column index and rule are passed as SQL text, so NULL, zero and negative values can
    // be written literally; FDisplay is always NULL.
    const auto store = [&](const QString &field, const QString &colIndex, const QString &width, const QString &rule) {
        Sql("DEMODATA", QStringLiteral("INSERT INTO GridSeting (UserID, Moduleid, FromType, GridName, FieldName, "
                                       "DisplayName, FIndex, FWidth, ColIndex, UserRight, FDisplay, "
                                       "FSetDisplayColor) VALUES ('AD', 'Zelvo0102', N'基本资料', 'DBGridEh1', ") +
                            QuotedSql(field) + QStringLiteral(", N'x', 0, ") + width + QStringLiteral(", ") + colIndex +
                            QStringLiteral(", 1, NULL, ") + rule + QLatin1Char(')'));
    };
    // FGone names a column the grid does not have, FName holds width 0 and the lock, FUnit sits at
    // index 4, and FNumber at index 5 with width -3.
    store(QStringLiteral("FGone"), QStringLiteral("0"), QStringLiteral("80"), QStringLiteral("NULL"));
    store(QStringLiteral("FName"), QStringLiteral("1"), QStringLiteral("0"), QStringLiteral(u"N'~锁定到本列~'"));
    store(QStringLiteral("FUnit"), QStringLiteral("4"), QStringLiteral("77"), QStringLiteral("NULL"));
    store(QStringLiteral("FNumber"), QStringLiteral("5"), QStringLiteral("-3"), QStringLiteral("NULL"));
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *items = OpenList(main, Items);
    ASSERT_NE(items, nullptr);
    EXPECT_GT(items->Cds1.recordCount(), 0);
    const QStringList order = fieldOrder(*items);
    // A row whose column is gone is ignored, and the list still opens with records.
    EXPECT_FALSE(order.contains(QStringLiteral("FGone")));
    ASSERT_GE(order.size(), 6);
    // FNumber lands at its stored ColIndex 5, even though that moves it right past the locked
    // FName.
    EXPECT_EQ(order.indexOf(QStringLiteral("FNumber")), 5);
    EXPECT_EQ(column(*items, QStringLiteral("FUnit")).width, 77);
    // Widths of zero or below are not applied; the columns keep a positive width.
    EXPECT_GT(column(*items, QStringLiteral("FName")).width, 0);
    EXPECT_GT(column(*items, QStringLiteral("FNumber")).width, 0);
    // The grid freezes the columns to the left of the locked column where that column ends up.
    EXPECT_EQ(items->DBGridEh1->frozenColumns(), order.indexOf(QStringLiteral("FName")));
    EXPECT_TRUE(boxes.empty()) << boxes.front().toStdString();

    // Confirming the dialog stores the grid as it now is: the gone column's row goes.
    runSettings(*items, [&](TFDisplaySeting &dialog) {
        // Confirming stores the grid as it now is, rewriting the user's rows for this module.
        dialog.Button1->click();
        return dialog.modalResult();
    });
    // AND binds tighter than OR here: the count covers any FGone row, plus FName or FNumber rows
    // with a width of zero or below.
    EXPECT_EQ(d.proxy
                  ->GetVarDB(COMPANIES,
                             QStringLiteral(u"select count(*) from GridSeting where UserID='AD' and "
                                            "Moduleid='Zelvo0102' and FromType=N'基本资料' and "
                                            "(FieldName='FGone' or FieldName in ('FName', 'FNumber') and FWidth<=0)"))
                  .toInt(),
              0);
    // FNumber's row keeps index 5, its position in the grid.
    EXPECT_EQ(d.proxy
                  ->GetVarDB(COMPANIES, QStringLiteral("select ColIndex from GridSeting where UserID='AD' and "
                                                       "Moduleid='Zelvo0102' and FieldName='FNumber'"))
                  .toInt(),
              5);
    EXPECT_EQ(items->DBGridEh1->frozenColumns(), fieldOrder(*items).indexOf(QStringLiteral("FName")));
}
