// A clerk's new 采购订单 open while the administrator, at another desktop,
// publishes new fields of its class: a note on the header, a required number
// on the lines. The clerk's save goes through on the definitions the bill was
// opened with; the lines stored take the new number's 0.
#include "BillSaveFixture.h"

#include "definitions/ClassPublisher.h"
#include "engine/ProxyDefinitionServer.h"
#include "shell/UMain.h"

#include <QPointer>
#include <QTest>

TEST_F(BillListServer, ClassPublishedWhileAClerkHasItsBillOpen)
{
    Desktop clerk = NewDesktop();
    Desktop admin = NewDesktop();
    TFMain main(QStringLiteral("A"), ShellLink{clerk.proxy, clerk.tcp.get()});
    main.show();
    TFChild *orders = List(main, QStringLiteral(u"Zelvo0201 采购订单;标准单据"));
    ASSERT_NE(orders, nullptr);
    const qint64 ordersBefore = Count(QStringLiteral("select count(*) from POOrder"));

    QString key;
    onBill = [&](TFBILL &bill) {
        const QPointer<TFBILL> alive(&bill);
        bill.show();
        // The administrator adds the fields, generates the class's texts and publishes it.
        Sql(QStringLiteral("DEMOSYS"),
            QStringLiteral(
                "INSERT INTO DTClassBillEntry (FID, FIndex, FTableType, FFiled, FFiledDesc, FDataType, FLong, "
                "FRequired) VALUES (201, 901, 'FTableName', 'FRemark3', N'备注三', 'String', 40, 0)\r\n"
                "INSERT INTO DTClassBillEntry (FID, FIndex, FTableType, FFiled, FFiledDesc, FDataType, "
                "FFormatStr, FRequired) VALUES (201, 902, 'FCdss', 'FNewQty', N'新数', 'Int', '0', 1)"));
        zelvo::defs::ProxyDefinitionServer server(*admin.proxy);
        zelvo::defs::ClassPublisher publisher(server, QStringLiteral("DEMOSYS"), QStringLiteral("DEMODATA"));
        zelvo::defs::ClassTexts texts;
        ASSERT_TRUE(publisher.Compile(201, &texts));
        ASSERT_TRUE(publisher.StoreTexts(201, texts));
        publisher.PublishClass(201);
        EXPECT_EQ(publisher.Summary(), QString());
        ASSERT_TRUE(alive);

        key = NewKey();
        FillNewHeader(bill, key);
        AddLine(bill, 1, QStringLiteral("I0001"), 2, 3.5);
        AddLine(bill, 2, QStringLiteral("I0002"), 1, 10);
        QTest::mouseClick(SaveButton(bill), Qt::LeftButton);
        if (alive && alive->isVisible())
            alive->Action(QStringLiteral("ActClose"))->trigger();
    };
    Press(*orders, QStringLiteral(u"添加"));
    onBill = nullptr;

    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), QStringLiteral(u"保存成功！")), 1)
        << QStringList(boxes.begin(), boxes.end()).join("\n").toStdString();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from POOrder")), ordersBefore + 1);
    EXPECT_EQ(Rows(QStringLiteral("select FRemark3 from POOrder where VKI='%1'").arg(key)), QStringList{"NULL"});
    EXPECT_EQ(Rows(QStringLiteral("select FEntryID, FQty, FNewQty from POOrderEntry where MASVKI='%1' order by "
                                  "FEntryID")
                       .arg(key)),
              QStringList({"1|2|0", "2|1|0"}));
}
