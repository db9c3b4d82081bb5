// The end-user designer driven as a user would: a field taken from the field list, dragged,
// given the upper-case money format, saved, opened again and printed; alignment, deletion and
// undo; the offered display formats; a template the loader would refuse is never written.
#include "ReportFixture.h"

#include "report/DesignerBandItem.h"
#include "report/DesignerFieldList.h"
#include "report/DesignerObjectItem.h"
#include "report/DesignerPropertyPanel.h"
#include "report/DisplayFormats.h"
#include "report/ReportDesigner.h"
#include "report/ReportDesignerDialog.h"
#include "report/ReportLayout.h"
#include "report/ReportTemplate.h"

#include "forms/ModalHook.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGraphicsView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

using namespace vk;
using namespace vk::testing;

namespace {
const BandRef kDetail{BandRef::Section::Detail, 0};

struct DesignerFixture : ::testing::Test {
    DataSet master, lines;
    ReportPipelines pipelines;
    QTemporaryDir dir;
    std::unique_ptr<ReportDesigner> designer;

    void SetUp() override
    {
        ensureReportApp();
        master.createDataSet(
            {{"VKI", FieldType::Integer}, {"FBillNo", FieldType::String, 20}, {"FAmount", FieldType::Float}});
        master.appendRecord({1, "PO-1", 1005.07});
        master.first();
        lines.createDataSet(
            {{"DMASVKI", FieldType::Integer}, {"FEntryID", FieldType::Integer}, {"FQty", FieldType::Float}});
        lines.appendRecord({1, 1, 2.0});
        lines.appendRecord({1, 2, 3.5});
        pipelines.bind("ppDBPipeline1", &master);
        pipelines.bind("ppDBPipelin1", &lines);
        pipelines.link("ppDBPipelin1", "ppDBPipeline1", "VKI", "DMASVKI;FEntryID");
        designer = std::make_unique<ReportDesigner>();
        designer->resize(1200, 800);
        designer->setPipelines(&pipelines, {"ppDBPipeline1"});
        designer->setReport(ReportDesigner::blankReport("ppDBPipeline1"));
        designer->setFileName(dir.filePath("bill.rtm"));
        designer->show();
    }

    const Band &detail() const { return *bandOf(designer->report(), kDetail); }
    QAction *action(const char *name) const { return designer->toolBar()->findChild<QAction *>(name); }
};

QStringList pageTexts(const PreparedReport &pages)
{
    QStringList out;
    for (const PreparedPage &page : pages.pages)
        for (const PageItem &item : page.items)
            out.append(item.text);
    return out;
}
} // namespace

TEST_F(DesignerFixture, FieldPlacedMovedFormattedSavedReopenedAndPrinted)
{
    designer->scene()->setCurrentBand(kDetail);
    QTreeWidgetItem *amount = designer->fieldList()->fieldItem("ppDBPipeline1", "FAmount");
    ASSERT_NE(amount, nullptr);
    emit designer->fieldList()->itemDoubleClicked(amount, 0);
    ASSERT_EQ(detail().objects.size(), 1);
    const ReportObject placed = detail().objects[0];
    EXPECT_EQ(placed.kind, ReportObjectKind::Field);
    EXPECT_EQ(placed.field, "FAmount");
    EXPECT_EQ(placed.pipeline, "") << "the band's own pipeline is not named";
    EXPECT_EQ(placed.align, TextAlign::Right);

    // Dragged 20 mm to the right with the mouse.
    DesignerObjectItem *item = designer->scene()->itemOf({kDetail, 0});
    ASSERT_NE(item, nullptr);
    QGraphicsView *view = designer->view();
    const QPoint from = view->mapFromScene(item->mapToScene(item->rect().center()));
    const QPoint to = from + QPoint(qRound(20 * kDesignerPixelsPerMm), 0);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(view->viewport(), to);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to);
    EXPECT_NEAR(detail().objects[0].x, placed.x + 20, 0.6);
    EXPECT_EQ(detail().objects[0].y, placed.y);

    // The format list ends with the upper-case money words.
    designer->scene()->selectObjects({{kDetail, 0}});
    auto *format = designer->propertyPanel()->findChild<QComboBox *>("cbFormat");
    ASSERT_NE(format, nullptr);
    const int upper = format->findText(QStringLiteral("拾元"));
    ASSERT_EQ(upper, format->count() - 1);
    format->setCurrentIndex(upper);
    emit format->activated(upper);
    EXPECT_EQ(detail().objects[0].format, QStringLiteral("大写"));

    // Each step undoes on its own.
    designer->scene()->undoStack()->undo();
    EXPECT_EQ(detail().objects[0].format, "");
    designer->scene()->undoStack()->redo();
    EXPECT_EQ(detail().objects[0].format, QStringLiteral("大写"));

    ASSERT_TRUE(designer->isModified());
    action("actSave")->trigger();
    EXPECT_FALSE(designer->isModified());
    const Report saved = designer->report();

    ReportDesigner reopened;
    ASSERT_TRUE(reopened.openFile(dir.filePath("bill.rtm")));
    EXPECT_EQ(reopened.report(), saved);
    const PreparedReport pages = layoutReport(reopened.report(), pipelines, dir.path());
    EXPECT_TRUE(pageTexts(pages).contains(QStringLiteral("壹仟零伍元零柒分")));
}

