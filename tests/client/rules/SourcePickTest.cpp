// Source picks under record locks, the batch split and the bulk fill, against
// the appserver with two desktops.
#include "SourcePickFixture.h"

#include <QUuid>

namespace {
// Each call gives a new GUID in braces and upper case, the same spelling the fixture gives the
// master's VKI, so every source row, line and lock key in these tests is distinct.
QString NewKey()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

// Source rows as a picker's list holds them: key, fresh key, item, quantity, material.
void SourceRows(vk::DataSet &rows, int count)
{
    // Newid becomes the target line's own VKI, and VKI is the source key that the default copy
    // rules put into FSrurceVKI and that the lock checks look up. Row i holds item Ii, quantity i
    // and material Mi. A count of 0 leaves an empty dataset with these columns, which the batch
    // test fills with rows of its own.
    rows.createDataSet({{QStringLiteral("Newid"), vk::FieldType::String, 38},
                        {QStringLiteral("VKI"), vk::FieldType::String, 38},
                        {QStringLiteral("FItem"), vk::FieldType::String, 20},
                        {QStringLiteral("FQty"), vk::FieldType::Float},
                        {QStringLiteral("FMaterialID"), vk::FieldType::String, 20}});
    for (int i = 1; i <= count; ++i)
        rows.appendRecord({NewKey(), NewKey(), QStringLiteral("I%1").arg(i), double(i), QStringLiteral("M%1").arg(i)});
}

// A picker that ticks the given rows (all when empty) and presses OK, or cancels.
struct TickingPicker {
    // The list the picker ticks from; it must be set before a pick calls the installed callback.
    vk::DataSet *rows = nullptr;
    // Positions are storage positions p from 0 to recordCount()-1; for example, {0, 1, 2} over
    // four rows hands over I1, I2 and I3.
    QList<int> tick{}; // 0-based positions; empty: every row
    bool cancel = false;
    // Counts every call, cancelled ones included, so a test can prove that a rejected pick never
    // reached the picker.
    int shown = 0;
    // The last request, kept so the tests can check its caption, mode, filter field and where
    // text.
    SourcePickerRequest request{};

    // The picker is process-wide and captures this, so the TickingPicker must outlive every pick
    // made through it; TearDown clears it with SetSourcePicker({}).
    void install()
    {
        SetSourcePicker([this](IKQW &, const SourcePickerRequest &r, const SourceRowsTaker &take) {
            ++shown;
            request = r;
            // Returning without calling take hands back no rows, so nothing reaches the target.
            if (cancel)
                return;
            // Bookmarks are collected in storage order, which is the order the target lines come
            // out in.
            QList<vk::Bookmark> picked;
            for (int p = 0; p < rows->recordCount(); ++p)
                if (tick.isEmpty() || tick.contains(p))
                    picked << rows->rowAt(p);
            take(*rows, picked);
        });
    }
};

// Copy rules are "target!source;" pairs: by default FItem from FItem, FQty from FQty and
// FSrurceVKI from VKI. masterKey is read from the master's VKI at the time of this call, so any
// test that changes the key must do so first.
SourcePickArgs Args(PlainPickHost &host, const QString &rules = QStringLiteral("FItem!FItem;FQty!FQty;FSrurceVKI!VKI;"))
{
    SourcePickArgs args;
    args.sourceKind = QStringLiteral("201");
    args.copyRules = rules;
    args.master = &host.master;
    args.target = &host.target;
    args.masterKey = host.master.fieldByName(QStringLiteral("VKI")).asString();
    return args;
}
} // namespace

