// A user presses F7 on the lines of a new 物料申请单 opened from its list: the picture column shows
// the picture box beside the cell, the drawing column takes the chosen file, and the parameter
// column shows the parameter controls its text names.
#include "ModuleFixture.h"

#include "bills/UBill.h"
#include "dataset/Field.h"
#include "forms/FileDialogs.h"
#include "grid/DataGrid.h"

#include <QAction>
#include <QGroupBox>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

namespace {

// Fixture for one road through a material request's lines. The bill reaches the test as a modal
// request, so it is driven from inside a modal hook.
class FloatBoxRoad : public ModuleServer {
protected:
    // Moves the current cell to the named field's column, keeping the current row, then focuses
    // the grid and presses F7 there.
    static void F7At(vk::DataGrid &grid, const char *field)
    {
        grid.setCurrentCell(grid.currentIndex().row(), grid.columns().indexOfField(QString::fromLatin1(field)));
        grid.setFocus();
        QTest::keyClick(&grid, Qt::Key_F7);
    }

    // Held by the fixture, so the hook installed in the test stays in place until the fixture is
    // destroyed, well after the click that opens the bill returns.
    std::unique_ptr<vk::ScopedModalHook> watch;
};

} // namespace

TEST_F(FloatBoxRoad, F7OnTheLinesOfAMaterialRequest)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *requests = OpenList(main, QStringLiteral(u"Zelvo0110 物料申请单;标准单据"));
    ASSERT_NE(requests, nullptr);

    bool shown = false, picture = false, params = false;
    QString title, drawing;
    // Every file request is answered with one fixed path, which the drawing column must then hold.
    vk::ScopedFileDialogHook files(
        [](const vk::FileDialogRequest &) { return std::optional<QString>(QStringLiteral("/data/drawing-7.pdf")); });
    // Message boxes are recorded and answered No for Yes/No questions and Ok otherwise. Any form
    // other than a bill is cancelled, and the bill runs every step before it closes.
    watch = std::make_unique<vk::ScopedModalHook>([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box) {
            boxes.push_back(r.box->text);
            return r.box->buttons == vk::MsgButtons::YesNo ? vk::ModalResult::No : vk::ModalResult::Ok;
        }
        auto *bill = qobject_cast<TFBILL *>(r.form);
        if (!bill)
            return vk::ModalResult::Cancel;
        shown = true;
        bill->show();
        bill->activateWindow();
        vk::DataGrid *grid = bill->FCdss;
        vk::DataSet &ds = *grid->dataSet();
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Down); // the first line
        ds.fieldByName(QStringLiteral("FItem")).setValue(QStringLiteral("I0010"));
        ds.fieldByName(QStringLiteral("FQty")).setValue(2);
        ds.fieldByName(QStringLiteral("BASERemark")).setValue(QStringLiteral(u"[交货方式][包装说明]"));
        ds.post();

        F7At(*grid, "FPicture");
        picture = bill->IMAGEGB->isVisible();
        title = bill->IMAGEGB->title();
        bill->Button1Click();

        F7At(*grid, "FDrawing");
        drawing = ds.fieldByName(QStringLiteral("FDrawing")).asString();

        F7At(*grid, "BASERemark");
        // Both parameter controls are found by object name among the group box's children, and the
        // group box must be visible.
        params = bill->GroupParams->isVisible() &&
                 bill->GroupParams->findChild<QWidget *>(QStringLiteral("ComParamF01")) != nullptr &&
                 bill->GroupParams->findChild<QWidget *>(QStringLiteral("ComParamF02")) != nullptr;
        // Any edit still open is cancelled, so the dataset is in Browse when the close action
        // runs.
        if (ds.state() != vk::DataSetState::Browse)
            ds.cancel();
        bill->Action(QStringLiteral("ActClose"))->trigger();
        // The bill's modal result becomes the hook's answer to the modal request.
        return bill->modalResult();
    });
    // The hook runs while this click is handled, so every flag is set by the time it returns.
    QTest::mouseClick(ListButton(*requests, QStringLiteral(u"添加")), Qt::LeftButton);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(picture);
    EXPECT_EQ(title, QStringLiteral(u"图片"));
    EXPECT_EQ(drawing, QStringLiteral("/data/drawing-7.pdf"));
    EXPECT_TRUE(params);
}
