// Scanned codes against the demo's source lists: the picker's IN-list box over the order
// lines' bar codes, and scans read from the list the picker would show (the red list of a
// red bill).
#include "DemoBillFixture.h"
#include "SourcePickFixture.h"

#include "forms/Form.h"
#include "grid/DataGrid.h"
#include "grid/RowHeader.h"
#include "modules/ChildForm.h"
#include "modules/UChild.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QSet>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

namespace {
// Runs a query through the proxy and returns the first column of each row as text. If opening or
// reading the answer throws, the result is an empty list, so a caller's value(0) yields an empty
// string, which the callers' ASSERT_FALSE(isEmpty) checks catch.
QStringList Strings(TKQW &proxy, const QString &sql)
{
    vk::DataSet ds;
    try {
        ds.setData(proxy.OpenData(sql).toBytes());
    } catch (const std::exception &) { // an empty answer
        return {};
    }
    QStringList out;
    for (ds.first(); !ds.eof(); ds.next())
        out << ds.field(0).asString();
    return out;
}

// Open lines of audited orders (none delivered yet) and the not yet returned lines of a customer's
// audited deliveries.
const QString OpenOrderLines =
    QStringLiteral("SELECT e.VKI FROM SOOrderEntry e INNER JOIN SOOrder h ON h.VKI = e.MASVKI WHERE h.FStatus = 1 AND "
                   "NOT EXISTS (SELECT 1 FROM SOOutStockEntry r WHERE r.FOrderInterID = e.VKI)");
// The same SQL shape as OpenOrderLines: lines of deliveries with status 1 that no return entry
// references through FOrderInterID.
const QString ReturnableLines = QStringLiteral(
    "SELECT e.VKI FROM SOOutStockEntry e INNER JOIN SOOutStock h ON h.VKI = e.MASVKI WHERE h.FStatus = 1 "
    "AND NOT EXISTS (SELECT 1 FROM SOReturnEntry r WHERE r.FOrderInterID = e.VKI)");
} // namespace

// Scans the bar code of one open order line's item into the picker, ticks every row left in its
// list and confirms. Every copied bill line must carry that item, and the scan must have narrowed
// the list without emptying it.
TEST_F(SourcePicks, ScannedCodesInThePickersInListBoxKeepOnlyTheirOrderLines)
{
    InstallModuleWindows();
    Desktop d = NewDesktop();
    VkUser = QStringLiteral("AD");
    QString key;
    auto bill = NewDemoBill(d.proxy, QStringLiteral("Zelvo0302"), QStringLiteral("SOOutStock"), key);
    vk::DataSet &lines = *bill->DetailDataSet(QStringLiteral("Cdss"));
    // MIN picks the same item on every run from among the open lines.
    const QString item = Strings(*d.proxy, QStringLiteral("SELECT MIN(e.FItem) FROM SOOrderEntry e WHERE e.VKI IN (") +
                                               OpenOrderLines + QStringLiteral(")"))
                             .value(0);
    ASSERT_FALSE(item.isEmpty());
    const QString code =
        Strings(*d.proxy, QStringLiteral("SELECT FBarCode FROM Item WHERE FNumber = '") + item + QStringLiteral("'"))
            .value(0);
    ASSERT_FALSE(code.isEmpty());

    bool boxShown = false;
    int all = -1, kept = -1;
    // Message boxes are recorded and answered Ok so the pick keeps going, and their text is
    // printed if the line count check fails. Any form without a TFChild list is cancelled.
    hook = std::make_unique<vk::ScopedModalHook>([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box) {
            boxes.push_back(r.box->text);
            return vk::ModalResult::Ok;
        }
        auto *list = r.form ? r.form->findChild<TFChild *>() : nullptr;
        if (!list)
            return vk::ModalResult::Cancel;
        // isVisibleTo reports whether the box would be visible within the form, even if the form
        // itself is not on screen.
        boxShown = list->GroupBox1->isVisibleTo(r.form);
        all = list->Cds1.recordCount();
        // The scanner types the code and ends it with Enter.
        QTest::keyClicks(list->Edit1, code);
        QTest::keyClick(list->Edit1, Qt::Key_Return);
        kept = list->Cds1.recordCount();
        vk::DataGrid *grid = list->DBGridEh1;
        // The grid is shown so that clicks on its row header reach the check boxes.
        grid->show();
        // Ticks the check box of each row left after the scan.
        for (int row = 0; row < kept; ++row)
            QTest::mouseClick(grid->rowHeader()->viewport(), Qt::LeftButton, {},
                              grid->rowHeader()->checkBoxRect(row).center());
        QTest::mouseClick(qobject_cast<QToolButton *>(list->ToolBar1->widgetForAction(list->ActOK)), Qt::LeftButton);
        auto *form = qobject_cast<vk::Form *>(r.form);
        // The hook answers with the form's own modal result, which the OK button set; it falls
        // back to Cancel if the form is not a vk::Form.
        return form ? form->modalResult() : vk::ModalResult::Cancel;
    });
    const QString rules = CopyRulesOf(*bill, QStringLiteral("203"));
    ASSERT_FALSE(rules.isEmpty());
    bill->PickSourceRows(QStringLiteral("203"), rules, QString(), bill->Cds1(), lines, key, QString());
    EXPECT_TRUE(boxShown);
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, all);
    // One bill line is expected per ticked row; on a mismatch, the last box text explains it.
    ASSERT_EQ(lines.recordCount(), kept) << (boxes.empty() ? std::string() : boxes.back().toStdString());
    for (lines.first(); !lines.eof(); lines.next())
        EXPECT_EQ(lines.fieldByName(QStringLiteral("FItem")).asString(), item);
}

