// How often a bill window paints while a user works it: a "变更" saved from its
// button changes the lines, waits for the server several times and reloads, and
// the lines' grid shows all of it in one paint.
#include "BillAnswerFixture.h"

#include "dataset/Field.h"
#include "forms/PaintHold.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"
#include "grid/editors/DataEditor.h"
#include "support/ActiveWindow.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPaintEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QScreen>
#include <QSplitter>
#include <QTest>

namespace {

// Clicks in a bill window opened from an order list, and what the window paints, hides and saves
// in response. Each test assigns the work to onBill before clicking the list's button, then
// expects shownBills to hold exactly one bill. Paints is an event filter installed on one widget
// just before a click. It counts that widget's paint and hide events and the pixels they cover,
// and is read after Settle has run the queued events. Once the bill has closed, most tests query
// the server through a desktop's proxy to check what was stored.
const QString Order = QStringLiteral("{E2015522-40CB-ACD0-249A-45845DBE3023}");

// Watches one widget for as long as it lives. The filter never consumes an event, so the widget
// paints and hides as it would without it. The QPointer lets the destructor skip removing the
// filter when the widget is already gone.
class Paints : public QObject {
public:
    explicit Paints(QWidget *watched)
        : watched_(watched)
    {
        watched->installEventFilter(this);
    }
    ~Paints() override
    {
        if (watched_)
            watched_->removeEventFilter(this);
    }
    // Paint events seen since the filter was installed.
    int count = 0;
    int hides = 0;
    // Sum of the rectangle areas in each paint's region. A QRegion's rectangles do not overlap, so
    // two rectangles of 100x20 and 50x10 add 2500.
    qint64 pixels = 0; // painted

protected:
    // Returning false below passes every event on to the widget unchanged.
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint) {
            ++count;
            for (const QRect &r : static_cast<QPaintEvent *>(e)->region())
                pixels += qint64(r.width()) * r.height();
        }
        if (e->type() == QEvent::Hide)
            ++hides;
        return false;
    }

private:
    QPointer<QWidget> watched_;
};

class BillPaint : public BillAnswers {
protected:
    // Several passes, because handlers run in one pass can post further events that a single pass
    // would leave waiting.
    static void Settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // The main window shown and the order list opened from it, its cursor on the test's order.
    void OpenOrderList(TFMain &main, TFChild *&orders)
    {
        main.show();
        // An ASSERT here only returns from this helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop the test itself.
        orders = OpenList(main, QStringLiteral(u"Zelvo0301 销售订单;标准单据"));
        ASSERT_NE(orders, nullptr);
        ASSERT_TRUE(LocateText(orders->Cds1, QStringLiteral("VKI"), Order));
    }
    // Scans every child widget for a DataEditor bound to the field and returns the first match, or
    // nullptr if none is bound to it.
    static QWidget *HeaderEditor(TFBILL &bill, const char *field)
    {
        for (QWidget *w : bill.findChildren<QWidget *>())
            if (auto *e = dynamic_cast<vk::DataEditor *>(w); e && e->fieldName() == QLatin1String(field))
                return w;
        return nullptr;
    }
    // Each character goes, as its Latin-1 key, to whatever holds focus at that moment. If focus
    // moves partway through, the rest of the text follows it.
    static void Type(const QString &text)
    {
        for (QChar c : text)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        QCoreApplication::processEvents();
    }
    // Takes an int so callers can pass Qt::Key values directly; it is cast back before the click.
    static void Press(int key)
    {
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key));
        QCoreApplication::processEvents();
    }
    // 变更 clicked, then the first line's quantity typed as one digit and left by Tab, as a user does.
    static void ChangeFirstQuantity(TFBILL &bill, Qt::Key digit)
    {
        QTest::mouseClick(BillButton(bill, "ActBEdit"), Qt::LeftButton);
        Settle();
        // Without the 变更 title the bill is not in edit mode, and the typing below would not change
        // the line.
        ASSERT_EQ(bill.windowTitle(), QStringLiteral(u"变更"));
        vk::DataGrid &grid = *bill.FCdss;
        grid.setFocus();
        // Row 0 is the first line; the column is found by its field name, not by its position.
        grid.setCurrentCell(0, grid.columns().indexOfField(QStringLiteral("FQty")));
        // Typing a digit into the grid opens its editor and moves focus there. That editor is then
        // left by Tab, which posts the value.
        QTest::keyClick(&grid, digit);
        QWidget *editor = QApplication::focusWidget();
        ASSERT_NE(editor, nullptr);
        QTest::keyClick(editor, Qt::Key_Tab);
        Settle();
    }
};

} // namespace

