// Laying reports out: master-detail data over pages, page bands and numbers, sums (of the
// report, of a sub-report, of a page), groups that keep together or break, rows per page filled
// up with blank rows, and data that does not fit the template.
#include "ReportFixture.h"

#include "report/ReportError.h"
#include "report/ReportLayout.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vk;
using namespace vk::testing;

namespace {
QStringList texts(const PreparedPage &page)
{
    QStringList out;
    for (const PageItem &item : page.items)
        if (item.kind == PageItem::Kind::Text && !item.text.isEmpty())
            out << item.text;
    return out;
}

int framesWithoutText(const PreparedPage &page)
{
    int n = 0;
    for (const PageItem &item : page.items)
        n += item.kind == PageItem::Kind::Text && item.border && item.text.isEmpty();
    return n;
}

TEST(ReportLayoutTest, MasterDetailRunsOverPagesWithRepeatedHeadersNumbersAndTotal)
{
    BillFixture data(20);
    Report r = BillFixture::billReport();
    ReportObject pageSum = fieldAt(80, 40, "FAmount", "'本页 '0.00", "Lines");
    pageSum.kind = ReportObjectKind::Sum;
    r.pageFooter->objects.append(pageSum);
    const PreparedReport out = layoutReport(r, data.pipelines, {});
    // 148 mm paper: 128 mm inside the margins, 20 for the page bands leave 108 for 18 rows.
    ASSERT_EQ(out.pages.size(), 2);
    const QStringList first = texts(out.pages[0]), second = texts(out.pages[1]);
    for (const QStringList &page : {first, second}) {
        EXPECT_TRUE(page.contains("PO-0001"));
        EXPECT_TRUE(page.contains("品名"));
    }
    EXPECT_TRUE(first.contains("页 1/2"));
    EXPECT_TRUE(second.contains("页 2/2"));
    EXPECT_TRUE(first.contains("item 1-18"));
    EXPECT_FALSE(first.contains("item 1-19"));
    EXPECT_TRUE(second.contains("item 1-19"));
    EXPECT_TRUE(second.contains("30.00"));
    // 1.5 × (1 + … + 20) = 315
    EXPECT_TRUE(second.contains("叁佰壹拾伍元整"));
    // Page sums add up the rows on their page: 1.5 × (1 + … + 18), 1.5 × (19 + 20).
    EXPECT_TRUE(first.contains("本页 256.50"));
    EXPECT_TRUE(second.contains("本页 58.50"));
    // The page footer sits at the bottom of the page.
    for (const PageItem &item : out.pages[0].items)
        if (item.text == "页 1/2") {
            EXPECT_DOUBLE_EQ(item.rect.bottom(), 148 - 10);
        }
    // The cursors are back where they were.
    EXPECT_EQ(data.master.recNo(), 1);
}

TEST(ReportLayoutTest, DetailLinesFollowTheirMasterRowAndSumsResetPerSubReport)
{
    BillFixture data(2, 3);
    Report r = BillFixture::billReport();
    r.pageHeader.reset();
    Band billRow;
    billRow.height = 6;
    billRow.objects = {fieldAt(0, 40, "FBillNo")};
    r.detail = billRow;
    Band subTotal;
    subTotal.height = 6;
    ReportObject sum = fieldAt(0, 40, "FAmount", "0.00");
    sum.kind = ReportObjectKind::Sum;
    subTotal.objects = {sum};
    r.subReports[0].footer = subTotal;
    const QStringList t = texts(layoutReport(r, data.pipelines, {}).pages.at(0));
    const QStringList expected = {
        "行号", "品名",     "金额", "PO-0001",  "1",        "item 1-1", "1.50",     "2",    "item 1-2",       "3.00",
        "4.50", "PO-0002",  "1",    "item 2-1", "1.50",     "2",        "item 2-2", "3.00", "4.50",           "PO-0003",
        "1",    "item 3-1", "1.50", "2",        "item 3-2", "3.00",     "4.50",     "合计", "壹拾叁元伍角整", "页 1/1"};
    EXPECT_EQ(t, expected);
}

TEST(ReportLayoutTest, RowsPerPageBreakAndShortPagesFillWithBlankRows)
{
    BillFixture data(7);
    Report r = BillFixture::billReport();
    r.subReports[0].detail.rowsPerPage = 5;
    r.subReports[0].detail.fillBlankRows = true;
    r.summary.reset();
    const PreparedReport out = layoutReport(r, data.pipelines, {});
    ASSERT_EQ(out.pages.size(), 2);
    EXPECT_TRUE(texts(out.pages[0]).contains("item 1-5"));
    EXPECT_FALSE(texts(out.pages[0]).contains("item 1-6"));
    EXPECT_EQ(framesWithoutText(out.pages[0]), 0);
    // Two rows of data and three blank rows of three framed cells each.
    EXPECT_TRUE(texts(out.pages[1]).contains("item 1-7"));
    EXPECT_EQ(framesWithoutText(out.pages[1]), 9);

    r.subReports[0].detail.fillBlankRows = false;
    EXPECT_EQ(framesWithoutText(layoutReport(r, data.pipelines, {}).pages[1]), 0);
}

// Master rows grouped by a field: headers, footers with the group's last row and its sum,
// keep-together, page breaks, and the header repeated on the page a group runs onto.
struct GroupFixture {
    DataSet rows;
    ReportPipelines pipelines;
    explicit GroupFixture(const QList<int> &groupSizes)
    {
        rows.createDataSet(
            {{"FDept", FieldType::String, 10}, {"FName", FieldType::String, 20}, {"FQty", FieldType::Integer}});
        for (int g = 0; g < groupSizes.size(); ++g)
            for (int i = 1; i <= groupSizes[g]; ++i)
                rows.appendRecord({QStringLiteral("D%1").arg(g + 1), QStringLiteral("n%1-%2").arg(g + 1).arg(i), i});
        pipelines.bind("Rows", &rows);
    }
    static Report report(bool keepTogether, bool pageBreak, bool reprint)
    {
        Report r;
        r.pipeline = "Rows";
        r.page.height = 100; // 80 mm of rows of 10 mm
        Band detail;
        detail.height = 10;
        detail.objects = {fieldAt(0, 40, "FName")};
        r.detail = detail;
        ReportGroup g;
        g.field = "FDept";
        g.keepTogether = keepTogether;
        Band header;
        header.height = 10;
        header.pageBreakBefore = pageBreak;
        header.reprintOnNewPage = reprint;
        header.objects = {fieldAt(0, 40, "FDept")};
        g.header = header;
        Band footer;
        footer.height = 10;
        ReportObject sum = fieldAt(40, 40, "FQty", "0");
        sum.kind = ReportObjectKind::Sum;
        footer.objects = {fieldAt(0, 40, "FName"), sum};
        g.footer = footer;
        r.groups = {g};
        return r;
    }
};

TEST(ReportLayoutTest, GroupsHeadersFootersAndSums)
{
    GroupFixture data({2, 1});
    const QList<PreparedPage> pages = layoutReport(GroupFixture::report(false, false, false), data.pipelines, {}).pages;
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(texts(pages[0]), QStringList({"D1", "n1-1", "n1-2", "n1-2", "3", "D2", "n2-1", "n2-1", "1"}));
}

TEST(ReportLayoutTest, GroupsKeepTogetherBreakAndRepeatTheirHeader)
{
    struct Case {
        bool keep, pageBreak, reprint;
        QList<int> sizes;
        QList<QStringList> pages;
    };
    const QList<Case> cases = {
        // 8 bands a page: the second group (5 bands) does not fit after the first (4 bands)...
        {false,
         false,
         false,
         {2, 3},
         {{"D1", "n1-1", "n1-2", "n1-2", "3", "D2", "n2-1", "n2-2", "n2-3"}, {"n2-3", "6"}}},
        // ...kept together it moves to the next page whole
        {true,
         false,
         false,
         {2, 3},
         {{"D1", "n1-1", "n1-2", "n1-2", "3"}, {"D2", "n2-1", "n2-2", "n2-3", "n2-3", "6"}}},
        // a group larger than a page is split anyway, its header repeated
        {true,
         false,
         true,
         {9},
         {{"D1", "n1-1", "n1-2", "n1-3", "n1-4", "n1-5", "n1-6", "n1-7"}, {"D1", "n1-8", "n1-9", "n1-9", "45"}}},
        // a page break before every group but the first on a page
        {false, true, false, {1, 1}, {{"D1", "n1-1", "n1-1", "1"}, {"D2", "n2-1", "n2-1", "1"}}},
    };
    for (const Case &c : cases) {
        GroupFixture data(c.sizes);
        const QList<PreparedPage> pages =
            layoutReport(GroupFixture::report(c.keep, c.pageBreak, c.reprint), data.pipelines, {}).pages;
        ASSERT_EQ(pages.size(), c.pages.size()) << c.keep << c.pageBreak << c.reprint;
        for (int p = 0; p < pages.size(); ++p)
            EXPECT_EQ(texts(pages[p]).join(u' ').toStdString(), c.pages[p].join(u' ').toStdString())
                << "page " << p + 1;
    }
}

TEST(ReportLayoutTest, PicturesComeFromABlobFieldOrAFileBesideTheTemplate)
{
    ensureReportApp();
    QTemporaryDir dir;
    QImage logo(40, 20, QImage::Format_RGB32);
    logo.fill(Qt::red);
    ASSERT_TRUE(logo.save(dir.filePath("logo.png")));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage(8, 8, QImage::Format_RGB32).save(&buffer, "PNG");

    DataSet rows;
    rows.createDataSet({{"FPic", FieldType::Blob}});
    rows.appendRecord({Variant::fromBytes(png)});
    rows.appendRecord({Variant::null()});
    ReportPipelines pipelines;
    pipelines.bind("Rows", &rows);
    Report r;
    r.pipeline = "Rows";
    Band detail;
    detail.height = 10;
    ReportObject fromField, fromFile;
    fromField.kind = fromFile.kind = ReportObjectKind::Picture;
    fromField.field = "FPic";
    fromFile.file = "logo.png";
    detail.objects = {fromField, fromFile};
    r.detail = detail;
    const QList<PageItem> items = layoutReport(r, pipelines, dir.path()).pages.at(0).items;
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0].image.size(), QSize(8, 8));
    EXPECT_EQ(items[1].image.size(), QSize(40, 20));
    EXPECT_TRUE(items[2].image.isNull()); // a Null blob shows nothing
    // A name that leaves the template's folder is refused even when the model was not loaded.
    r.detail->objects[1].file = "../logo.png";
    EXPECT_THROW(layoutReport(r, pipelines, dir.path()), ReportError);
}

