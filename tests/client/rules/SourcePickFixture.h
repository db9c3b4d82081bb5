// Source picks and pulls against the in-process appserver with the demo
// account, through a window stand-in that keeps its datasets itself.
#pragma once

#include "ShellFixture.h"

#include "runtime/CdssKeyThread.h"
#include "rules/LockThread.h"
#include "rules/SourcePick.h"
#include "rules/SourcePickHost.h"

#include "connection/LoginContext.h"
#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "tsql/Session.h"

#include <QApplication>

#include <QPointer>
#include <QUuid>
#include <QSignalSpy>
#include <QWidget>

#include <map>
#include <ostream>

// Texts read as texts in the failures.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

// The window's side of a pick: a master and a target dataset, a definition row, a key-list
// column, and a record of what the pick asked of it.
class PlainPickHost : public SourcePickHost {
public:
    explicit PlainPickHost(IKQW *server)
        : server_(server)
    {
        cds.createDataSet({{QStringLiteral("FMasterFilter"), vk::FieldType::String, 40},
                           {QStringLiteral("FFormatStr"), vk::FieldType::String, 40}});
        cds.appendRecord({QStringLiteral("FBarCode"), QString()});
        master.name = QStringLiteral("Cds1");
        master.createDataSet({{QStringLiteral("VKI"), vk::FieldType::String, 38},
                              {QStringLiteral("FStock"), vk::FieldType::String, 20},
                              {QStringLiteral("FRemark"), vk::FieldType::String, 40}});
        master.appendRecord(
            {QUuid::createUuid().toString(QUuid::WithBraces).toUpper(), vk::Variant::null(), vk::Variant::null()});
        target.name = QStringLiteral("Cdss");
        target.createDataSet({{QStringLiteral("VKI"), vk::FieldType::String, 38},
                              {QStringLiteral("FItem"), vk::FieldType::String, 20},
                              {QStringLiteral("FQty"), vk::FieldType::Float},
                              {QStringLiteral("FSrurceVKI"), vk::FieldType::String, 38},
                              {QStringLiteral("FSrurceT"), vk::FieldType::Integer}});
    }

    QWidget *Window() override { return &window; }
    IKQW *Server() override { return server_; }
    vk::DataSet *DefinitionRow() override { return &cds; }
    vk::DataSet *GridDataSet(const QString &) override { return nullptr; }
    vk::DataSet *FindDataSet(const QString &name) override
    {
        for (vk::DataSet *ds : {&master, &target, &keyList, &lookup})
            if (ds->name == name)
                return ds;
        return nullptr;
    }
    void SetBulkFill(bool on) override
    {
        bulk = on;
        if (on)
            ++bulkFills;
    }
    void LockData() override { ++locks; }
    void UnlockData() override { --locks; }
    bool BeginLongUp() override { return true; }
    void EndLongUp() override {}
    void LongUpStep(int, int count) override { steps = count; }
    void DetachGrid(vk::DataSet &) override { ++detached; }
    void AttachGrid(vk::DataSet &) override { --detached; }
    bool ColumnUpdates(vk::DataSet &, const QString &field, vk::DataSet **list) override
    {
        if (field != keyColumn)
            return false;
        *list = &keyList;
        return true;
    }
    // As the bill's key-list column does: in a bulk fill the key goes to the lookup-row thread.
    void RunColumnUpdate(vk::DataSet &, const QString &, const QString &, const vk::Variant &value) override
    {
        ++columnCalls;
        if (bulk)
            if (VKCdssKey *t = CdssKeyThread())
                t->PostKey(CdssKey{FindDataSet(keyList.name.mid(3)), value, QStringLiteral("FNumber"), {}});
    }
    std::function<void(const QStringList &)> RefusedLocksHandler(vk::DataSet &) override
    {
        return [this](const QStringList &keys) { refused << keys; };
    }

    // A key list "KeyTCFItem102" and its lookup dataset "TCFItem102" of items I1..In.
    void KeyColumn(int items)
    {
        keyColumn = QStringLiteral("FItem");
        keyList.name = QStringLiteral("KeyTCFItem102");
        lookup.name = QStringLiteral("TCFItem102");
        for (vk::DataSet *ds : {&keyList, &lookup})
            ds->createDataSet({{QStringLiteral("FNumber"), vk::FieldType::String, 20, true},
                               {QStringLiteral("FName"), vk::FieldType::String, 20}});
        for (int i = 1; i <= items; ++i)
            keyList.appendRecord({QStringLiteral("I%1").arg(i), QStringLiteral("N%1").arg(i)});
    }

    QWidget window;
    vk::DataSet cds, master, target, keyList, lookup;
    QString keyColumn;
    bool bulk = false;
    int bulkFills = 0, locks = 0, steps = 0, detached = 0, columnCalls = 0;
    QStringList refused;

private:
    IKQW *server_;
};

class SourcePicks : public ShellServer {
protected:
    void SetUp() override
    {
        ShellServer::SetUp();
        hook = std::make_unique<vk::ScopedModalHook>([this](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
            if (r.box)
                boxes.push_back(r.box->text);
            return vk::ModalResult::Ok;
        });
    }
    // Boxes are answered OK and kept; any other window asked for is cancelled.
    void AnswerBoxesOnly()
    {
        hook = std::make_unique<vk::ScopedModalHook>([this](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
            if (r.box)
                boxes.push_back(r.box->text);
            return r.box ? vk::ModalResult::Ok : vk::ModalResult::Cancel;
        });
    }
    void TearDown() override
    {
        SetSourcePicker({});
        // As the program ends: the picks' lock threads finish before the transports go.
        EXPECT_TRUE(VKLockThread::WaitAllEnded(30000)) << "a pick's lock thread is still at work";
        ShellServer::TearDown();
    }

    // A lock thread on a connection of its own to the test server, in the company database.
    VKLockThread *LockThreadOf(Desktop &d)
    {
        TVKTCPClient *tcp = d.tcp.get();
        const quint16 port = server->Port();
        const QString address = server->Address();
        auto *thread = new VKLockThread([tcp, port, address]() -> IKQW * {
            auto *proxy = new TKQW;
            proxy->AddRef();
            proxy->Address = address;
            proxy->DatabaseName = COMPANIES;
            proxy->DataContext = tcp->AddDataConnection(QStringLiteral("127.0.0.1"), port);
            proxy->ReplyTimeLimitMs = 20000;
            return proxy;
        });
        thread->start();
        return thread;
    }
    // Waits for a lock thread to work off its queue and end.
    bool Ended(VKLockThread *thread)
    {
        const bool ended = WaitFor([thread] { return thread->isFinished(); }, 20000);
        delete thread;
        return ended;
    }
    QStringList Column(vk::DataSet &ds, const QString &field)
    {
        QStringList out;
        for (ds.first(); !ds.eof(); ds.next())
            out << ds.fieldByName(field).asString();
        return out;
    }
    int Scalar(const QString &db, const QString &sql)
    {
        appserver::tsql::Session session(server->DataDir(), db);
        const auto result = session.execute(sql, db);
        if (!result.ok || result.resultSets.empty() || result.resultSets.front().rows.empty())
            return -1;
        return result.resultSets.front().rows.front().front().toInt();
    }
};
