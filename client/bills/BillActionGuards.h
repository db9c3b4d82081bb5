// What the bill window's batch actions (save, audit, close) share: the data
// lock of a window that may go while a server request waits, and the window
// as the rule engines see it.
#pragma once

#include "bills/UBill.h"

#include "connection/UnitServer.h"
#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "grid/DataGrid.h"
#include "connection/LoginContext.h"
#include "engine/DefinitionMemo.h"
#include "rules/RuleHost.h"

#include <QPointer>

// Taken and released at most once, and never on a window that is gone.
class BillLock {
public:
    explicit BillLock(TFBILL &bill)
        : bill_(&bill)
    {
        take();
    }
    ~BillLock() { release(); }
    BillLock(const BillLock &) = delete;
    BillLock &operator=(const BillLock &) = delete;
    void take()
    {
        if (!held_ && bill_) {
            bill_->Lock();
            held_ = true;
        }
    }
    void release()
    {
        if (held_ && bill_)
            bill_->UnLock();
        held_ = false;
    }

private:
    QPointer<TFBILL> bill_;
    bool held_ = false;
};

// The rule engines see the window through its "CDS", its datasets, its data
// lock and the line a line close is for.
class BillRuleHost : public RuleHost {
public:
    explicit BillRuleHost(TFBILL &bill)
        : bill_(bill)
    {}
    vk::DataSet *DefinitionDataSet() override { return bill_.FindDataSet(QStringLiteral("CDS")); }
    void LockData() override { bill_.Lock(); }
    void UnlockData() override { bill_.UnLock(); }
    QWidget *Window() override { return &bill_; }
    bool IsBillWindow() const override { return true; }
    TKQW *Server() override { return bill_.Proxy ? bill_.Proxy : ServerProxy; }
    vk::DataSet *WindowDataSet(const QString &name) override { return bill_.FindDataSet(name); }
    bool LineCloseMode() const override { return bill_.FLineCloseMode; }
    QString ActiveGridName() const override { return bill_.FActiveGrid ? bill_.FActiveGrid->objectName() : QString(); }
    std::shared_ptr<DefinitionMemo> Definitions() override
    {
        TKQW *server = Server();
        return server ? DefinitionMemo::Of(*server, DBNAME) : nullptr;
    }
    QString ActiveLineKey() const override
    {
        vk::DataSet *ds = bill_.FActiveGrid ? bill_.FActiveGrid->dataSet() : nullptr;
        const vk::Field *vki = ds && !ds->isEmpty() ? ds->findField(QStringLiteral("VKI")) : nullptr;
        return vki && !vki->isNull() ? vki->asString() : QString();
    }

private:
    TFBILL &bill_;
};
