// The bill window's "文本导入" on a 采购订单 as a user takes it: a click in the lines, the
// toolbar's button, the file the dialog gives, then the save. The demo's layout reads item
// (10 bytes), quantity (8) and price (8) from line 2 up to the line holding "合计".
#include "BillRoadFixture.h"

#include "forms/FileDialogs.h"
#include "grid/DataGrid.h"
#include "text/Gb18030.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTest>

#include <ostream>

static void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

class BillTextImport : public BillRoad {
protected:
    QString Var(const QString &sql) { return desktop->proxy->GetVarDB(COMPANIES, sql).toString(); }

    // Opens an order not audited yet by "修改" and runs the steps with its lines grid active.
    QString InOrder(const std::function<void(TFBILL &, vk::DataSet &lines)> &steps)
    {
        desktop = std::make_unique<Desktop>(NewDesktop());
        TFMain main(QStringLiteral(u"演示公司"), ShellLink{desktop->proxy, desktop->tcp.get()});
        main.show();
        TFChild *orders = OpenList(main, QStringLiteral(u"Zelvo0201 采购订单;标准单据"));
        EXPECT_NE(orders, nullptr);
        if (!orders)
            return {};
        QString key;
        for (int i = 1; i <= orders->Cds1.recordCount() && key.isEmpty(); ++i) {
            orders->Cds1.setRecNo(i);
            const QString k = orders->Cds1.fieldByName(QStringLiteral("VKI")).asString();
            if (Var("select FStatus from POOrder where VKI='" + k + "'").toInt() == 0)
                key = k;
        }
        EXPECT_FALSE(key.isEmpty()) << "an order not audited yet";
        answer = vk::ModalResult::No; // leaving the window stores nothing more
        onBill = [&](TFBILL &bill) {
            bill.show();
            bill.activateWindow();
            EXPECT_TRUE(QTest::qWaitFor([&] { return bill.isActiveWindow(); }));
            QTest::mouseClick(bill.FCdss->viewport(), Qt::LeftButton);
            EXPECT_EQ(bill.FActiveGrid, bill.FCdss);
            steps(bill, *bill.FCdss->dataSet());
            bill.setModalResult(vk::ModalResult::Cancel);
        };
        QTest::mouseClick(ListButton(*orders, QStringLiteral(u"修改")), Qt::LeftButton);
        onBill = {};
        return key;
    }
    QString File(const QString &name, const QByteArray &bytes)
    {
        const QString file = QDir(program.path()).filePath(name);
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return file;
    }
    int StoredLines(const QString &key)
    {
        return Var(QStringLiteral("select count(*) from POOrderEntry where MASVKI='%1'").arg(key)).toInt();
    }

    std::unique_ptr<Desktop> desktop;
    QString answerFile;
    vk::ScopedFileDialogHook files{
        [this](const vk::FileDialogRequest &) -> std::optional<QString> { return answerFile; }};
};

QByteArray encoded(const QString &text, QStringConverter::Encoding encoding)
{
    QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
    return encoder.encode(text);
}

} // namespace

// The tab-separated text a spreadsheet or an editor saves from the window's template (titles as the
// grid shows them), in each encoding and with each line end: the items' Chinese names find their
// items, and the save stores the lines.
TEST_F(BillTextImport, EncodingsAndLineEndsGiveTheSameLines)
{
    desktop = std::make_unique<Desktop>(NewDesktop());
    const QString screw = Var(QStringLiteral("select FName from Item where FNumber='I0011'"));
    const QString nut = Var(QStringLiteral("select FName from Item where FNumber='I0012'"));
    const QString text = u"物料*\t数量*\t单价\n"_qs + screw + u"\t5\t2.50\n"_qs + nut + u"\t12\t1.25\n"_qs;
    QString crlf = text, cr = text;
    crlf.replace(u'\n', u"\r\n"_qs);
    cr.replace(u'\n', u'\r');
    struct Case {
        const char *form;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"GB18030, CRLF", vk::toGb18030(crlf)},
        {"GB18030, lone CR", vk::toGb18030(cr)},
        {"UTF-8 with BOM", encoded(crlf, QStringConverter::Utf8)},
        {"UTF-8 without BOM, no final line break", text.chopped(1).toUtf8()},
        {"UTF-16LE with BOM (a spreadsheet's Unicode text)", encoded(crlf, QStringConverter::Utf16LE)},
    };
    const auto matching = [&](const QString &key, const char *item, int qty, double price) {
        return Var(QStringLiteral("select count(*) from POOrderEntry where MASVKI='%1' and FItem='%2' and FQty=%3 "
                                  "and FPrice=%4")
                       .arg(key, QLatin1String(item))
                       .arg(qty)
                       .arg(price))
            .toInt();
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.form);
        int before = 0, after = 0, screws = 0, nuts = 0;
        const QString key = InOrder([&](TFBILL &bill, vk::DataSet &lines) {
            before = lines.recordCount();
            const QString order = bill.Cds1().fieldByName(QStringLiteral("VKI")).asString();
            screws = matching(order, "I0011", 5, 2.5);
            nuts = matching(order, "I0012", 12, 1.25);
            answerFile = File(QStringLiteral("lines.txt"), c.bytes);
            QTest::mouseClick(BillButton(bill, "ActKMInput"), Qt::LeftButton);
            after = lines.recordCount();
            QTest::mouseClick(BillButton(bill, "ActSave"), Qt::LeftButton);
        });
        EXPECT_EQ(after, before + 2);
        EXPECT_EQ(StoredLines(key), before + 2);
        EXPECT_EQ(matching(key, "I0011", 5, 2.5), screws + 1);
        EXPECT_EQ(matching(key, "I0012", 12, 1.25), nuts + 1);
    }
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), QStringLiteral(u"保存成功！")), std::size(cases))
        << boxes.back().toStdString();
}

