// The preview package loaded as the client loads it and its form made by class
// name: what it reads from and writes back to the hand-over globals, its keys
// and its paging.
#include "LumenoFixture.h"

#include "print/UnitPub.h"
#include "report/ReportTemplate.h"

#include "dataset/DataSet.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace lumeno::testing;

namespace {

// Each test loads the package, fills the hand-over globals with a 30-row master and a fresh
// template, and creates the form through the package's factory.
class LumenoForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureApp();
        QString error;
        create_ = loadPreviewPackage(&error);
        ASSERT_NE(create_, nullptr) << error.toStdString();
        // 30 items on small pages: two pages.
        vk::DataSet master;
        master.createDataSet({{"VKI", vk::FieldType::Integer}, {"FItem", vk::FieldType::String, 20}});
        for (int i = 1; i <= 30; ++i)
            master.appendRecord({i, QStringLiteral("item %1").arg(i)});
        Data = vk::Variant::fromBytes(master.data());
        // Twenty detail slots with DataCount 0, so none of them is bound.
        Datas = vk::VariantList(20);
        DataCount = 0;
        ReportFile = dir_.filePath(QStringLiteral(u"T01打印.rtm"));
        vk::Report r;
        r.pipeline = QStringLiteral("ppDBPipeline1");
        // A page 120 high holds at most 24 rows 5 high, so the 30 items need two pages.
        r.page.width = 100, r.page.height = 120;
        vk::ReportObject item;
        item.kind = vk::ReportObjectKind::Field;
        item.field = QStringLiteral("FItem");
        item.width = 60, item.height = 5;
        r.detail = vk::Band{};
        r.detail->height = 5;
        r.detail->objects = {item};
        vk::saveReportTemplateFile(r, ReportFile);
        // SaveExcelFile holds the bill name that the printed PDF carries as its title.
        SaveExcelFile = QStringLiteral("CG0001");
    }

    // The factory gets no parent, and the test owns the dialog it returns.
    std::unique_ptr<QDialog> form() { return std::unique_ptr<QDialog>(create_(nullptr)); }
    template <typename T>
    static T *child(QDialog &f, const char *name)
    {
        return f.findChild<T *>(QString::fromLatin1(name));
    }

    FormClassFactory create_ = nullptr;
    QTemporaryDir dir_;
};

TEST_F(LumenoForm, RendersTheTemplateOverTheMasterAndPages)
{
    // Set to 5 beforehand, so the check below shows that creating a form resets it.
    PrintCount = 5;
    auto f = form();
    EXPECT_EQ(f->objectName(), QStringLiteral("Fprint"));
    EXPECT_EQ(f->windowTitle(), QStringLiteral(u"打印预览"));
    EXPECT_EQ(PrintCount, 0) << "a new preview has printed nothing";
    auto *page = child<QLineEdit>(*f, "mskPreviewPage");
    auto *percent = child<QLineEdit>(*f, "mskPreviewPercentage");
    EXPECT_EQ(page->text(), QStringLiteral("1"));
    EXPECT_TRUE(percent->text().endsWith(QStringLiteral(" %")));
    EXPECT_TRUE(child<QToolButton>(*f, "spbPreviewWidth")->isChecked());
    child<QToolButton>(*f, "spbPreviewLast")->click();
    EXPECT_EQ(page->text(), QStringLiteral("2")) << "30 items fill two pages";
    page->setText(QStringLiteral("1"));
    // Return in the page box goes to the typed page, so Next from page 1 lands on 2.
    QTest::keyClick(page, Qt::Key_Return);
    child<QToolButton>(*f, "spbPreviewNext")->click();
    EXPECT_EQ(page->text(), QStringLiteral("2"));
    child<QToolButton>(*f, "spbPreviewFirst")->click();
    EXPECT_EQ(page->text(), QStringLiteral("1"));

    // A typed zoom applies on Return and turns off fit-to-width; text that is no number falls back
    // to 100.
    percent->setText(QStringLiteral("150 %"));
    QTest::keyClick(percent, Qt::Key_Return);
    EXPECT_EQ(percent->text(), QStringLiteral("150 %"));
    EXPECT_FALSE(child<QToolButton>(*f, "spbPreviewWidth")->isChecked());
    percent->setText(QStringLiteral("abc"));
    QTest::keyClick(percent, Qt::Key_Return);
    EXPECT_EQ(percent->text(), QStringLiteral("100 %")) << "a text that is no number zooms to 100";
    child<QToolButton>(*f, "spbPreview100Percent")->click();
    EXPECT_TRUE(child<QToolButton>(*f, "spbPreview100Percent")->isChecked());
    EXPECT_FALSE(child<QToolButton>(*f, "spbPreviewWhole")->isChecked());
}