// Tracing the test: user AD locks rows 1-3; U01 then picks all four, gets only I4 and one box
// counting 3; AD picks again in a new bill and gets nothing, with a box counting only U01's one
// row.
TEST_F(SourcePicks, ASecondUsersPickSkipsTheLockedRowsAndIsToldHowMany)
{
    Desktop a = NewDesktop(), b = NewDesktop();
    vk::DataSet rows;
    SourceRows(rows, 4);
    TickingPicker picker{&rows, {0, 1, 2}};
    picker.install();

    PlainPickHost first(a.proxy);
    first.master.edit();
    first.master.fieldByName(QStringLiteral("VKI")).setValue(NewKey());
    first.master.post();
    // The lock thread writes its locks under the current VkUser, so the user must be set before
    // the pick; the count below filters on FUserID 'AD'.
    VkUser = QStringLiteral("AD");
    // Each pick gets its own lock thread; Ended both waits for it to finish and deletes it.
    VKLockThread *threadA = LockThreadOf(a);
    PickSourceRows(first, Args(first), threadA);
    EXPECT_EQ(picker.request.caption, QStringLiteral(u"Zelvo0201 采购订单"));
    EXPECT_EQ(picker.request.mode, 1);
    EXPECT_EQ(picker.request.inFilterField, QStringLiteral("FBarCode"));
    EXPECT_EQ(Column(first.target, QStringLiteral("FItem")), (QStringList{"I1", "I2", "I3"}));
    // Each line: the row's fresh key, the source kind, and the copy rules.
    rows.first();
    first.target.first();
    EXPECT_EQ(first.target.fieldByName(QStringLiteral("VKI")).asString(), rows.fieldByName("Newid").asString());
    EXPECT_EQ(first.target.fieldByName(QStringLiteral("FSrurceVKI")).asString(), rows.fieldByName("VKI").asString());
    EXPECT_EQ(first.target.fieldByName(QStringLiteral("FSrurceT")).value().toInt(), 201);
    // Every LockData the pick made was matched by an UnlockData.
    EXPECT_EQ(first.locks, 0);
    // The locks stand once the thread has worked off its queue up to "CLOSE".
    ASSERT_TRUE(Ended(threadA));
    // One lock for each of the three ticked rows, under source kind 201.
    EXPECT_EQ(Scalar("DEMODATA", "SELECT COUNT(*) FROM VKILock WHERE FUserID = 'AD' AND FModuleID = '201'"), 3);
    EXPECT_TRUE(boxes.empty());

    PlainPickHost second(b.proxy);
    VkUser = QStringLiteral("U01");
    // With no ticks every row is picked: the three held by AD are skipped, and only I4 arrives.
    picker.tick.clear();
    VKLockThread *threadB = LockThreadOf(b);
    PickSourceRows(second, Args(second), threadB);
    EXPECT_EQ(Column(second.target, QStringLiteral("FItem")), (QStringList{"I4"}));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], QStringLiteral(u"有3行已被其他用户锁定，没有取入！"));
    ASSERT_TRUE(Ended(threadB));
    EXPECT_EQ(Scalar("DEMODATA", "SELECT COUNT(*) FROM VKILock WHERE FUserID = 'U01'"), 1);
    // Rows known to be locked are skipped before any line is made, so no line has to be taken out
    // again afterwards.
    EXPECT_TRUE(second.refused.isEmpty());

    // The first user again, in another bill: his own rows are skipped without a word, the other's told.
    PlainPickHost third(a.proxy);
    VkUser = QStringLiteral("AD");
    VKLockThread *threadC = LockThreadOf(a);
    // Rows 1-3 are AD's own locks and are skipped without a word; row 4 is U01's and is counted in
    // the box.
    PickSourceRows(third, Args(third), threadC);
    ASSERT_TRUE(Ended(threadC));
    EXPECT_TRUE(third.target.isEmpty());
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1], QStringLiteral(u"有1行已被其他用户锁定，没有取入！"));
}

TEST_F(SourcePicks, ACancelledOrImpossiblePickChangesNothing)
{
    Desktop a = NewDesktop();
    vk::DataSet rows;
    SourceRows(rows, 3);
    TickingPicker picker{&rows, {}, true};
    picker.install();
    PlainPickHost host(a.proxy);

    VKLockThread *thread = LockThreadOf(a);
    PickSourceRows(host, Args(host), thread);
    EXPECT_EQ(picker.shown, 1);
    // A cancelled pick still ends its lock thread, and it writes no locks.
    ASSERT_TRUE(Ended(thread)); // told "CLOSE" all the same
    EXPECT_TRUE(host.target.isEmpty());
    EXPECT_EQ(Scalar("DEMODATA", "SELECT COUNT(*) FROM VKILock"), 0);

    // A kind that is no number, or names no module, shows no picker.
    for (const QString &kind : {QStringLiteral("201 or 1=1"), QStringLiteral("99999")}) {
        SourcePickArgs args = Args(host);
        args.sourceKind = kind;
        PickSourceRows(host, args, nullptr);
    }
    // An empty required master field named by the filter rules ends it without a word.
    SourcePickArgs args = Args(host);
    args.filterRules = QStringLiteral("FStock!FStock;");
    // FStock is still null on the master, so a filter rule naming it as required stops the pick
    // before the picker is shown.
    host.master.fieldByName(QStringLiteral("FStock")).setRequired(true);
    PickSourceRows(host, args, nullptr);
    EXPECT_EQ(picker.shown, 1);
    EXPECT_TRUE(boxes.empty());
}

