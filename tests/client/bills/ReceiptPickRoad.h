// A receipt filled from purchase orders as a clerk fills it: the header typed and left by Tab,
// 采购订单 chosen with the arrows as the source kind, F7 for the picker, a line ticked there.
#pragma once

#include "bills/UBill.h"
#include "grid/DataGrid.h"
#include "grid/RowHeader.h"
#include "grid/editors/ChoiceEditors.h"
#include "modules/UChild.h"
#include "support/ActiveWindow.h"

#include <QApplication>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace receipt_pick_road {

// Clicks the bill's toolbar button of the action.
inline void Click(TFBILL &bill, const char *action)
{
    auto *button = qobject_cast<QToolButton *>(bill.ToolBar1->widgetForAction(bill.Action(QLatin1String(action))));
    ASSERT_NE(button, nullptr) << action;
    QTest::mouseClick(button, Qt::LeftButton);
    QCoreApplication::processEvents();
}

// Types into a header editor by its name and leaves it by Tab; a lookup takes the row the
// text finds by Enter first.
inline void TypeInto(TFBILL &bill, const char *editor, const QString &text)
{
    auto *w = bill.findChild<QWidget *>(QLatin1String(editor));
    ASSERT_NE(w, nullptr) << editor;
    w->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->hasFocus(); }, 30000)) << editor;
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(w, text);
    if (qobject_cast<vk::DbLookupCombo *>(w))
        QTest::keyClick(w, Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCoreApplication::processEvents();
}

// A new receipt's header as the clerk fills it: supplier, warehouse and delivery note, then
// 采购订单 chosen with the arrows as the source kind and F7 pressed for its picker.
inline void PickFromOrders(TFBILL &bill, const QString &supplier, const QString &deliveryNo)
{
    bill.show();
    bill.activateWindow();
    ASSERT_TRUE(WaitForActiveWindow(&bill));
    TypeInto(bill, "TE4", supplier);
    TypeInto(bill, "TE5", QStringLiteral("W01"));
    TypeInto(bill, "TE12", deliveryNo);
    auto *kind = bill.findChild<vk::DbComboBox *>(QStringLiteral("TE11"));
    ASSERT_NE(kind, nullptr);
    kind->setFocus();
    for (int i = 0; i < kind->count() && kind->currentText() != QStringLiteral(u"采购订单"); ++i)
        QTest::keyClick(kind, Qt::Key_Down);
    ASSERT_EQ(kind->currentText(), QStringLiteral(u"采购订单"));
    QTest::keyClick(kind, Qt::Key_F7);
    QCoreApplication::processEvents();
}

// The source kind chosen with the arrows in the header's 源单类型, then F7; a new bill has its
// customer and 原料仓 typed first.
inline void PickFromSource(TFBILL &bill, const QString &source, const QString &customer)
{
    bill.show();
    bill.activateWindow();
    ASSERT_TRUE(WaitForActiveWindow(&bill));
    if (!customer.isEmpty()) {
        TypeInto(bill, "TE4", customer);
        TypeInto(bill, "TE5", QStringLiteral("W01"));
    }
    auto *kind = bill.findChild<vk::DbComboBox *>(QStringLiteral("TE11"));
    ASSERT_NE(kind, nullptr);
    kind->setFocus();
    for (int i = 0; i < kind->count() && kind->currentText() != source; ++i)
        QTest::keyClick(kind, Qt::Key_Down);
    ASSERT_EQ(kind->currentText(), source);
    QTest::keyClick(kind, Qt::Key_F7);
    QCoreApplication::processEvents();
}

// 销售订单 as a delivery's source kind.
inline void PickFromSalesOrders(TFBILL &bill, const QString &customer = QString())
{
    PickFromSource(bill, QStringLiteral(u"销售订单"), customer);
}

// Ticks the picker's row of the key in its row header and presses "确定"; false when the
// picker does not offer it.
inline bool Tick(TFChild &picker, const QString &key)
{
    vk::DataGrid *grid = picker.DBGridEh1;
    grid->show();
    for (int i = 0; i < picker.Cds1.recordCount(); ++i) {
        picker.Cds1.setRecNo(i + 1);
        if (picker.Cds1.fieldByName(QStringLiteral("VKI")).asString().compare(key, Qt::CaseInsensitive) != 0)
            continue;
        vk::RowHeader *rows = grid->rowHeader();
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->checkBoxRect(i).center());
        QTest::mouseClick(picker.ToolBar1->widgetForAction(picker.ActOK), Qt::LeftButton);
        return true;
    }
    return false;
}

} // namespace receipt_pick_road
