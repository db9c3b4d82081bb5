// Query-analysis modules: parameter values into stored query texts, the
// parameter dialog, and the stored query run and exported from its list
// window against the appserver with the demo business.
#include "QueryWindowsFixture.h"

#include "connection/LoginContext.h"
#include "dataset/DateTime.h"
#include "dataset/Packet.h"
#include "engine/GridExchange.h"
#include "exchange/WorkbookReader.h"
#include "forms/ModalHook.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"
#include "grid/RowHeader.h"
#include "modules/ChildForm.h"
#include "modules/QueryParams.h"
#include "modules/UChild.h"
#include "protocol/CallText.h"
#include "modules/UReportParams.h"
#include "shell/ModuleOpener.h"
#include "shell/UMain.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHash>
#include <QTest>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>

using vk::FieldType;
using vk::Variant;

namespace {

// One table row: a label printed on failure, a query text with :NAME placeholders, the typed
// values to put in, and the exact text FillQueryParams must return for them.
struct FillCase {
    const char *what;
    QString sql;
    QList<QueryParamValue> values;
    QString expected;
};

// Builds a WideString parameter; a null QString becomes a null Variant rather than an empty
// string, which the "an empty text" case uses to show that null text is written as ''.
QueryParamValue text(const QString &name, const QString &value)
{
    return {name, FieldType::WideString, value.isNull() ? Variant::null() : Variant(value)};
}

} // namespace

TEST(QueryParams, ValuesBecomeQuotedLiteralsInOnePass)
{
    // Whole texts are compared, so one stray quote fails a case. Each quote in a value is doubled
    // ("x' OR '1'='1" gives 'x'' OR ''1''=''1'). Filling is one pass, so a value holding ":CODE"
    // is not filled again. ":A/:AB" gives '1'/'2' because the longer name is matched first. A
    // placeholder inside a literal gets the value without new quotes but with its quotes doubled.
    // Placeholders in comments, brackets and double-quoted names stay. Empty dates and times
    // become 1899-12-30 and 00:00:00.
    const FillCase cases[] = {
        {"a placeholder used twice", "a=:CODE or b=:CODE", {text("CODE", "A01")}, "a='A01' or b='A01'"},
        {"a quote cannot end the literal",
         "where c=:CODE",
         {text("CODE", "x' OR '1'='1")},
         "where c='x'' OR ''1''=''1'"},
        {"a statement cannot be appended",
         "where c=:CODE and 1=1",
         {text("CODE", "'; DROP TABLE Item; --")},
         "where c='''; DROP TABLE Item; --' and 1=1"},
        {"a value holding its own placeholder is not filled again", "c=:CODE", {text("CODE", ":CODE")}, "c=':CODE'"},
        {"the longer name wins over its prefix", ":A/:AB", {text("A", "1"), text("AB", "2")}, "'1'/'2'"},
        {"other colons stay", "t='12:30' and x=:X", {text("X", "v")}, "t='12:30' and x='v'"},
        {"an empty text", "c=:CODE", {text("CODE", QString())}, "c=''"},
        {"an empty date is the date zero", "d=:D", {{"D", FieldType::Date, Variant::null()}}, "d='1899-12-30'"},
        {"a date", "d=:D", {{"D", FieldType::Date, Variant(QDate(2026, 3, 5))}}, "d='2026-03-05'"},
        {"an empty time", "t=:T", {{"T", FieldType::Time, Variant::null()}}, "t='00:00:00'"},
        {"a time",
         "t=:T",
         {{"T", FieldType::Time, Variant::fromOleDate(vk::toOleTime(QTime(13, 5, 9)))}},
         "t='13:05:09'"},
        {"numbers from their typed value",
         "n=:N and f=:F",
         {{"N", FieldType::Integer, Variant(42)}, {"F", FieldType::Float, Variant(2.5)}},
         "n='42' and f='2.5'"},
        {"exact decimals keep every digit",
         "c=:C and b=:B",
         {{"C", FieldType::Currency, Variant(vk::Currency::fromString(QStringLiteral("922337203685477.5807")))},
          {"B", FieldType::Bcd, Variant(vk::Bcd::fromString(QStringLiteral("12345678901234567.89")))}},
         "c='922337203685477.5807' and b='12345678901234567.89'"},
        {"inside a literal the value keeps the literal closed",
         "where FName like '%:Name%'",
         {text("Name", "x' or 1=1 --")},
         "where FName like '%x'' or 1=1 --%'"},
        {"a literal's doubled quote does not end it",
         "a='it''s :X' and b=:X",
         {text("X", "v'")},
         "a='it''s v''' and b='v'''"},
        {"a date inside a literal",
         "d='on :D'",
         {{"D", FieldType::Date, Variant(QDate(2026, 3, 5))}},
         "d='on 2026-03-05'"},
        {"comments and quoted names keep their placeholders",
         "-- don't :X\n/* a /* :X */ ' */ [it's :X] \"x:X\" c=:X",
         {text("X", "a\nb' --")},
         "-- don't :X\n/* a /* :X */ ' */ [it's :X] \"x:X\" c='a\nb'' --'"},
    };
    // Comparing as std::string lets gtest print both texts on a mismatch, and c.what names the
    // failing case.
    for (const FillCase &c : cases)
        EXPECT_EQ(FillQueryParams(c.sql, c.values).toStdString(), c.expected.toStdString()) << c.what;
}