// Files that cannot be read, hold no lines or do not fit the grid: the lines stay as they were
// (a line before a refused one stays, and the user is told which), and nothing is stored.
TEST_F(BillTextImport, AFileThatCannotBeReadOrHoldsNoLinesLeavesTheLines)
{
    desktop = std::make_unique<Desktop>(NewDesktop());
    const QString screw = Var(QStringLiteral("select FName from Item where FNumber='I0011'"));
    int before = 0;
    const QString key = InOrder([&](TFBILL &bill, vk::DataSet &lines) {
        before = lines.recordCount();
        struct Case {
            const char *what;
            QString file;
            int added;
            const char16_t *told;      // the box's text holds it; none when empty
            const char16_t *row = u""; // a second box names the row the import stopped at
        };
        const QString gone = QDir(program.path()).filePath(QStringLiteral("gone.txt"));
        const Case cases[] = {
            {"a file gone since it was chosen", gone, 0, u"gone.txt"},
            {"a folder", program.path(), 0, u"导入失败"},
            {"an empty file", File(QStringLiteral("empty.txt"), {}), 0, u""},
            {"titles alone", File(QStringLiteral("titles.txt"), vk::toGb18030(u"物料*\t数量*\t单价\r\n"_qs)), 0, u""},
            {"another window's file", File(QStringLiteral("other.txt"), vk::toGb18030(u"编号\t名称\r\nA1\tB1\r\n"_qs)),
             0, u"物料", u"第2行"},
            {"a quantity that is no number, on the second line",
             File(QStringLiteral("qty.txt"), vk::toGb18030(u"物料*\t数量*\t单价\r\n"_qs + screw + u"\t3\t1\r\n"_qs +
                                                           screw + u"\t1e400\t1\r\n"_qs)),
             1, u"数量", u"第3行"},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            const int start = lines.recordCount();
            const std::size_t shown = boxes.size();
            answerFile = c.file;
            QTest::mouseClick(BillButton(bill, "ActKMInput"), Qt::LeftButton);
            EXPECT_EQ(lines.recordCount(), start + c.added);
            EXPECT_EQ(lines.state(), vk::DataSetState::Browse);
            const QString told = QString::fromUtf16(c.told), row = QString::fromUtf16(c.row);
            ASSERT_EQ(boxes.size(), shown + (told.isEmpty() ? 0 : 1) + (row.isEmpty() ? 0 : 1));
            if (!told.isEmpty()) {
                EXPECT_TRUE(boxes[shown].contains(told)) << boxes[shown].toStdString();
            }
            if (!row.isEmpty()) {
                EXPECT_TRUE(boxes.back().contains(row)) << boxes.back().toStdString();
            }
        }
    });
    EXPECT_EQ(StoredLines(key), before);
}

