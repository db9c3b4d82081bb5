// The rule engines' frame: texts read from the window's "CDS" copy under its
// data lock, commands found by the dispatch order and the action word, a
// command that cannot run yet refusing the action by name, and the results
// handed over only as the frame says.
#include "rules/RuleCommands.h"
#include "rules/RuleHost.h"
#include "rules/RuleQueries.h"
#include "rules/RuleText.h"
#include "rules/RunRules.h"

#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "forms/ModalHook.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QRegularExpression>

namespace {

void EnsureApp()
{
    static int argc = 1;
    static char arg0[] = "test_rules";
    static char *argv[] = {arg0, nullptr};
    if (!QCoreApplication::instance())
        new QApplication(argc, argv);
}

class Host : public RuleHost {
public:
    Host(const QString &before, const QString &after)
    {
        vk::FieldDefs defs;
        for (const char *name : {"BeforeSave", "AfterSave"}) {
            vk::FieldDef d;
            d.name = QString::fromLatin1(name);
            d.type = vk::FieldType::WideString;
            d.size = 400;
            defs.append(d);
        }
        cds.createDataSet(defs);
        for (int i = 0; i < 2; ++i) {
            cds.append();
            cds.fieldByName(QStringLiteral("BeforeSave")).setAsString(before);
            cds.fieldByName(QStringLiteral("AfterSave")).setAsString(after);
            cds.post();
        }
    }
    vk::DataSet *DefinitionDataSet() override { return &cds; }
    void LockData() override { ++depth, ++locks; }
    void UnlockData() override { --depth; }

    vk::DataSet cds;
    int depth = 0, locks = 0;
};

class RuleFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApp();
        hook = std::make_unique<vk::ScopedModalHook>([this](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
            if (r.box)
                boxes << r.box->text;
            return vk::ModalResult::Ok;
        });
    }
    std::unique_ptr<vk::ScopedModalHook> hook;
    QStringList boxes;
};

const QString BillKey = QStringLiteral("{0F8FAD5B-D9CB-469F-A165-70867728950E}");
const QString WriteBack = QStringLiteral(
    "UpdateSrurce(BillMASVKI:MASVKI,SrurceType:FCdss.FSrurceType,SrurceVKI:FCdss.FOrderInterID,SrurceTableName:FCdss);");

TEST_F(RuleFrame, EmptyTextsGiveNothingAndKeepTheCallersText)
{
    Host host(QStringLiteral("  \r\n "), QString());
    QString sql = QStringLiteral("kept"), notices, check;
    EXPECT_TRUE(RunBeforeSaveRules(QStringLiteral("M1"), QStringLiteral(u"添加"), BillKey, sql, notices, host));
    EXPECT_TRUE(RunAfterSaveRules(QStringLiteral("M1"), QStringLiteral(u"添加"), BillKey, check, sql, notices, host));
    EXPECT_EQ(sql, QStringLiteral("kept"));
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_TRUE(check.isEmpty());
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(host.depth, 0); // every lock taken was released
    EXPECT_EQ(host.locks, 2);
}

// Which action words and windows a command of the demo's texts applies to:
// one that does not apply, or that a column-1 reading does not find, lets the
// action through untouched. The code check runs in record-edit windows only,
// so a plain window's add goes on without asking anything.
TEST_F(RuleFrame, ACommandThatDoesNotApplyLetsTheActionThrough)
{
    struct Case {
        const char *what;
        QString before, after;
        const char16_t *action;
    };
    const Case cases[] = {
        {"the code check outside a record window", QStringLiteral("CheckCode(CodeFiled:A,ClasFiled:B);"), {}, u"添加"},
        {"the code check does not apply to a modify", QStringLiteral("CheckCode(A:1);"), {}, u"修改"},
        {"a column-1 command behind blanks is not read", {}, QStringLiteral("X\r  ") + WriteBack, u"修改"},
        {"FIFO layers are not deleted before an audit", QStringLiteral("DeleteFIFOStor(A:1);"), {}, u"审核"},
        {"FIFO rows are not written after a delete", {}, QStringLiteral("SetFIFOData(A:1);"), u"删除"},
        {"the FIFO check does not apply to a change", QStringLiteral("OnCheckFIFO(TableType:Cdss);"), {}, u"变更"},
        {"the second command of a line outside its window",
         QStringLiteral("CheckItemDel(A:1);CheckCode(B:2);"),
         {},
         u"添加"},
    };
    for (const Case &c : cases) {
        boxes.clear();
        Host host(c.before, c.after);
        const QString action = QString::fromUtf16(c.action);
        QString sql = QStringLiteral("kept"), notices, check;
        const bool before = RunBeforeSaveRules(QStringLiteral("M1"), action, BillKey, sql, notices, host);
        const bool after =
            before && RunAfterSaveRules(QStringLiteral("M1"), action, BillKey, check, sql, notices, host);
        EXPECT_TRUE(before && after) << c.what;
        EXPECT_TRUE(boxes.isEmpty()) << c.what;
        EXPECT_EQ(sql, QStringLiteral("kept")) << c.what; // nothing half-made reaches the caller
        EXPECT_EQ(host.depth, 0) << c.what;
    }
}

