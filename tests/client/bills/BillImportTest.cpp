// The bill window's grid import and export actions on a 采购订单 opened from its
// list: rights, the replacing import, the grid "导入修改" names, the template.
#include "BillRoadFixture.h"

#include "engine/GridExchange.h"
#include "exchange/XlsxWriter.h"
#include "forms/FileDialogs.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"

#include <QFile>
#include <QSet>
#include <QLabel>
#include <QTest>

namespace {

class BillImport : public BillRoad {
protected:
    // Opens the list's first order for modifying and runs the steps in its window.
    void InOrder(const std::function<void(TFBILL &)> &steps)
    {
        Desktop d = NewDesktop();
        TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
        main.show();
        TFChild *orders = OpenList(main, QStringLiteral(u"Zelvo0201 采购订单;标准单据"));
        ASSERT_NE(orders, nullptr);
        // An order not audited yet: its lines may change.
        for (int i = 1; i <= orders->Cds1.recordCount(); ++i) {
            orders->Cds1.setRecNo(i);
            const QString key = orders->Cds1.fieldByName(QStringLiteral("VKI")).asString();
            if (d.proxy->GetVarDB(COMPANIES, "select FStatus from POOrder where VKI='" + key + "'").toInt() == 0)
                break;
        }
        answer = vk::ModalResult::No; // leaving the window stores nothing
        bool ran = false;
        onBill = [&](TFBILL &bill) {
            ran = true;
            steps(bill);
            bill.setModalResult(vk::ModalResult::Cancel);
        };
        QTest::mouseClick(ListButton(*orders, QStringLiteral(u"修改")), Qt::LeftButton);
        onBill = {};
        EXPECT_TRUE(ran);
    }
    QString Var(const QString &sql) { return desktop->proxy->GetVarDB(COMPANIES, sql).toString(); }
    std::unique_ptr<Desktop> desktop;
    std::unique_ptr<TFMain> mainWindow; // after the desktop: it goes first
    // The demo's orders list on a desktop of the test's own.
    TFChild *Orders()
    {
        desktop = std::make_unique<Desktop>(NewDesktop());
        mainWindow =
            std::make_unique<TFMain>(QStringLiteral(u"演示公司"), ShellLink{desktop->proxy, desktop->tcp.get()});
        mainWindow->show();
        return OpenList(*mainWindow, QStringLiteral(u"Zelvo0201 采购订单;标准单据"));
    }
    // An order of the list not audited yet (its lines may change) that meets the condition too.
    QString OrderToChange(TFChild &orders, const QString &condition = QStringLiteral("1=1"))
    {
        for (int i = 1; i <= orders.Cds1.recordCount(); ++i) {
            orders.Cds1.setRecNo(i);
            const QString k = orders.Cds1.fieldByName(QStringLiteral("VKI")).asString();
            if (Var("select count(*) from POOrder where FStatus=0 and VKI='" + k + "' and " + condition).toInt() == 1)
                return k;
        }
        return {};
    }
    // A new order of supplier S001 from the list's "添加": the steps run with its lines grid
    // clicked, then its save. Its key.
    QString NewOrder(TFChild &orders, const std::function<void(TFBILL &)> &steps)
    {
        QString key;
        onBill = [&](TFBILL &bill) {
            bill.show();
            bill.activateWindow();
            ASSERT_TRUE(QTest::qWaitFor([&] { return bill.isActiveWindow(); }));
            bill.Cds1().fieldByName(QStringLiteral("FSupplier")).setAsString(QStringLiteral("S001"));
            QTest::mouseClick(bill.FCdss->viewport(), Qt::LeftButton);
            ASSERT_EQ(bill.FActiveGrid, bill.FCdss);
            steps(bill);
            QTest::mouseClick(BillButton(bill, "ActSave"), Qt::LeftButton);
            key = bill.Cds1().fieldByName(QStringLiteral("VKI")).asString();
            bill.setModalResult(vk::ModalResult::Cancel);
        };
        QTest::mouseClick(ListButton(orders, QStringLiteral(u"添加")), Qt::LeftButton);
        onBill = {};
        return key;
    }
    // A workbook of the rows under the captions given for their fields, as a user makes one.
    QString Sheet(const QString &name, vk::DataSet &rows, const QList<QPair<QString, QString>> &captions)
    {
        vk::DataGrid grid;
        for (const auto &[field, caption] : captions)
            grid.columns().add(vk::GridColumn(field, caption));
        grid.setDataSet(&rows);
        const QString file = QDir(program.path()).filePath(name);
        vk::writeXlsx(file, rows, vk::exchangeColumnsOf(grid));
        return file;
    }
    // The grid's lines as a workbook of its own titles.
    QString Workbook(vk::DataGrid &grid, const QString &name)
    {
        const QString file = QDir(program.path()).filePath(name);
        vk::writeXlsx(file, *grid.dataSet(), vk::exchangeColumnsOf(grid));
        return file;
    }
    QStringList asked; // the file dialogs
    vk::ScopedFileDialogHook files{[this](const vk::FileDialogRequest &r) -> std::optional<QString> {
        asked << r.caption;
        return answerFile;
    }};
    QString answerFile;
};

} // namespace

