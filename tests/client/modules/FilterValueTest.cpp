// Values typed into a list's query conditions as users type them: quotes and
// pattern characters, dates and numbers in several spellings, and a status
// preset beside rows joined by "or". The list shows exactly the rows the
// condition means, counted against the database, or the user is told why not.
#include "ModuleFixture.h"

#include "connection/LoginContext.h"
#include "modules/ChildForm.h"
#include "modules/UChild.h"
#include "modules/UDialog.h"
#include "shell/UMain.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

const QString Items = QStringLiteral(u"Zelvo0102 物料;基本资料");
const QString Orders = QStringLiteral(u"Zelvo0201 采购订单;标准单据");
const QString ItemName = QStringLiteral("String FTableName.FName");
const QString ItemPrice = QStringLiteral("Price FTableName.FPrice");
const QString OrderDate = QStringLiteral("DateTime FTableName.FDate");
const QString OrderNo = QStringLiteral("String FTableName.FBillNo");

// Item names that hold the characters a pattern gives meaning to.
const char *const OddNames[] = {"O'Brien", "50%", "50 pcs", "a_b", "axb", "[x]", "x]", "ZZ%Q"};

struct Row {
    QString logic, field, relation, value;
};

class FilterValues : public ModuleServer {
protected:
    void TearDown() override
    {
        answer.reset();
        ModuleServer::TearDown();
    }

    // Answers the condition dialog: its rows replaced by these, then `more`
    // done in it (a status chosen, a scheme saved), then confirmed.
    void Answer(const std::vector<Row> &rows, std::function<void(TFDialog &)> more = {})
    {
        answer = std::make_unique<vk::ScopedModalHook>(
            [this, rows, more](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
                if (r.box) {
                    boxes.push_back(r.box->text);
                    return vk::ModalResult::Ok;
                }
                auto *dlg = qobject_cast<TFDialog *>(r.form);
                if (!dlg)
                    return vk::ModalResult::Cancel;
                vk::DataSet &ds = dlg->ClientDataSet1;
                for (ds.first(); !ds.isEmpty();)
                    ds.deleteRecord();
                for (const Row &row : rows) {
                    ds.append();
                    if (!row.logic.isEmpty())
                        ds.fieldByName("Logic").setValue(row.logic);
                    ds.fieldByName("Filed").setValue(row.field);
                    ds.fieldByName("Relations").setValue(row.relation);
                    ds.fieldByName("Value").setValue(row.value);
                    ds.post();
                }
                if (more)
                    more(*dlg);
                return vk::ModalResult::Ok;
            });
    }
    // Opens the list with the dialog's rows replaced by these (and the status
    // preset when given); returns the list, or null when it did not open.
    TFChild *OpenWith(TFMain &main, const QString &module, const std::vector<Row> &rows, const QString &status = {})
    {
        Answer(rows, [status](TFDialog &dlg) {
            if (!status.isEmpty())
                dlg.FStatus->setCurrentText(status);
        });
        main.MdiArea->closeAllSubWindows();
        return OpenList(main, module);
    }
    int Count(TKQW *proxy, const QString &sql) { return proxy->GetVarDB(COMPANIES, sql).toInt(); }

    std::unique_ptr<vk::ScopedModalHook> answer;
};

QString Quoted(const QString &text)
{
    return "N'" + QString(text).replace('\'', "''") + "'";
}

} // namespace

