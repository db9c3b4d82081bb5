// The main window's pure pieces: font text, module layout, notice lines,
// caches and the processor count.
#include "runtime/Caches.h"
#include "runtime/FontText.h"
#include "shell/MessageStore.h"
#include "shell/ModuleRows.h"
#include "shell/NoticeLine.h"
#include "shell/ProcessorCount.h"

#include "protocol/WireKeys.h"
#include "protocol/XorHex.h"
#include "protocol/ZLibPro.h"
#include "text/Gb18030.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The font text is fixed-width hex: the first eight characters are the colour and the size follows
// at offset 16. In "00ff0010fffffff4000b0060" that is 000b, which is 11.
TEST(FontText, RoundTripsAndIgnoresShortTexts)
{
    SettingFontSpec f;
    f.color = 0x00ff0010;
    f.size = 11;
    f.style = 1 | 4;
    f.name = QStringLiteral(u"宋体");
    const QString text = FontToString(f);
    EXPECT_TRUE(text.startsWith(QStringLiteral("00ff0010fffffff4000b0060")));
    EXPECT_EQ(text.mid(28, 4), QStringLiteral("0004")); // "宋体" is four bytes
    SettingFontSpec back;
    ASSERT_TRUE(FontFromString(text, back));
    EXPECT_EQ(back.color, f.color);
    EXPECT_EQ(back.size, 11);
    EXPECT_EQ(back.height, -15); // the size decides the height
    EXPECT_EQ(back.style, 5);
    EXPECT_EQ(back.name, f.name);

    // A text with an empty name is 32 characters long, and reading it leaves the target's name as
    // it was, here the default name of a fresh SettingFontSpec.
    SettingFontSpec untouched;
    f.name.clear();
    EXPECT_EQ(FontToString(f).size(), 32);
    ASSERT_TRUE(FontFromString(FontToString(f), untouched));
    EXPECT_EQ(untouched.name, QStringLiteral(u"宋体"));
    // A colour field that is not hex makes the read fail.
    EXPECT_FALSE(FontFromString(QStringLiteral("zzzzzzzzfffffff4000b006000") + QString(10, 'x'), untouched));
}

namespace {
// Builds a packet shaped like the module query: every field is a 50-character string. The last
// column FS holds the parent id for detail rows and the row's own id for groups, so A0101 and A01
// both get "A01".
vk::Packet moduleRows(const std::vector<std::tuple<QString, QString, QString, bool, int, QString>> &rows)
{
    vk::Packet p;
    for (const char *n :
         {"module_id_s", "module_name_s", "module_upid_s", "module_Detail", "module_Level", "module_Class", "FS"}) {
        vk::FieldDef d;
        d.name = QString::fromLatin1(n);
        d.type = vk::FieldType::String;
        d.size = 50;
        p.fields.push_back(d);
    }
    for (const auto &[id, name, up, detail, level, cls] : rows)
        p.rows.push_back(
            {vk::RowState::Unmodified, {id, name, up, vk::Variant(detail), vk::Variant(level), cls, detail ? up : id}});
    return p;
}
} // namespace

// Menu entries: the ungrouped 0001 and the groups A01 and B01. The classes here give image 15 and
// image 2 in the layout. B0101 claims level 5 in a tree only one deep, so it lands under B01. The
// bar has one entry per group; the "-" row is a menu separator but gets no button, which leaves
// A01 with two.
TEST(ModuleLayout, GroupsItemsSeparatorsAndOverDeepRows)
{
    // Rows come in module-number order; the layout regroups them by group.
    const vk::Packet p = moduleRows({
        {"0001", QStringLiteral(u"便签"), "", true, 0, QStringLiteral(u"基本资料")}, // before any group
        {"A01", QStringLiteral(u"基础资料"), "", false, 0, ""},
        {"A0101", QStringLiteral(u"客户"), "A01", true, 1, QStringLiteral(u"基本资料")},
        {"A0102", "-", "A01", true, 1, ""},
        {"A0103", QStringLiteral(u"销售分析"), "A01", true, 1, QStringLiteral(u"查询分析")},
        {"B01", QStringLiteral(u"单据"), "", false, 0, ""},
        {"B0101", QStringLiteral(u"订单"), "B01", true, 5, QStringLiteral(u"标准单据")},
    });
    const ModuleLayout l = BuildModuleLayout(p);
    ASSERT_EQ(l.menu.size(), 3u);
    EXPECT_EQ(l.menu[0].image, -1); // a top-level item has no picture
    ASSERT_EQ(l.menu[1].children.size(), 3u);
    EXPECT_EQ(l.menu[1].children[0].hint, QStringLiteral(u"A0101 客户;基本资料"));
    EXPECT_EQ(l.menu[1].children[0].image, 15);
    EXPECT_TRUE(l.menu[1].children[1].separator);
    EXPECT_EQ(l.menu[1].children[2].image, 2);
    // Level 5 with a tree one deep: under the deepest item there is.
    ASSERT_EQ(l.menu[2].children.size(), 1u);
    // The item before any group has its button beside "My Job".
    ASSERT_EQ(l.firstHeader.size(), 1u);
    EXPECT_EQ(l.firstHeader[0].hint, QStringLiteral(u"0001 便签;基本资料"));
    ASSERT_EQ(l.bar.size(), 2u);
    EXPECT_EQ(l.bar[0].buttons.size(), 2u); // no button for the separator
    EXPECT_EQ(l.bar[1].buttons[0].caption, QStringLiteral(u"订单"));
    EXPECT_EQ(l.bar[0].buttons[1].image, 2);
}