TEST_F(BillImport, ImportAddsLinesOrReplacesThemWhenTheScriptSaysSo)
{
    InOrder([&](TFBILL &bill) {
        vk::DataGrid &grid = *bill.FCdss;
        bill.FActiveGrid = &grid;
        vk::DataSet &lines = *grid.dataSet();
        const int before = lines.recordCount();
        ASSERT_GT(before, 0);
        answerFile = Workbook(grid, QStringLiteral("lines.xlsx"));
        ASSERT_TRUE(bill.Action(QStringLiteral("ActInput"))->isVisible());
        bill.Action(QStringLiteral("ActInput"))->trigger();
        EXPECT_EQ(lines.recordCount(), 2 * before);
        // Each line its own new key, also those fetched while the workbook was read.
        QSet<QString> keys;
        for (lines.first(); !lines.eof(); lines.next())
            keys << lines.fieldByName(QStringLiteral("VKI")).asString();
        EXPECT_EQ(keys.size(), lines.recordCount());
        EXPECT_FALSE(keys.contains(QString()));
        // "OnInputDel(": the workbook's lines take the place of all others.
        bill.Action(QStringLiteral("ActInput"))->setToolTip(QStringLiteral("OnInputDel();"));
        bill.Action(QStringLiteral("ActInput"))->trigger();
        EXPECT_EQ(lines.recordCount(), before);
        EXPECT_EQ(asked.size(), 2);
        // The file comes first: a cancelled dialog, or a file that is no workbook, leaves the lines.
        answerFile.clear();
        bill.Action(QStringLiteral("ActInput"))->trigger();
        EXPECT_EQ(lines.recordCount(), before);
        answerFile = QDir(program.path()).filePath(QStringLiteral("broken.xlsx"));
        QFile broken(answerFile);
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("no workbook");
        broken.close();
        bill.Action(QStringLiteral("ActInput"))->trigger();
        EXPECT_EQ(lines.recordCount(), before);
        EXPECT_EQ(asked.size(), 4);
        EXPECT_FALSE(bill.findChild<QWidget *>(QStringLiteral("Panel4"))->isVisible()) << "the working panel is gone";
    });
}

TEST_F(BillImport, ImportChangesOnlyInTheGridItsCommandNames)
{
    InOrder([&](TFBILL &bill) {
        QAction *edit = bill.Action(QStringLiteral("ActInputEdit"));
        ASSERT_TRUE(edit->isVisible()) << "the demo's OnInputEdit";
        EXPECT_TRUE(edit->toolTip().startsWith(QStringLiteral("OnInputEdit(GridName:FCdss,")));
        // Another grid is active: nothing is asked, nothing changes.
        bill.FActiveGrid = bill.FCdss2;
        edit->trigger();
        EXPECT_TRUE(asked.isEmpty());
        // Its own grid: the workbook is asked for.
        bill.FActiveGrid = bill.FCdss;
        answerFile.clear(); // cancelled
        edit->trigger();
        EXPECT_EQ(asked.size(), 1);
    });
}

