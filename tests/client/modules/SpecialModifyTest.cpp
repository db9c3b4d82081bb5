// "特别修改" of the bill window: an item edits the record of another module
// that the bill's values name, in the record-edit window, and stores it.
#include "RecordEditFixture.h"

#include "bills/UBill.h"
#include "engine/BillBuilders.h"

#include <QAction>

TEST_F(RecordEdit, SpecialModificationEditsTheRecordTheBillNames)
{
    // The first POOrder by bill number supplies the bill; an empty key means there is no order and
    // the test stops.
    const QString key =
        proxy->GetVarDB(COMPANIES, QStringLiteral("select top 1 VKI from POOrder order by FBillNo")).toString();
    ASSERT_FALSE(key.isEmpty());
    auto bill = std::make_unique<TFBILL>();
    bill->ModuleIdText = QStringLiteral("Zelvo0201");
    bill->Proxy = proxy;
    bill->setWindowTitle(QStringLiteral(u"修改"));
    bill->Cds1().setData(proxy->OpenData(QStringLiteral("select * from POOrder where VKI='") + key + "'").toBytes());
    InitBillForm(*bill, QStringLiteral("Zelvo0201"), *proxy);
    const QString supplier = bill->Cds1().fieldByName("FSupplier").asString();
    ASSERT_FALSE(supplier.isEmpty());

    QAction item(QStringLiteral(u"改供应商"));
    // The item's settings are Key:Value pairs separated by ";"; FindWhere pairs Supplier's FNumber
    // with the bill's Cds1.FSupplier, which the test checks as shownNumber.
    item.setToolTip(QStringLiteral(
        u"ButtonName:改供应商;Moduleid:Zelvo0104;FindWhere:FNumber!Cds1.FSupplier;ExecType:Edit;RecNewFid:104;"));
    QString title, shownNumber;
    vk::ScopedModalHook hook([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box) {
            boxes.push_back(r.box->text);
            return vk::ModalResult::Ok;
        }
        auto *edit = qobject_cast<TFEdit *>(r.form);
        if (!edit)
            return vk::ModalResult::Cancel;
        title = edit->windowTitle();
        shownNumber = Text(*edit, "FNumber");
        // The name is set on the dataset directly and saved by triggering the action, not by
        // typing or clicking.
        edit->Cds1().fieldByName("FName").setAsString(QStringLiteral(u"改过的供应商"));
        edit->ActSave->trigger();
        return edit->modalResult();
    });
    bill->ActEOtherExecute(&item);
    // The edit window takes its title from the item's name.
    EXPECT_EQ(title, QStringLiteral(u"改供应商"));
    EXPECT_EQ(shownNumber, supplier);
    EXPECT_EQ(
        proxy->GetVarDB(COMPANIES, QStringLiteral("select FName from Supplier where FNumber = '") + supplier + "'")
            .toString(),
        QStringLiteral(u"改过的供应商"));
    EXPECT_TRUE(boxes.empty()) << boxes.front().toStdString();
    // The window is free again afterwards.
    EXPECT_FALSE(bill->TryBeginBusy());
    bill->EndBusy();
}