TEST_F(FilterValues, PatternCharactersAndQuotesMatchAsTyped)
{
    int n = 0;
    for (const char *name : OddNames)
        Sql("DEMODATA", QStringLiteral("INSERT INTO Item (VKI, FNumber, FName) VALUES (NEWID(), 'Q%1', %2)")
                            .arg(++n)
                            .arg(Quoted(QString::fromLatin1(name))));
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    // relation, value, the rows it means (by a comparison without patterns)
    struct Case {
        QString relation, value, means;
    };
    const Case cases[] = {
        {"like", "O'Brien", "CHARINDEX(N'O''Brien', FName) > 0"},
        {"like", "50%", "CHARINDEX(N'50%', FName) > 0"},
        {"like", "a_b", "CHARINDEX(N'a_b', FName) > 0"},
        {"like", "[x]", "CHARINDEX(N'[x]', FName) > 0"},
        {"like", "x]", "CHARINDEX(N'x]', FName) > 0"},
        {"Not like", "%", "CHARINDEX(N'%', FName) = 0"},
        {"Left like", "50%", "LEFT(FName, 3) = N'50%'"},
        {"Right like", "_b", "RIGHT(FName, 2) = N'_b'"},
        {"Right like", "%Q", "RIGHT(FName, 2) = N'%Q'"},
        {"=", "50%", "FName = N'50%'"},
        {"<>", "O'Brien", "FName <> N'O''Brien'"},
        {"In", QStringLiteral(u"O'Brien，50%"), "FName IN (N'O''Brien', N'50%')"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.relation + " " + c.value).toStdString());
        boxes.clear();
        TFChild *list = OpenWith(main, Items, {{{}, ItemName, c.relation, c.value}});
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(boxes.empty()) << boxes.back().toStdString();
        const int meant = Count(d.proxy, "select count(*) from Item where " + c.means);
        EXPECT_GT(meant, 0);
        EXPECT_EQ(list->Cds1.recordCount(), meant) << list->FListWhere.toStdString();
    }
    // The items are as they were.
    EXPECT_EQ(Count(d.proxy, "select count(*) from Item where FNumber like 'Q%'"), int(std::size(OddNames)));
}

TEST_F(FilterValues, NumbersAndDatesInUsersSpellingsFilterOrAreToldPlainly)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    // One order dated 3 February 2026 at midnight: the day a date typed alone means.
    Sql("DEMODATA", "UPDATE POOrder SET FDate = '2026-02-03' WHERE FBillNo = (SELECT MIN(FBillNo) FROM POOrder)");
    const int onDay = Count(d.proxy, "select count(*) from POOrderEntry e inner join POOrder h on h.VKI = e.MASVKI "
                                     "where h.FDate = '2026-02-03'");
    ASSERT_GT(onDay, 0);
    const int atPrice = Count(d.proxy, "select count(*) from Item where FPrice = 3.7");
    ASSERT_GT(atPrice, 0);

    // module, field, relation, value, rows meant (-1: refused, the user told of
    // the value or of its last item)
    struct Case {
        QString module, field, relation, value;
        int rows;
    };
    const Case cases[] = {
        {Orders, OrderDate, "=", "2026-2-3", onDay},
        {Orders, OrderDate, "=", "2026/02/03", onDay},
        {Orders, OrderDate, "=", "20260203", onDay},
        {Orders, OrderDate, "like", "2026-02-03", onDay},
        {Orders, OrderDate, "=", "2026-02-30", -1},
        {Orders, OrderDate, "<", "2026-13-01", -1},
        {Orders, OrderDate, "In", QStringLiteral(u"2026-02-03，2026-02-29"), -1},
        {Orders, OrderDate, "=", "", -1},
        {Items, ItemPrice, "=", " 3.7 ", atPrice},
        {Items, ItemPrice, "=", "1,041.50", -1},
        {Items, ItemPrice, "=", "", -1},
        {Items, ItemPrice, "In", QStringLiteral(u"3.7， 3.7"), atPrice},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.field + " " + c.relation + " '" + c.value + "'").toStdString());
        boxes.clear();
        TFChild *list = OpenWith(main, c.module, {{{}, c.field, c.relation, c.value}});
        if (c.rows >= 0) {
            ASSERT_NE(list, nullptr);
            EXPECT_TRUE(boxes.empty()) << boxes.back().toStdString();
            EXPECT_EQ(list->Cds1.recordCount(), c.rows) << list->FListWhere.toStdString();
        } else {
            // Told what is wrong with the value, in the words of the row.
            ASSERT_EQ(boxes.size(), 1u);
            const QString named = c.value.section(QStringLiteral(u"，"), -1);
            EXPECT_TRUE(boxes[0].startsWith(QStringLiteral(u"查询条件有误：第1行条件：“") + named + "”"))
                << boxes[0].toStdString();
            if (list) {
                EXPECT_EQ(list->Cds1.recordCount(), 0);
            }
        }
    }
    EXPECT_TRUE(main.BeginBusy());
    main.EndBusy();
}

