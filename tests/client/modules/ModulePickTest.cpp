// The pick of one record from a module's list: found by class id or module
// number, positioned on the current value, confirmed by Enter.
#include "ShellFixture.h"

#include "connection/LoginContext.h"
#include "dataset/Field.h"
#include "forms/Form.h"
#include "grid/DataGrid.h"
#include "modules/ModulePick.h"
#include "modules/UChild.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>

namespace {

// Answers the boxes as the fixture does; on the picker, records the row it
// was positioned on, moves to row `pickRow` and presses Enter (or cancels).
struct PickerDriver {
    std::vector<QString> &boxes;
    int pickRow = 0; // 0: cancel
    int forms = 0;
    QString positionedOn, picked;

    vk::ModalHook hook()
    {
        return [this](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
            if (r.box) {
                boxes.push_back(r.box->text);
                return vk::ModalResult::Ok;
            }
            ++forms;
            auto *form = qobject_cast<vk::Form *>(r.form);
            auto *list = form ? form->findChild<TFChild *>() : nullptr;
            if (!list || !list->Cds1.active())
                return vk::ModalResult::Cancel;
            positionedOn = list->Cds1.fieldByName("FNumber").asString();
            if (pickRow == 0)
                return vk::ModalResult::Cancel;
            list->Cds1.setRecNo(pickRow);
            picked = list->Cds1.fieldByName("FNumber").asString();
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
    for (const QString module : {QStringLiteral("102"), QStringLiteral("Zelvo0102")}) {
        driver.pickRow = 3;
        const vk::Variant v = PickFromModuleList(*d.proxy, module, QStringLiteral("FNumber"), QStringLiteral("I0005"));
        EXPECT_EQ(driver.positionedOn, QStringLiteral("I0005")) << module.toStdString();
        EXPECT_FALSE(driver.picked.isEmpty());
        EXPECT_EQ(v.toString(), driver.picked) << module.toStdString();
    }
    // Several key fields: not positioned, the first one is returned.
    driver.pickRow = 2;
    const vk::Variant two =
        PickFromModuleList(*d.proxy, QStringLiteral("102"), QStringLiteral("FNumber;VKI"), QStringLiteral("I0005"));
    EXPECT_NE(driver.positionedOn, QStringLiteral("I0005"));
    EXPECT_EQ(two.toString(), driver.picked);

    driver.pickRow = 0;
    EXPECT_TRUE(PickFromModuleList(*d.proxy, QStringLiteral("102"), QStringLiteral("FNumber"), QString()).isNull());
    const int forms = driver.forms;
    EXPECT_TRUE(PickFromModuleList(*d.proxy, QStringLiteral("99999"), QStringLiteral("FNumber"), QString()).isNull());
    EXPECT_TRUE(
        PickFromModuleList(*d.proxy, QStringLiteral("Zelvo9999' or '1'='1"), QStringLiteral("FNumber"), QString())
            .isNull());
    EXPECT_EQ(driver.forms, forms); // an unknown module opens nothing
    EXPECT_TRUE(boxes.empty());
}