TEST_F(QueryWindows, ANumberParameterRefusesTextAndTheDialogStaysOpen)
{
    // Each definition row is one parameter, with its columns read in this order: display name,
    // data type, parameter name, width, FResultFiled and FLookUpTableID.
    vk::Packet definitions;
    for (const char *f : {"FName", "FDataType", "FParam", "FWidth", "FResultFiled", "FLookUpTableID"})
        definitions.fields.append(vk::FieldDef(QString::fromLatin1(f), FieldType::WideString, 50));
    // Width "80", an empty FResultFiled and "0" for FLookUpTableID are the same in every row, so
    // only name, kind and parameter differ.
    auto row = [](const QString &name, const QString &kind, const QString &param) {
        return vk::PacketRow{vk::RowState::Unmodified, {name, kind, param, QStringLiteral("80"), QString(), "0"}};
    };
    definitions.rows = {row(QStringLiteral(u"数量"), "Integer", "QTY"),
                        row(QStringLiteral(u"用户"), "String", "VKUser")};
    // The query text below expects VKUser to reach it as 'AD' while that edit is disabled, so its
    // value comes from VkUser and not from typing.
    VkUser = QStringLiteral("AD");

    // The dataset gets one field per FParam name and an appended current record before
    // BuildControls; the edits are then found by those same names.
    TFTReport dialog;
    dialog.Cds1.fieldDefs().append(vk::FieldDef(QStringLiteral("QTY"), FieldType::Integer));
    dialog.Cds1.fieldDefs().append(vk::FieldDef(QStringLiteral("VKUser"), FieldType::WideString, 20));
    dialog.Cds1.createDataSet();
    dialog.Cds1.append();
    dialog.BuildControls(definitions);
    EXPECT_EQ(dialog.FParamCount, 2);

    auto *qty = dialog.findChild<QLineEdit *>(QStringLiteral("QTY"));
    auto *user = dialog.findChild<QLineEdit *>(QStringLiteral("VKUser"));
    ASSERT_NE(qty, nullptr);
    ASSERT_NE(user, nullptr);
    EXPECT_FALSE(user->isEnabled());
    // "12 OR 1=1" is not a number: Save shows exactly one message box and result() stays 0, so the
    // dialog is still open.
    qty->setText(QStringLiteral("12 OR 1=1"));
    dialog.ActSave->trigger();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(dialog.result(), 0); // still open

    // Once the text is a number Save closes with Ok, and the number is quoted like any text when
    // the values fill the query.
    qty->setText(QStringLiteral("12"));
    dialog.ActSave->trigger();
    EXPECT_EQ(dialog.modalResult(), vk::ModalResult::Ok);
    const QString sql = FillQueryParams(QStringLiteral("q=:QTY u=:VKUser"), QueryParamValues(dialog.Cds1));
    EXPECT_EQ(sql, QStringLiteral("q='12' u='AD'"));
}

