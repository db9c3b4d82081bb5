// 销售退货 as a clerk works it beside a second desktop: an audited delivery of two pieces of I0119
// out of its first batch, a return picked from it through F7 on 源单类型, its quantity typed, saved
// and audited in its window; the delivery's list on the other desktop. The database is read
// afterwards: the delivery line's returned quantity, the batch's 结存数量 and 可用数量, the statuses.
#include "SalesDay.h"

namespace business_day {

class SalesReturnRoad : public SalesDay {
protected:
    void SetUp() override
    {
        SalesDay::SetUp();
        if (HasFatalFailure())
            return;
        Settle();
        ReviewedEnabled = false;
        batch = Rows(QStringLiteral("select min(FBatchNo) from ICInventory where FStock='W01' and "
                                    "FMaterialID='I0119'"))
                    .value(0);
        ASSERT_FALSE(batch.isEmpty());
        // Two pieces went out to C001 and the delivery was audited.
        Sql(QStringLiteral("DEMODATA"),
            QStringLiteral("INSERT INTO SOOutStock (VKI, FBillNo, FDate, FCustomer, FStock, FStatus, FUser) VALUES "
                           "('%1', 'XS-RET-1', GETDATE(), 'C001', 'W01', 1, 'AD')\n"
                           "INSERT INTO SOOutStockEntry (VKI, MASVKI, FEntryID, FItem, FQty, FPrice, FAmount, "
                           "FBatchNo, FStock, FReturnQty) VALUES ('%2', '%1', 1, 'I0119', 2, 10, 20, '%3', 'W01', 0)\n"
                           "UPDATE ICInventory SET FQty = FQty - 2, FUseQty = FUseQty - 2 WHERE FStock = 'W01' AND "
                           "FMaterialID = 'I0119' AND FBatchNo = '%3'")
                .arg(Delivery, Line, batch));
        before = BatchFigures();
        returnsBefore = Count(QStringLiteral("select count(*) from SOReturn"));
    }

    // 结存数量 | 可用数量 of the delivered batch.
    std::string BatchFigures()
    {
        return Rows("select FQty, FUseQty from ICInventory where FStock='W01' and FMaterialID='I0119' and FBatchNo='" +
                    batch + "'")
            .value(0)
            .toStdString();
    }
    std::string Moved(double by)
    {
        const QStringList f = QString::fromStdString(before).split(QLatin1Char('|'));
        return (QString::number(f.value(0).toDouble() + by) + QLatin1Char('|') +
                QString::number(f.value(1).toDouble() + by))
            .toStdString();
    }
    QString Status(const QString &table, const QString &key)
    {
        return Rows("select FStatus from " + table + " where VKI='" + key + "'").value(0);
    }
    double Returned()
    {
        return Rows("select FReturnQty from SOOutStockEntry where VKI='" + Line + "'").value(0).toDouble();
    }

    // A's new return picks the delivery line, types its quantity, and is saved (and audited when
    // asked) by the window's buttons; meanwhile runs between the pick and the save.
    bool Return(const QString &qty, bool audit, QString &key, const std::function<void()> &meanwhile = {})
    {
        bool offered = false, saved = false;
        onPicker = [&](TFChild &picker) { offered = TickRows(picker, {Line}) == 1; };
        onBill = [&](TFBILL &bill) {
            PickFromSource(bill, QStringLiteral(u"销售出库"), QStringLiteral("C001"));
            const vk::Field *lineBatch =
                bill.DetailDataSet(QStringLiteral("Cdss"))->findField(QStringLiteral("FReturnBatchNo"));
            EXPECT_EQ((lineBatch ? lineBatch->asString() : QStringLiteral("(no batch)")).toStdString(),
                      batch.toStdString());
            TypeCell(*bill.FCdss, 0, QStringLiteral("FQty"), qty);
            if (meanwhile)
                meanwhile();
            saved = SaveAndAudit(bill, SideOf(false), audit, key);
        };
        TFChild *list = ListOf(SideOf(false), SalesReturnList);
        EXPECT_NE(list, nullptr);
        if (list)
            Press(*list, QStringLiteral(u"添加"));
        onBill = nullptr;
        onPicker = nullptr;
        EXPECT_TRUE(offered) << "the picker did not offer the delivered line";
        return saved;
    }
    // B presses 审核 in the delivery list on the delivery (an audited one it asks to unaudit).
    void DeliveryAuditPressedOnB()
    {
        TFChild *list = ListOf(SideOf(true), SalesDeliveryList);
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(WaitFor([&] { return ClickRow(*list, Delivery); }));
        PressAudit(*list, false);
    }
    // A presses 审核 in the return's window (an audited one it asks to unaudit).
    void ReturnAuditPressed(const QString &key)
    {
        TFChild *list = ListOf(SideOf(false), SalesReturnList);
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(WaitFor([&] { return ClickRow(*list, key); }));
        PressAudit(*list, true);
    }

