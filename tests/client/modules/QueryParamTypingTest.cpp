// The parameter dialog of a stored query as a user fills it: values typed
// into its controls and left by Tab, Enter or a click on 确定(&Y), F7 picks,
// and what the query then receives, echoed back by the query itself.
#include "QueryWindowsFixture.h"

#include "modules/QueryParams.h"

#include <QCalendarWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>

namespace {

// The stock query echoes its parameters as the server received them.
const QString EchoQuery =
    QStringLiteral("UPDATE sysQuery SET FSQLString = N'SELECT :ItemNo AS FItem, :Amt AS FItemName, :Cnt AS FUnit, "
                   ":ToDate AS FQty, :At AS FAt' WHERE FBillNo = N'Zelvo0401'");

class QueryParamTyping : public QueryWindows {
protected:
    void SetUp() override
    {
        QueryWindows::SetUp();
        Sql("DEMOSYS", EchoQuery);
        // index, caption, type, name
        const char *const more[][4] = {
            {"3", "金额", "Float", "Amt"}, {"4", "件数", "Integer", "Cnt"}, {"5", "时间", "Time", "At"}};
        for (const auto &p : more)
            Sql("DEMOSYS",
                QStringLiteral("INSERT INTO sysQueryParam (FBillNo, FIndex, FName, FDataType, FParam, FWidth, "
                               "FResultFiled, FLookUpTableID) VALUES (N'Zelvo0401', %1, N'%2', N'%3', "
                               "N'%4', 120, N'', 0)")
                    .arg(QString::fromLatin1(p[0]), QString::fromUtf8(p[1]), QString::fromLatin1(p[2]),
                         QString::fromLatin1(p[3])));
    }

    // Answers the dialog by `fill` on the shown dialog, then confirms it by a
    // click on 确定(&Y); boxes are counted.
    void Typing(std::function<void(TFTReport &)> fill)
    {
        hook =
            std::make_unique<vk::ScopedModalHook>([this, fill](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
                if (r.box) {
                    boxes.push_back(r.box->text);
                    return vk::ModalResult::Ok;
                }
                auto *dialog = qobject_cast<TFTReport *>(r.form);
                if (!dialog)
                    return vk::ModalResult::Cancel;
                ++dialogs;
                dialog->show();
                QCoreApplication::processEvents();
                fill(*dialog);
                if (dialog->modalResult() == vk::ModalResult::None)
                    QTest::mouseClick(dialog->BtnSave, Qt::LeftButton);
                const vk::ModalResult result = dialog->modalResult();
                dialog->hide();
                return result == vk::ModalResult::None ? vk::ModalResult::Cancel : result;
            });
    }

    // Types into the named control, replacing its text, and leaves it by `leave`.
    static void Type(TFTReport &dialog, const char *name, const QString &text, Qt::Key leave = Qt::Key_Tab)
    {
        auto *control = dialog.findChild<QWidget *>(QString::fromLatin1(name));
        ASSERT_NE(control, nullptr) << name;
        control->setFocus();
        QCoreApplication::processEvents();
        QTest::keyClick(control, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(control, Qt::Key_Delete);
        // Latin text by keys; other text as an input method commits it.
        if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 128; }))
            QTest::keyClicks(control, text);
        else if (auto *combo = qobject_cast<QComboBox *>(control))
            combo->lineEdit()->insert(text);
        else
            qobject_cast<QLineEdit *>(control)->insert(text);
        QTest::keyClick(control, leave);
        QCoreApplication::processEvents();
    }

    QString Echo(TFChild &list, const char *field) { return list.Cds1.fieldByName(field).asString(); }

    std::unique_ptr<vk::ScopedModalHook> hook;
};

} // namespace

