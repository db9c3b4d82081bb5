// The bill window's floating boxes pulled with the mouse: inside moves, an edge or corner sizes,
// and a pull that would lift the box's top to 40 pixels or less changes nothing.
#include "bills/UBill.h"

#include <QApplication>
#include <QGroupBox>
#include <QTest>

#include <gtest/gtest.h>

TEST(FloatBoxDrag, PullsMoveOrSizeTheBox)
{
    static int argc = 1;
    static char arg0[] = "test_bill_keys";
    static char *argv[] = {arg0, nullptr};
    if (!QCoreApplication::instance())
        new QApplication(argc, argv);
    TFBILL bill;
    bill.resize(900, 700);
    bill.show();
    struct Case {
        const char *what;
        QPoint press, release; // in the box, which stands at (100, 100) sized 260 x 220
        QRect expected;
    };
    const Case cases[] = {
        {"inside moves", {100, 50}, {150, 80}, {150, 130, 260, 220}},
        {"the right edge widens", {259, 100}, {289, 140}, {100, 100, 290, 220}},
        {"the bottom-left corner", {0, 219}, {-20, 239}, {80, 100, 280, 240}},
        {"the top edge shortens", {120, 0}, {120, 30}, {100, 130, 260, 190}},
        {"never narrower than 5 pixels", {259, 100}, {-100, 100}, {100, 100, 260, 220}},
        {"never up to 40 pixels", {100, 50}, {100, -10}, {100, 100, 260, 220}},
    };
    for (QGroupBox *box : {bill.IMAGEGB, bill.GroupParams})
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + " " + box->objectName().toStdString());
            box->setGeometry(100, 100, 260, 220);
            box->show();
            box->raise();
            QTest::mousePress(box, Qt::LeftButton, {}, c.press);
            QTest::mouseRelease(box, Qt::LeftButton, {}, c.release);
            EXPECT_EQ(box->geometry(), c.expected);
        }
}