// The class is cut to 50 characters, as the last case shows.
TEST(ModuleText, SplitsAtTheFirstSemicolonAndTheCaptionsFirstBlank)
{
    struct Case {
        QString text, number, name, cls;
    };
    const QString longClass(60, QLatin1Char('x'));
    const Case cases[] = {
        {QStringLiteral(u"A0101 客户;基本资料"), "A0101", QStringLiteral(u"客户"), QStringLiteral(u"基本资料")},
        // A class holding ";" stays whole; the name ends at the first one.
        {QStringLiteral(u"A0102 报表 一;查询分析;备注"), "A0102", QStringLiteral(u"报表 一"),
         QStringLiteral(u"查询分析;备注")},
        // No blank before the ";": the caption is the number.
        {QStringLiteral(u"A0103;基本资料"), "A0103", QString(), QStringLiteral(u"基本资料")},
        {QStringLiteral(u"A0104 无类别"), "A0104", QStringLiteral(u"无类别"), QString()},
        {QStringLiteral("A0105 x;") + longClass, "A0105", "x", longClass.left(50)},
    };
    for (const Case &c : cases) {
        const ModuleTextParts parts = SplitModuleText(c.text);
        EXPECT_EQ(parts.number, c.number) << c.text.toStdString();
        EXPECT_EQ(parts.name, c.name) << c.text.toStdString();
        EXPECT_EQ(parts.cls, c.cls) << c.text.toStdString();
    }
}

namespace {
// A notice as it comes off the wire: the text converted to GB18030, then XorHex-encoded with the
// reply key.
QByteArray received(const QString &text)
{
    return XorHexEncode(vk::toGb18030(text), WireKey::Reply);
}
} // namespace

TEST(NoticeLine, AcceptsWellFormedLinesOfTheAccountOnly)
{
    // Decoding upper-cases only ASCII letters, so the Chinese module name survives while the other
    // fields such as Moduleid and ad become upper case.
    const QString line = DecodeNoticeLine(received(QStringLiteral(
        u"TYPE:DESKTOP;DBNAME:0001;USERID:ad;MESSAGE:x;Moduleid:m01;VKI:{0f8fad5b-d9cb-469f-a165-70867728950e};"
        u"Status:0;UserCName:ad;ExecType:save;FBillNo:b1;modulename:订单;")));
    EXPECT_TRUE(line.contains(QStringLiteral(u"MODULENAME:订单;"))); // ASCII upper-cased only
    EXPECT_TRUE(NoticeForAccount(line, "0001"));
    EXPECT_FALSE(NoticeForAccount(line, "000")); // the whole value, not a prefix
    EXPECT_FALSE(NoticeForAccount(line, "00011"));
    const auto n = ParseNotice(line);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->moduleId, "M01");
    EXPECT_EQ(n->userCName, "AD");
    EXPECT_EQ(n->status, 0);
    // A reply that is not an encoded notice, or bytes that do not decode, give an empty line.
    EXPECT_TRUE(DecodeNoticeLine("OK").isEmpty());
    EXPECT_TRUE(DecodeNoticeLine("\xFF").isEmpty());
}