TEST(ReportLayoutTest, DataThatDoesNotMatchTheTemplateIsNamed)
{
    BillFixture data(1);
    Report r = BillFixture::billReport();
    r.subReports[0].pipeline = "Missing";
    EXPECT_THROW(
        try { layoutReport(r, data.pipelines, {}); } catch (const ReportError &e) {
            // in the user's words
            EXPECT_EQ(e.message(), QStringLiteral(u"报表的数据管道“Missing”没有数据"));
            throw;
        },
        ReportError);
    r = BillFixture::billReport();
    r.subReports[0].detail.objects.append(fieldAt(0, 10, "FNoSuchField"));
    try {
        layoutReport(r, data.pipelines, {});
        FAIL();
    } catch (const ReportError &e) {
        EXPECT_EQ(e.message(), QStringLiteral(u"报表的数据中没有字段“FNoSuchField”"));
    }
    // Objects on fields of the wrong kind: a picture of numbers, a sum of texts.
    for (ReportObjectKind kind : {ReportObjectKind::Picture, ReportObjectKind::Sum}) {
        r = BillFixture::billReport();
        ReportObject o = fieldAt(0, 10, kind == ReportObjectKind::Picture ? "FAmount" : "FItem");
        o.kind = kind;
        r.subReports[0].footer = Band{.height = 6, .objects = {o}};
        try {
            layoutReport(r, data.pipelines, {});
            ADD_FAILURE();
        } catch (const ReportError &e) {
            EXPECT_EQ(e.message(), kind == ReportObjectKind::Picture
                                       ? QStringLiteral(u"字段“FAmount”不是图片字段，不能作图片")
                                       : QStringLiteral(u"字段“FItem”不是数字字段，不能合计"));
        }
    }
    // A band taller than the page still prints (cut), rather than asking for pages for ever.
    r = BillFixture::billReport();
    r.subReports[0].detail.height = 500;
    EXPECT_EQ(layoutReport(r, data.pipelines, {}).pages.size(), 2);
}
} // namespace