TEST_F(BillImport, TheTemplateNeedsAnyImportOrExportRightAndTheImportsTheirOwn)
{
    // U09 holds nothing but "导出" (and browsing and modifying) on 采购订单.
    for (const char *right : {"浏览", "修改", "导出"})
        Grant(QStringLiteral("U09"), QStringLiteral("Zelvo0201"), QString::fromUtf8(right));
    VkUser = QStringLiteral("U09");
    QStringList opened;
    const vk::DocumentOpener old = vk::setDocumentOpener([&](const QString &f) {
        opened << f;
        return true;
    });
    InOrder([&](TFBILL &bill) {
        bill.FActiveGrid = bill.FCdss;
        const std::size_t shown = boxes.size();
        // No right: nothing is asked or said.
        for (const char *name : {"ActInput", "ActKMInput", "ActInputEdit"})
            bill.Action(QString::fromLatin1(name))->trigger();
        EXPECT_TRUE(asked.isEmpty());
        EXPECT_EQ(boxes.size(), shown);
        bill.Action(QStringLiteral("ActOutput"))->trigger();
        ASSERT_EQ(opened.size(), 1);
        EXPECT_TRUE(opened.front().endsWith(QStringLiteral(".xlsx")));
    });
    vk::setDocumentOpener(old);
    VkUser = QStringLiteral("AD");
}

TEST_F(BillImport, ImportIntoTheDeliveriesOfANewOrderFillsItsLinesAndTheirDeliveries)
{
    TFChild *orders = Orders();
    ASSERT_NE(orders, nullptr);
    const QString screw = Var(QStringLiteral("select FName from Item where FNumber='I0011'"));
    const QString nut = Var(QStringLiteral("select FName from Item where FNumber='I0012'"));
    ASSERT_FALSE(screw.isEmpty());
    // The two-level layout: the line's column marked "MAS" in row 1, captions in row 2; a new
    // item starts the next line, the rows below it are its deliveries.
    vk::DataSet rows;
    rows.createDataSet({{"FItem", vk::FieldType::String, 80},
                        {"FDate", vk::FieldType::DateTime},
                        {"FLineQty", vk::FieldType::Float},
                        {"FQty", vk::FieldType::Float}});
    const QDate day(2027, 1, 10);
    rows.appendRecord({screw, vk::Variant(day), 12.0, 5.0});
    rows.appendRecord({screw, vk::Variant(day.addDays(10)), 12.0, 7.0});
    rows.appendRecord({nut, vk::Variant(day.addDays(5)), 8.0, 8.0});
    // The line's columns under their template captions ("*": required), apart so that their "MAS"
    // titles are not merged.
    vk::DataGrid sheet;
    sheet.columns().add(vk::GridColumn(QStringLiteral("FItem"), QStringLiteral(u"MAS|物料*")));
    sheet.columns().add(vk::GridColumn(QStringLiteral("FDate"), QStringLiteral(u"D1|交货日期")));
    sheet.columns().add(vk::GridColumn(QStringLiteral("FLineQty"), QStringLiteral(u"MAS|数量*")));
    sheet.columns().add(vk::GridColumn(QStringLiteral("FQty"), QStringLiteral(u"D2|交货数量")));
    sheet.setDataSet(&rows);
    answerFile = QDir(program.path()).filePath(QStringLiteral("deliveries.xlsx"));
    vk::writeXlsx(answerFile, rows, vk::exchangeColumnsOf(sheet));

    QString key;
    onBill = [&](TFBILL &bill) {
        bill.show();
        bill.activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return bill.isActiveWindow(); }));
        ASSERT_TRUE(bill.FCdss2->isVisible()) << "the deliveries grid";
        bill.Cds1().fieldByName(QStringLiteral("FSupplier")).setAsString(QStringLiteral("S001"));
        QTest::mouseClick(bill.FCdss2->viewport(), Qt::LeftButton);
        ASSERT_EQ(bill.FActiveGrid, bill.FCdss2)
            << bill.FCdss2->isEnabled() << " " << int(bill.FCdss2->focusPolicy()) << " "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                            : std::string("none"))
            << " active "
            << (QApplication::activeWindow() ? QApplication::activeWindow()->objectName().toStdString()
                                             : std::string("none"))
            << " fw "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->window()->objectName().toStdString()
                                            : std::string());
        QTest::mouseClick(BillButton(bill, "ActInput"), Qt::LeftButton);
        EXPECT_EQ(asked.size(), 1);
        // The last line is left being entered, for the save to store.
        EXPECT_EQ(bill.FCdss->dataSet()->state(), vk::DataSetState::Insert);
        QTest::mouseClick(BillButton(bill, "ActSave"), Qt::LeftButton);
        key = bill.Cds1().fieldByName(QStringLiteral("VKI")).asString();
        bill.setModalResult(vk::ModalResult::Cancel);
    };
    QTest::mouseClick(ListButton(*orders, QStringLiteral(u"添加")), Qt::LeftButton);
    onBill = {};
    ASSERT_FALSE(key.isEmpty());
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), QStringLiteral(u"保存成功！")), 1);
    // Stored: two lines, each with its own deliveries, all under the order.
    const QString lineOf = QStringLiteral("(select FItem from POOrderEntry e where e.VKI = d.DMASVKI)");
    EXPECT_EQ(Var(QStringLiteral("select count(*) from POOrderEntry where MASVKI='%1'").arg(key)), QStringLiteral("2"));
    const QString deliveries =
        QStringLiteral("select count(*) from POOrderDelivery d where MASVKI='%1' and %2='%3' and FQty=%4");
    EXPECT_EQ(Var(deliveries.arg(key, lineOf, QStringLiteral("I0011"), QStringLiteral("5"))), QStringLiteral("1"));
    EXPECT_EQ(Var(deliveries.arg(key, lineOf, QStringLiteral("I0011"), QStringLiteral("7"))), QStringLiteral("1"));
    EXPECT_EQ(Var(deliveries.arg(key, lineOf, QStringLiteral("I0012"), QStringLiteral("8"))), QStringLiteral("1"));
    EXPECT_EQ(Var(QStringLiteral("select count(*) from POOrderDelivery where MASVKI='%1'").arg(key)),
              QStringLiteral("3"));
}