// The picker cancels, so only the request it received is checked, not any lines.
TEST_F(SourcePicks, TheWhereTextQuotesTextsAndTheRedBillUsesTheRedList)
{
    Desktop a = NewDesktop();
    vk::DataSet rows;
    SourceRows(rows, 1);
    TickingPicker picker{&rows, {}, true};
    picker.install();
    PlainPickHost host(a.proxy);
    host.master.edit();
    // The single quote checks that the where text doubles quotes in texts.
    host.master.fieldByName(QStringLiteral("FStock")).setValue(QStringLiteral("W0'1"));
    host.master.post();
    SourcePickArgs args = Args(host);
    // FRemark is null on the master and does not appear in the expected where text; only FStock
    // does.
    args.filterRules = QStringLiteral("FTableName.FStock!FStock;FRemark!FRemark;");
    args.function = QStringLiteral(u"红字单据");
    VKLockThread *thread = LockThreadOf(a);
    PickSourceRows(host, args, thread);
    ASSERT_TRUE(Ended(thread));
    EXPECT_EQ(picker.request.where, QStringLiteral(" where FTableName.FStock = 'W0''1' "));
    // The red-bill function gives mode 2, where the other picks give 1.
    EXPECT_EQ(picker.request.mode, 2);
}

TEST_F(SourcePicks, ALockAnotherPickTookFirstTakesItsLineOutAgain)
{
    // A proxy whose lock snapshot comes back empty, as if the other pick's insert came after it.
    class StaleSnapshot : public TKQW {
    public:
        // Only the exact snapshot query is rewritten, into one that returns no rows. Picks through
        // this proxy therefore see no locks, while the lock thread on its own connection sees the
        // real table.
        vk::Variant OpenDataDB(const QString &db, const QString &sql) override
        {
            return TKQW::OpenDataDB(db, sql == QLatin1String("SELECT * from VKILock")
                                            ? QStringLiteral("SELECT * from VKILock WHERE 1=0")
                                            : sql);
        }
    };
    Desktop a = NewDesktop();
    auto *stale = new StaleSnapshot;
    stale->AddRef();
    stale->Address = server->Address();
    stale->DataContext = a.tcp->AddDataConnection(QStringLiteral("127.0.0.1"), server->Port());
    stale->ReplyTimeLimitMs = 20000;
    // The stale proxy is added to the fixture's proxies list alongside the desktops' own.
    proxies.push_back(stale);

    vk::DataSet rows;
    SourceRows(rows, 2);
    rows.first();
    const QString firstLine = rows.fieldByName("Newid").asString();
    // U09's lock on the first row's source key goes straight into the table, so only the lock
    // thread can meet it.
    Sql("DEMODATA", "INSERT INTO VKILock(VKI, LockVKI, FUserID, FModuleID, LockTime) VALUES ('" + NewKey() + "', '" +
                        rows.fieldByName("VKI").asString() + "', 'U09', '201', getdate())");
    TickingPicker picker{&rows};
    picker.install();
    PlainPickHost host(stale);
    VkUser = QStringLiteral("AD");
    VKLockThread *thread = LockThreadOf(a);
    PickSourceRows(host, Args(host), thread);
    // Both lines arrive because the snapshot showed no locks. The lock thread then finds the first
    // key taken and hands that line's Newid to the refused-locks handler.
    EXPECT_EQ(host.target.recordCount(), 2); // the snapshot did not know
    ASSERT_TRUE(WaitFor([&] { return !host.refused.isEmpty(); }));
    EXPECT_EQ(host.refused, QStringList{firstLine});
    ASSERT_TRUE(Ended(thread));
    // U09's lock stands, and AD holds only the second row.
    EXPECT_EQ(Scalar("DEMODATA", "SELECT COUNT(*) FROM VKILock WHERE FUserID = 'U09'"), 1);
    EXPECT_EQ(Scalar("DEMODATA", "SELECT COUNT(*) FROM VKILock WHERE FUserID = 'AD'"), 1);
}

struct BatchCase {
    const char *name;
    QList<double> needs;     // of the picked rows, one material
    QList<double> batches;   // B1, B2, … of that material in the stock
    const char *masterStock; // "" : taken from the first batch
    // Each entry is the line's FQty printed with QString::number (so 4.0 reads "4"), then its
    // FBatchNo.
    QStringList lines;       // "quantity:batch"
};