// A status preset with rows joined by "or": the preset holds for every row.
TEST_F(FilterValues, AStatusPresetHoldsForEveryRowOfAnOrCondition)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    const QString audited = d.proxy->GetVarDB(COMPANIES, "select min(FBillNo) from POOrder").toString();
    const QString open = d.proxy->GetVarDB(COMPANIES, "select max(FBillNo) from POOrder").toString();
    ASSERT_NE(audited, open);
    Sql("DEMODATA", "UPDATE POOrder SET FStatus = 1 WHERE FBillNo = '" + audited + "'");
    Sql("DEMODATA", "UPDATE POOrder SET FStatus = 0 WHERE FBillNo = '" + open + "'");
    TFChild *list =
        OpenWith(main, Orders, {{{}, OrderNo, "=", audited}, {"Or", OrderNo, "=", open}}, QStringLiteral(u"审核"));
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(boxes.empty()) << boxes.back().toStdString();
    const int meant = Count(d.proxy, "select count(*) from POOrderEntry e inner join POOrder h on h.VKI = e.MASVKI "
                                     "where h.FStatus = 1 and h.FBillNo in ('" +
                                         audited + "', '" + open + "')");
    ASSERT_GT(meant, 0);
    EXPECT_EQ(list->Cds1.recordCount(), meant) << list->FListWhere.toStdString();
}

// Scheme names typed with a quote, a name this user already has, and a name
// another user has: each is stored as typed, under this user, with the rows
// on the screen, and the dialog lists only this user's schemes.
TEST_F(FilterValues, SchemeNamesAreStoredAsTypedUnderTheirUser)
{
    const QString name = QStringLiteral(u"O'Neil's 方案");
    Sql("DEMODATA", "INSERT INTO TModCase (Module, CaseName, UserID) VALUES ('Zelvo0102', " + Quoted(name) + ", 'U2')");
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    std::vector<QStringList> listed;
    Answer({{{}, ItemName, "like", QStringLiteral(u"螺栓")}}, [&](TFDialog &dlg) {
        dlg.show();
        WaitFor([&] { return dlg.isVisible(); });
        for (int i = 0; i < 2; ++i) { // the same name twice
            QTest::mouseClick(dlg.SpeedButton1, Qt::LeftButton);
            QTest::keyClicks(dlg.Edit1, "O'Neil's ");
            dlg.Edit1->insert(QStringLiteral(u"方案")); // as an input method commits it
            QTest::mouseClick(dlg.Button3, Qt::LeftButton);
        }
        QStringList shown;
        for (int i = 0; i < dlg.ListView1->count(); ++i)
            shown << dlg.ListView1->item(i)->text();
        listed.push_back(shown);
    });
    TFChild *list = OpenList(main, Items);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(listed.size(), 1u);
    // The second save of the name is refused and said so; the list names it once.
    EXPECT_EQ(boxes, std::vector<QString>{QStringLiteral(u"方案“%1”已存在").arg(name)});
    EXPECT_EQ(listed[0], (QStringList{QStringLiteral(u"默认"), name}));
    const QString quoted = Quoted(name);
    EXPECT_EQ(Count(d.proxy, "select count(*) from TModCase where UserID='AD' and CaseName=" + quoted), 1);
    EXPECT_EQ(Count(d.proxy, "select count(*) from TModCase where UserID='U2' and CaseName=" + quoted), 1);
    EXPECT_EQ(Count(d.proxy, "select count(*) from TModCaseEntry e inner join TModCase c on c.ID = e.ID "
                             "where c.UserID='AD' and c.CaseName=" +
                                 quoted),
              1);
    EXPECT_EQ(list->Cds1.recordCount(),
              Count(d.proxy, QStringLiteral(u"select count(*) from Item where FName like N'%螺栓%'")));
}
