// A test account on an in-process appserver (beside its demo account) and proxies talking to it: the
// databases VK, ACC_S (system) and ACC_C (company) made by the test's own SQL,
// the global TCP client, and the login globals pointing at the account.
#pragma once

#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "connection/UnitTCPClient.h"
#include "support/TestAppServer.h"
#include "tsql/Session.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QString>

#include <memory>

class ProxyFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        server_ = std::make_unique<appserver::testing::TestAppServer>();
        server_->Start();
        for (const char *db : {"VK", "ACC_S", "ACC_C"}) {
            QString error;
            if (!appserver::tsql::Session::databaseExists(server_->DataDir(), QString::fromLatin1(db))) {
                ASSERT_TRUE(
                    appserver::tsql::Session::createDatabase(server_->DataDir(), QString::fromLatin1(db), &error))
                    << error.toStdString();
            }
        }
        TcpClient = new TVKTCPClient();
        DBNAME = QStringLiteral("ACC_S");
        COMPANIES = QStringLiteral("ACC_C");
        UseCOMPANIES = COMPANIES;
        AppName = QStringLiteral("Zelvo");
        proxy_ = NewProxy();
    }

    void TearDown() override
    {
        proxy_.reset();
        delete TcpClient;
        TcpClient = nullptr;
        server_.reset();
    }

    using ProxyPtr = TKQWRef;

    // A worker-style proxy with its own data connection.
    ProxyPtr NewProxy()
    {
        ProxyPtr proxy(new TKQW);
        proxy->Address = server_->Address();
        proxy->ConnectPauseMs = 0;
        proxy->Connect();
        return proxy;
    }

    // Window messages and Delay's pumping need an application object; one
    // lives for the rest of the test process once a test asks for it.
    static void EnsureApplication()
    {
        static int argc = 1;
        static char arg0[] = "test_proxy";
        static char *argv[] = {arg0, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
    }

    // Runs fixture SQL directly on the server's files.
    void Sql(const QString &database, const QString &batch)
    {
        appserver::tsql::Session session(server_->DataDir(), database);
        const auto result = session.execute(batch, database);
        ASSERT_TRUE(result.ok) << result.error.text().toStdString() << "\n" << batch.toStdString();
    }

    std::unique_ptr<appserver::testing::TestAppServer> server_;
    ProxyPtr proxy_;
};
