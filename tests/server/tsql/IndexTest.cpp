// CREATE INDEX, indexes kept through a table's rebuild, and UPDATE … FROM and RIGHT JOIN over
// indexed keys.
#include "TsqlFixture.h"

namespace appserver::tsql::test {

TEST_F(TsqlTest, CreatesIndexesAndRefusesBadOnes)
{
    // Every column here is NOT NULL except FQty, so each insert below must give all four values,
    // and only VKI is the primary key.
    run(QStringLiteral("create table L (VKI uniqueidentifier not null primary key, MASVKI uniqueidentifier not null, "
                       "FItem nvarchar(30) not null, FQty decimal(18,2))"));
    // Two statements separated only by a newline. The second names its table through the dbo
    // schema and sets a sort direction for each key column, so the unique key is the pair (FItem,
    // MASVKI).
    run(QStringLiteral("create nonclustered index IX_MASVKI on L (MASVKI)\n"
                       "create unique index IX_Item on dbo.L (FItem desc, MASVKI asc)"));
    // The same name on another table is another index, as on SQL Server.
    run(QStringLiteral("create table M (FItem nvarchar(30))\ncreate index IX_MASVKI on M (FItem)"));
    struct Case {
        const char *sql;
        int number;
    };
    // Each bad statement is paired with the error number it must give: a name IX_MASVKI already
    // uses on L, a column L lacks, a column listed twice under another case, and a table that does
    // not exist.
    const Case cases[] = {
        {"create index IX_MASVKI on L (FItem)", 1913},
        {"create index IX_Other on L (FNope)", 1911},
        {"create index IX_Twice on L (FItem, fitem)", 1909},
        {"create index IX_None on Nope (FItem)", 208},
    };
    // The batch text is streamed after the check, so a wrong number names the statement that gave
    // it.
    for (const Case &c : cases)
        EXPECT_EQ(failure(QString::fromUtf8(c.sql)).number, c.number) << c.sql;
    // The unique index compares as the column does: without case or trailing blanks.
    run(QStringLiteral("insert into L values ('{00000000-0000-0000-0000-000000000001}', "
                       "'{00000000-0000-0000-0000-0000000000AA}', 'abc', 1)"));
    // The new VKI avoids the primary key. MASVKI differs from the first row's only in hex case,
    // which is the same key, and FItem differs only in case and a trailing blank. So the pair
    // repeats and IX_Item must refuse the row.
    EXPECT_FALSE(session
                     ->execute(QStringLiteral("insert into L values ('{00000000-0000-0000-0000-000000000002}', "
                                              "'{00000000-0000-0000-0000-0000000000aa}', 'ABC ', 1)"))
                     .ok);
}

TEST_F(TsqlTest, IndexesOutliveAlterColumnAndKeepTheirColumn)
{
    run(QStringLiteral("create table L (K int not null primary key, FItem nvarchar(30), FNote nvarchar(10))\n"
                       "create unique index IX_Item on L (FItem)\n"
                       "insert into L values (1, 'a', 'x')"));
    // Changing FNote rebuilds L. The insert after it proves IX_Item survived, because 'A' clashes
    // with the stored 'a'.
    run(QStringLiteral("alter table L alter column FNote nvarchar(50)"));
    EXPECT_FALSE(session->execute(QStringLiteral("insert into L values (2, 'A', 'y')")).ok);
    // IX_Item still uses FItem, so dropping that column must fail and leave the table whole.
    failure(QStringLiteral("alter table L drop column FItem"));
    // Both rebuilds kept the single row, its FNote value included.
    EXPECT_EQ(rows(QStringLiteral("select K, FItem, FNote from L")), QStringList{QStringLiteral("1|a|x")});
}

TEST_F(TsqlTest, UpdateFromWritesEachTargetRowOnceOverIndexedKeys)
{
    // Order lines written back from receipt lines summed per order line, the keys indexed on
    // both sides and a target much larger than the source.
    QString batch = QStringLiteral(
        "create table O (VKI int not null primary key, FItem nvarchar(30), FInQty decimal(18,2), FNoInQty decimal(18,2))\n"
        "create table R (VKI int not null primary key, MASVKI int, FOrderInterID int, FItem nvarchar(30), FQty "
        "decimal(18,2))\n"
        "create index IX_MASVKI on R (MASVKI)\ncreate index IX_Order on R (FOrderInterID)\n"
        "create index IX_Item on O (FItem)\n");
    // O gets 200 rows: VKI i, FItem 'I<i>', FInQty 0 and FNoInQty 10.
    for (int i = 1; i <= 200; ++i)
        batch += QStringLiteral("insert into O values (%1, 'I%1', 0, 10)\n").arg(i);
    // R gets 30 rows: MASVKI = i % 2, FOrderInterID = i % 10 + 1, FItem 'i<order id>' and FQty 1.5
    // each.
    for (int i = 1; i <= 30; ++i)
        batch += QStringLiteral("insert into R values (%1, %2, %3, 'i%3', 1.5)\n").arg(i).arg(i % 2).arg(i % 10 + 1);
    run(batch);
    // MASVKI = 1 keeps the odd i. Their order ids are 2, 4, 6, 8 and 10, three lines each, so each
    // of those orders sums to 4.5: FInQty 0 → 4.5 and FNoInQty 10 → 5.5.
    run(QStringLiteral("update O set FInQty = O.FInQty + T.FQty, FNoInQty = O.FNoInQty - T.FQty from (select "
                       "FOrderInterID, sum(FQty) as FQty from R where MASVKI = 1 group by FOrderInterID) as T where "
                       "O.VKI = T.FOrderInterID"));
    // The even i give order items i1, i3, i5, i7 and i9, each matched by three R rows through a
    // case-blind equality. Each of O rows 1, 3, 5, 7 and 9 must still rise only once, from 10 to
    // 11.
    run(QStringLiteral(
        "update O set FNoInQty = O.FNoInQty + 1 from O join R e on O.FItem = e.FItem where e.MASVKI = 0"));
    EXPECT_EQ(
        rows(QStringLiteral("select VKI, FInQty, FNoInQty from O where FInQty <> 0 or FNoInQty <> 10 order by VKI")),
        (QStringList{QStringLiteral("1|0|11"), QStringLiteral("2|4.5|5.5"), QStringLiteral("3|0|11"),
                     QStringLiteral("4|4.5|5.5"), QStringLiteral("5|0|11"), QStringLiteral("6|4.5|5.5"),
                     QStringLiteral("7|0|11"), QStringLiteral("8|4.5|5.5"), QStringLiteral("9|0|11"),
                     QStringLiteral("10|4.5|5.5")}));
}

TEST_F(TsqlTest, RightJoinKeepsItsRowsAndColumnOrder)
{
    run(QStringLiteral("create table S (FStock nvarchar(10), FItem nvarchar(10), FQty int)\n"
                       "create index IX_Key on S (FStock, FItem)\n"
                       "create table N (FItem nvarchar(10), FName nvarchar(10))\n"
                       "insert into S values ('W1', 'a', 5)\ninsert into S values ('W1', 'b', 1)\n"
                       "insert into N values ('A', 'alpha')\ninsert into N values ('c', 'gamma')"));
    // F has three rows. 'w1'/'a' meets S's 'W1'/'a' without regard to case, 'B' meets 'b', and 'c'
    // has no stock.
    const QString need = QStringLiteral("(select 'w1' as FStock, 'a' as FItem, 2 as FQty union all select 'W1', 'B', 3 "
                                        "union all select 'W1', 'c', 1) as F");
    // Every line needed, its stock when there is one, short lines named; the star keeps S's columns first.
    EXPECT_EQ(rows(QStringLiteral("select * from S right join ") + need +
                   QStringLiteral(" on S.FStock = F.FStock and S.FItem = F.FItem order by F.FItem")),
              (QStringList{QStringLiteral("W1|a|5|w1|a|2"), QStringLiteral("W1|b|1|W1|B|3"),
                           QStringLiteral("<null>|<null>|<null>|W1|c|1")}));
    // Shortage per line: a gives 5 − 2 = 3 and is kept out. B gives 1 − 3 = −2 and has no N row. c
    // gives 0 − 1 = −1 and N's 'c' names it.
    EXPECT_EQ(rows(QStringLiteral("select F.FItem, N.FName from S right join ") + need +
                   QStringLiteral(" on S.FStock = F.FStock and S.FItem = F.FItem left join N on N.FItem = F.FItem "
                                  "where isnull(S.FQty, 0) - F.FQty < 0 order by F.FItem")),
              (QStringList{QStringLiteral("B|<null>"), QStringLiteral("c|gamma")}));
    // A RIGHT JOIN after another join stays as written.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from S join N on N.FItem = S.FItem right join ") + need +
                     QStringLiteral(" on S.FItem = F.FItem")),
              QStringLiteral("3"));
}

} // namespace appserver::tsql::test
