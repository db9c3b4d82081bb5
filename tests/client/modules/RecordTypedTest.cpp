// A new customer typed any way through 客户's 添加: texts with quotes, "%",
// "_", "[", blanks and Chinese are stored as typed; a name another customer
// has (also differing only by letter case or trailing blanks) is refused; a
// required field left empty is named.
#include "ModuleFixture.h"

#include "edit/UEdit.h"
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "support/ActiveWindow.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>

namespace {

const QString TypedList = QStringLiteral(u"Zelvo0103 客户;基本资料");
// Name stored for ZZ10 before the cases; the cases type it unchanged, in other letter case, with a
// blank appended, or with one letter changed.
const QString Taken = QStringLiteral("O'Neil 100%_[x]");

class RecordTyped : public ModuleServer {};

} // namespace

TEST_F(RecordTyped, ANewCustomerIsStoredAsTypedAndATakenNameIsRefused)
{
    // The quote in the name is doubled as an SQL literal needs; the stored text equals Taken.
    Sql("DEMODATA", "INSERT INTO Customer (VKI, FNumber, FName) VALUES (NEWID(), 'ZZ10', N'O''Neil 100%_[x]')");
    struct Case {
        const char *what;
        QString code, name;
        QString refusal; // empty: stored as typed
    };
    const QString repeat = QStringLiteral(u" 名称 重复不能保存！");
    const Case cases[] = {
        {"the same name", QStringLiteral("ZZ11"), Taken, repeat},
        {"the name in other letter case", QStringLiteral("ZZ12"), QStringLiteral("o'neil 100%_[X]"), repeat},
        {"the name with a trailing blank", QStringLiteral("ZZ13"), Taken + QLatin1Char(' '), repeat},
        {"%, _ and [ match only themselves", QStringLiteral("ZZ14"), QStringLiteral("O'Neil 100%_[y]"), QString()},
        {"blanks around a code, Chinese", QStringLiteral(" ZZ15 "), QStringLiteral(u"杭州 “新” 公司"), QString()},
        {"no name", QStringLiteral("ZZ16"), QString(), QStringLiteral(u"\"名称\" 不可以为空值!")},
    };
    Desktop d = NewDesktop();
    ServerProxy = d.proxy;
    struct Reset {
        ~Reset() { ServerProxy = nullptr; }
    } reset;
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *list = OpenList(main, TypedList);
    ASSERT_NE(list, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        int opened = 0;
        vk::ScopedModalHook hook([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
            if (r.box) {
                boxes.push_back(r.box->text);
                return vk::ModalResult::Ok;
            }
            auto *edit = qobject_cast<TFEdit *>(r.form);
            if (!edit || ++opened > 1)
                return vk::ModalResult::Cancel; // the next new record, or the refused one again
            edit->show();
            edit->activateWindow();
            EXPECT_TRUE(WaitForActiveWindow(edit));
            // Code first, then name, each committed as one input method event so Chinese arrives
            // as a user's typing does, then left by Tab.
            for (const auto &[editor, text] : {std::pair{"TE2", c.code}, std::pair{"TE3", c.name}}) {
                auto *field = edit->findChild<QLineEdit *>(QString::fromLatin1(editor));
                EXPECT_NE(field, nullptr);
                if (!field)
                    return vk::ModalResult::Cancel;
                QTest::mouseClick(field, Qt::LeftButton);
                QInputMethodEvent commit;
                commit.setCommitString(text);
                QApplication::sendEvent(field, &commit);
                QTest::keyClick(field, Qt::Key_Tab);
            }
            QTest::mouseClick(edit->ToolBar1->widgetForAction(edit->ActSave), Qt::LeftButton);
            return edit->modalResult();
        });
        QTest::mouseClick(ListButton(*list, QStringLiteral(u"添加")), Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return !list->BeginBusy(); }));
        list->EndBusy();
        // The lookup uses the code exactly as typed, so " ZZ15 " is found only if stored with its
        // blanks; quotes in the code are doubled to keep the literal valid.
        const QString stored =
            d.proxy
                ->GetVarDB(COMPANIES, QStringLiteral("select FName from Customer where FNumber = N'%1'")
                                          .arg(QString(c.code).replace(QLatin1Char('\''), QStringLiteral("''"))))
                .toString();
        const int rows =
            d.proxy
                ->GetVarDB(COMPANIES, QStringLiteral("select count(*) from Customer where FNumber = N'%1'").arg(c.code))
                .toInt();
        if (c.refusal.isEmpty()) {
            EXPECT_TRUE(boxes.empty()) << boxes.front().toStdString();
            EXPECT_EQ(rows, 1);
            EXPECT_EQ(stored, c.name);
        } else {
            // A refused case must raise exactly the one expected message and leave no row under
            // its code.
            EXPECT_EQ(boxes, std::vector<QString>{c.refusal});
            EXPECT_EQ(rows, 0);
        }
    }
}
