// The header editors' script handlers: bound by kind, they run only in a built
// window outside a long update, tell the working panel where they are, and leave
// the data lock as they found it.
#include "bills/UBill.h"

#include "dataset/Field.h"
#include "grid/editors/ChoiceEditors.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

#include <thread>

namespace {

class HeaderScripts : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char arg0[] = "test_bill_scripts";
        static char *argv[] = {arg0, nullptr};
        if (!QCoreApplication::instance())
            new QApplication(argc, argv);
    }

    void SetUp() override
    {
        bill.Cds1().createDataSet({{QStringLiteral("FKind"), vk::FieldType::String, 10}});
        bill.Cds1().append();
        label = new QLabel(&bill);
        label->setObjectName(QStringLiteral("Label3"));
        combo = new vk::DbComboBox(&bill);
        combo->setItems({QStringLiteral("A"), QStringLiteral("B")}, {QStringLiteral("1"), QStringLiteral("2")});
        combo->setDataField(&bill.Cds1(), QStringLiteral("FKind"));
        vk::setUpdateDataStr(combo, QStringLiteral("GetQueryFrom(DSName:Ds1,);\r\nSetDsPostEdit();"));
        bill.BindHeaderEditor(combo, QStringLiteral("ComboBox"));
    }

    void Pick(int index)
    {
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }

    bool LockFree()
    {
        bool free = false;
        std::thread([&] {
            std::unique_lock l = bill.DataLock();
            free = l.owns_lock();
        }).join();
        return free;
    }

    TFBILL bill;
    QLabel *label = nullptr;
    vk::DbComboBox *combo = nullptr;
};

} // namespace

TEST_F(HeaderScripts, AComboScriptRunsOnlyInABuiltWindowOutsideALongUpdate)
{
    struct Case {
        const char *what;
        bool built;
        bool longUpdate;
        bool runs;
    };
    for (const Case c : {Case{"not built", false, false, false}, Case{"built", true, false, true},
                         Case{"inside a long update", true, true, false}}) {
        SCOPED_TRACE(c.what);
        label->clear();
        if (c.built && !bill.FindDataSet(QStringLiteral("CDS")))
            bill.AddDataSet(QStringLiteral("CDS"));
        // The window's own watchdog runs while a long update is on.
        if (c.longUpdate)
            bill.Timer1->start(60000);
        else
            bill.Timer1->stop();
        Pick(c.runs ? 1 : 0);
        EXPECT_EQ(label->text(), c.runs ? QStringLiteral(u"正在操作第2行共2行") : QString());
        // The value is stored either way.
        EXPECT_EQ(bill.Cds1().fieldByName(QStringLiteral("FKind")).asString(),
                  c.runs ? QStringLiteral("2") : QStringLiteral("1"));
        EXPECT_TRUE(LockFree());
    }
}