TEST_F(SourcePicks, QuantitiesSpreadOverTheStockBatches)
{
    const BatchCase cases[] = {
        {"5 and 3 over 4 and 10", {5, 3}, {4, 10}, "S9", {"4:B1", "1:B2", "0:B1", "3:B2"}},
        {"5 over 5 and 10", {5}, {5, 10}, "S9", {"5:B1"}},
        {"the stock from the first batch", {2}, {4}, "", {"2:B1"}},
        {"no stock", {2}, {}, "S9", {"0:"}},
    };
    Desktop a = NewDesktop();
    int material = 0;
    for (const BatchCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A new material per case (MB1, MB2, …) keeps earlier cases' batches out of later ones.
        const QString m = QStringLiteral("MB%1").arg(++material);
        for (int i = 0; i < c.batches.size(); ++i)
            Sql("DEMODATA", QStringLiteral("INSERT INTO ICInventory (VKI, FStock, FMaterialID, FBatchNo, FQty) VALUES "
                                           "(NEWID(), 'S9', '%1', 'B%2', %3)")
                                .arg(m)
                                .arg(i + 1)
                                .arg(c.batches[i]));
        vk::DataSet rows;
        SourceRows(rows, 0);
        for (double need : c.needs)
            rows.appendRecord({NewKey(), NewKey(), m, need, m});
        TickingPicker picker{&rows};
        picker.install();
        PlainPickHost host(a.proxy);
        // The default target has no FBatchNo column, so it is rebuilt with one.
        host.target.close();
        host.target.createDataSet({{QStringLiteral("FItem"), vk::FieldType::String, 20},
                                   {QStringLiteral("FQty"), vk::FieldType::Float},
                                   {QStringLiteral("FBatchNo"), vk::FieldType::String, 20}});
        host.master.edit();
        host.master.fieldByName(QStringLiteral("FStock"))
            .setValue(*c.masterStock ? vk::Variant(QString::fromLatin1(c.masterStock)) : vk::Variant::null());
        host.master.post();
        VKLockThread *thread = LockThreadOf(a);
        // FItem is taken from FMaterialID, the material the batch rows were written for.
        PickSourceRows(host, Args(host, QStringLiteral("FItem!FMaterialID;FQty!FQty;")), thread);
        QStringList lines;
        for (host.target.first(); !host.target.eof(); host.target.next())
            lines << QString::number(host.target.fieldByName("FQty").value().toDouble()) + QLatin1Char(':') +
                         host.target.fieldByName("FBatchNo").asString();
        EXPECT_EQ(lines, c.lines);
        // The master's stock ends as S9 in every case, including the one where it started null and
        // came from the batch.
        EXPECT_EQ(host.master.fieldByName("FStock").asString(), QStringLiteral("S9"));
        ASSERT_TRUE(Ended(thread));
    }
    // The split writes no record locks.
    EXPECT_EQ(Scalar("DEMODATA", "SELECT COUNT(*) FROM VKILock"), 0);
}

TEST_F(SourcePicks, MoreThanAHundredRowsFillTheLookupRowsInBulk)
{
    // A key thread, registered globally for the bulk fill and unregistered at the end of the test.
    VKCdssKey keys;
    keys.start();
    SetCdssKeyThread(&keys);
    Desktop a = NewDesktop();
    // 100 is the boundary: only 101 rows switch on the bulk fill, once, and it is off again when
    // the pick returns.
    for (const int count : {100, 101}) {
        SCOPED_TRACE(count);
        vk::DataSet rows;
        SourceRows(rows, count);
        TickingPicker picker{&rows};
        picker.install();
        PlainPickHost host(a.proxy);
        // The key list holds five items more than there are rows, so the lookup count shows that
        // only the rows' own keys were filled in.
        host.KeyColumn(count + 5);
        VKLockThread *thread = LockThreadOf(a);
        PickSourceRows(host, Args(host), thread);
        EXPECT_EQ(host.target.recordCount(), count);
        EXPECT_EQ(host.columnCalls, count);
        EXPECT_EQ(host.bulkFills, count > 100 ? 1 : 0);
        EXPECT_FALSE(host.bulk);
        // The pick leaves nothing registered on the key thread.
        EXPECT_FALSE(keys.HasRegistration());
        // The lookup dataset took every row the keys needed, and only those.
        EXPECT_TRUE(host.lookup.active());
        // The lookup dataset is open in both rounds but holds rows only after a bulk fill.
        EXPECT_EQ(host.lookup.recordCount(), count > 100 ? count : 0);
        ASSERT_TRUE(Ended(thread));
        // Clears the locks this round wrote before the next round.
        Sql("DEMODATA", "DELETE FROM VKILock");
    }
    SetCdssKeyThread(nullptr);
}