// Each value typed and left by Tab or Enter, the dialog confirmed by a click:
// the query receives it as one quoted literal, dates in any of the forms a
// user types them. A date that names no day keeps the dialog open and says
// so; the date typed next runs.
TEST_F(QueryParamTyping, TypedValuesReachTheQueryAsTyped)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    struct Case {
        QString item, amount, count, date, time;
        QString echoedAmount, echoedCount, echoedDate, echoedTime;
    };
    const Case cases[] = {
        {"O'Brien; --", "1e5", "-0", "20261231", "13:05:09", "100000", "0", "2026-12-31", "13:05:09"},
        {"50%_[ ", "123456789012.345", " 7 ", "2026-12-31", "8:30", "123456789012.345", "7", "2026-12-31", "08:30:00"},
        {QStringLiteral(u"螺栓"), "-0", "1e5", " 2026/2/3 ", "130509", "0", "100000", "2026-02-03", "13:05:09"},
        {"", "", "", "", "", "", "", "1899-12-30", "00:00:00"},
        {"I000", "", "", "", "", "", "", "1899-12-30", "00:00:00"},
        {"I00", "", "", "", "", "", "", "1899-12-30", "00:00:00"},
    };
    TFChild *list = nullptr;
    for (const Case &c : cases) {
        SCOPED_TRACE((c.item + " " + c.date).toStdString());
        boxes.clear();
        Typing([&](TFTReport &dlg) {
            Type(dlg, "ItemNo", c.item, c.item == "I00" ? Qt::Key_Return : Qt::Key_Tab);
            Type(dlg, "Amt", c.amount, Qt::Key_Return);
            Type(dlg, "Cnt", c.count);
            Type(dlg, "ToDate", c.date, Qt::Key_Return);
            Type(dlg, "At", c.time);
        });
        if (!list) {
            list = OpenStockQuery(main);
        } else {
            list->findChild<QAction *>(QStringLiteral("TBA2"))->trigger();
            QCoreApplication::processEvents();
        }
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(boxes.empty()) << boxes.front().toStdString();
        ASSERT_EQ(list->Cds1.recordCount(), 1);
        EXPECT_EQ(Echo(*list, "FItem"), c.item);
        EXPECT_EQ(Echo(*list, "FItemName"), c.echoedAmount);
        EXPECT_EQ(Echo(*list, "FUnit"), c.echoedCount);
        EXPECT_EQ(Echo(*list, "FQty"), c.echoedDate);
        EXPECT_EQ(Echo(*list, "FAt"), c.echoedTime);
    }

    // control, text that names no day or time, its message, a right text and what the query then gets
    struct Wrong {
        const char *control;
        QString text, told, right, echoed;
        const char *field;
    };
    const Wrong wrongs[] = {
        {"ToDate", "2026-02-30", QStringLiteral(u"“2026-02-30”不是日期"), "2026-03-01", "2026-03-01", "FQty"},
        {"ToDate", "20261331", QStringLiteral(u"“20261331”不是日期"), "2026-03-01", "2026-03-01", "FQty"},
        {"ToDate", "2026", QStringLiteral(u"“2026”不是日期"), "2026-03-01", "2026-03-01", "FQty"},
        {"ToDate", "2026-03-01 10:00", QStringLiteral(u"“2026-03-01 10:00”不是日期"), "2026-03-01", "2026-03-01",
         "FQty"},
        {"At", "25:00", QStringLiteral(u"“25:00”不是时间"), "23:59", "23:59:00", "FAt"},
    };
    for (const Wrong &w : wrongs) {
        SCOPED_TRACE(w.text.toStdString());
        boxes.clear();
        bool stayedOpen = false;
        QString offered;
        Typing([&](TFTReport &dlg) {
            offered = dlg.findChild<QLineEdit *>(QStringLiteral("ToDate"))->text();
            Type(dlg, w.control, w.text);
            QTest::mouseClick(dlg.BtnSave, Qt::LeftButton);
            stayedOpen = dlg.modalResult() == vk::ModalResult::None;
            Type(dlg, w.control, w.right);
        });
        list->findChild<QAction *>(QStringLiteral("TBA2"))->trigger();
        QCoreApplication::processEvents();
        EXPECT_TRUE(stayedOpen);
        // The kept dialog offers the date of the last run again.
        EXPECT_EQ(offered, &w == wrongs ? QString() : QStringLiteral("2026-03-01"));
        EXPECT_EQ(boxes, std::vector<QString>{w.told});
        EXPECT_EQ(Echo(*list, w.field), w.echoed);
    }
}