TEST_F(BillPaint, AChangeSavedFromItsButtonPaintsTheLinesOnce)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    TFChild *orders = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenOrderList(main, orders));
    // Left at -1 if onBill never runs or stops at an assertion, so the expectations below fail
    // instead of passing on defaults.
    int paints = -1, headerHides = -1;
    QString mode;
    onBill = [&](TFBILL &bill) {
        bill.show();
        bill.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&bill));
        Settle();
        ASSERT_NO_FATAL_FAILURE(ChangeFirstQuantity(bill, Qt::Key_7));
        vk::DataGrid &grid = *bill.FCdss;
        // The digit typed reached the lines' data set before the save.
        EXPECT_DOUBLE_EQ(grid.dataSet()->fieldByName(QStringLiteral("FQty")).asFloat(), 7);
        ASSERT_TRUE(bill.Action(QStringLiteral("ActSave"))->isEnabled());

        // The window is the active one and has painted what came before, as it is when a user clicks.
        EXPECT_TRUE(WaitFor(
            [&bill] {
                // Activation is asked for again on each poll, since one request is not always
                // granted.
                if (QApplication::activeWindow() != &bill)
                    bill.activateWindow();
                return QApplication::activeWindow() == &bill;
            },
            5000));
        // Lets paints still pending finish, so the counting below starts from a quiet window.
        QTest::qWait(200);
        // The grid draws its lines on its viewport, so the viewport is the widget watched.
        Paints lines(grid.viewport());
        Paints header(&bill.P());
        QTest::mouseClick(BillButton(bill, "ActSave"), Qt::LeftButton);
        Settle();
        // Read before the close, since both Paints are destroyed when this step returns.
        paints = lines.count;
        headerHides = header.hides;
        mode = bill.windowTitle();
        QTest::mouseClick(BillButton(bill, "ActClose"), Qt::LeftButton);
    };
    // Opens the bill; onBill runs while the bill is up, before this click returns.
    QTest::mouseClick(ListButton(*orders, QStringLiteral(u"修改")), Qt::LeftButton);
    ASSERT_EQ(shownBills.size(), 1u);
    // On failure, prints the text of the last box answered.
    EXPECT_EQ(mode, QStringLiteral(u"修改")) << (boxes.empty() ? "" : boxes.back().toStdString());
    EXPECT_EQ(paints, 1) << "the save's changes, waits and reload show in one paint";
    EXPECT_EQ(headerHides, 0) << "a working panel never seen does not take the header's place";

    // Rows are ordered by FEntryID, so the first record read is the line changed at row 0.
    vk::DataSet stored;
    stored.setData(
        d.proxy
            ->OpenDataDB(QStringLiteral("DEMODATA"), QStringLiteral("select FQty from SOOrderEntry where MASVKI = '") +
                                                         Order + QStringLiteral("' order by FEntryID"))
            .toBytes());
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_DOUBLE_EQ(stored.fieldByName(QStringLiteral("FQty")).asFloat(), 7);
}

