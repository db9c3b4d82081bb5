// Word-wrapped texts: a stretching band grows to hold their lines (with the row's other cells),
// a band without stretch (or a page band) keeps its height, and a grown band that no longer fits
// goes to the next page. The two settings survive the template file.
#include "ReportFixture.h"

#include "report/ReportLayout.h"
#include "report/ReportTemplate.h"

#include <gtest/gtest.h>

using namespace vk;
using namespace vk::testing;

namespace {
struct WrapFixture : ::testing::Test {
    DataSet rows;
    ReportPipelines pipelines;

    void SetUp() override
    {
        ensureReportApp();
        rows.createDataSet({{"FNo", FieldType::Integer}, {"FNote", FieldType::String, 2000}});
        rows.appendRecord({1, QString("short")});
        rows.appendRecord({2, QString("a long note that needs many lines ").repeated(6)});
        rows.appendRecord({3, QString("short")});
        rows.first();
        pipelines.bind("Rows", &rows);
    }

    static Report report(bool stretch)
    {
        Report r;
        r.pipeline = "Rows";
        r.page.height = 120;
        Band detail;
        detail.height = 6;
        detail.stretch = stretch;
        ReportObject no = fieldAt(0, 20, "FNo");
        ReportObject note = fieldAt(20, 40, "FNote");
        note.wordWrap = true;
        detail.objects = {no, note};
        r.detail = detail;
        return r;
    }

    // The items of the row whose number is shown, on whichever page.
    static QList<PageItem> rowItems(const PreparedReport &pages, const QString &no, int *page = nullptr)
    {
        for (int p = 0; p < pages.pages.size(); ++p) {
            const QList<PageItem> &items = pages.pages[p].items;
            for (int i = 0; i + 1 < items.size(); ++i)
                if (items[i].text == no) {
                    if (page)
                        *page = p;
                    return {items[i], items[i + 1]};
                }
        }
        return {};
    }
};
} // namespace

TEST_F(WrapFixture, StretchingBandGrowsWithItsWrappedTextAndTheRowsCells)
{
    const PreparedReport pages = layoutReport(report(true), pipelines, {});
    const QList<PageItem> first = rowItems(pages, "1"), second = rowItems(pages, "2"), third = rowItems(pages, "3");
    ASSERT_EQ(second.size(), 2);
    EXPECT_DOUBLE_EQ(first[1].rect.height(), 6) << "a text that fits keeps the band's height";
    EXPECT_TRUE(second[1].wordWrap);
    EXPECT_GT(second[1].rect.height(), 12) << "many lines";
    EXPECT_DOUBLE_EQ(second[0].rect.height(), second[1].rect.height()) << "the row's other cell grows with it";
    EXPECT_NEAR(third[0].rect.top(), second[0].rect.top() + second[1].rect.height(), 1e-9);
}

TEST_F(WrapFixture, BandWithoutStretchKeepsItsHeight)
{
    const PreparedReport pages = layoutReport(report(false), pipelines, {});
    const QList<PageItem> second = rowItems(pages, "2"), third = rowItems(pages, "3");
    ASSERT_EQ(second.size(), 2);
    EXPECT_DOUBLE_EQ(second[1].rect.height(), 6);
    EXPECT_NEAR(third[0].rect.top(), second[0].rect.top() + 6, 1e-9);

    // A page header keeps its height even when it asks to stretch: the page is laid out around it.
    Report r = report(false);
    Band header;
    header.height = 6;
    header.stretch = true;
    ReportObject title = textAt(0, 0, 40, QString("a long title that needs many lines ").repeated(6));
    title.wordWrap = true;
    header.objects = {title};
    r.pageHeader = header;
    const PreparedReport withHeader = layoutReport(r, pipelines, {});
    const QList<PageItem> &top = withHeader.pages[0].items;
    ASSERT_GE(top.size(), 3);
    EXPECT_DOUBLE_EQ(top[0].rect.height(), 6);
    EXPECT_DOUBLE_EQ(top[1].rect.top(), r.page.marginTop + 6) << "the first row right below the header";
}

TEST_F(WrapFixture, GrownBandThatNoLongerFitsGoesToTheNextPage)
{
    Report r = report(true);
    r.page.height = 20 + 6 + 10; // margins, the first row and 10 mm: the long row does not fit
    const PreparedReport pages = layoutReport(r, pipelines, {});
    int firstPage = -1, secondPage = -1;
    rowItems(pages, "1", &firstPage);
    const QList<PageItem> second = rowItems(pages, "2", &secondPage);
    EXPECT_EQ(firstPage, 0);
    EXPECT_EQ(secondPage, 1);
    ASSERT_EQ(second.size(), 2);
    EXPECT_DOUBLE_EQ(second[0].rect.top(), r.page.marginTop);
}

TEST_F(WrapFixture, SettingsSurviveTheTemplateFile)
{
    const Report r = report(true);
    EXPECT_EQ(loadReportTemplate(saveReportTemplate(r)), r);
}