// Typed Float text must reach the query character for character, so it cannot be rounded to fewer
// digits or written in exponent form.
TEST_F(QueryWindows, AFloatParameterReachesTheQueryWithEveryDigitTypedAndNoExponent)
{
    vk::Packet definitions;
    for (const char *f : {"FName", "FDataType", "FParam", "FWidth", "FResultFiled", "FLookUpTableID"})
        definitions.fields.append(vk::FieldDef(QString::fromLatin1(f), FieldType::WideString, 50));
    definitions.rows = {vk::PacketRow{vk::RowState::Unmodified,
                                      {QStringLiteral(u"金额"), "Float", "AMT", QStringLiteral("80"), QString(), "0"}}};
    TFTReport dialog;
    dialog.Cds1.fieldDefs().append(vk::FieldDef(QStringLiteral("AMT"), FieldType::Float));
    dialog.Cds1.createDataSet();
    dialog.Cds1.append();
    dialog.BuildControls(definitions);
    auto *amount = dialog.findChild<QLineEdit *>(QStringLiteral("AMT"));
    ASSERT_NE(amount, nullptr);
    // Each case writes exactly what was typed: 16 significant digits, a small fraction, a negative
    // value and 1 followed by 20 zeros.
    const struct {
        const char *typed;
        const char *written;
    } cases[] = {
        {"99999999999999.98", "99999999999999.98"},
        {"1234567890123456", "1234567890123456"},
        {"0.00001", "0.00001"},
        {"-2.5", "-2.5"},
        {"100000000000000000000", "100000000000000000000"},
    };
    for (const auto &c : cases) {
        // A successful Save leaves the dataset in Browse, so the next case puts the record back
        // into edit before typing.
        if (dialog.Cds1.state() == vk::DataSetState::Browse)
            dialog.Cds1.edit();
        // Focus and select-all make keyClicks replace the previous case's text instead of
        // appending to it.
        amount->setFocus();
        amount->selectAll();
        QTest::keyClicks(amount, QString::fromLatin1(c.typed));
        dialog.ActSave->trigger();
        EXPECT_EQ(dialog.modalResult(), vk::ModalResult::Ok) << c.typed;
        EXPECT_EQ(FillQueryParams(QStringLiteral("a=:AMT"), QueryParamValues(dialog.Cds1)).toStdString(),
                  "a='" + std::string(c.written) + "'");
    }
    // No case may show a message box; the streamed boxes.front() is only evaluated when the
    // expectation fails, that is, when boxes is not empty.
    EXPECT_TRUE(boxes.empty()) << boxes.front().toStdString();
}