// F7 in the item parameter opens the item list on the typed value; the row
// picked by Enter fills the parameter, and the query runs with it. A cancelled
// pick leaves the typed text, and F7 in a parameter without a lookup opens
// nothing.
TEST_F(QueryParamTyping, F7PicksTheItemFromItsList)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    int pickers = 0, pickRow = 3;
    QString positionedOn, picked;
    QString afterCancel;
    hook = std::make_unique<vk::ScopedModalHook>([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box) {
            boxes.push_back(r.box->text);
            return vk::ModalResult::Ok;
        }
        if (auto *dialog = qobject_cast<TFTReport *>(r.form)) {
            ++dialogs;
            dialog->show();
            QCoreApplication::processEvents();
            auto *item = dialog->findChild<QComboBox *>(QStringLiteral("ItemNo"));
            Type(*dialog, "ItemNo", QStringLiteral("I0005"), Qt::Key_F7); // cancelled
            afterCancel = item->currentText();
            pickRow = 3;
            item->setFocus();
            QTest::keyClick(item, Qt::Key_F7);
            Type(*dialog, "Amt", QStringLiteral("2"), Qt::Key_F7); // no lookup: nothing opens
            QTest::mouseClick(dialog->BtnSave, Qt::LeftButton);
            dialog->hide();
            return dialog->modalResult();
        }
        ++pickers;
        auto *list = r.form->findChild<TFChild *>();
        if (!list || !list->Cds1.active())
            return vk::ModalResult::Cancel;
        positionedOn = list->Cds1.fieldByName("FNumber").asString();
        if (pickers == 1)
            return vk::ModalResult::Cancel;
        list->Cds1.setRecNo(pickRow);
        picked = list->Cds1.fieldByName("FNumber").asString();
        QTest::keyClick(list->DBGridEh1, Qt::Key_Return);
        return qobject_cast<vk::Form *>(r.form)->modalResult();
    });
    TFChild *list = OpenStockQuery(main);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(boxes.empty()) << boxes.front().toStdString();
    EXPECT_EQ(pickers, 2);
    EXPECT_EQ(afterCancel, QStringLiteral("I0005"));
    EXPECT_EQ(positionedOn, QStringLiteral("I0005"));
    ASSERT_FALSE(picked.isEmpty());
    EXPECT_NE(picked, QStringLiteral("I0005"));
    ASSERT_EQ(list->Cds1.recordCount(), 1);
    EXPECT_EQ(Echo(*list, "FItem"), picked);
    EXPECT_EQ(Echo(*list, "FItemName"), QStringLiteral("2"));
}

// The arrow beside a date opens a calendar on the date typed; the arrows move
// the day and Enter takes it into the date, which the query then gets.
TEST_F(QueryParamTyping, TheCalendarBesideADateTakesTheDayChosen)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    QString shownOn;
    Typing([&](TFTReport &dlg) {
        Type(dlg, "ToDate", QStringLiteral("20260227"));
        auto *date = dlg.findChild<QLineEdit *>(QStringLiteral("ToDate"));
        date->findChild<QAction *>(QStringLiteral("Calendar"))->trigger();
        auto *calendar = date->findChild<QCalendarWidget *>();
        ASSERT_NE(calendar, nullptr);
        ASSERT_TRUE(calendar->isVisible());
        shownOn = calendar->selectedDate().toString(Qt::ISODate);
        QWidget *days = calendar->focusWidget() ? calendar->focusWidget() : calendar;
        QTest::keyClick(days, Qt::Key_Right);
        QTest::keyClick(days, Qt::Key_Right);
        QTest::keyClick(days, Qt::Key_Return);
        EXPECT_FALSE(calendar->isVisible());
    });
    TFChild *list = OpenStockQuery(main);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(shownOn, QStringLiteral("2026-02-27"));
    ASSERT_EQ(list->Cds1.recordCount(), 1);
    EXPECT_EQ(Echo(*list, "FQty"), QStringLiteral("2026-03-01"));
}