TEST_F(LumenoForm, CtrlF1AloneTogglesTheDesignButtonAndEscCloses)
{
    auto f = form();
    auto *design = child<QToolButton>(*f, "SpeedButton1");
    EXPECT_TRUE(design->isHidden());
    auto *page = child<QLineEdit>(*f, "mskPreviewPage");
    // Ctrl+Shift+F1 does nothing. Ctrl+F1 alone shows the design button, and pressing it again,
    // here with the toolbar panel focused, hides it.
    QTest::keyClick(page, Qt::Key_F1, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(design->isHidden());
    QTest::keyClick(page, Qt::Key_F1, Qt::ControlModifier);
    EXPECT_FALSE(design->isHidden());
    f->show();
    auto *bar = child<QWidget>(*f, "pnlPreviewBar");
    bar->setFocus();
    QTest::keyClick(bar, Qt::Key_F1, Qt::ControlModifier);
    EXPECT_TRUE(design->isHidden());
    // Set beforehand, so closing with Esc must clear it when the template file did not change.
    UPdateFile = true;
    QTest::keyClick(page, Qt::Key_Escape);
    EXPECT_EQ(f->result(), QDialog::Rejected);
    EXPECT_FALSE(UPdateFile) << "the template did not change";
}

TEST_F(LumenoForm, ChangedTemplateIsReportedAtClose)
{
    auto f = form();
    QFile file(ReportFile);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Only the file's modification time changes, moved a minute ahead; that alone must set
    // UPdateFile at close.
    file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
    file.close();
    f->reject();
    EXPECT_TRUE(UPdateFile);
}

TEST_F(LumenoForm, EachPressOfPrintCountsAndPrintsToThePrinter)
{
    auto f = form();
    const QString pdf = dir_.filePath(QStringLiteral("out.pdf"));
    answerNextPrintDialog(QString()); // cancelled: still counted
    child<QToolButton>(*f, "spbPreviewPrint")->click();
    EXPECT_EQ(PrintCount, 1);
    EXPECT_FALSE(QFile::exists(pdf));
    answerNextPrintDialog(pdf);
    child<QToolButton>(*f, "spbPreviewPrint")->click();
    EXPECT_EQ(PrintCount, 2);
    EXPECT_TRUE(QFile::exists(pdf));
    // The page and title checks run only where pdftotext is installed; the second page must hold
    // the last item.
    if (havePdfToText()) {
        const QStringList pages = pdfPages(pdf);
        ASSERT_EQ(pages.size(), 2);
        EXPECT_TRUE(pages[1].contains(QStringLiteral("item 30")));
        EXPECT_EQ(pdfTitle(pdf), QStringLiteral("CG0001")) << "the job is named after the bill";
    }
}

TEST_F(LumenoForm, MissingTemplateLeavesTheViewerEmpty)
{
    // With no template file, the viewer shows page 0 even after Last, and closing reports no
    // change.
    ReportFile = dir_.filePath(QStringLiteral("none.rtm"));
    auto f = form();
    child<QToolButton>(*f, "spbPreviewLast")->click();
    EXPECT_EQ(child<QLineEdit>(*f, "mskPreviewPage")->text(), QStringLiteral("0"));
    f->reject();
    EXPECT_FALSE(UPdateFile);
}

TEST_F(LumenoForm, DamagedTemplateOrPacketEndsTheCreationWithItsReason)
{
    QFile file(ReportFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A negative band height must fail creation with an error that names the field path.
    file.write(R"({"format": "zelvo-report", "version": 1, "bands": {"detail": {"height": -1}}})");
    file.close();
    try {
        form();
        FAIL() << "a damaged template was shown";
    } catch (const std::exception &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("bands.detail.height"))) << e.what();
    }
    // Data that is not a packet also makes creation throw.
    Data = vk::Variant::fromBytes("not a packet");
    EXPECT_THROW(form(), std::exception);
}

} // namespace

TEST_F(LumenoForm, DesignButtonEditsTheTemplateOverThePreviewsData)
{
    auto f = form();
    f->show();
    QTest::keyClick(child<QLineEdit>(*f, "mskPreviewPage"), Qt::Key_F1, Qt::ControlModifier);
    // The template's bytes before designing, kept to show that the save wrote a different file.
    const QByteArray before = [this] {
        QFile file(ReportFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    // The designer is the package's own copy of the class: found by its name, not by a cast.
    bool designed = false;
    // A zero-delay timer runs once the click's modal loop starts. It adds a text object, saves,
    // and accepts the dialog.
    QTimer::singleShot(0, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        EXPECT_STREQ(modal->metaObject()->className(), "vk::ReportDesignerDialog");
        auto *toolBar = modal->findChild<QWidget *>(QStringLiteral("designToolBar"));
        ASSERT_NE(toolBar, nullptr);
        modal->findChild<QAction *>(QStringLiteral("actText"))->trigger();
        modal->findChild<QAction *>(QStringLiteral("actSave"))->trigger();
        designed = true;
        static_cast<QDialog *>(modal)->accept();
    });
    child<QToolButton>(*f, "SpeedButton1")->click();
    ASSERT_TRUE(designed);
    QFile file(ReportFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray after = file.readAll();
    EXPECT_NE(after, before) << "the designer saved in place";
    EXPECT_NO_THROW(vk::loadReportTemplateFile(ReportFile));
    // After designing, the preview is back on page 1.
    EXPECT_EQ(child<QLineEdit>(*f, "mskPreviewPage")->text(), QStringLiteral("1"));
    QTest::keyClick(child<QLineEdit>(*f, "mskPreviewPage"), Qt::Key_Escape);
    EXPECT_TRUE(UPdateFile) << "a template designed from the preview goes back to the server";
}