// A scan is read from the source list of the bill's kind: the order's open lines for a delivery,
// the deliveries' red list for a return (only the lines not yet returned, of the header's customer).
TEST_F(SourcePicks, AScanPullsTheLinesOfTheListThePickerWouldShow)
{
    struct Case {
        // module and table open the bill; kind selects the copy rules; filter and function are
        // passed unchanged to PullSourceByBarCode.
        const char *module, *table, *kind, *filter, *function;
        const char *codeColumn; // of the item, as the scanner reads it
        const char *lines;
    };
    const Case cases[] = {
        {"Zelvo0302", "SOOutStock", "203", "", "", "FBarCode", "open order lines"},
        {"Zelvo0304", "SOReturn", "204", "FTableName.FCustomer!FCustomer;", "红字单据", "FNumber", "returnable lines"},
    };
    InstallModuleWindows();
    Desktop d = NewDesktop();
    VkUser = QStringLiteral("AD");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines);
        QString key;
        auto bill = NewDemoBill(d.proxy, QString::fromLatin1(c.module), QString::fromLatin1(c.table), key);
        vk::DataSet &head = bill->Cds1();
        vk::DataSet &lines = *bill->DetailDataSet(QStringLiteral("Cdss"));
        // Only the red-bill function switches the candidates to lines not yet returned and narrows
        // them to one customer.
        const bool red = QString::fromUtf8(c.function) == QStringLiteral(u"红字单据");
        QString candidates = red ? ReturnableLines : OpenOrderLines;
        if (red) {
            // A customer with a delivery line still to return.
            const QString customer =
                Strings(*d.proxy, QStringLiteral("SELECT MIN(h.FCustomer) FROM SOOutStockEntry e INNER JOIN SOOutStock "
                                                 "h ON h.VKI = e.MASVKI WHERE e.VKI IN (") +
                                      ReturnableLines + QStringLiteral(")"))
                    .value(0);
            ASSERT_FALSE(customer.isEmpty());
            // The header's customer is the value the return case's filter refers to.
            head.fieldByName(QStringLiteral("FCustomer")).setAsString(customer);
            // The clause joins the outer query's conditions, so it applies to alias h, the
            // delivery header.
            candidates += QStringLiteral(" AND h.FCustomer = '") + customer + QStringLiteral("'");
        }
        const QString lineTable = red ? QStringLiteral("SOOutStockEntry") : QStringLiteral("SOOrderEntry");
        const QString item = Strings(*d.proxy, QStringLiteral("SELECT MIN(FItem) FROM ") + lineTable +
                                                   QStringLiteral(" WHERE VKI IN (") + candidates + QStringLiteral(")"))
                                 .value(0);
        ASSERT_FALSE(item.isEmpty());
        const QString code =
            Strings(*d.proxy, QStringLiteral("SELECT ") + QString::fromLatin1(c.codeColumn) +
                                  QStringLiteral(" FROM Item WHERE FNumber = '") + item + QStringLiteral("'"))
                .value(0);
        ASSERT_FALSE(code.isEmpty());
        // Every candidate line of the scanned item is expected to come back as a bill line whose
        // FOrderInterID is that line's VKI.
        QStringList expected =
            Strings(*d.proxy, QStringLiteral("SELECT VKI FROM ") + lineTable + QStringLiteral(" WHERE FItem = '") +
                                  item + QStringLiteral("' AND VKI IN (") + candidates + QStringLiteral(")"));
        ASSERT_FALSE(expected.isEmpty());
        const QString rules = CopyRulesOf(*bill, QString::fromLatin1(c.kind));
        ASSERT_FALSE(rules.isEmpty());
        bill->PullSourceByBarCode(QString::fromLatin1(c.kind), rules, QString::fromUtf8(c.filter), head, lines, code,
                                  key, QString::fromUtf8(c.function));
        QStringList sources;
        for (lines.first(); !lines.eof(); lines.next()) {
            EXPECT_EQ(lines.fieldByName(QStringLiteral("FItem")).asString(), item);
            sources << lines.fieldByName(QStringLiteral("FOrderInterID")).asString();
        }
        // Both lists are sorted, so only which lines were pulled is compared, not their order.
        sources.sort();
        expected.sort();
        EXPECT_EQ(sources, expected);
        // The pull must show no message box.
        EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? std::string() : boxes.back().toStdString());
    }
}