TEST_F(SourcePicks, APickIntoTheLineBeingEditedFillsItFirst)
{
    // A pick by a line's column: the grid's dataset is master and target, its current line takes the first row.
    Desktop a = NewDesktop();
    vk::DataSet rows;
    SourceRows(rows, 2);
    TickingPicker picker{&rows};
    picker.install();
    PlainPickHost host(a.proxy);
    // The target is in insert, so this line is the current one being edited when the pick starts.
    host.target.append();
    host.target.fieldByName(QStringLiteral("VKI")).setAsString(QStringLiteral("{LINE}"));
    SourcePickArgs args = Args(host);
    // Master and target are the same dataset, as in a pick made from a line's column.
    args.master = &host.target;
    VKLockThread *thread = LockThreadOf(a);
    PickSourceRows(host, args, thread);
    ASSERT_TRUE(Ended(thread));
    // The first row fills the edited line and keeps its VKI; the second row is appended after it.
    EXPECT_EQ(Column(host.target, QStringLiteral("VKI")).first(), QStringLiteral("{LINE}"));
    EXPECT_EQ(Column(host.target, QStringLiteral("FItem")), (QStringList{"I1", "I2"}));
}

// Row keys meet the lock table's keys as the server compares GUIDs, whatever way either is written.
TEST(LockKeys, AKeyComparesWithoutBracesSpacesOrCase)
{
    // The reference spelling: trimmed, upper case, with one outer pair of braces dropped only when
    // both are there. For example, "{{ABC}}" becomes "{ABC}" and "{ABC" stays as it is.
    const auto plain = [](const QString &key) {
        QString k = key.trimmed().toUpper();
        if (k.startsWith(QLatin1Char('{')) && k.endsWith(QLatin1Char('}')))
            k = k.mid(1, k.size() - 2);
        return k;
    };
    const QString guid = QStringLiteral("{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
    // Besides real GUIDs, the cases include unmatched braces, empty and blank keys, non-ASCII
    // letters, a non-breaking space, a line break and control characters. Each one must match the
    // reference exactly.
    const QString cases[] = {guid,
                             guid.toLower(),
                             guid.mid(1, 36),
                             QStringLiteral("  ") + guid + QStringLiteral("\t"),
                             QStringLiteral("{0a1B2c3D-4E5F-6071-8293-A4B5C6D7E8Fz}"),
                             QStringLiteral(" {ABC} "),
                             QStringLiteral("{ABC"),
                             QStringLiteral("ABC}"),
                             QStringLiteral("{}"),
                             QStringLiteral("{"),
                             QStringLiteral("}"),
                             QString(),
                             QStringLiteral("   "),
                             QStringLiteral("{straße}"),
                             QStringLiteral(u"{ÄBC}"),
                             QStringLiteral(u"\u00A0{ABC}\u00A0"),
                             QStringLiteral("{AB\nC}"),
                             QStringLiteral("{A~B@[`]}"),
                             QStringLiteral("{A\x7f"
                                            "B}")};
    for (const QString &key : cases)
        EXPECT_EQ(LockKeyText(key), plain(key)) << key.toStdString();
    // The lock table's spelling and the row's find each other both ways.
    EXPECT_EQ(LockKeyText(guid.toLower()), LockKeyText(guid.mid(1, 36)));

    // The held rows find a row's key exactly where its lock text is held, whatever either spelling
    // (a held "{{X}}" is "{X}" as a lock: the row's "{X}", which is "X", is not among them).
    QStringList keys(std::begin(cases), std::end(cases));
    // "{{ABC}}" reduces to "{ABC}", which differs from the plain "ABC" that "{ABC}" and "ABC"
    // reduce to.
    keys << QStringLiteral("{{ABC}}") << QStringLiteral("{ABC}") << QStringLiteral("ABC") << QStringLiteral("{{}}");
    for (const QString &heldKey : keys) {
        HeldRows held;
        held.Insert(heldKey, QStringLiteral("U1"));
        // A second holder under a key that none of the test keys spells, so it must never be the
        // one found.
        held.Insert(QStringLiteral("{FFFFFFFF-0000-0000-0000-000000000000}"), QStringLiteral("U2"));
        for (const QString &rowKey : keys) {
            const QString *user = held.Find(rowKey);
            // A row key should find the held row exactly when both reduce to the same reference
            // text.
            const bool expected = plain(rowKey) == plain(heldKey);
            EXPECT_EQ(user != nullptr, expected) << heldKey.toStdString() << " / " << rowKey.toStdString();
            if (user && expected) {
                EXPECT_EQ(*user, QStringLiteral("U1"));
            }
        }
    }
    // An empty set of held rows finds nothing.
    EXPECT_EQ(HeldRows().Find(guid), nullptr);
}