    const QString Delivery = QStringLiteral("{6A0C1E52-7B3D-4F18-9A26-D4E5F7081B39}");
    const QString Line = QStringLiteral("{6A0C1E52-7B3D-4F18-9A26-D4E5F7081B3A}");
    QString batch;
    std::string before;
};

// More than was delivered is refused whole; within it the return is written back into the delivery
// line, its audit gives the goods back to the batch they left, and the delivery, now with goods
// back, is not unaudited; the return's unaudit takes them out again.
TEST_P(SalesReturnRoad, AReturnComesBackIntoItsBatchAndNoFurtherThanWasDelivered)
{
    QString key;
    std::size_t from = boxes.size();
    EXPECT_FALSE(Return(QStringLiteral("2.01"), false, key));
    EXPECT_TRUE(SaidSince(from).contains(QStringLiteral(u"退货数量超过出库数量"))) << SaidSince(from).toStdString();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from SOReturnEntry where FOrderInterID='") + Line + "'"), 0);
    EXPECT_EQ(Returned(), 0);

    ASSERT_TRUE(Return(QStringLiteral("1.5"), true, key));
    EXPECT_EQ(Returned(), 1.5);
    EXPECT_EQ(Status(QStringLiteral("SOReturn"), key), QStringLiteral("1"));
    EXPECT_EQ(BatchFigures(), Moved(1.5));

    from = boxes.size();
    DeliveryAuditPressedOnB();
    EXPECT_TRUE(Said(from, QStringLiteral(u"本单据已经产生下级不能反审"))) << SaidSince(from).toStdString();
    EXPECT_EQ(Status(QStringLiteral("SOOutStock"), Delivery), QStringLiteral("1"));
    EXPECT_EQ(BatchFigures(), Moved(1.5));

    ReturnAuditPressed(key);
    EXPECT_EQ(Status(QStringLiteral("SOReturn"), key), QStringLiteral("0"));
    EXPECT_EQ(BatchFigures(), before);
}

// Goods that came back and went out again meanwhile are not taken out twice: the return's unaudit
// is refused while the batch has less free than it would take.
TEST_P(SalesReturnRoad, AReturnsUnauditIsRefusedWhenItsGoodsWentOutAgain)
{
    QString key;
    ASSERT_TRUE(Return(QStringLiteral("2"), true, key));
    ASSERT_EQ(BatchFigures(), Moved(2));
    // Another delivery, saved, took all the batch has free.
    Sql(QStringLiteral("DEMODATA"), "UPDATE ICInventory SET FUseQty = 1 WHERE FStock = 'W01' AND FMaterialID = "
                                    "'I0119' AND FBatchNo = '" +
                                        batch + "'");
    const std::string held = BatchFigures();
    ReturnAuditPressed(key);
    EXPECT_EQ(Status(QStringLiteral("SOReturn"), key), QStringLiteral("1"));
    EXPECT_EQ(BatchFigures(), held);
}

// A's return window holds a line of the delivery while B unaudits it, and deletes it or audits it
// again: A's save is refused unless the delivery is audited again, and then stores the return.
TEST_P(SalesReturnRoad, AReturnOfADeliveryUnauditedMeanwhileIsRefused)
{
    for (const bool again : {false, true}) {
        SCOPED_TRACE(again ? "audited again" : "left unaudited");
        QString key;
        const std::size_t from = boxes.size();
        const bool saved = Return(QStringLiteral("1"), false, key, [&] {
            DeliveryAuditPressedOnB();
            EXPECT_EQ(Status(QStringLiteral("SOOutStock"), Delivery), QStringLiteral("0"));
            if (again)
                DeliveryAuditPressedOnB();
        });
        EXPECT_EQ(saved, again) << SaidSince(from).toStdString();
        EXPECT_EQ(Returned(), again ? 1 : 0);
        if (!again) {
            EXPECT_TRUE(SaidSince(from).contains(QStringLiteral(u"出库单未审核,不能退货")))
                << SaidSince(from).toStdString();
            EXPECT_EQ(Count(QStringLiteral("select count(*) from SOReturn")), returnsBefore);
            DeliveryAuditPressedOnB();
        }
    }
}

// A line typed without a batch comes back into the store's first batch of the item, as a receipt's
// line goes in there, and its unaudit takes it out of the same batch.
TEST_P(SalesReturnRoad, ATypedLineWithoutBatchComesBackIntoTheItemsFirstBatch)
{
    QString key;
    bool saved = false;
    onBill = [&](TFBILL &bill) {
        bill.show();
        bill.activateWindow();
        ASSERT_TRUE(WaitForActiveWindow(&bill));
        TypeInto(bill, "TE4", QStringLiteral("C001"));
        TypeInto(bill, "TE5", SalesStore);
        vk::DataGrid &grid = *bill.FCdss;
        ASSERT_NO_FATAL_FAILURE(NewLine(grid, 0, QStringLiteral("FItem")));
        TypeCell(grid, 0, QStringLiteral("FItem"), QStringLiteral("I0119"), true);
        TypeCell(grid, 0, QStringLiteral("FQty"), QStringLiteral("1.25"));
        saved = SaveAndAudit(bill, SideOf(false), true, key);
    };
    TFChild *list = ListOf(SideOf(false), SalesReturnList);
    ASSERT_NE(list, nullptr);
    Press(*list, QStringLiteral(u"添加"));
    onBill = nullptr;
    ASSERT_TRUE(saved) << SaidSince(0).toStdString();
    EXPECT_EQ(Status(QStringLiteral("SOReturn"), key), QStringLiteral("1"));
    EXPECT_EQ(BatchFigures(), Moved(1.25));
    ReturnAuditPressed(key);
    EXPECT_EQ(Status(QStringLiteral("SOReturn"), key), QStringLiteral("0"));
    EXPECT_EQ(BatchFigures(), before);
}

INSTANTIATE_TEST_SUITE_P(One, SalesReturnRoad, ::testing::Values(1u));

} // namespace business_day
