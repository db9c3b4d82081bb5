// 5 000 lines imported from an .xlsx workbook into the line grid of a new purchase order, through
// the bill window's "导入" (right check, working panel; every line runs the grid's handlers:
// defaults, line numbers, formulas, the item lookup by name). Beside it, in interleaved pairs, the peer: the same workbook read and imported into
// a bare dataset of the same three columns, as bench_exchange imports, then what any program taking
// these lines must add to them in a plain loop: the item's key found by its name, the line number,
// the amount and a new key. Goal: ours <= 1.5x the peer. On loopback against an in-process appserver with the demo business.
#include "bills/UBill.h"
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "connection/UnitTCPClient.h"
#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "engine/BillBuilders.h"
#include "engine/GridExchange.h"
#include "exchange/GridImport.h"
#include "exchange/WorkbookReader.h"
#include "exchange/XlsxWriter.h"
#include "forms/FileDialogs.h"
#include "forms/ModalHook.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"
#include "peer/PeerRatio.h"
#include "peer/DesktopSession.h"
#include "support/TestAppServer.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QUuid>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

constexpr int Lines = 5000;
constexpr int Pairs = 5;

QString CaptionOf(vk::DataGrid &grid, const QString &field)
{
    for (const vk::ExchangeColumn &c : vk::exchangeColumnsOf(grid))
        if (c.fieldName.compare(field, Qt::CaseInsensitive) == 0)
            return c.caption;
    return field;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    appserver::testing::TestAppServer server;
    server.Start();
    bench::SignInDemo();
    auto tcp = std::make_unique<TVKTCPClient>();
    auto *proxy = bench::ConnectProxy(*tcp, server, COMPANIES);
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("lines.xlsx"));
    vk::ScopedModalHook boxes(
        bench::AnswerModals({.printQuestions = false, .printOthers = false}, vk::ModalResult::Cancel));
    vk::ScopedFileDialogHook files([&](const vk::FileDialogRequest &) -> std::optional<QString> { return file; });
    int status = 0;
    {
        auto bill = std::make_unique<TFBILL>();
        bill->ModuleIdText = QStringLiteral("Zelvo0201");
        bill->Proxy = proxy;
        bill->Cds1().setData(proxy->OpenData(QStringLiteral("select * from POOrder where 1=-1")).toBytes());
        InitBillForm(*bill, bill->ModuleIdText, *proxy);
        vk::DataGrid &grid = *bill->FCdss;
        bill->FActiveGrid = &grid;

        // The workbook: item names (as the grid shows the items), quantities and prices.
        vk::DataSet names;
        names.setData(proxy->OpenData(QStringLiteral("select FName, FNumber from Item order by FNumber")).toBytes());
        QStringList items, numbers;
        for (names.first(); !names.eof(); names.next()) {
            items << names.fieldByName(QStringLiteral("FName")).asString();
            numbers << names.fieldByName(QStringLiteral("FNumber")).asString();
        }
        vk::DataSet sheetRows;
        sheetRows.createDataSet(
            {{"FItem", vk::FieldType::String, 80}, {"FQty", vk::FieldType::Integer}, {"FPrice", vk::FieldType::Float}});
        for (int i = 0; i < Lines; ++i)
            sheetRows.appendRecord({items.at(i % items.size()), 1 + i % 9, 2.5 + i % 7});
        vk::DataGrid sheetGrid;
        for (const char *field : {"FItem", "FQty", "FPrice"})
            sheetGrid.columns().add(
                vk::GridColumn(QString::fromLatin1(field), CaptionOf(grid, QString::fromLatin1(field))));
        sheetGrid.setDataSet(&sheetRows);
        const vk::ExchangeColumns bareColumns = vk::exchangeColumnsOf(sheetGrid);
        vk::writeXlsx(file, sheetRows, bareColumns);

        bench::PeerRatio ratio;
        for (int pair = 0; pair < Pairs; ++pair) {
            vk::DataSet &lines = *grid.dataSet();
            lines.emptyDataSet();
            QElapsedTimer ours;
            ours.start();
            bill->Action(QStringLiteral("ActInput"))->trigger();
            const double oursSeconds = ours.nsecsElapsed() / 1e9;
            QSet<QString> keys; // every line its own key, from the server's key pools
            for (lines.first(); !lines.eof(); lines.next())
                keys << lines.fieldByName(QStringLiteral("VKI")).asString();
            if (lines.recordCount() != Lines || keys.size() != Lines) {
                std::fprintf(stderr, "the bill grid took %d lines of %d, %d keys\n", lines.recordCount(), Lines,
                             static_cast<int>(keys.size()));
                status = 1;
                break;
            }
            QElapsedTimer peer;
            peer.start();
            vk::DataSet bare;
            vk::FieldDefs defs = sheetRows.fieldDefs();
            defs.append({QStringLiteral("FItemID"), vk::FieldType::String, 40});
            defs.append({QStringLiteral("FEntryID"), vk::FieldType::Integer});
            defs.append({QStringLiteral("FAmount"), vk::FieldType::Float});
            defs.append({QStringLiteral("VKI"), vk::FieldType::String, 40});
            bare.createDataSet(defs);
            bare.disableControls();
            const int taken = vk::importSheetRows(vk::readXlsxFile(file), bare, bareColumns);
            QHash<QString, QString> byName;
            for (qsizetype i = 0; i < items.size(); ++i)
                byName.insert(items[i], numbers[i]);
            vk::Field &item = bare.fieldByName(QStringLiteral("FItem")),
                      &itemId = bare.fieldByName(QStringLiteral("FItemID")),
                      &entry = bare.fieldByName(QStringLiteral("FEntryID")),
                      &qty = bare.fieldByName(QStringLiteral("FQty")),
                      &price = bare.fieldByName(QStringLiteral("FPrice")),
                      &amount = bare.fieldByName(QStringLiteral("FAmount")),
                      &key = bare.fieldByName(QStringLiteral("VKI"));
            int line = 0;
            for (bare.first(); !bare.eof(); bare.next()) {
                bare.edit();
                itemId.setValue(byName.value(item.asString()));
                entry.setValue(++line);
                amount.setValue(qty.asFloat() * price.asFloat());
                key.setValue(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
                bare.post();
            }
            const double peerSeconds = peer.nsecsElapsed() / 1e9;
            if (taken != Lines)
                status = 1;
            ratio.add(oursSeconds, peerSeconds);
        }
        ratio.print("5 000 lines from .xlsx into the purchase order's grid", "bare dataset and a plain loop", 1.5);
    }
    proxy->Release();
    tcp.reset();
    return status;
}