// The texts are those of the first stored row, as a fresh cursor over the rows reads them: not
// the row the window's index or filter shows first, nor a text the window is editing, and the
// window's cursor and edit are left as they were.
TEST_F(RuleFrame, TextsAreTheFirstStoredRowsWhateverTheWindowShows)
{
    Host host(QStringLiteral("A\r\nB"), QStringLiteral("C"));
    host.cds.last();
    host.cds.edit();
    host.cds.fieldByName(QStringLiteral("BeforeSave")).setAsString(QStringLiteral("Q"));
    host.cds.post();
    host.cds.setFilter(QStringLiteral("BeforeSave = 'Q'"));
    host.cds.setFiltered(true);
    host.cds.first();
    ASSERT_EQ(host.cds.recordCount(), 1);
    host.cds.edit();
    host.cds.fieldByName(QStringLiteral("BeforeSave")).setAsString(QStringLiteral("X\rY\rZ"));
    QString sql, notices;
    ASSERT_TRUE(RunBeforeSaveRules(QStringLiteral("M1"), QStringLiteral(u"删除"), BillKey, sql, notices, host));
    EXPECT_EQ(notices.count(QStringLiteral("MESSAGE:")), 2); // "A", "B"
    EXPECT_EQ(host.cds.state(), vk::DataSetState::Edit);
    EXPECT_EQ(host.cds.fieldByName(QStringLiteral("BeforeSave")).asString(), QStringLiteral("X\rY\rZ"));
    // Nothing stored: no texts, as a cursor over no rows reads.
    Host empty(QStringLiteral("A"), QString());
    for (int i = 0; i < 2; ++i) {
        empty.cds.first();
        empty.cds.deleteRecord();
    }
    notices.clear();
    ASSERT_TRUE(RunBeforeSaveRules(QStringLiteral("M1"), QStringLiteral(u"删除"), BillKey, sql, notices, empty));
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(RuleFrame, DeleteAddsItsNoticeAfterEachLineAndKeepsThemOnARefusal)
{
    Host host(QStringLiteral("A\r\nB"), QString());
    QString sql, notices;
    EXPECT_TRUE(RunBeforeSaveRules(QStringLiteral("M1"), QStringLiteral(u"删除"), BillKey, sql, notices, host));
    const QString line = QStringLiteral(u"MESSAGE:删除;Moduleid:M1;VKI:") + BillKey + QStringLiteral(";\r");
    EXPECT_EQ(notices, line + line);

    Host refusing(QStringLiteral("A\rCheckItemDel(X:1);"), QString());
    notices.clear();
    // The in-use check cannot ask a server here: the run stops at it.
    EXPECT_ANY_THROW(
        RunBeforeSaveRules(QStringLiteral("M1"), QStringLiteral(u"删除"), BillKey, sql, notices, refusing));
    EXPECT_EQ(notices, line); // the line before the failure stays
}

TEST(RuleText, CommandsAreTakenFromTheRestOfTheLine)
{
    QString rest = QStringLiteral("A(x:1,y:2);B(z:3);");
    QString params;
    ASSERT_TRUE(TakeRuleCommand(rest, QStringLiteral("A"), RuleFind::Column1, 2, params));
    EXPECT_EQ(params, QStringLiteral("x:1,y:2,"));
    EXPECT_EQ(rest, QStringLiteral("B(z:3);"));
    // Found anywhere, the first N characters are cut wherever the name stood.
    rest = QStringLiteral("  B(z:3);");
    ASSERT_TRUE(TakeRuleCommand(rest, QStringLiteral("B"), RuleFind::Anywhere, 2, params));
    EXPECT_EQ(params, QStringLiteral("B(z:3,"));
    EXPECT_FALSE(TakeRuleCommand(rest, QStringLiteral("B"), RuleFind::Column1, 2, params));
    // Only the name followed by "(" counts: a longer name holding it, or the name at the end, is
    // no command of that name.
    const struct {
        const char *line;
        RuleFind find;
        bool found;
    } cases[] = {
        {"OnUpdateStorA(x:1);", RuleFind::Column1, false},
        {"OnUpdateStorA(x:1);", RuleFind::Anywhere, false},
        {"OnUpdateStorA(x:1);OnUpdateStor(y:2);", RuleFind::Anywhere, true},
        {"OnUpdateStor", RuleFind::Column1, false},
        {"x OnUpdateStor", RuleFind::Anywhere, false},
        {"OnUpdateStor(", RuleFind::Column1, true},
    };
    for (const auto &c : cases) {
        rest = QString::fromLatin1(c.line);
        EXPECT_EQ(TakeRuleCommand(rest, QStringLiteral("OnUpdateStor"), c.find, 13, params), c.found) << c.line;
    }
    EXPECT_EQ(RuleLines(QStringLiteral(" a\r\nb\rc\n")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
}

// The line split and the command search against the plain pattern split and name search, over
// every line made of up to four pieces: names inside longer names, at the end, before and after
// "(", a ")" not closing the command, empty lines and each kind of line break. The lines holding
// a part likewise against the whole split.
TEST(RuleText, LinesAndCommandsAreThoseOfThePlainSearch)
{
    const auto plainLines = [](const QString &text) {
        const QString trimmed = text.trimmed();
        return trimmed.isEmpty() ? QStringList() : trimmed.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    };
    const auto plainTake = [](QString &rest, const QString &name, RuleFind find, int removed, QString &params) {
        const auto opensAt = [&](qsizetype at) {
            return at + name.size() < rest.size() && rest.at(at + name.size()) == QLatin1Char('(');
        };
        bool found = false;
        if (find == RuleFind::Column1)
            found = rest.startsWith(name) && opensAt(0);
        else
            for (qsizetype at = rest.indexOf(name); at >= 0 && !found; at = rest.indexOf(name, at + 1))
                found = opensAt(at);
        if (!found)
            return false;
        const QString tail = rest.mid(removed);
        const qsizetype end = tail.indexOf(QStringLiteral(");"));
        params = (end < 0 ? tail : tail.left(end)) + QLatin1Char(',');
        rest = end < 0 ? QString() : tail.mid(end + 2);
        return true;
    };
    const QStringList pieces = {QStringLiteral("AB("), QStringLiteral("A"),     QStringLiteral("("),
                                QStringLiteral(");"),  QStringLiteral("\r\n"),  QStringLiteral("\r"),
                                QStringLiteral("\n"),  QStringLiteral(" x:1,"), QStringLiteral("BA("),
                                QStringLiteral(")")};
    QStringList lines = {QString()};
    for (int length = 0, from = 0; length < 4; ++length) {
        const qsizetype to = lines.size();
        for (qsizetype i = from; i < to; ++i)
            for (const QString &piece : pieces)
                lines.append(lines[i] + piece);
        from = to;
    }
    for (const QString &line : lines) {
        EXPECT_EQ(RuleLines(line), plainLines(line)) << line.toStdString();
        // The lines holding a part, cut out around it, are those of the whole split that hold it.
        for (const QString &part : {QStringLiteral("A"), QStringLiteral("AB("), QStringLiteral(");"),
                                    QStringLiteral("\r\n"), QStringLiteral("x:1, "), QString()}) {
            QStringList holding = plainLines(line);
            holding.removeIf([&](const QString &l) { return !l.contains(part); });
            EXPECT_EQ(RuleLinesHolding(line, part), holding) << line.toStdString() << " / " << part.toStdString();
        }
        for (const QString &name : {QStringLiteral("A"), QStringLiteral("AB"), QStringLiteral("BA"), QString()})
            for (RuleFind find : {RuleFind::Column1, RuleFind::Anywhere}) {
                QString rest = line, plainRest = line, params, plainParams;
                const bool found = TakeRuleCommand(rest, name, find, name.size() + 1, params);
                ASSERT_EQ(found, plainTake(plainRest, name, find, name.size() + 1, plainParams))
                    << line.toStdString() << " / " << name.toStdString();
                EXPECT_EQ(rest, plainRest);
                EXPECT_EQ(params, plainParams);
            }
    }
}

// A field's caption is that of the first row, in the order the definitions show them, whose
// field (and table type, when one is asked) match whatever their case; a row without a caption
// gives an empty one, and no row none. The definitions' cursor stays where it was.
TEST(RuleQueries, CaptionsAreThoseOfTheFirstMatchingRow)
{
    EnsureApp();
    vk::FieldDefs defs;
    const char *names[] = {"FTableType", "FFiled", "FFiledDesc"};
    for (const char *name : names) {
        vk::FieldDef d;
        d.name = QString::fromLatin1(name);
        d.type = vk::FieldType::WideString;
        d.size = 40;
        defs.append(d);
    }
    vk::DataSet cds;
    cds.createDataSet(defs);
    const char *rows[][3] = {{"FCdss", "FQty", "line qty"},
                             {"FTableName", "fqty", "header qty"},
                             {"FTableName", "SCRUTINY", nullptr},
                             {"FCdss", "FQTY", "second line qty"}};
    for (const auto &row : rows) {
        cds.append();
        for (int i = 0; i < 3; ++i)
            if (row[i])
                cds.fieldByName(QString::fromLatin1(names[i])).setAsString(QString::fromLatin1(row[i]));
        cds.post();
    }
    cds.setIndexFieldNames(QStringLiteral("FFiledDesc")); // shown by caption: the null one first
    cds.first();
    cds.next();
    RuleRun run;
    run.Definitions = &cds;
    struct Case {
        const char *type, *field;
        std::optional<QString> caption;
    };
    const Case cases[] = {
        {"FTableName", "FQTY", QStringLiteral("header qty")},
        {"ftablename", "Scrutiny", QString()},
        {"", "fQty", QStringLiteral("header qty")}, // the first shown, not the first stored
        {"FCdss", "FQty", QStringLiteral("line qty")},
        {"FCdss", "SCRUTINY", std::nullopt},
        {"", "FAmount", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DefinitionCaption(run, QString::fromLatin1(c.type), QString::fromLatin1(c.field)), c.caption)
            << c.type << " / " << c.field;
    EXPECT_EQ(cds.recNo(), 2);
}

} // namespace

// The source-quantity check reads every stored line of the window's dataset, whatever its
// filter and wherever its cursor, and leaves both as they were (an edit under way included):
// the over-executed line is neither the current one nor one the filter shows. A deleted line
// is no line.
TEST_F(RuleFrame, SourceQuantityCheckReadsEveryStoredLineInPlace)
{
    class Lines : public Host {
    public:
        using Host::Host;
        vk::DataSet *WindowDataSet(const QString &name) override
        {
            return name == QLatin1String("Cdss") ? &lines : nullptr;
        }
        vk::DataSet lines;
    };
    struct Case {
        const char *what;
        double overQty; // the executed quantity of line 2, against its source quantity 5
        bool deleteIt, editCurrent;
        bool refused;
        bool noSourceOnLine1 = false; // read as 0, below its executed 1
    };
    const Case cases[] = {
        {"a line executed above its source, filtered out", 6, false, false, true},
        {"the same with an edit under way on the current line", 6, false, true, true},
        {"every line within its source", 5, false, false, false},
        {"the line above its source deleted", 6, true, false, false},
        {"a line without a source quantity", 5, false, false, true, true},
    };
    for (const Case &c : cases) {
        boxes.clear();
        Lines host(QStringLiteral("CheckUpSrurce(FSrurecBill:Cdss,FExecutedQTY:FQty,FSrurceQTY:FInQty);"), QString());
        vk::FieldDefs defs;
        for (const char *name : {"FEntryID", "FQty", "FInQty"}) {
            vk::FieldDef d;
            d.name = QString::fromLatin1(name);
            d.type = vk::FieldType::Float;
            defs.append(d);
        }
        vk::DataSet &lines = host.lines;
        lines.createDataSet(defs);
        for (int i = 1; i <= 3; ++i)
            lines.appendRecord(
                {i, i == 2 ? c.overQty : 1.0, i == 1 && c.noSourceOnLine1 ? vk::Variant::null() : vk::Variant(5.0)});
        lines.mergeChangeLog();
        if (c.deleteIt) {
            lines.setRecNo(2);
            lines.deleteRecord();
        }
        lines.setFilter(QStringLiteral("FEntryID <> 2"));
        lines.setFiltered(true);
        lines.last();
        if (c.editCurrent) {
            lines.edit();
            lines.fieldByName(QStringLiteral("FQty")).setValue(9.0);
        }
        QString sql, notices;
        EXPECT_EQ(RunBeforeSaveRules(QStringLiteral("M1"), QStringLiteral(u"修改"), BillKey, sql, notices, host),
                  !c.refused)
            << c.what;
        EXPECT_EQ(boxes.size(), c.refused ? 1 : 0) << c.what;
        EXPECT_EQ(lines.fieldByName(QStringLiteral("FEntryID")).asInteger(), 3) << c.what;
        EXPECT_EQ(lines.state(), c.editCurrent ? vk::DataSetState::Edit : vk::DataSetState::Browse) << c.what;
        EXPECT_EQ(lines.recordCount(), 2) << c.what;
    }
}
