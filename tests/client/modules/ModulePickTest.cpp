// The pick of one record from a module's list: found by class id or module
// number, positioned on the current value, confirmed by Enter.
#include "ShellFixture.h"

#include "connection/LoginContext.h"
#include "dataset/Field.h"
#include "forms/Form.h"
#include "grid/DataGrid.h"
#include "modules/ChildForm.h"
#include "modules/ModulePick.h"
#include "modules/UChild.h"

#include <QAction>
#include <QScreen>
#include <QToolBar>
#include <QCoreApplication>
#include <QKeyEvent>

namespace {

// Answers the boxes as the fixture does; on the picker, records the row it
// was positioned on, moves to row `pickRow` and presses Enter (or cancels).
struct PickerDriver {
    // A reference to the fixture's list, so the texts of message boxes the hook answers land where
    // the tests check that none appeared; the driver must not outlive the fixture.
    std::vector<QString> &boxes;
    // A record number as setRecNo takes it, counted from 1, so the 3 used below moves to the third
    // row.
    int pickRow = 0; // 0: cancel
    // Counts every modal form request, including those cancelled for want of a list, so the
    // unknown-module checks can prove nothing modal was asked for.
    int forms = 0;
    // Both keep the value from the last pick until they are overwritten; a cancelled pick sets
    // positionedOn but leaves picked as it was.
    QString positionedOn{}, picked{};
    // Stays as it was when the form has no screen to measure against.
    bool placed = false; // sized and centred on the screen

    // The lambda captures this, so the driver must outlive the ScopedModalHook that holds it.
    vk::ModalHook hook()
    {
        return [this](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
            if (r.box) {
                boxes.push_back(r.box->text);
                return vk::ModalResult::Ok;
            }
            ++forms;
            auto *form = qobject_cast<vk::Form *>(r.form);
            if (form && form->screen()) {
                bool maximized = false;
                // On a screen small enough for maximized to come back true, only the maximized
                // state counts; otherwise the form's geometry must equal the computed rectangle
                // exactly.
                const QRect place = ModalListGeometry(form->screen()->geometry(), maximized);
                placed = maximized ? form->windowState().testFlag(Qt::WindowMaximized) : form->geometry() == place;
            }
            auto *list = form ? form->findChild<TFChild *>() : nullptr;
            // A request whose form holds no list, or a list without rows, is cancelled before
            // positionedOn is read.
            if (!list || !list->Cds1.active())
                return vk::ModalResult::Cancel;
            positionedOn = list->Cds1.fieldByName("FNumber").asString();
            if (pickRow == 0)
                return vk::ModalResult::Cancel;
            list->Cds1.setRecNo(pickRow);
            picked = list->Cds1.fieldByName("FNumber").asString();
            // Enter goes straight to the grid, as a keypress there is what confirms the pick; the
            // hook then answers with whatever result that confirmation set, so a grid that ignored
            // Enter would give None.
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(list->DBGridEh1, &enter);
            return form->modalResult();
        };
    }
};

} // namespace