// Two thousand lines from one file into an order, saved: each stored once with its figures.
TEST_F(BillTextImport, TwoThousandLinesAreStoredOnceEach)
{
    desktop = std::make_unique<Desktop>(NewDesktop());
    const QString screw = Var(QStringLiteral("select FName from Item where FNumber='I0011'"));
    constexpr int Long = 2000;
    QString text = u"物料*\t数量*\t单价\t备注\r\n"_qs;
    for (int i = 1; i <= Long; ++i)
        text += screw + QStringLiteral(u"\t%1.%2\t0.25\t第%1行\r\n").arg(i).arg(i % 10);
    int before = 0;
    const QString key = InOrder([&](TFBILL &bill, vk::DataSet &lines) {
        before = lines.recordCount();
        answerFile = File(QStringLiteral("long.txt"), vk::toGb18030(text));
        QTest::mouseClick(BillButton(bill, "ActKMInput"), Qt::LeftButton);
        EXPECT_EQ(lines.recordCount(), before + Long);
        QTest::mouseClick(BillButton(bill, "ActSave"), Qt::LeftButton);
    });
    EXPECT_EQ(StoredLines(key), before + Long);
    EXPECT_EQ(Var(QStringLiteral("select count(distinct FNote) from POOrderEntry where MASVKI='%1' and FNote like "
                                 "N'第%%行' and FPrice = 0.25")
                      .arg(key))
                  .toInt(),
              Long);
    // Each line's quantity i + (i mod 10) / 10, summed: 2 001 000 + 900.
    EXPECT_EQ(
        Var(QStringLiteral("select sum(FQty) from POOrderEntry where MASVKI='%1' and FNote like N'第%%行'").arg(key)),
        QStringLiteral("2001900"));
    // Numbered after the lines the order had, in the file's order, though the click left the cursor
    // on an earlier line.
    EXPECT_EQ(
        Var(QStringLiteral("select count(distinct FEntryID) from POOrderEntry where MASVKI='%1'").arg(key)).toInt(),
        before + Long);
    for (const int line : {1, 2, Long})
        EXPECT_EQ(Var(QStringLiteral("select FEntryID from POOrderEntry where MASVKI='%1' and FNote=N'第%2行'")
                          .arg(key)
                          .arg(line))
                      .toInt(),
                  before + line);
}

// Texts and figures at the edge of their columns: a note as long as its column (100) is stored
// whole; one character more, or a quantity beyond its column's digits, refuses the save with the
// server's reason, stores nothing and keeps the lines for the user to mend.
TEST_F(BillTextImport, TextsAndFiguresBeyondTheirColumnsRefuseTheSaveWhole)
{
    desktop = std::make_unique<Desktop>(NewDesktop());
    const QString screw = Var(QStringLiteral("select FName from Item where FNumber='I0011'"));
    const QString full = QString(99, QChar(u'长')) + QStringLiteral(u"尾");
    struct Case {
        const char *what;
        QString qty, note;
        bool stored;
        const char *reason = "";
    };
    const Case cases[] = {
        {"a note as long as its column", QStringLiteral("2"), full, true},
        {"a note one character longer", QStringLiteral("2"), full + QStringLiteral(u"多"), false, "truncated"},
        {"a quantity of seventeen whole digits", QStringLiteral("12345678901234567"), QStringLiteral(u"短"), false,
         "overflow"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int before = 0, pending = 0;
        const std::size_t shown = boxes.size();
        const QString key = InOrder([&](TFBILL &bill, vk::DataSet &lines) {
            before = lines.recordCount();
            answerFile =
                File(QStringLiteral("edge.txt"), vk::toGb18030(u"物料*\t数量*\t单价\t备注\r\n"_qs + screw + u'\t' +
                                                               c.qty + u"\t1\t"_qs + c.note + u"\r\n"_qs));
            QTest::mouseClick(BillButton(bill, "ActKMInput"), Qt::LeftButton);
            ASSERT_EQ(lines.recordCount(), before + 1);
            QTest::mouseClick(BillButton(bill, "ActSave"), Qt::LeftButton);
            pending = lines.changeCount();
        });
        const QStringList said(boxes.begin() + qsizetype(shown), boxes.end());
        if (c.stored) {
            EXPECT_EQ(StoredLines(key), before + 1);
            EXPECT_EQ(Var(QStringLiteral("select count(*) from POOrderEntry where MASVKI='%1' and FNote=N'%2'")
                              .arg(key, c.note))
                          .toInt(),
                      1);
            EXPECT_TRUE(said.contains(QStringLiteral(u"保存成功！"))) << said.join(" | ").toStdString();
        } else {
            EXPECT_EQ(StoredLines(key), before);
            const QStringList refused = said.filter(QRegularExpression(QStringLiteral(u"^本单据不能修改")));
            ASSERT_EQ(refused.size(), 1) << said.join(" | ").toStdString();
            EXPECT_TRUE(refused.front().contains(QLatin1String(c.reason))) << refused.front().toStdString();
            EXPECT_GT(pending, 0) << "the lines stay to be mended";
        }
    }
}