TEST_F(BillPaint, TheWorkingPanelOfALongUpdateShowsOnceTheWindowMayPaint)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *orders = OpenList(main, QStringLiteral(u"Zelvo0301 销售订单;标准单据"));
    ASSERT_NE(orders, nullptr);
    // Each flag starts opposite to its expected value, so any step skipped by a failed assertion
    // shows up as a failure.
    bool heldUp = false, heldHeader = false, nested = true, shownAtLift = false, headerAtLift = true, endedPanel = true,
         endedHeader = false;
    QList<int> gridsBefore, gridsAfter;
    onBill = [&](TFBILL &bill) {
        bill.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&bill));
        Settle();
        // The right grid shown beside the lines, as a bill with a second detail opens.
        auto *row = bill.findChild<QSplitter *>(QStringLiteral("SFCdss2"));
        ASSERT_NE(row, nullptr);
        bill.FCdss2->show();
        // A quarter to the left part and the rest to the right; a width of 800 gives {200, 600}.
        row->setSizes({row->width() / 4, row->width() - row->width() / 4});
        Settle();
        // Taken after Settle, so the later comparison sees only what the long update moved.
        gridsBefore = row->sizes();
        {
            // An update that outlasts its hold: the panel is there when the window paints again.
            const vk::PaintHold hold(bill, 50);
            // The test expects true from this first call and false from the nested one below,
            // while the first is still open.
            heldUp = bill.BeginLongUp();
            heldHeader = bill.P().isVisibleTo(&bill);
            nested = bill.BeginLongUp();
            // Polls for up to 2000 ms for Panel4 to become visible within the bill.
            shownAtLift = WaitFor([&] { return bill.Panel4->isVisibleTo(&bill); }, 2000);
            headerAtLift = bill.P().isVisibleTo(&bill);
            bill.EndLongUp();
        }
        Settle();
        // After the end and the hold, Panel4 is hidden again and both the header and the pages are
        // visible.
        endedPanel = bill.Panel4->isVisibleTo(&bill);
        endedHeader = bill.P().isVisibleTo(&bill) && bill.PageControl1().isVisibleTo(&bill);
        gridsAfter = row->sizes();
        QTest::mouseClick(BillButton(bill, "ActClose"), Qt::LeftButton);
    };
    QTest::mouseClick(ListButton(*orders, QStringLiteral(u"修改")), Qt::LeftButton);
    ASSERT_EQ(shownBills.size(), 1u);
    EXPECT_TRUE(heldUp);
    EXPECT_TRUE(heldHeader) << "nothing to see before the window paints";
    EXPECT_FALSE(nested) << "the update runs, though its panel waits";
    EXPECT_TRUE(shownAtLift);
    EXPECT_FALSE(headerAtLift);
    EXPECT_FALSE(endedPanel);
    EXPECT_TRUE(endedHeader);
    EXPECT_EQ(gridsAfter, gridsBefore) << "the grids stand where they stood";
}

// What the window shows after each click is what a fresh paint of it shows: the one pass painted
// every pixel the click changed, and no grid painted again after it.
TEST_F(BillPaint, AClickPaintsOnceAndLeavesNoStalePixels)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    TFChild *orders = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenOrderList(main, orders));
    // same records whether the screen's pixels equal a fresh render; lines and right are the two
    // grids' paint counts.
    struct Click {
        const char *button;
        bool same;
        int lines, right;
    };
    std::vector<Click> clicks;
    onBill = [&](TFBILL &bill) {
        bill.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&bill));
        Settle();
        // Two rounds of edit and save, so each mode change is checked in both directions.
        for (const char *button : {"ActBEdit", "ActSave", "ActBEdit", "ActSave"}) {
            Paints lines(bill.FCdss->viewport());
            Paints right(bill.FCdss2->viewport());
            QTest::mouseClick(BillButton(bill, button), Qt::LeftButton);
            Settle();
            const int linePaints = lines.count, rightPaints = right.count; // before the grabs paint
            // grabWindow reads what is on screen now, and grab renders the widgets afresh. Equal
            // images mean no stale pixel was left. Both are converted to RGB32 so a format
            // difference alone cannot make them unequal.
            const QImage shown =
                bill.screen()->grabWindow(bill.winId()).toImage().convertToFormat(QImage::Format_RGB32);
            const QImage fresh = bill.grab().toImage().convertToFormat(QImage::Format_RGB32);
            // A null screen grab counts as not the same.
            clicks.push_back({button, !shown.isNull() && shown == fresh, linePaints, rightPaints});
        }
        QTest::mouseClick(BillButton(bill, "ActClose"), Qt::LeftButton);
    };
    QTest::mouseClick(ListButton(*orders, QStringLiteral(u"修改")), Qt::LeftButton);
    ASSERT_EQ(shownBills.size(), 1u);
    ASSERT_EQ(clicks.size(), 4u);
    for (const Click &c : clicks) {
        EXPECT_TRUE(c.same) << c.button;
        // At most one paint per grid per click. None is also allowed where the click changed
        // nothing in that grid.
        EXPECT_LE(c.lines, 1) << c.button;
        EXPECT_LE(c.right, 1) << c.button;
    }
}