// The stored query opens with its parameter dialog, reruns with other values, cancels and exports,
// all against the demo data.
TEST_F(QueryWindows, TheStockQueryRunsWithItsParametersAndExportsItsRows)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    // params holds the answer the dialog gets on the next run; each reassignment below changes
    // that answer before TBA2 runs the query again.
    auto params = AnswerParams(QString());
    TFChild *stock = OpenStockQuery(main);
    ASSERT_NE(stock, nullptr);
    EXPECT_TRUE(boxes.empty()) << boxes.back().toStdString();
    EXPECT_EQ(stock->FReportModule, QStringLiteral("Zelvo0401"));
    EXPECT_EQ(dialogs, 1);
    // The item parameter offers the items to pick from.
    const int items = d.proxy->GetVarDB(COMPANIES, "select count(*) from Item").toInt();
    // The test expects the item parameter to offer one entry more than there are rows in Item.
    EXPECT_EQ(offered, items + 1);
    // Every item, titled as the stored query's columns say.
    EXPECT_EQ(stock->Cds1.recordCount(), items);
    ASSERT_EQ(stock->DBGridEh1->columns().count(), 4);
    EXPECT_EQ(stock->DBGridEh1->columns().at(0).title, QStringLiteral(u"物料编码"));

    // One item; the kept dialog offers the last value again.
    const QString item = d.proxy->GetVarDB(COMPANIES, "select min(FItem) from SOOutStockEntry").toString();
    // lastShown is empty because the dialog first offers the value it kept from the previous run,
    // which was the empty answer.
    params = AnswerParams(item);
    stock->findChild<QAction *>(QStringLiteral("TBA2"))->trigger();
    EXPECT_TRUE(WaitFor([&] { return stock->Cds1.recordCount() == 1; }));
    EXPECT_EQ(lastShown, QString());
    EXPECT_EQ(stock->Cds1.fieldByName(QStringLiteral("FItem")).asString(), item);
    // StockOf computes the expected quantity for the item from the same database, so the row's
    // FQty is checked against it.
    EXPECT_DOUBLE_EQ(stock->Cds1.fieldByName(QStringLiteral("FQty")).asFloat(), StockOf(*d.proxy, item));

    // Up to a day before the first bill the stock was what it was before any bill.
    const QDate first = vk::oleDatePart(d.proxy->GetVarDB(COMPANIES, "select min(FDate) from POInStock").toOleDate());
    const double opening = OpeningStockOf(*d.proxy, item);
    // If opening stock equalled current stock, the two dated runs below could not be told apart.
    ASSERT_NE(opening, StockOf(*d.proxy, item));
    // The date is one day before the earliest POInStock date, so no bill falls inside the range
    // and FQty must equal the opening stock.
    params = AnswerParams(item, false, first.addDays(-1));
    stock->findChild<QAction *>(QStringLiteral("TBA2"))->trigger();
    EXPECT_TRUE(WaitFor([&] { return stock->Cds1.fieldByName(QStringLiteral("FQty")).asFloat() == opening; }));
    EXPECT_EQ(stock->Cds1.recordCount(), 1);
    // With today's date every bill counts again; the wait is for FQty to leave the opening value
    // before it is compared with StockOf.
    params = AnswerParams(item, false, QDate::currentDate());
    stock->findChild<QAction *>(QStringLiteral("TBA2"))->trigger();
    EXPECT_TRUE(WaitFor([&] { return stock->Cds1.fieldByName(QStringLiteral("FQty")).asFloat() != opening; }));
    EXPECT_DOUBLE_EQ(stock->Cds1.fieldByName(QStringLiteral("FQty")).asFloat(), StockOf(*d.proxy, item));

    // A value that tries to leave its quotes finds nothing and changes nothing.
    params = AnswerParams(item + QStringLiteral("' OR '1'='1"));
    // The quoted value matches no item, so no rows come back. lastShown is the plain item kept
    // from the run before.
    stock->findChild<QAction *>(QStringLiteral("TBA2"))->trigger();
    EXPECT_TRUE(WaitFor([&] { return stock->Cds1.recordCount() == 0; }));
    EXPECT_EQ(lastShown, item);
    // Restoring the plain item brings back one row, so the cancel step starts from a known count.
    params = AnswerParams(item);
    stock->findChild<QAction *>(QStringLiteral("TBA2"))->trigger();
    EXPECT_TRUE(WaitFor([&] { return stock->Cds1.recordCount() == 1; }));

    // Cancelling keeps the rows.
    params = AnswerParams(QString(), true);
    stock->findChild<QAction *>(QStringLiteral("TBA2"))->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(stock->Cds1.recordCount(), 1);

    // Export: the rows into a workbook under the column titles; "消息更新" as it was.
    stock->RefreshB->setChecked(false);
    // exported collects the written file paths. Sheet cells count from 1: row 1 holds column
    // titles and row 2 the first record.
    stock->findChild<QAction *>(QStringLiteral("TBA7"))->trigger();
    ASSERT_EQ(exported.size(), 1);
    const vk::SheetData sheet = vk::readXlsxFile(exported.front());
    ASSERT_GE(sheet.rowCount(), 2);
    EXPECT_EQ(sheet.text(1, 1), QStringLiteral(u"物料编码"));
    EXPECT_EQ(sheet.text(2, 1), item);
    // Exporting does not change the state of RefreshB, which was unchecked beforehand.
    EXPECT_FALSE(stock->RefreshB->isChecked());

    // The busy mark is free after every operation.
    EXPECT_TRUE(main.BeginBusy());
    // BeginBusy succeeding shows no step left the mark taken; EndBusy gives back the mark it just
    // took.
    main.EndBusy();
}

TEST_F(QueryWindows, ABrokenStoredQuerySaysSoAndKeepsTheRows)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    auto params = AnswerParams(QStringLiteral("I0001"));
    TFChild *stock = OpenStockQuery(main);
    ASSERT_NE(stock, nullptr);
    ASSERT_EQ(stock->Cds1.recordCount(), 1);

    // The stored SQL now names a missing field and table but keeps :ItemNo, so the dialog still
    // runs before the server fails.
    Sql("DEMOSYS", QStringLiteral("UPDATE sysQuery SET FSQLString = N'SELECT FNoSuchField FROM NoSuchTable WHERE "
                                  "FItem = :ItemNo' WHERE FBillNo = N'Zelvo0401'"));
    stock->findChild<QAction *>(QStringLiteral("TBA2"))->trigger();
    QCoreApplication::processEvents();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), QStringLiteral(u"查询条件不合理！"));
    // The failed run leaves the earlier single row and its FItem unchanged.
    EXPECT_EQ(stock->Cds1.recordCount(), 1);
    EXPECT_EQ(stock->Cds1.fieldByName(QStringLiteral("FItem")).asString(), QStringLiteral("I0001"));
    EXPECT_TRUE(main.BeginBusy());
    main.EndBusy();
}