// Each tail follows a fixed, valid head. Rejected: quotes or other stray text in an id, a VKI that
// is neither digits nor a full braced GUID, a non-numeric status, a 33-character module id, and a
// BASIC notice with an empty module. Accepted: a line with no STATUS.
TEST(NoticeLine, DropsMalformedFields)
{
    const QString guid = QStringLiteral("{0F8FAD5B-D9CB-469F-A165-70867728950E}");
    struct Case {
        QString tail;
        bool accepted;
    } cases[] = {
        {"MESSAGE:X;MODULEID:M01;VKI:" + guid + ";STATUS:1;", true},
        {"MESSAGE:X;MODULEID:M01;VKI:12345;STATUS:2;", true},
        {"MESSAGE:X;MODULEID:M01';DROP TABLE T--;VKI:1;STATUS:1;", false},
        {"MESSAGE:X;MODULEID:M01;VKI:1' OR '1'='1;STATUS:1;", false},
        {"MESSAGE:X;MODULEID:M01;VKI:{0F8FAD5B};STATUS:1;", false},
        {"MESSAGE:X;MODULEID:M01;VKI:1;STATUS:ABC;", false},
        {"MESSAGE:X;MODULEID:M01;VKI:1;", true}, // a save notice: no status, unread
        {"MESSAGE:X;MODULEID:" + QString(33, 'A') + ";VKI:1;STATUS:1;", false},
        {"BASIC:SAVE;MODULEID:M01;VKI:1;", true},
        {"BASIC:SAVE;MODULEID:;", false},
        {"TEST;", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParseNotice("TYPE:DESKTOP;DBNAME:0001;USERID:AD;" + c.tail).has_value(), c.accepted)
            << c.tail.toStdString();
    // The class-id query compares FNumber with the module id as a quoted literal.
    EXPECT_TRUE(SharedClassIdsSql("M01").contains("(FNumber = 'M01')"));
}

// The relay's FROMUSER/FROMACCOUNT stamp counts only when it comes before the notice fields. A
// claimed USERCNAME that is neither the stamped id nor that user's name marks the row, and the
// stored user id is the stamped one. A stamp found after DBNAME and USERID is ignored, which
// leaves senderUser empty, shown as "？".
TEST(NoticeLine, TheSenderIsTheOneTheRelayStampedNotTheOneClaimed)
{
    const QString guid = QStringLiteral("{0F8FAD5B-D9CB-469F-A165-70867728950E}");
    // Stands in for the user table: U1 and AD have names, and any other id has none.
    const auto nameOf = [](const QString &id) {
        return id == "U1" ? QStringLiteral(u"张三") : id == "AD" ? QStringLiteral(u"系统管理员") : QString();
    };
    struct Case {
        QString head;   // what stands before the notice
        QString claim;  // the claimed name
        QString shown;  // the sender as the list shows it
        QString userId; // the user id stored
        bool mismatch;
        bool unverified;
    } cases[] = {
        // The sender's own id or name as the claim, or none: the claim fits.
        {"FROMUSER:AD;FROMACCOUNT:0001;DBNAME:0001;USERID:AD;", "AD", "AD", "AD", false, false},
        {"FROMUSER:U1;FROMACCOUNT:0001;DBNAME:0001;USERID:U1;", "张三", "张三", "U1", false, false},
        {"FROMUSER:U1;FROMACCOUNT:0001;DBNAME:0001;USERID:U1;", "", "张三", "U1", false, false},
        // Someone else's name: the registered sender, marked with the claim.
        {"FROMUSER:NOBODY;FROMACCOUNT:0001;DBNAME:0001;USERID:NOBODY;", "AD", "NOBODY（自称 AD）", "NOBODY", true,
         false},
        {"FROMUSER:U1;FROMACCOUNT:0001;DBNAME:0001;USERID:AD;", "AD", "张三（自称 AD）", "U1", true, false},
        // A stamp planted inside the line is no stamp: unverified.
        {"DBNAME:0001;USERID:AD;FROMUSER:AD;FROMACCOUNT:0001;", "AD", "？（自称 AD）", "AD", true, true},
    };
    for (const Case &c : cases) {
        const QString line = "TYPE:DESKTOP;" + c.head + "MESSAGE:X;MODULEID:M01;VKI:" + guid + ";STATUS:0;" +
                             (c.claim.isEmpty() ? QString() : "USERCNAME:" + c.claim + ";");
        auto n = ParseNotice(line);
        ASSERT_TRUE(n) << line.toStdString();
        ApplySender(*n, nameOf);
        MessageRow row;
        row.userId = n->userId;
        row.userCName = n->userCName;
        row.senderMismatch = n->senderMismatch;
        // Unverified is derived exactly as the cases expect: a mismatch with no stamped sender.
        row.senderUnverified = n->senderMismatch && n->senderUser.isEmpty();
        row.claimedName = n->claimedName;
        EXPECT_EQ(SenderText(row), c.shown) << line.toStdString();
        EXPECT_EQ(n->userId, c.userId) << line.toStdString();
        EXPECT_EQ(n->senderMismatch, c.mismatch) << line.toStdString();
        EXPECT_EQ(row.senderUnverified, c.unverified) << line.toStdString();
    }
}

// The to-do filter accepts only AD, and only when AD is the stamped sender. The first line is
// stamped NOBODY while claiming AD, and the second has no stamp at all, so neither counts. Only
// the third, stamped AD, makes a to-do.
TEST(MessageStore, AToDoComesOnlyFromTheSenderTheServerVouchedFor)
{
    const auto nameOf = [](const QString &) { return QString(); };
    TMessageStore store;
    TTodoFilter todo;
    todo.setSourceModel(&store);
    todo.SetSenders({QStringLiteral("AD")});
    const auto store1 = [&](const QString &line) {
        auto n = ParseNotice(line);
        ASSERT_TRUE(n);
        ApplySender(*n, nameOf);
        store.Store(*n);
    };
    store1("TYPE:DESKTOP;FROMUSER:NOBODY;FROMACCOUNT:0001;DBNAME:0001;USERID:AD;MESSAGE:X;MODULEID:M01;VKI:1;"
           "STATUS:0;USERCNAME:AD;");
    store1("TYPE:DESKTOP;DBNAME:0001;USERID:AD;MESSAGE:X;MODULEID:M01;VKI:2;STATUS:0;USERCNAME:AD;");
    EXPECT_EQ(todo.rowCount(), 0);
    const QModelIndex sender = store.index(0, TMessageStore::ColSender);
    EXPECT_EQ(store.data(sender).toString(), QStringLiteral(u"NOBODY（自称 AD）"));
    // A mismatched sender is drawn in red; a vouched row at index 2 has no foreground set.
    EXPECT_EQ(store.data(sender, Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    store1("TYPE:DESKTOP;FROMUSER:AD;FROMACCOUNT:0001;DBNAME:0001;USERID:AD;MESSAGE:X;MODULEID:M01;VKI:3;"
           "STATUS:0;USERCNAME:AD;");
    EXPECT_EQ(todo.rowCount(), 1);
    EXPECT_FALSE(store.data(store.index(2, TMessageStore::ColSender), Qt::ForegroundRole).isValid());
}

TEST(Caches, FreshnessNullAndFirstSqlText)
{
    // The clock is in days, so 1/1440 is one minute.
    double now = 1000.0;
    TFidCache cache([&] { return now; });
    // An unassigned value is ignored, while a null value (fid 40) is stored.
    cache.PutFidData(12, vk::Variant(), "s0"); // Unassigned: nothing
    EXPECT_TRUE(cache.IsEmpty());
    cache.PutFidData(12, vk::Variant(1), "first");
    cache.PutFidData(40, vk::Variant::null(), "n");
    // Storing a fid again replaces its data but keeps the SQL text from the first store.
    cache.PutFidData(12, vk::Variant(2), "second");
    QString sql;
    vk::Variant data;
    // After 29 minutes both fids are still fresh and are listed, the null one included. After 31
    // minutes the data reads back null and the list is empty, so entries expire somewhere between
    // those two ages.
    now += 29.0 / 1440;
    cache.GetFidData(12, sql, data);
    EXPECT_EQ(sql, "first");
    EXPECT_EQ(data.toInt(), 2);
    EXPECT_EQ(cache.BuildGetFidDataText(), "GetFidData:12/40;;");
    now += 2.0 / 1440;
    cache.GetFidData(12, sql, data);
    EXPECT_EQ(sql, "first");
    EXPECT_TRUE(data.isNull());
    EXPECT_EQ(cache.BuildGetFidDataText(), "GetFidData:;;");

    TOpenFormList forms;
    QObject window;
    // Once a form is unregistered, IsOpenForm and PostIfOpen both treat it as gone.
    forms.RegisterOpenForm(&window, OpenFormKind::Bill);
    EXPECT_TRUE(forms.IsOpenForm(&window));
    forms.UnregisterOpenForm(&window);
    EXPECT_FALSE(forms.IsOpenForm(&window));
    EXPECT_FALSE(forms.PostIfOpen(&window, 1157, 0, 0));
}

TEST(ProcessorCount, CountsCoresFromTopologyFiles)
{
    QTemporaryDir dir;
    auto write = [&](const QString &path, const QString &text) {
        QDir().mkpath(QFileInfo(dir.filePath(path)).path());
        QFile f(dir.filePath(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toLatin1());
    };
    // Four cores with two threads each in one package, one NUMA node.
    for (int cpu = 0; cpu < 8; ++cpu) {
        write(QStringLiteral("cpu/cpu%1/topology/core_id").arg(cpu), QString::number(cpu % 4));
        write(QStringLiteral("cpu/cpu%1/topology/physical_package_id").arg(cpu), "0");
    }
    QDir().mkpath(dir.filePath("node/node0"));
    EXPECT_EQ(GetProcessorSummary(dir.path()),
              "NumaNodes=1 PhysicalProcessorPackages=1 ProcessorCores=4 LogicalProcessors=8");
    EXPECT_EQ(GetProcessorCoreCount(dir.path()), 4);
    QTemporaryDir empty;
    // A directory with no topology files still yields at least one core.
    EXPECT_GE(GetProcessorCoreCount(empty.path()), 1); // never fails
}