// The import as a user takes it on an order opened by "修改": a click in the lines, the toolbar's
// import, then its save. The workbook's lines come in beside the old ones, each with its own key
// (fetched while the workbook is read), and all are stored.
TEST_F(BillImport, ImportFromTheToolbarAddsLinesWithTheirOwnKeysAndTheSaveStoresThem)
{
    TFChild *orders = Orders();
    ASSERT_NE(orders, nullptr);
    QString key;
    for (int i = 1; i <= orders->Cds1.recordCount() && key.isEmpty(); ++i) {
        orders->Cds1.setRecNo(i);
        const QString k = orders->Cds1.fieldByName(QStringLiteral("VKI")).asString();
        if (Var("select FStatus from POOrder where VKI='" + k + "'").toInt() == 0)
            key = k;
    }
    ASSERT_FALSE(key.isEmpty()) << "an order not audited yet";
    int before = 0, after = 0;
    QSet<QString> keys;
    onBill = [&](TFBILL &bill) {
        bill.show();
        bill.activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return bill.isActiveWindow(); }));
        vk::DataGrid &grid = *bill.FCdss;
        vk::DataSet &lines = *grid.dataSet();
        before = lines.recordCount();
        answerFile = Workbook(grid, QStringLiteral("more lines.xlsx"));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton);
        ASSERT_EQ(bill.FActiveGrid, &grid);
        QTest::mouseClick(BillButton(bill, "ActInput"), Qt::LeftButton);
        after = lines.recordCount();
        for (lines.first(); !lines.eof(); lines.next())
            keys << lines.fieldByName(QStringLiteral("VKI")).asString();
        QTest::mouseClick(BillButton(bill, "ActSave"), Qt::LeftButton);
        bill.setModalResult(vk::ModalResult::Cancel);
    };
    QTest::mouseClick(ListButton(*orders, QStringLiteral(u"修改")), Qt::LeftButton);
    onBill = {};
    ASSERT_GT(before, 0);
    EXPECT_EQ(after, 2 * before);
    EXPECT_EQ(keys.size(), after);
    EXPECT_FALSE(keys.contains(QString()));
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), QStringLiteral(u"保存成功！")), 1);
    EXPECT_EQ(Var(QStringLiteral("select count(*) from POOrderEntry where MASVKI='%1'").arg(key)).toInt(), after);
}