TEST_F(QueryWindows, AQueryWithoutParametersRunsAtOnceAndItsColumnsFollowItsFields)
{
    // The parameters and column entries are removed before the desktop opens, so the first run
    // shows no dialog and builds its columns from the result's fields.
    Sql("DEMOSYS", QStringLiteral("DELETE FROM sysQueryParam WHERE FBillNo = N'Zelvo0401'"));
    Sql("DEMOSYS", QStringLiteral("DELETE FROM sysQueryEntry WHERE FInterID = 1"));
    // Inside N'...' the doubled quotes store the literal 'I0003', giving three rows ordered by
    // FNumber.
    Sql("DEMOSYS", QStringLiteral("UPDATE sysQuery SET FSQLString = N'SELECT FNumber, FName FROM Item WHERE FNumber "
                                  "<= ''I0003'' ORDER BY FNumber' WHERE FBillNo = N'Zelvo0401'"));
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    auto params = AnswerParams(QString());
    TFChild *stock = OpenStockQuery(main);
    ASSERT_NE(stock, nullptr);
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(stock->Cds1.recordCount(), 3);
    ASSERT_EQ(stock->DBGridEh1->columns().count(), 2);
    EXPECT_EQ(stock->DBGridEh1->columns().at(1).fieldName, QStringLiteral("FName"));

    // Another run with other fields gets their columns.
    Sql("DEMOSYS", QStringLiteral("UPDATE sysQuery SET FSQLString = N'SELECT FNumber, FName, FUnit, FModel FROM Item' "
                                  "WHERE FBillNo = N'Zelvo0401'"));
    // The rerun returns four fields and the grid rebuilds to four columns, still with no dialog
    // and no message.
    stock->findChild<QAction *>(QStringLiteral("TBA2"))->trigger();
    EXPECT_TRUE(WaitFor([&] { return stock->DBGridEh1->columns().count() == 4; }));
    EXPECT_EQ(dialogs, 0);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(QueryWindows, ColumnsThatFollowThePacketTakeTheDefinedTitlesAndHideTheRowsModule)
{
    // Three column rows: the columns follow the query's fields.
    Sql("DEMOSYS", QStringLiteral("DELETE FROM sysQueryEntry WHERE FInterID = 1 AND FEntryID = 4"));
    // The fixture state with entry 4 removed is made before the window opens, so FAutoColumns is
    // already set on the first run.
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    auto params = AnswerParams(QString());
    TFChild *stock = OpenStockQuery(main);
    ASSERT_NE(stock, nullptr);
    ASSERT_TRUE(stock->FAutoColumns);
    const vk::GridColumns &columns = stock->DBGridEh1->columns();
    // Indexing the columns by field name keeps the checks independent of column order.
    QHash<QString, vk::GridColumn> byField;
    for (int i = 0; i < columns.count(); ++i)
        byField.insert(columns.at(i).fieldName, columns.at(i));
    ASSERT_TRUE(byField.contains(QStringLiteral("FItem")));
    EXPECT_EQ(byField.value(QStringLiteral("FItem")).title, QStringLiteral(u"物料编码"));
    EXPECT_EQ(byField.value(QStringLiteral("FUnit")).title, QStringLiteral(u"单位"));
    // The Moduleid column exists, but it is hidden and not allowed to be shown.
    ASSERT_TRUE(byField.contains(QStringLiteral("Moduleid")));
    EXPECT_FALSE(byField.value(QStringLiteral("Moduleid")).visible);
    EXPECT_FALSE(byField.value(QStringLiteral("Moduleid")).mayShow);
    EXPECT_TRUE(byField.value(QStringLiteral("FQty")).visible);

    // A later run keeps them so, and an export leaves the row's module out.
    stock->findChild<QAction *>(QStringLiteral("TBA2"))->trigger();
    QCoreApplication::processEvents();
    stock->findChild<QAction *>(QStringLiteral("TBA7"))->trigger();
    ASSERT_EQ(exported.size(), 1);
    const vk::SheetData sheet = vk::readXlsxFile(exported.front());
    // No heading cell of the exported sheet may read Moduleid.
    for (int c = 1; c <= sheet.columnCount(); ++c)
        EXPECT_NE(sheet.text(1, c), QStringLiteral("Moduleid"));
    EXPECT_EQ(sheet.text(1, 1), QStringLiteral(u"物料编码"));
}

TEST_F(QueryWindows, AModuleThatAllowsItTicksRowsExportsAndCopiesThem)
{
    // With this module setting the row header shows check boxes, which the assert below requires.
    Sql("DEMOSYS", QStringLiteral("UPDATE module SET module_BillR = 2 WHERE module_id_s = N'Zelvo0401'"));
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    auto params = AnswerParams(QString());
    TFChild *stock = OpenStockQuery(main);
    ASSERT_NE(stock, nullptr);
    ASSERT_GE(stock->Cds1.recordCount(), 3);
    ASSERT_TRUE(stock->DBGridEh1->rowHeader()->showCheckBoxes());
    stock->DBGridEh1->setRecordChecked(stock->Cds1.rowAt(0), true);
    stock->DBGridEh1->setRecordChecked(stock->Cds1.rowAt(2), true);
    // rowAt counts from 0 and recNo from 1, so records 1 and 3 are the two ticked rows whose FItem
    // is read.
    stock->Cds1.setRecNo(1);
    const QString first = stock->Cds1.fieldByName(QStringLiteral("FItem")).asString();
    stock->Cds1.setRecNo(3);
    const QString third = stock->Cds1.fieldByName(QStringLiteral("FItem")).asString();

    // Ctrl+C in the grid copies the two ticked rows.
    QApplication::clipboard()->clear();
    stock->DBGridEh1->setFocus();
    QTest::keyClick(stock->DBGridEh1, Qt::Key_C, Qt::ControlModifier);
    // Empty parts are skipped so a trailing newline does not count as a line; the first
    // tab-separated section is the first column.
    const QStringList lines = QApplication::clipboard()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.at(0).section(QLatin1Char('\t'), 0, 0), first);
    EXPECT_EQ(lines.at(1).section(QLatin1Char('\t'), 0, 0), third);

    // The export writes the ticked rows only.
    stock->findChild<QAction *>(QStringLiteral("TBA7"))->trigger();
    ASSERT_EQ(exported.size(), 1);
    const vk::SheetData sheet = vk::readXlsxFile(exported.front());
    // Three rows: the heading plus the two ticked records, in their dataset order.
    EXPECT_EQ(sheet.rowCount(), 3);
    EXPECT_EQ(sheet.text(2, 1), first);
    EXPECT_EQ(sheet.text(3, 1), third);
}

