// Query lists over results of odd shapes (no row, one row of NULL and zero, a hundred columns)
// and a query list's colour rules on a sorted list and in its export, against the appserver with
// the demo business. The exported workbook is read back, its cell fills included.
#include "QueryWindowsFixture.h"

#include "dataset/FieldType.h"
#include "exchange/SheetData.h"
#include "exchange/WorkbookReader.h"
#include "exchange/ZipArchive.h"
#include "windowparts/UDisplaySeting.h"

#include <QHeaderView>
#include <QTest>
#include <QXmlStreamReader>

namespace {

QByteArray workbookPart(const QString &file, const QString &name)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return vk::ZipArchive(f.readAll()).read(name, 1 << 24);
}

// The fill colour ("FFRRGGBB") of each cell of the first sheet that has one, by the cell's name.
QHash<QString, QString> cellFills(const QString &file)
{
    QStringList fills;
    QList<int> fillOfStyle;
    QXmlStreamReader styles(workbookPart(file, QStringLiteral("xl/styles.xml")));
    bool inFills = false, inStyles = false;
    while (!styles.atEnd()) {
        styles.readNext();
        const QStringView name = styles.name();
        if (styles.isStartElement()) {
            if (name == u"fills")
                inFills = true;
            else if (name == u"cellXfs")
                inStyles = true;
            else if (inFills && name == u"fill")
                fills << QString();
            else if (inFills && name == u"fgColor")
                fills.last() = styles.attributes().value(QLatin1String("rgb")).toString();
            else if (inStyles && name == u"xf")
                fillOfStyle << styles.attributes().value(QLatin1String("fillId")).toInt();
        } else if (styles.isEndElement()) {
            if (name == u"fills")
                inFills = false;
            else if (name == u"cellXfs")
                inStyles = false;
        }
    }
    QHash<QString, QString> out;
    QXmlStreamReader sheet(workbookPart(file, QStringLiteral("xl/worksheets/sheet1.xml")));
    while (!sheet.atEnd())
        if (sheet.readNext() == QXmlStreamReader::StartElement && sheet.name() == u"c") {
            const QString fill = fills.value(fillOfStyle.value(sheet.attributes().value(QLatin1String("s")).toInt()));
            if (!fill.isEmpty())
                out.insert(sheet.attributes().value(QLatin1String("r")).toString(), fill);
        }
    return out;
}

class QueryShapes : public QueryWindows {
protected:
    // The stock query's text replaced; without parameters it runs as soon as its window opens.
    void SetQuery(const QString &sql, bool columnsFollowFields)
    {
        Sql("DEMOSYS", QStringLiteral("DELETE FROM sysQueryParam WHERE FBillNo = N'Zelvo0401'"));
        if (columnsFollowFields)
            Sql("DEMOSYS", QStringLiteral("DELETE FROM sysQueryEntry WHERE FInterID = 1"));
        QString quoted = sql;
        quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
        Sql("DEMOSYS", QStringLiteral("UPDATE sysQuery SET FSQLString = N'") + quoted +
                           QStringLiteral("' WHERE FBillNo = N'Zelvo0401'"));
    }
    // A layout row of the stock query for AD whose column carries the rule of these lines.
    void StoreRule(const QString &field, const QString &title, int colIndex, const QStringList &lines)
    {
        QStringList quoted;
        for (const QString &line : lines)
            quoted << QLatin1Char('N') + QuotedSql(line);
        Sql("DEMODATA", QStringLiteral(u"INSERT INTO GridSeting (UserID, Moduleid, FromType, GridName, FieldName, "
                                       u"DisplayName, FIndex, FWidth, ColIndex, UserRight, FDisplay, "
                                       u"FSetDisplayColor) VALUES ('AD', 'Zelvo0401', N'查询分析', 'DBGridEh1', %1, "
                                       u"N%2, %3, 100, %3, 1, 1, %4)")
                            .arg(QuotedSql(field), QuotedSql(title), QString::number(colIndex),
                                 quoted.join(QStringLiteral(" + CHAR(13) + CHAR(10) + "))));
    }
    void Run(TFChild &list)
    {
        list.findChild<QAction *>(QStringLiteral("TBA2"))->trigger();
        QCoreApplication::processEvents();
    }
    // Exports the list and reads back the workbook written.
    vk::SheetData Export(TFChild &list)
    {
        const qsizetype before = exported.size();
        list.findChild<QAction *>(QStringLiteral("TBA7"))->trigger();
        return exported.size() == before + 1 ? vk::readXlsxFile(exported.back()) : vk::SheetData{};
    }
    static void ClickTitle(vk::DataGrid &grid, int column)
    {
        QHeaderView *h = grid.horizontalHeader();
        const QPoint p(h->sectionViewportPosition(column) + h->sectionSize(column) / 3, h->height() - 4);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, p);
    }
};

} // namespace