// A new order whose last typed value is in a header editor, saved by the button: the value is
// saved, the header is neither hidden nor repainted whole (only round what changed), and the
// focus ends on the pages' tabs, where handing it on past the header and the pages leaves it.
TEST_F(BillPaint, ANewOrderSavedFromAHeaderEditorRepaintsOnlyWhatChanged)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *orders = OpenList(main, QStringLiteral(u"Zelvo0201 采购订单;标准单据"));
    ASSERT_NE(orders, nullptr);
    const QString note = QStringLiteral("left by the button");
    QString key, mode;
    int headerHides = -1;
    qint64 headerPainted = -1, headerArea = 0;
    QWidget *focusAfter = nullptr, *tabs = nullptr;
    onBill = [&](TFBILL &bill) {
        bill.show();
        bill.activateWindow();
        ASSERT_TRUE(WaitForActiveWindow(&bill));
        Settle();
        QWidget *supplier = HeaderEditor(bill, "FSupplier");
        QWidget *noteEditor = HeaderEditor(bill, "FNote");
        ASSERT_TRUE(supplier && noteEditor);
        QTest::mouseClick(supplier, Qt::LeftButton);
        // Focus is set explicitly, so the typing does not depend on the click alone having given
        // it.
        supplier->setFocus(Qt::MouseFocusReason);
        Type(QStringLiteral("S001"));
        Press(Qt::Key_Tab);
        // One line: Down in the empty grid, the item, Return, Tab, a quantity, Tab.
        vk::DataGrid &grid = *bill.FCdss;
        grid.setFocus();
        ASSERT_TRUE(WaitFor([&] { return grid.hasFocus(); }));
        Press(Qt::Key_Down);
        const int item = grid.columns().indexOfField(QStringLiteral("FItem"));
        // Tabs across the new line, at most six times, until the item column is current; the
        // assertion after catches a miss.
        for (int i = 0; i < 6 && grid.currentColumn() != item; ++i)
            Press(Qt::Key_Tab);
        ASSERT_EQ(grid.currentColumn(), item);
        Type(QStringLiteral("I0001"));
        Press(Qt::Key_Return);
        Press(Qt::Key_Tab);
        Type(QStringLiteral("5"));
        Press(Qt::Key_Tab);
        // The note typed and not left before the button.
        QTest::mouseClick(noteEditor, Qt::LeftButton);
        noteEditor->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(
            WaitFor([&] { return noteEditor->hasFocus() || noteEditor->isAncestorOf(QApplication::focusWidget()); }));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier); // over the default text
        Type(note);
        QTest::qWait(200);
        // Installed after the 200 ms wait, so only paints caused by the save are counted.
        Paints header(&bill.P());
        QTest::mouseClick(BillButton(bill, "ActSave"), Qt::LeftButton);
        Settle();
        headerHides = header.hides;
        headerPainted = header.pixels;
        // With a 600x200 header, headerArea is 120000, and fewer than 60000 painted pixels must
        // follow the save.
        headerArea = qint64(bill.P().width()) * bill.P().height();
        focusAfter = QApplication::focusWidget();
        tabs = bill.PageControl1().tabBar();
        mode = bill.windowTitle();
        // Read before the close; the database checks below find the saved order by this key.
        key = bill.Cds1().fieldByName(QStringLiteral("VKI")).asString();
        QTest::mouseClick(BillButton(bill, "ActClose"), Qt::LeftButton);
    };
    QTest::mouseClick(ListButton(*orders, QStringLiteral(u"添加")), Qt::LeftButton);
    ASSERT_EQ(shownBills.size(), 1u);
    EXPECT_EQ(mode, QStringLiteral(u"修改")) << (boxes.empty() ? "" : boxes.back().toStdString());
    EXPECT_EQ(headerHides, 0) << "a working panel never seen does not take the header's place";
    EXPECT_LT(headerPainted, headerArea / 2) << "the header repaints round what changed, not whole";
    EXPECT_EQ(focusAfter, tabs);
    ASSERT_FALSE(key.isEmpty());
    // Substitutes the key for %1 and returns the single value as a string, which is why the count
    // is compared with "1".
    const auto var = [&](const char *sql) {
        return d.proxy->GetVarDB(QStringLiteral("DEMODATA"), QString::fromLatin1(sql).arg(key))
            .toString()
            .toStdString();
    };
    EXPECT_EQ(var("select FNote from POOrder where VKI='%1'"), note.toStdString());
    EXPECT_EQ(var("select FSupplier from POOrder where VKI='%1'"), "S001");
    EXPECT_EQ(var("select count(*) from POOrderEntry where MASVKI='%1'"), "1");
}