TEST_F(QueryWindows, ADialogConfirmsItselfOnceAndNotAgainAfterARefusedValue)
{
    Desktop d = NewDesktop();
    TFTReport *dialog = nullptr;
    // Built without being shown, as a drill-down prepares the dialog of the next query.
    ASSERT_FALSE(RunParamQuery(*d.proxy, QStringLiteral("Zelvo0401"), {}, dialog, false).has_value());
    ASSERT_NE(dialog, nullptr);
    std::unique_ptr<TFTReport> owner(dialog);
    EXPECT_EQ(dialog->FParamCount, 2);
    dialog->Cds1.fieldByName(QStringLiteral("ItemNo")).setAsString(QStringLiteral("I0002"));
    // FAutoConfirm makes the dialog confirm itself when shown; it is cleared after that one use,
    // as checked below.
    dialog->FAutoConfirm = true;

    // While in scope, message boxes are recorded and answered Ok. For the dialog itself, the hook
    // waits until it has set its own result and then returns it.
    vk::ScopedModalHook waits([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box) {
            boxes.push_back(r.box->text);
            return vk::ModalResult::Ok;
        }
        WaitFor([&] { return dialog->result() != 0; }, 2000);
        return dialog->modalResult();
    });
    EXPECT_EQ(dialog->showModal(), vk::ModalResult::Ok);
    EXPECT_FALSE(dialog->FAutoConfirm);
    EXPECT_EQ(dialog->Cds1.fieldByName(QStringLiteral("ItemNo")).asString(), QStringLiteral("I0002"));

    // A record that does not post (a required value missing) keeps the dialog open with
    // the message, once.
    dialog->Cds1.fieldDefs().clear();
    // The dataset is rebuilt with ItemNo required and an empty appended record, so posting fails
    // when the dialog confirms.
    dialog->Cds1.close();
    dialog->Cds1.fieldDefs().append(vk::FieldDef(QStringLiteral("ItemNo"), FieldType::WideString, 20, true));
    dialog->Cds1.createDataSet();
    dialog->Cds1.append();
    dialog->FAutoConfirm = true;
    boxes.clear();
    // The refused post keeps the dialog open with None and exactly one message, and the cleared
    // FAutoConfirm keeps it from confirming again.
    EXPECT_EQ(dialog->showModal(), vk::ModalResult::None);
    EXPECT_EQ(boxes.size(), 1u);
}