TEST_F(ShellServer, APickedRecordGivesItsKeyAndACancelGivesNothing)
{
    Desktop d = NewDesktop();
    PickerDriver driver{boxes};
    vk::ScopedModalHook answers(driver.hook());

    // By class id (short) and by module number; positioned on the current value.
    for (const QString &module : {QStringLiteral("102"), QStringLiteral("Zelvo0102")}) {
        // Reset on each pass so both lookups, by class id and by module number, pick the same row.
        driver.pickRow = 3;
        // I0005 is the value the picker must open on; what comes back must be the FNumber of row
        // 3, not I0005 itself.
        const vk::Variant v = PickFromModuleList(*d.proxy, module, QStringLiteral("FNumber"), QStringLiteral("I0005"));
        EXPECT_EQ(driver.positionedOn, QStringLiteral("I0005")) << module.toStdString();
        EXPECT_FALSE(driver.picked.isEmpty());
        EXPECT_EQ(v.toString(), driver.picked) << module.toStdString();
        EXPECT_TRUE(driver.placed);
    }
    // Several key fields: not positioned, the first one is returned.
    driver.pickRow = 2;
    // With two key fields joined by ';' the current value is not used for positioning, and only
    // the first field's value is returned.
    const vk::Variant two =
        PickFromModuleList(*d.proxy, QStringLiteral("102"), QStringLiteral("FNumber;VKI"), QStringLiteral("I0005"));
    EXPECT_NE(driver.positionedOn, QStringLiteral("I0005"));
    EXPECT_EQ(two.toString(), driver.picked);

    driver.pickRow = 0;
    // A cancelled pick gives a null variant.
    EXPECT_TRUE(PickFromModuleList(*d.proxy, QStringLiteral("102"), QStringLiteral("FNumber"), QString()).isNull());
    // Taken after the cancelled pick, so only the two unknown modules below are measured against
    // it.
    const int forms = driver.forms;
    EXPECT_TRUE(PickFromModuleList(*d.proxy, QStringLiteral("99999"), QStringLiteral("FNumber"), QString()).isNull());
    EXPECT_TRUE(
        PickFromModuleList(*d.proxy, QStringLiteral("Zelvo9999' or '1'='1"), QStringLiteral("FNumber"), QString())
            .isNull());
    EXPECT_EQ(driver.forms, forms); // an unknown module opens nothing
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ShellServer, ASourceRowPickNeedsATickedRowAndGivesTheTickedOnes)
{
    // Makes the list of this module read a header joined to its entry lines, ordered by bill
    // number, so its rows can be ticked one by one.
    Sql("DEMOSYS", "UPDATE TClassBill SET FVTableListStr = 'POOrder AS FTableName INNER JOIN POOrderEntry AS FCdss ON "
                   "FTableName.VKI = FCdss.MASVKI', FOrderByListStr = ' ORDER BY FTableName.FBillNo' WHERE FNumber = "
                   "'Zelvo0201'");
    Desktop d = NewDesktop();
    vk::Form form;
    auto *list = new TFChild(*d.proxy, nullptr, &form);
    // Kept alive when the form closes on "确定", so PickedRows can still be read after showModal
    // returns.
    list->setAttribute(Qt::WA_DeleteOnClose, false);
    list->setWindowTitle(QStringLiteral(u"Zelvo0201 采购订单"));
    InitChildForm(*list, *d.proxy, 1, QStringLiteral(" where FTableName.FStatus >= 0"));
    list->ApplyData();
    ASSERT_TRUE(list->Cds1.active());
    ASSERT_GE(list->Cds1.recordCount(), 2);
    EXPECT_NE(list->Cds1.findField("Newid"), nullptr); // every picked row has a fresh key
    // The search, then "确定" and "退出"; nothing else.
    QStringList buttons;
    for (QAction *a : list->ToolBar1->actions())
        buttons << a->objectName();
    // The exact set and order of the toolbar's actions; any extra operation fails this.
    EXPECT_EQ(buttons, (QStringList{"ActSeting", "TBA2", "ActOK", "ActClose"}));

    vk::ModalResult result = vk::ModalResult::None;
    vk::ScopedModalHook answers([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box) {
            boxes.push_back(r.box->text);
            return vk::ModalResult::Ok;
        }
        // Nothing ticked: "确定" and Enter leave the window open.
        list->ActOK->trigger();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(list->DBGridEh1, &enter);
        result = form.modalResult();
        // Ticked in reverse order, so the check below uses contains and does not depend on the
        // order of PickedRows.
        list->DBGridEh1->setRecordChecked(list->Cds1.rowAt(1), true);
        list->DBGridEh1->setRecordChecked(list->Cds1.rowAt(0), true);
        list->ActOK->trigger();
        return form.modalResult();
    });
    // The Ok comes from the second "确定", the one made after the two ticks.
    EXPECT_EQ(form.showModal(), vk::ModalResult::Ok);
    EXPECT_EQ(result, vk::ModalResult::None);
    const QList<vk::Bookmark> picked = list->PickedRows();
    ASSERT_EQ(picked.size(), 2);
    EXPECT_TRUE(picked.contains(list->Cds1.rowAt(0)) && picked.contains(list->Cds1.rowAt(1)));
    EXPECT_TRUE(boxes.empty());
}

TEST(ModalListPlace, FillsSmallScreensAndLeavesAMarginOnLargeOnes)
{
    struct Case {
        QRect screen;
        QRect place;
        bool maximized;
    };
    // Margins are 50 left and right and 40 top and bottom: 1280x1024 gives 1180x944 at (50,40),
    // 1025x769 gives 925x689, and a second screen at x=1920 places the window at x=1970; 1024x768
    // is maximized instead.
    const Case cases[] = {
        {QRect(0, 0, 1024, 768), QRect(0, 0, 1024, 768), true},
        {QRect(0, 0, 1280, 1024), QRect(50, 40, 1180, 944), false},
        {QRect(0, 0, 1025, 769), QRect(50, 40, 925, 689), false},
        {QRect(1920, 0, 1920, 1080), QRect(1970, 40, 1820, 1000), false},
    };
    for (const Case &c : cases) {
        bool maximized = false;
        // maximized is an out parameter that the call sets.
        EXPECT_EQ(ModalListGeometry(c.screen, maximized), c.place) << c.screen.width() << "x" << c.screen.height();
        EXPECT_EQ(maximized, c.maximized);
    }
}