// Another desktop changes the order's note while this one changes a line: the 变更 saved by its
// button reads the header back, and the note's editor shows what the database then holds.
TEST_F(BillPaint, AChangeSavedShowsTheHeaderAnotherDesktopChangedMeanwhile)
{
    Desktop d = NewDesktop();
    // A second desktop with its own proxy, standing for another user on the same database.
    Desktop other = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    TFChild *orders = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenOrderList(main, orders));
    const QString theirs = QStringLiteral("changed on the other desk");
    QString mode, shownBefore, shownAfter;
    // The note's editor may be a single-line or a multi-line text widget; any other type yields a
    // marker string.
    const auto shownNote = [](QWidget *editor) {
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            return line->text();
        if (auto *memo = qobject_cast<QPlainTextEdit *>(editor))
            return memo->toPlainText();
        return QStringLiteral("(not a text editor)");
    };
    onBill = [&](TFBILL &bill) {
        bill.show();
        bill.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&bill));
        Settle();
        QWidget *note = HeaderEditor(bill, "FNote");
        ASSERT_NE(note, nullptr);
        ASSERT_NO_FATAL_FAILURE(ChangeFirstQuantity(bill, Qt::Key_8));
        shownBefore = shownNote(note);
        // Runs between the line change and the save, so the bill's copy of the header is stale
        // when its save button is clicked.
        ASSERT_TRUE(other.proxy->ExecSQLDB(QStringLiteral("DEMODATA"), QStringLiteral("update SOOrder set FNote = '") +
                                                                           theirs + QStringLiteral("' where VKI = '") +
                                                                           Order + QStringLiteral("'")));
        QTest::mouseClick(BillButton(bill, "ActSave"), Qt::LeftButton);
        Settle();
        mode = bill.windowTitle();
        shownAfter = shownNote(note);
        QTest::mouseClick(BillButton(bill, "ActClose"), Qt::LeftButton);
    };
    QTest::mouseClick(ListButton(*orders, QStringLiteral(u"修改")), Qt::LeftButton);
    ASSERT_EQ(shownBills.size(), 1u);
    EXPECT_EQ(mode, QStringLiteral(u"修改")) << (boxes.empty() ? "" : boxes.back().toStdString());
    vk::DataSet stored;
    stored.setData(d.proxy
                       ->OpenDataDB(QStringLiteral("DEMODATA"),
                                    QStringLiteral("select h.FNote, e.FQty from SOOrder h join SOOrderEntry e on "
                                                   "e.MASVKI = h.VKI where h.VKI = '") +
                                        Order + QStringLiteral("' order by e.FEntryID"))
                       .toBytes());
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_DOUBLE_EQ(stored.fieldByName(QStringLiteral("FQty")).asFloat(), 8);
    // The stored note is the other desktop's, so the save did not write the bill's stale header
    // over it.
    EXPECT_EQ(stored.fieldByName(QStringLiteral("FNote")).asString(), theirs) << "the change leaves the header alone";
    // Showing that the note differed before the save proves the equality below comes from reading
    // the header back.
    EXPECT_NE(shownBefore, theirs);
    EXPECT_EQ(shownAfter, theirs);
}