TEST_F(QueryShapes, NoRowOneRowOfNullAndZeroAndAHundredColumnsShowAndExportAsTheyAre)
{
    SetQuery(QStringLiteral("SELECT FNumber, FPrice FROM Item WHERE 1 = 0"), true);
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    auto params = AnswerParams(QString());
    TFChild *query = OpenStockQuery(main);
    ASSERT_NE(query, nullptr);
    ASSERT_TRUE(query->Cds1.active());
    EXPECT_EQ(query->Cds1.recordCount(), 0);
    EXPECT_EQ(query->DBGridEh1->columns().count(), 2);
    // A double click and Enter on the empty grid open nothing and leave the window free.
    QTest::mouseDClick(query->DBGridEh1->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    QTest::keyClick(query->DBGridEh1, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_FALSE(query->BeginBusy());
    query->EndBusy();
    // The export of no row is the title row alone.
    vk::SheetData sheet = Export(*query);
    EXPECT_EQ(sheet.rowCount(), 1);
    EXPECT_EQ(sheet.text(1, 2), QStringLiteral("FPrice"));

    // One row: an empty value, a zero, texts that look like formulas, Chinese, a negative amount.
    SetQuery(QStringLiteral(
                 u"SELECT NULL AS FNone, 0 AS FZero, N'=1+1' AS FFormula, N'@SUM(A1)' AS FAt, N'螺丝“特”' AS FText, "
                 u"-12.5 AS FMinus FROM Item WHERE FNumber = 'I0001'"),
             true);
    Run(*query);
    ASSERT_TRUE(WaitFor([&] { return query->DBGridEh1->columns().count() == 6; }));
    ASSERT_EQ(query->Cds1.recordCount(), 1);
    sheet = Export(*query);
    ASSERT_EQ(sheet.rowCount(), 2);
    EXPECT_TRUE(sheet.cell(2, 1).isNullOrUnassigned()) << sheet.text(2, 1).toStdString();
    EXPECT_EQ(sheet.cell(2, 2), vk::Variant(0.0));
    EXPECT_EQ(sheet.cell(2, 3), vk::Variant(QStringLiteral("=1+1")));
    EXPECT_EQ(sheet.cell(2, 4), vk::Variant(QStringLiteral("@SUM(A1)")));
    EXPECT_EQ(sheet.cell(2, 5), vk::Variant(QStringLiteral(u"螺丝“特”")));
    EXPECT_EQ(sheet.cell(2, 6), vk::Variant(-12.5));
    EXPECT_FALSE(workbookPart(exported.back(), QStringLiteral("xl/worksheets/sheet1.xml")).contains("<f>"));

    // Ordered by a column the next result does not have.
    ClickTitle(*query->DBGridEh1, 1);
    ASSERT_EQ(query->DBGridEh1->sortColumn(), 1);

    // A hundred columns: each its own grid column and sheet column, the last in column CV.
    QStringList fields;
    for (int i = 1; i <= 100; ++i)
        fields << QStringLiteral("%1 AS C%1").arg(i);
    SetQuery(QStringLiteral("SELECT ") + fields.join(QStringLiteral(", ")) +
                 QStringLiteral(" FROM Item WHERE FNumber = 'I0001'"),
             true);
    Run(*query);
    ASSERT_TRUE(WaitFor([&] { return query->DBGridEh1->columns().count() == 100; }));
    sheet = Export(*query);
    EXPECT_EQ(sheet.columnCount(), 100);
    EXPECT_EQ(sheet.text(1, 100), QStringLiteral("C100"));
    EXPECT_EQ(sheet.cell(2, 100), vk::Variant(100.0));
    EXPECT_EQ(sheet.cell(2, 27), vk::Variant(27.0));
    EXPECT_TRUE(boxes.empty() || boxes.back().startsWith(QStringLiteral(u"导出完成"))) << boxes.back().toStdString();
    EXPECT_TRUE(main.BeginBusy());
    main.EndBusy();
}

TEST_F(QueryShapes, RuleColoursFollowTheirRowsThroughASortAndIntoTheExport)
{
    // The prices of forty items stand in for the stock: 1.2 to 91.2.
    SetQuery(QStringLiteral("SELECT FNumber AS FItem, FName AS FItemName, FUnit, FPrice AS FQty FROM Item WHERE "
                            "FNumber <= 'I0040' ORDER BY FNumber"),
             false);
    StoreRule(QStringLiteral("FQty"), QStringLiteral(u"结存数量"), 3,
              {QStringLiteral(u"如果 [结存数量] 大于 (50)"), QStringLiteral(u"把颜色设为： $0000FF"),
               QStringLiteral(u"如果 [结存数量] 小于 (5)"), QStringLiteral(u"把颜色设为： $00FFFF")});
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    auto params = AnswerParams(QString());
    TFChild *query = OpenStockQuery(main);
    ASSERT_NE(query, nullptr);
    ASSERT_EQ(query->Cds1.recordCount(), 40);
    vk::DataGrid &grid = *query->DBGridEh1;
    const int qty = grid.columns().indexOfField(QStringLiteral("FQty"));
    ASSERT_EQ(qty, 3);
    const auto expected = [](double v) { return v > 50 ? QColor(Qt::red) : v < 5 ? QColor(Qt::yellow) : QColor(); };
    // Every row's cell against its own value, wherever the row stands.
    const auto checkGrid = [&](const char *when) {
        SCOPED_TRACE(when);
        int coloured = 0;
        for (int r = 0; r < grid.gridModel()->rowCount(); ++r) {
            const double v = grid.gridModel()->value(r, qty).toDouble();
            EXPECT_EQ(grid.gridModel()->cellColors(r, qty).background, expected(v)) << "row " << r << " value " << v;
            coloured += expected(v).isValid();
        }
        EXPECT_GT(coloured, 0);
    };
    checkGrid("as read");
    ClickTitle(grid, qty);
    ClickTitle(grid, qty);
    ASSERT_EQ(grid.sortOrder(), Qt::DescendingOrder);
    EXPECT_DOUBLE_EQ(grid.gridModel()->value(0, qty).toDouble(), 91.2);
    checkGrid("ordered by the amount, highest first");

    const vk::SheetData sheet = Export(*query);
    ASSERT_EQ(sheet.rowCount(), 41);
    const QHash<QString, QString> fills = cellFills(exported.back());
    for (int r = 2; r <= 41; ++r) {
        ASSERT_EQ(sheet.cell(r, 4).type(), vk::VariantType::Double) << "row " << r;
        const double v = sheet.cell(r, 4).toDouble();
        EXPECT_DOUBLE_EQ(v, grid.gridModel()->value(r - 2, qty).toDouble()) << "row " << r;
        const QColor want = expected(v);
        EXPECT_EQ(fills.value(QStringLiteral("D%1").arg(r)),
                  want.isValid() ? QStringLiteral("FF%1").arg(want.rgb() & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper()
                                 : QString())
            << "row " << r << " value " << v;
        // The other columns of the row keep no fill.
        EXPECT_FALSE(fills.contains(QStringLiteral("A%1").arg(r)));
    }
    EXPECT_TRUE(main.BeginBusy());
    main.EndBusy();
}

TEST_F(QueryShapes, AQuerysDatesStayDatesForItsRulesAndInItsExport)
{
    SetQuery(QStringLiteral("SELECT FBillNo, FDate FROM POInStock ORDER BY FBillNo"), true);
    // Any day within a hundred years from now counts as more than -36500 days past.
    StoreRule(QStringLiteral("FDate"), QStringLiteral(u"日期"), 1,
              {QStringLiteral(u"如果 [日期] 过去多于 (-36500)"), QStringLiteral(u"把颜色设为： $00FFFF")});
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    auto params = AnswerParams(QString());
    TFChild *query = OpenStockQuery(main);
    ASSERT_NE(query, nullptr);
    ASSERT_GT(query->Cds1.recordCount(), 0);
    vk::DataGrid &grid = *query->DBGridEh1;
    const int day = grid.columns().indexOfField(QStringLiteral("FDate"));
    ASSERT_EQ(day, 1);
    EXPECT_TRUE(vk::isDateFieldType(query->Cds1.fieldByName(QStringLiteral("FDate")).dataType()));
    EXPECT_EQ(grid.gridModel()->cellColors(0, day).background, QColor(Qt::yellow));
    const vk::SheetData sheet = Export(*query);
    ASSERT_EQ(sheet.rowCount(), query->Cds1.recordCount() + 1);
    EXPECT_TRUE(sheet.cell(2, 2).isDateTime()) << sheet.text(2, 2).toStdString();
    EXPECT_EQ(cellFills(exported.back()).value(QStringLiteral("B2")), QStringLiteral("FFFFFF00"));
}

// A query whose columns follow its fields applies the user's layout rows after every run: a width
// changed in the settings dialog and cancelled stays out of them.
TEST_F(QueryShapes, AWidthChangedInACancelledSettingsDialogStaysOutOfTheNextRun)
{
    SetQuery(QStringLiteral("SELECT FNumber, FName FROM Item WHERE FNumber <= 'I0003' ORDER BY FNumber"), true);
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    auto params = AnswerParams(QString());
    TFChild *query = OpenStockQuery(main);
    ASSERT_NE(query, nullptr);
    vk::GridColumns &columns = query->DBGridEh1->columns();
    ASSERT_EQ(columns.count(), 2);
    const auto width = [&] { return columns.at(columns.indexOfField(QStringLiteral("FName"))).width; };
    const int before = width();
    {
        vk::ScopedModalHook settings([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
            auto *dialog = qobject_cast<TFDisplaySeting *>(r.form);
            if (!dialog)
                return vk::ModalResult::Cancel;
            vk::DataSet &rows = *dialog->Ds();
            EXPECT_TRUE(rows.locate(QStringLiteral("FieldName"), vk::Variant(QStringLiteral("FName"))));
            rows.edit();
            rows.fieldByName(QStringLiteral("FWidth")).setValue(before + 60);
            rows.post();
            dialog->Button2->click();
            return dialog->modalResult();
        });
        query->ActSeting->trigger();
    }
    EXPECT_EQ(width(), before);
    Run(*query);
    EXPECT_EQ(width(), before);
    EXPECT_EQ(d.proxy
                  ->GetVarDB(COMPANIES, QStringLiteral("select FWidth from GridSeting where UserID='AD' and "
                                                       "Moduleid='Zelvo0401' and FieldName='FName'"))
                  .toInt(),
              before);
    EXPECT_TRUE(boxes.empty()) << boxes.front().toStdString();
}