TEST_F(DesignerFixture, AlignDeleteAndMovesStayInsideTheBandAndUndo)
{
    designer->scene()->setCurrentBand(kDetail);
    action("actText")->trigger();
    action("actText")->trigger();
    ASSERT_EQ(detail().objects.size(), 2);
    EXPECT_NE(detail().objects[0].x, detail().objects[1].x);

    designer->scene()->selectObjects({{kDetail, 0}, {kDetail, 1}});
    action("actAlignLeft")->trigger();
    EXPECT_EQ(detail().objects[1].x, detail().objects[0].x);

    // Far moves stop at the band's edges (detail band 6 mm high, objects 6 mm high).
    designer->scene()->moveSelected(10000, 50);
    for (const ReportObject &o : detail().objects) {
        EXPECT_LE(o.x + o.width, 190.0 + 1e-9);
        EXPECT_EQ(o.y, 0);
    }

    action("actDelete")->trigger();
    EXPECT_TRUE(detail().objects.isEmpty());
    designer->scene()->undoStack()->undo();
    EXPECT_EQ(detail().objects.size(), 2);
    EXPECT_EQ(designer->scene()->selectedObjects().size(), 2) << "undo gives the selection back";
}

TEST_F(DesignerFixture, CornerDragResizesArrowKeysMoveAndTheStripSetsTheBandHeight)
{
    designer->setReport([] {
        Report r = ReportDesigner::blankReport("ppDBPipeline1");
        r.detail->height = 20;
        return r;
    }());
    designer->scene()->setCurrentBand(kDetail);
    action("actBox")->trigger(); // 30 x 10 mm, selected
    const ReportObject box = detail().objects[0];
    DesignerObjectItem *item = designer->scene()->itemOf({kDetail, 0});
    ASSERT_TRUE(item && item->isSelected());
    QGraphicsView *view = designer->view();
    const QPoint corner = view->mapFromScene(item->mapToScene(item->rect().bottomRight()));
    const QPoint to = corner + QPoint(qRound(10 * kDesignerPixelsPerMm), qRound(40 * kDesignerPixelsPerMm));
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, corner);
    QTest::mouseMove(view->viewport(), to);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to);
    EXPECT_NEAR(detail().objects[0].width, box.width + 10, 0.6);
    EXPECT_EQ(detail().objects[0].height, 20) << "no taller than the band";
    EXPECT_EQ(detail().objects[0].x, box.x) << "resizing does not move";

    view->setFocus();
    designer->scene()->setFocus();
    QTest::keyClick(view->viewport(), Qt::Key_Right);
    EXPECT_DOUBLE_EQ(detail().objects[0].x, box.x + kDesignerSnapMm);
    QTest::keyClick(view->viewport(), Qt::Key_Delete);
    EXPECT_TRUE(detail().objects.isEmpty());

    // The band's caption strip drags the band's height; the bands below follow.
    const DesignerBandItem *band = designer->scene()->bandItem(kDetail);
    const QPointF summaryTop = designer->scene()->bandItem({BandRef::Section::Summary, 0})->scenePos();
    const QPoint strip = view->mapFromScene(band->mapToScene(QPointF(50, band->rect().bottom() + 5)));
    const QPoint lower = strip + QPoint(0, qRound(10 * kDesignerPixelsPerMm));
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, strip);
    QTest::mouseMove(view->viewport(), lower);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, lower);
    EXPECT_NEAR(detail().height, 30, 0.6);
    EXPECT_NEAR(designer->scene()->bandItem({BandRef::Section::Summary, 0})->scenePos().y(),
                summaryTop.y() + 10 * kDesignerPixelsPerMm, 3);
    designer->scene()->undoStack()->undo();
    EXPECT_EQ(detail().height, 20);
}