// The template of an order's lines ("导出模版"), imported into a new order ("导入") and saved, gives
// the same lines to the cent: decimals, negatives, zero, long amounts, notes that look like numbers
// or dates, texts with quotes, tabs, line breaks and commas, Chinese and empty cells.
TEST_F(BillImport, AnExportedTemplateImportedIntoANewOrderStoresTheSameLines)
{
    TFChild *orders = Orders();
    ASSERT_NE(orders, nullptr);
    struct Line {
        const char *item;
        double qty;
        const char *price, *amount;
        const char16_t *note;
    };
    const Line wanted[] = {
        {"I0011", 0.1, "1452.68", "145.27", u"0001"},
        {"I0012", 3, "-0.1", "-0.3", u"1E5"},
        {"I0011", 0, "0", "0", u"3-4"},
        {"I0012", 1452.67, "10.01", "123456789012.34", u"他说\"好\", 行\t列\n下一行"},
        {"I0011", 2, "-12.5", "-25", u""},
    };
    QStringList opened;
    const vk::DocumentOpener old = vk::setDocumentOpener([&](const QString &f) {
        opened << f;
        return true;
    });
    const QString from = NewOrder(*orders, [&](TFBILL &bill) {
        vk::DataSet &lines = *bill.FCdss->dataSet();
        for (const Line &l : wanted) {
            lines.append();
            lines.fieldByName(QStringLiteral("FItem")).setAsString(QLatin1String(l.item));
            lines.fieldByName(QStringLiteral("FQty")).setValue(l.qty);
            lines.fieldByName(QStringLiteral("FPrice")).setAsString(QLatin1String(l.price));
            lines.fieldByName(QStringLiteral("FAmount")).setAsString(QLatin1String(l.amount));
            if (*l.note)
                lines.fieldByName(QStringLiteral("FNote")).setAsString(QString::fromUtf16(l.note));
            lines.post();
        }
        QTest::mouseClick(BillButton(bill, "ActOutput"), Qt::LeftButton);
    });
    vk::setDocumentOpener(old);
    ASSERT_EQ(opened.size(), 1);
    ASSERT_EQ(Var(QStringLiteral("select count(*) from POOrderEntry where MASVKI='%1'").arg(from)).toInt(),
              std::size(wanted));

    answerFile = opened.front();
    const QString to =
        NewOrder(*orders, [&](TFBILL &bill) { QTest::mouseClick(BillButton(bill, "ActInput"), Qt::LeftButton); });
    ASSERT_FALSE(to.isEmpty());
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), QStringLiteral(u"保存成功！")), 2) << boxes.back().toStdString();
    // Line by line as the order holds them, each value the same.
    const QString same = QStringLiteral(
        "select count(*) from POOrderEntry a inner join POOrderEntry b on b.FEntryID = a.FEntryID "
        "where a.MASVKI='%1' and b.MASVKI='%2' and a.FItem = b.FItem and a.FQty = b.FQty and a.FPrice = b.FPrice "
        "and a.FAmount = b.FAmount and isnull(a.FNote, '') = isnull(b.FNote, '')");
    EXPECT_EQ(Var(same.arg(from, to)).toInt(), std::size(wanted));
    EXPECT_EQ(Var(QStringLiteral("select count(*) from POOrderEntry where MASVKI='%1'").arg(to)).toInt(),
              std::size(wanted));
    for (const Line &l : wanted) {
        const QString where = QStringLiteral(" from POOrderEntry where MASVKI='%1' and FItem='%2' and FAmount=%3")
                                  .arg(to, QLatin1String(l.item), QLatin1String(l.amount));
        EXPECT_EQ(Var("select count(*)" + where).toInt(), 1) << l.amount;
        EXPECT_EQ(Var("select FNote" + where), QString::fromUtf16(l.note)) << l.amount;
        EXPECT_DOUBLE_EQ(Var("select FQty" + where).toDouble(), l.qty) << l.amount;
        EXPECT_DOUBLE_EQ(Var("select FPrice" + where).toDouble(), QByteArray(l.price).toDouble()) << l.amount;
    }
}

