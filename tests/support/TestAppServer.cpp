// In-process appserver for tests.
#include "support/TestAppServer.h"

#include "app/ServerAssembly.h"
#include "support/DemoTemplate.h"

#include <stdexcept>

namespace appserver::testing {

TestAppServer::TestAppServer(TransportSettings settings)
    : server_(settings)
{
    server_.SetLogSink([this](const std::string &line) {
        std::lock_guard guard(logLock_);
        log_.push_back(line);
    });
}

TestAppServer::~TestAppServer()
{
    server_.Stop();
}

void TestAppServer::AddInitStep(std::function<void(const QString &dataDir)> step)
{
    initSteps_.push_back(std::move(step));
}

void TestAppServer::Start()
{
    if (!dir_.isValid())
        throw std::runtime_error("no temporary data folder");
    // The demo account made once for the run, when there is one; else it is made here.
    CopyDemoTemplate(DemoTemplateRoot(), dir_.path());
    AssembleServer(server_, dir_.path());
    for (auto &step : initSteps_)
        step(dir_.path());
    server_.Start("127.0.0.1", 0);
}

std::vector<std::string> TestAppServer::LogLines() const
{
    std::lock_guard guard(logLock_);
    return log_;
}

} // namespace appserver::testing
