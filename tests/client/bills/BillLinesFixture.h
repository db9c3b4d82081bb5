// A bill window with hand-made detail datasets and a server stand-in that
// counts its calls and can stop answering.
#pragma once

#include "bills/UBill.h"
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "dataset/Field.h"
#include "forms/ModalHook.h"
#include "grid/DataGrid.h"

#include <QAction>
#include <QApplication>

#include <gtest/gtest.h>

#include <ostream>

// Texts read as texts in the failures.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

// Answers the calls the line defaults and deletes make; "silent" answers nothing.
class LinesProxy : public TKQW {
public:
    ~LinesProxy() override = default;

    // When set, every answer below is empty, null or zero, as if the server had stopped answering.
    bool silent = false;
    // Each override adds one to its own counter before it answers, silent or not, so a test can
    // tell how many round trips a step made.
    int dateCalls = 0, clockCalls = 0, listCalls = 0, varCalls = 0, billNoCalls = 0;
    // Every statement passed to ExecSQLDB, in call order; the call always reports success.
    QStringList execs;

    // A fixed day number, so a new line's date default can be checked against 46000.
    double GetServerDate() override
    {
        ++dateCalls;
        return silent ? 0 : 46000;
    }
    double GetServerDateTime() override
    {
        ++clockCalls;
        // The same day plus half a day, kept apart from GetServerDate so a test can tell which of
        // the two calls a default used.
        return silent ? 0 : 46000.5;
    }
    // One key for each "Select Newid()" in the query, none when silent; the call count in the key
    // keeps keys from different calls apart, e.g. the second call with two of them gives {KEY-2-0}
    // and {KEY-2-1}.
    QStringList GetStringList(const QString &sql) override
    {
        ++listCalls;
        QStringList keys;
        if (!silent)
            for (int i = 0; i < sql.count(QStringLiteral("Select Newid()")); ++i)
                keys << QStringLiteral("{KEY-%1-%2}").arg(listCalls).arg(i);
        return keys;
    }
    vk::Variant GetVar(const QString &) override
    {
        ++varCalls;
        // Whatever the query, the answer is the same header key.
        return silent ? vk::Variant::null() : vk::Variant(QStringLiteral("{HEAD}"));
    }
    QString GetBillNo(const QString &, const QString &) override
    {
        ++billNoCalls;
        return silent ? QString() : QStringLiteral("CG0007");
    }
    bool ExecSQLDB(const QString &, const QString &sql) override
    {
        execs << sql;
        return true;
    }
};

class BillLines : public ::testing::Test {
protected:
    // The application object is created once for the whole suite and only if none exists; argc and
    // argv are static because QApplication keeps referring to them for as long as it lives.
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char arg0[] = "test_bill_lines";
        static char *argv[] = {arg0, nullptr};
        if (!QCoreApplication::instance())
            new QApplication(argc, argv);
    }
    // The hook is installed before the bill is built so that any box raised while the window is
    // made is caught too.
    void SetUp() override
    {
        boxes.clear();
        VkUser = QStringLiteral("U01");
        UserName = QStringLiteral(u"张三");
        // No modal request is ever shown: box texts are noted in boxes and every request, box or
        // not, is answered Ok.
        hook = std::make_unique<vk::ScopedModalHook>([this](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
            if (r.box)
                boxes << r.box->text;
            return vk::ModalResult::Ok;
        });
        bill = std::make_unique<TFBILL>();
        bill->Proxy = &proxy;
        // The bill is always opened as module Zelvo0201 in add mode; the title is what the delete
        // test changes to switch modes.
        bill->ModuleIdText = QStringLiteral("Zelvo0201");
        bill->setWindowTitle(QStringLiteral(u"添加"));
    }
    void TearDown() override
    {
        // The bill goes before the hook, so boxes raised while it is destroyed are still answered.
        bill.reset();
        hook.reset();
    }

    // A detail dataset with named lines 1..n, shown in its grid, the active one.
    vk::DataSet &Lines(const QString &name, const QStringList &names, vk::DataSet *master = nullptr)
    {
        vk::DataSet &ds = *bill->DetailDataSet(name);
        // The field order is the order of the values given to appendRecord below.
        ds.createDataSet({{QStringLiteral("VKI"), vk::FieldType::String, 38},
                          {QStringLiteral("MASVKI"), vk::FieldType::String, 38},
                          {QStringLiteral("FEntryID"), vk::FieldType::Integer},
                          {QStringLiteral("FKEntryID"), vk::FieldType::Integer},
                          {QStringLiteral("FName"), vk::FieldType::String, 20},
                          {QStringLiteral("FQty"), vk::FieldType::Float},
                          {QStringLiteral("FSrurceVKI"), vk::FieldType::String, 38},
                          {QStringLiteral("FSetSizeID"), vk::FieldType::String, 20}});
        // Line i of names gets key {L-name-x}, master {M1}, line number i+1 and entry key i; for
        // "Cdss" with a and b: {L-Cdss-a},1,0 and {L-Cdss-b},2,1.
        for (int i = 0; i < names.size(); ++i)
            ds.appendRecord({QStringLiteral("{L-%1-%2}").arg(name, names[i]), QStringLiteral("{M1}"), i + 1, i,
                             names[i], 1.0 + i, vk::Variant::null(), vk::Variant::null()});
        // The hand-made lines then carry no pending changes, as if loaded from the server.
        ds.mergeChangeLog();
        // The tag holds the next entry key to hand out; with entry keys 0..n-1 that is n.
        ds.tag = static_cast<int>(names.size());
        // Lines sort by their master key first, then by line number.
        ds.setIndexFieldNames(QStringLiteral("MASVKI;FEntryID"));
        if (master) {
            ds.setMasterFields(QStringLiteral("VKI"));
            ds.setMasterSource(master);
        }
        // The grid of dataset "Cdss" is "FCdss".
        vk::DataGrid *grid = bill->DetailGrid(QLatin1Char('F') + name);
        grid->setDataSet(&ds);
        grid->addFieldColumns();
        // The window's line actions work on the active grid.
        bill->FActiveGrid = grid;
        ds.first();
        return ds;
    }

    // "name:entry name:entry …" in index order.
    static QString Order(vk::DataSet &ds)
    {
        QStringList out;
        // The cursor is put back afterwards, unless its line is gone, e.g. after a delete.
        const vk::Bookmark at = ds.bookmark();
        for (ds.first(); !ds.eof(); ds.next())
            out << ds.fieldByName(QStringLiteral("FName")).asString() + QLatin1Char(':') +
                       ds.fieldByName(QStringLiteral("FEntryID")).asString();
        if (at.isValid() && ds.bookmarkValid(at))
            ds.gotoBookmark(at);
        return out.join(QLatin1Char(' '));
    }

    // The action runs as if its button had been pressed.
    void Trigger(const char *action) { bill->Action(QString::fromLatin1(action))->trigger(); }

    LinesProxy proxy;
    std::unique_ptr<vk::ScopedModalHook> hook;
    std::unique_ptr<TFBILL> bill;
    QStringList boxes;
};