// A workbook with values the lines cannot take: a price that is no number, an item no one knows,
// and a blank row between its lines. The user is told the row of each; a line whose item is
// unknown does not come in; the save then stores what the user saw.
TEST_F(BillImport, RefusedValuesAreToldWithTheirRowsBeforeTheSave)
{
    TFChild *orders = Orders();
    ASSERT_NE(orders, nullptr);
    const QString screw = Var(QStringLiteral("select FName from Item where FNumber='I0011'"));
    vk::DataSet rows;
    rows.createDataSet({{"FItem", vk::FieldType::String, 80},
                        {"FQty", vk::FieldType::String, 20},
                        {"FPrice", vk::FieldType::String, 20}});
    rows.appendRecord({screw, "5", "2.5"});
    rows.appendRecord({vk::Variant::null(), vk::Variant::null(), vk::Variant::null()}); // a blank row between
    rows.appendRecord({screw, "3", "abc"});
    rows.appendRecord({QStringLiteral(u"无此物料"), "1", "1"});
    answerFile = Sheet(QStringLiteral("refused.xlsx"), rows,
                       {{"FItem", u"物料*"_qs}, {"FQty", u"数量*"_qs}, {"FPrice", u" 单价 "_qs}});
    int imported = 0;
    std::vector<QString> told;
    const QString key = NewOrder(*orders, [&](TFBILL &bill) {
        const std::size_t shown = boxes.size();
        QTest::mouseClick(BillButton(bill, "ActInput"), Qt::LeftButton);
        told.assign(boxes.begin() + static_cast<std::ptrdiff_t>(shown), boxes.end());
        imported = bill.FCdss->dataSet()->recordCount();
    });
    // The unknown item's line is refused with its field's message, then the rows are named.
    ASSERT_EQ(told.size(), 2u);
    EXPECT_TRUE(told[0].contains(QStringLiteral(u"物料"))) << told[0].toStdString();
    EXPECT_TRUE(told[1].contains(QStringLiteral(u"第5行未能导入"))) << told[1].toStdString();
    EXPECT_TRUE(told[1].contains(QStringLiteral(u"第4行 单价：abc"))) << told[1].toStdString();
    EXPECT_EQ(imported, 2);
    ASSERT_FALSE(key.isEmpty());
    const QString stored =
        QStringLiteral("select count(*) from POOrderEntry where MASVKI='%1' and FItem='I0011' and %2");
    EXPECT_EQ(Var(stored.arg(key, QStringLiteral("FQty=5 and FPrice=2.5"))).toInt(), 1);
    EXPECT_EQ(Var(stored.arg(key, QStringLiteral("FQty=3 and FPrice is null"))).toInt(), 1);
    EXPECT_EQ(Var(QStringLiteral("select count(*) from POOrderEntry where MASVKI='%1'").arg(key)).toInt(), 2);
}

