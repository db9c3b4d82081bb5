// UPDATE … FROM whose FROM is an inner join with the target first is handed to SQLite as its own
// UPDATE … FROM; every other shape sets its rows from a materialized source. Two engines on two
// copies of one fixture run each batch side by side, one always through the materialized
// source: the rows changed, the values written, which source row wins where several match a
// target row, the row counts and the errors must be the same.
#include "SideBySide.h"

namespace appserver::tsql::test {

namespace {

// Several source rows match one stock row (I1 in W01 three times, written out of order); keys
// differ in case only where the collation ignores case.
const char *const kStockFixture =
    "create table Stock (K int primary key, FStock varchar(10), FItem varchar(10), FQty decimal(18,2), "
    "FNote nvarchar(20))\n"
    "insert into Stock values (1, 'W01', 'I1', 10, null), (2, 'W01', 'I2', 20, null), (3, 'W02', 'I1', 30, null), "
    "(4, 'W02', 'I3', 0, N'none'), (5, 'w01', 'i4', 5.5, null)\n"
    "create table Src (MAS int, FStock varchar(10), FItem varchar(10), FQty decimal(18,2), FTag nvarchar(10))\n"
    "insert into Src values (7, 'W01', 'I1', 1.25, N'b'), (7, 'W01', 'I1', 2, N'c'), (7, 'W01', 'I2', 3, N'x'), "
    "(8, 'W02', 'I1', 4, N'y'), (7, 'W01', 'I1', 0.5, N'a'), (7, 'W01', 'I4', 6, N'd')\n"
    "create table Head (MAS int primary key, FStock varchar(10), FStatus int)\n"
    "insert into Head values (7, 'W01', 1), (8, 'W02', 0)\n"
    "create table Tagged (FTag nvarchar(10), FWord nvarchar(10))\n"
    "create index Tagged_Tag on Tagged (FTag)\n"
    "insert into Tagged values (N'c', N'gamma'), (N'A', N'alpha'), (N'b', N'beta'), (N'c', N'gamma2')";

QString answerOf(const BatchResult &r)
{
    QString out =
        r.ok ? QStringLiteral("ok")
             : QStringLiteral("error %1 line %2: %3").arg(r.error.number).arg(r.error.line).arg(r.error.message);
    out += QStringLiteral(" rows affected %1").arg(r.rowsAffected);
    for (const ResultSet &rs : r.resultSets)
        for (const Row &row : rs.rows) {
            out += QStringLiteral("\n ");
            for (const Value &v : row)
                out += (v.isNull() ? QStringLiteral("<null>") : v.toString()) + u'|';
        }
    return out;
}

class UpdateFrom : public SideBySide {
protected:
    void SetUp() override
    {
        open(kStockFixture);
        plain().updateFromDirect = false;
    }