TEST_F(DesignerFixture, ClosingWithChangesAsksToSave)
{
    struct Case {
        ModalResult answer;
        bool closed, saved;
    } cases[] = {{ModalResult::Cancel, false, false}, {ModalResult::No, true, false}, {ModalResult::Yes, true, true}};
    for (const Case &c : cases) {
        QFile::remove(dir.filePath("bill.rtm"));
        ReportDesignerDialog dialog;
        dialog.designer()->setFileName(dir.filePath("bill.rtm"));
        dialog.designer()->addObject(ReportObjectKind::Text);
        dialog.show();
        int asked = 0;
        ScopedModalHook hook([&](ModalRequest &r) -> std::optional<ModalResult> {
            asked += r.box != nullptr;
            return c.answer;
        });
        dialog.reject();
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(dialog.isVisible(), !c.closed);
        EXPECT_EQ(QFile::exists(dir.filePath("bill.rtm")), c.saved);
    }
    ReportDesignerDialog unchanged;
    unchanged.show();
    ScopedModalHook never([](ModalRequest &) -> std::optional<ModalResult> {
        ADD_FAILURE() << "nothing to ask";
        return ModalResult::Ok;
    });
    unchanged.reject();
    EXPECT_FALSE(unchanged.isVisible());
}

TEST_F(DesignerFixture, SubReportsGroupsAndPageFromTheToolBarAndPanel)
{
    DesignerFieldList *fields = designer->fieldList();
    fields->setCurrentItem(fields->fieldItem("ppDBPipelin1", "FQty"));
    action("actSubReport")->trigger();
    ASSERT_EQ(designer->report().subReports.size(), 1);
    const BandRef subDetail{BandRef::Section::SubDetail, 0};
    EXPECT_EQ(designer->scene()->currentBand(), subDetail);
    action("actField")->trigger();
    const Band &lineBand = designer->report().subReports[0].detail;
    ASSERT_EQ(lineBand.objects.size(), 1);
    EXPECT_EQ(lineBand.objects[0].pipeline, "") << "the sub-report's own pipeline";

    designer->scene()->setCurrentBand({BandRef::Section::Summary, 0});
    action("actSum")->trigger();
    EXPECT_EQ(designer->report().summary->objects.value(0).pipeline, "ppDBPipelin1");

    fields->setCurrentItem(fields->fieldItem("ppDBPipeline1", "FBillNo"));
    action("actGroup")->trigger();
    ASSERT_EQ(designer->report().groups.size(), 1);
    EXPECT_EQ(designer->report().groups[0].field, "FBillNo");

    auto *height = designer->propertyPanel()->findChild<QDoubleSpinBox *>("spPageHeight");
    ASSERT_NE(height, nullptr);
    height->setValue(148);
    EXPECT_EQ(designer->report().page.height, 148);

    const PreparedReport pages = designer->layout();
    const QStringList texts = pageTexts(pages);
    EXPECT_TRUE(texts.contains("2") && texts.contains("3.5")) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains("5.5")) << "the lines' sum";

    action("actRemoveBand")->trigger(); // the group header is current
    EXPECT_TRUE(designer->report().groups.isEmpty());
    EXPECT_EQ(designer->report().subReports.size(), 1);
}

TEST_F(DesignerFixture, TemplateTheLoaderWouldRefuseIsNotWritten)
{
    designer->scene()->setCurrentBand(kDetail);
    action("actPicture")->trigger(); // neither a file nor a field yet
    QStringList messages;
    ScopedModalHook hook([&](ModalRequest &r) -> std::optional<ModalResult> {
        if (r.box)
            messages.append(r.box->text);
        return ModalResult::Ok;
    });
    EXPECT_FALSE(designer->save());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral(u"图片须有且只有其中之一"))) << messages[0].toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("bill.rtm")));
    EXPECT_TRUE(designer->isModified());
}

TEST(DisplayFormats, NumbersEndWithUpperCaseMoneyWords)
{
    for (FieldType type :
         {FieldType::Integer, FieldType::Float, FieldType::Currency, FieldType::Bcd, FieldType::LargeInt}) {
        const QList<OfferedFormat> formats = offeredDisplayFormats(type);
        ASSERT_EQ(formats.size(), 10) << fieldTypeName(type).toStdString();
        EXPECT_EQ(formats.last().caption, QStringLiteral("拾元"));
        EXPECT_EQ(formats.last().pattern, QStringLiteral("大写"));
    }
    EXPECT_TRUE(offeredDisplayFormats(FieldType::String).isEmpty());
    EXPECT_EQ(displayPatternOf(QStringLiteral("拾元"), FieldType::Float), QStringLiteral("大写"));
    EXPECT_EQ(displayPatternOf("#,##0.000", FieldType::Float), "#,##0.000");
}