// "导入修改" keyed by the item (the demo's command: FindKey FItem, EditFileds FQty/FPrice): a sheet
// of item codes and new quantities changes those lines, and the save stores them. The item column
// keeps its key: read through its list of names, a code would have emptied it.
TEST_F(BillImport, ImportChangesFindLinesByTheirItemCodeAndKeepTheItem)
{
    TFChild *orders = Orders();
    ASSERT_NE(orders, nullptr);
    const QString key = OrderToChange(
        *orders,
        QStringLiteral("not exists (select 1 from POOrderEntry e where e.MASVKI = POOrder.VKI and e.FInQty > 0)"));
    ASSERT_FALSE(key.isEmpty()) << "an order not audited, nothing received";
    const QString line = QStringLiteral("select %1 from POOrderEntry where MASVKI='%2' and FEntryID=%3");
    const QString first = Var(line.arg(QStringLiteral("FItem"), key, QStringLiteral("1")));
    const QString second = Var(line.arg(QStringLiteral("FItem"), key, QStringLiteral("2")));
    const double untouched = Var(line.arg(QStringLiteral("FQty"), key, QStringLiteral("2"))).toDouble();
    ASSERT_NE(first, second);
    vk::DataSet rows;
    rows.createDataSet({{"FItem", vk::FieldType::String, 80}, {"FQty", vk::FieldType::Float}});
    rows.appendRecord({first, 77.0});
    rows.appendRecord({QStringLiteral("NO-SUCH-ITEM"), 5.0});
    answerFile = Sheet(QStringLiteral("changes.xlsx"), rows, {{"FItem", u"物料*"_qs}, {"FQty", u"数量*"_qs}});
    std::vector<QString> told;
    onBill = [&](TFBILL &bill) {
        bill.show();
        bill.activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return bill.isActiveWindow(); }));
        QTest::mouseClick(bill.FCdss->viewport(), Qt::LeftButton);
        const std::size_t shown = boxes.size();
        QTest::mouseClick(BillButton(bill, "ActInputEdit"), Qt::LeftButton);
        told.assign(boxes.begin() + static_cast<std::ptrdiff_t>(shown), boxes.end());
        QTest::mouseClick(BillButton(bill, "ActSave"), Qt::LeftButton);
        bill.setModalResult(vk::ModalResult::Cancel);
    };
    QTest::mouseClick(ListButton(*orders, QStringLiteral(u"修改")), Qt::LeftButton);
    onBill = {};
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], QStringLiteral(u"导入完成！Excel 表名为 changes.xlsx"));
    EXPECT_EQ(Var(line.arg(QStringLiteral("FItem"), key, QStringLiteral("1"))), first);
    EXPECT_DOUBLE_EQ(Var(line.arg(QStringLiteral("FQty"), key, QStringLiteral("1"))).toDouble(), 77.0);
    EXPECT_EQ(Var(line.arg(QStringLiteral("FItem"), key, QStringLiteral("2"))), second);
    EXPECT_DOUBLE_EQ(Var(line.arg(QStringLiteral("FQty"), key, QStringLiteral("2"))).toDouble(), untouched);
}

// A sheet of 5000 lines: the working panel counts them to the last, and all of them are stored,
// each with its own line number and its own values.
TEST_F(BillImport, ASheetOfFiveThousandLinesComesInWhole)
{
    TFChild *orders = Orders();
    ASSERT_NE(orders, nullptr);
    const QString screw = Var(QStringLiteral("select FName from Item where FNumber='I0011'"));
    vk::DataSet rows;
    rows.createDataSet(
        {{"FItem", vk::FieldType::String, 80}, {"FQty", vk::FieldType::Float}, {"FNote", vk::FieldType::String, 20}});
    for (int i = 1; i <= 5000; ++i)
        rows.appendRecord({screw, double(i), QString::number(i)});
    answerFile = Sheet(QStringLiteral("many.xlsx"), rows,
                       {{"FItem", u"物料*"_qs}, {"FQty", u"数量*"_qs}, {"FNote", u"备注"_qs}});
    int imported = 0;
    QString shown;
    const QString key = NewOrder(*orders, [&](TFBILL &bill) {
        QTest::mouseClick(BillButton(bill, "ActInput"), Qt::LeftButton);
        shown = bill.findChild<QLabel *>(QStringLiteral("Label4"))->text();
        imported = bill.FCdss->dataSet()->recordCount();
    });
    EXPECT_EQ(shown, QStringLiteral(u"正在操作第5000行共5000行"));
    EXPECT_EQ(imported, 5000);
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), QStringLiteral(u"保存成功！")), 1);
    const QString of = QStringLiteral(" from POOrderEntry where MASVKI='%1'").arg(key);
    EXPECT_EQ(Var("select count(*)" + of).toInt(), 5000);
    EXPECT_EQ(Var("select count(distinct FEntryID)" + of).toInt(), 5000);
    EXPECT_EQ(Var("select sum(FQty)" + of).toDouble(), 12502500.0);
    EXPECT_EQ(
        Var("select count(*)" + of + " and FItem='I0011' and FNote = cast(cast(FQty as int) as varchar(10))").toInt(),
        5000);
}