    // Runs the batch on both, then reads both tables back; the answers must be the same.
    QString same(const QString &batch)
    {
        const QString readBack = QStringLiteral("\nselect @@ROWCOUNT\nselect * from Stock order by K");
        const QString plain = answerOf(engines[0]->runBatch(batch + readBack));
        const QString direct = answerOf(engines[1]->runBatch(batch + readBack));
        EXPECT_EQ(direct.toStdString(), plain.toStdString()) << batch.toStdString();
        return plain;
    }
};

} // namespace

TEST_F(UpdateFrom, WritesWhatTheMaterializedSourceWrites)
{
    const char *const cases[] = {
        // the audit's stock rows: a grouped source, keys compared without case
        "update Stock set FQty = Stock.FQty + s.FQty, FNote = N'in' from Stock inner join "
        "(select h.FStock, e.FItem, sum(e.FQty) as FQty from Src e join Head h on h.MAS = e.MAS "
        "where h.FStatus = 1 group by h.FStock, e.FItem) s on Stock.FStock = s.FStock and Stock.FMaterial = s.FItem",
        "update Stock set FQty = Stock.FQty + s.FQty, FNote = N'in' from Stock inner join "
        "(select h.FStock, e.FItem, sum(e.FQty) as FQty from Src e join Head h on h.MAS = e.MAS "
        "where h.FStatus = 1 group by h.FStock, e.FItem) s on Stock.FStock = s.FStock and Stock.FItem = s.FItem",
        // several source rows for one target row: one of them wins, the same one
        "update Stock set FNote = s.FTag, FQty = Stock.FQty - s.FQty from Stock join Src s "
        "on s.FStock = Stock.FStock and s.FItem = Stock.FItem",
        "update t set FNote = w.FWord from Stock t join Src s on s.FItem = t.FItem join Tagged w on w.FTag = s.FTag "
        "where t.K < 5",
        "update t set FNote = w.FWord from Stock t join (Src s join Tagged w on w.FTag = s.FTag) on s.FItem = t.FItem",
        // a comma list, a target the FROM does not name, a target alone, a self-join
        "update Stock set FNote = h.FStock from Stock, Head h where h.FStock = Stock.FStock and h.FStatus = 0",
        "update Stock set FQty = s.FQty * 2 from Src s where s.FItem = Stock.FItem and s.FTag <> N'c'",
        "update Stock set FNote = N'alone' from Stock where FQty > 10",
        "update a set FQty = b.FQty from Stock a join Stock b on b.K = a.K + 1",
        // variables in the condition, the values and the source
        "declare @m int, @n nvarchar(10) set @m = 7 set @n = N'v' "
        "update Stock set FNote = @n + s.FTag from Stock join Src s on s.FItem = Stock.FItem and s.MAS = @m "
        "where Stock.FQty >= @m",
        // shapes that keep the materialized source: outer joins, a cross join, the target not first
        "update Stock set FNote = isnull(s.FTag, N'-') from Stock left join Src s on s.FItem = Stock.FItem",
        "update Stock set FNote = h.FStock from Stock cross join Head h where h.MAS = 8",
        "update t set FNote = s.FTag from Src s join Stock t on t.FItem = s.FItem",
        // nothing matches; an error keeps its number and line
        "update Stock set FNote = N'no' from Stock join Src s on s.FItem = Stock.FItem where s.MAS = 99",
        "update Stock set FNote = N'no' from Stock join Src s on s.FItem = w.FTag join Tagged w on w.FTag = s.FTag",
        "update Stock set FQty = N'x' + s.FTag from Stock join Src s on s.FItem = Stock.FItem",
    };
    int wrote = 0, failed = 0;
    for (const char *batch : cases) {
        const QString answer = same(QString::fromUtf8(batch));
        (answer.startsWith(QLatin1String("ok")) ? wrote : failed)++;
    }
    // the unknown column, the unbound source and the text that is no number
    EXPECT_EQ(failed, 3);
    EXPECT_EQ(wrote, int(std::size(cases)) - 3);
}

TEST_F(UpdateFrom, TheWinnerAmongSeveralMatchesIsTheSameWithAndWithoutAnIndex)
{
    // Where SQLite walks the source by an index, the rows come in another order than as written.
    for (const char *index :
         {"", "create index Src_Item on Src (FItem, FStock)", "create index Src_Tag on Src (FStock, FItem, FTag)"}) {
        SCOPED_TRACE(index);
        for (auto &e : engines)
            ASSERT_TRUE(
                e->runBatch(QString::fromUtf8(index).isEmpty() ? QStringLiteral("select 1") : QString::fromUtf8(index))
                    .ok);
        const QString answer = same(QStringLiteral("update Stock set FNote = s.FTag, FQty = s.FQty from Stock "
                                                   "join Src s on s.FItem = Stock.FItem and s.FStock = Stock.FStock"));
        EXPECT_TRUE(answer.startsWith(QLatin1String("ok rows affected 4"))) << answer.toStdString();
    }
}

} // namespace appserver::tsql::test
