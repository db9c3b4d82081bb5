// A scalar subquery that is an aggregate of its own rows without GROUP BY has one row at most and
// goes to SQLite as it is; every other one counts its rows, so that more than one is error 512.
// Two engines on two copies of one fixture run each batch side by side, one always counting: the
// values, their types, the rows written, the comparisons they take part in and the errors must be
// the same.
#include "SideBySide.h"

namespace appserver::tsql::test {

namespace {

// Layers and the pieces used of them, as the stock audit reads them; texts that differ in case and
// trailing blanks only, and numbers kept as text, for comparisons with the subquery's value.
const char *const kLayersFixture =
    "create table Layer (VKI varchar(38) primary key, FItem varchar(10), FQty decimal(18,2), FCount int, "
    "FCode varchar(10))\n"
    "insert into Layer values ('L1', 'I1', 10, 3, '1'), ('L2', 'I2', 5.5, 1, '2 '), ('L3', 'i1', 0, 0, '10'), "
    "('L4', 'I3', 7.25, 2, null)\n"
    "create table Used (FLayer varchar(38), FQty decimal(18,2), FPart int, FName varchar(10))\n"
    "insert into Used values ('L1', 1.5, 1, 'B'), ('L1', 2, 2, 'a'), ('l2', 0.25, 1, 'b'), ('L2', 1, 3, 'c'), "
    "('L9', 4, 1, 'z')\n"
    "create table Kept (VKI varchar(38), FUsed decimal(18,2), FLeft decimal(18,2), FN int, FText varchar(20))";

class ScalarAggregate : public SideBySide {
protected:
    void SetUp() override
    {
        open(kLayersFixture);
        plain().scalarAggregatesDirect = false;
    }

    // Runs the batch on both, twice (the second time from the kept translations), then reads what
    // it wrote; the answers must be the same.
    QString same(const QString &batch)
    {
        const QString readBack = QStringLiteral("\nselect * from Kept order by VKI, FN");
        QString counted;
        for (int round = 0; round < 2; ++round) {
            counted = renderAnswer(plain().runBatch(batch + readBack));
            const QString direct = renderAnswer(fast().runBatch(batch + readBack));
            EXPECT_EQ(direct.toStdString(), counted.toStdString()) << batch.toStdString();
        }
        return counted;
    }
};

} // namespace

TEST_F(ScalarAggregate, AnswersAsTheCountedSubquery)
{
    const char *const cases[] = {
        // the audit's layers: sums of the pieces used, none for most
        "insert into Kept (VKI, FUsed, FLeft) select E.VKI, isnull((select sum(C.FQty) from Used C where "
        "C.FLayer = E.VKI), 0), E.FQty - isnull((select sum(C.FQty) from Used C where C.FLayer = E.VKI), 0) "
        "from Layer E",
        "select E.VKI, (select count(*) from Used C where C.FLayer = E.VKI), (select count_big(C.FPart) from Used C "
        "where C.FLayer = E.VKI), (select avg(C.FPart) from Used C where C.FLayer = E.VKI), (select avg(C.FQty) from "
        "Used C where C.FLayer = E.VKI) from Layer E order by E.VKI",
        "select E.VKI, (select min(C.FName) from Used C where C.FLayer = E.VKI), (select max(distinct C.FName) from "
        "Used C where C.FLayer = E.VKI), (select max(Used.FQty) * 2 from Used where Used.FLayer = E.VKI) from Layer E "
        "order by E.VKI",
        // no FROM, a HAVING that leaves no row, an aggregate under CASE and arithmetic
        "select (select count(*)), (select sum(C.FQty) from Used C having sum(C.FQty) > 100), (select case when "
        "count(*) > 1 then N'many' else N'few' end from Used C where C.FPart = 1)",
        "select E.VKI from Layer E where E.FCount = (select count(*) from Used C where C.FLayer = E.VKI) order by "
        "E.VKI",
        // the value compared with texts and numbers kept as text: no affinity either way
        "select E.VKI from Layer E where E.FCode = (select avg(C.FPart) from Used C where C.FLayer = E.VKI) order by "
        "E.VKI",
        "select E.VKI from Layer E where E.FCode = (select max(C.FPart) from Used C where C.FLayer = E.VKI) order by "
        "E.VKI",
        "select E.VKI from Layer E where E.FCode > (select min(C.FName) from Used C) order by E.VKI",
        "select E.VKI from Layer E where (select max(C.FName) from Used C where C.FLayer = E.VKI) = N'B' order by "
        "E.VKI",
        // an aggregate of the outer query's column is that query's: its subquery may have rows
        "select E.VKI, (select max(E.FQty) from Used C where C.FPart = 1) from Layer E group by E.VKI order by E.VKI",
        "select (select sum(FQty) from Used C where C.FPart = 1) from Layer E",
        "select (select sum(E.FQty) from Used C) from Layer E",
        // more than one row: error 512 both ways
        "select (select C.FQty from Used C where C.FLayer = 'L1')",
        "select (select sum(C.FQty) from Used C group by C.FLayer)",
        "select (select count(*) from Used C union all select 1)",
        "select E.VKI, (select sum(C.FQty) from Used C where C.FLayer = E.VKI group by C.FPart) from Layer E",
        // written by UPDATE and assigned to variables
        "insert into Kept (VKI, FN) values ('K1', 1), ('L2', 2) update Kept set FUsed = (select sum(C.FQty) from "
        "Used C where C.FLayer = Kept.VKI), FText = (select max(C.FName) from Used C where C.FLayer = Kept.VKI)",
        "declare @n int, @q decimal(18,2) set @n = (select count(*) from Used C where C.FPart = 1) select @q = "
        "(select sum(C.FQty) from Used C) select @n, @q",
    };
    int answered = 0, failed = 0;
    for (const char *batch : cases) {
        const QString answer = same(QString::fromUtf8(batch));
        (answer.startsWith(QLatin1String("ok")) ? answered : failed)++;
    }
    // the four of more rows than one and the two outer aggregates
    EXPECT_EQ(failed, 6);
    EXPECT_EQ(answered, int(std::size(cases)) - 6);
}

} // namespace appserver::tsql::test
