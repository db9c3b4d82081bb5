// The demo account on an in-process appserver, as a fresh data folder gets it
// (its business published on first start), and proxies talking to it with the
// login globals pointing at the account.
#pragma once

#include "support/TestAppServer.h"
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "connection/UnitTCPClient.h"
#include "definitions/ClassPublisher.h"
#include "engine/ProxyDefinitionServer.h"

#include <gtest/gtest.h>

#include <memory>

class DemoFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        server_ = std::make_unique<appserver::testing::TestAppServer>();
        PrepareServer(*server_);
        server_->Start();
        TcpClient = new TVKTCPClient();
        DBNAME = QStringLiteral("DEMOSYS");
        COMPANIES = QStringLiteral("DEMODATA");
        UseCOMPANIES = COMPANIES;
        AppName = QStringLiteral("Zelvo");
        VkUser = QStringLiteral("AD");
        UserName = QStringLiteral("系统管理员");
        proxy_ = NewProxy();
        ServerProxy = proxy_.get();
    }

    void TearDown() override
    {
        ServerProxy = nullptr;
        proxy_.reset();
        delete TcpClient;
        TcpClient = nullptr;
        server_.reset();
    }

    // Extra init steps of a fixture, before the server listens.
    virtual void PrepareServer(appserver::testing::TestAppServer &) {}

    using ProxyPtr = TKQWRef;

    ProxyPtr NewProxy()
    {
        ProxyPtr proxy(new TKQW);
        proxy->Address = server_->Address();
        proxy->ConnectPauseMs = 0;
        proxy->Connect();
        return proxy;
    }

    int Count(const QString &database, const QString &sql) { return proxy_->GetVarDB(database, sql).toInt(); }
    bool Exists(const QString &database, const QString &object)
    {
        return proxy_->GetVarDB(database, QStringLiteral("Select isnull(OBJECT_ID(N'[%1]'),-1)").arg(object)).toInt() >=
               0;
    }
    void Exec(const QString &database, const QString &sql)
    {
        QString error;
        zelvo::defs::ProxyDefinitionServer server(*proxy_);
        ASSERT_TRUE(server.Exec(database, sql, &error)) << error.toStdString() << "\n" << sql.toStdString();
    }

    std::unique_ptr<appserver::testing::TestAppServer> server_;
    ProxyPtr proxy_;
};
