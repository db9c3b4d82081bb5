// The print hand-over's tests share this: the demo account on an in-process appserver, the
// purchase order's report text and lines set as a test needs them, and the print run as the bill
// window runs it, with the preview answered (and driven) by the modal hook.
#pragma once

#include "DemoFixture.h"
#include "LumenoFixture.h"

#include "connection/StartupConfig.h"
#include "dataset/DataSet.h"
#include "engine/PrintHandOver.h"
#include "forms/ModalHook.h"
#include "print/UnitPub.h"

#include <QDialog>
#include <QDir>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace print_testing {

using namespace lumeno::testing;

const QString Co = QStringLiteral("DEMODATA");
const QString Sys = QStringLiteral("DEMOSYS");
const QString PurchaseOrder = QStringLiteral("Zelvo0201");

class PrintHandOver : public DemoFixture {
protected:
    void SetUp() override
    {
        ensureApp();
        DemoFixture::SetUp();
        SetProgramDir(program_.path());
        AcctName = QStringLiteral(u"演示公司");
        hook_ = std::make_unique<vk::ScopedModalHook>([this](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
            if (r.box) {
                boxes_ << r.box->text;
                return vk::ModalResult::Ok;
            }
            ++previews_;
            if (drive_)
                drive_(*r.form);
            r.form->reject();
            return vk::ModalResult::Cancel;
        });
        billNo_ = proxy_->GetVarDB(Co, QStringLiteral("select min(FBillNo) from POOrder")).toString();
        vki_ =
            proxy_->GetVarDB(Co, QStringLiteral("select VKI from POOrder where FBillNo='%1'").arg(billNo_)).toString();
        original_ = ReportText(PurchaseOrder);
    }
    void TearDown() override
    {
        hook_.reset();
        SetProgramDir(QString());
        DemoFixture::TearDown();
    }

    QString ReportText(const QString &module)
    {
        return proxy_
            ->GetVarDB(
                Sys,
                QStringLiteral("select FSQLString from sysreport where FNumber='%1' and FName=N'打印'").arg(module))
            .toString();
    }
    void SetReportText(const QString &text, const QString &name = QStringLiteral(u"打印"))
    {
        QString quoted = text;
        quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
        Exec(Sys, QStringLiteral("delete from sysreport where FNumber='%1' and FName=N'%2'").arg(PurchaseOrder, name));
        Exec(Sys, QStringLiteral("insert into sysreport (FNumber, FName, FSQLString) values ('%1', N'%2', N'%3')")
                      .arg(PurchaseOrder, name, quoted));
    }
    // The purchase order's lines up to `lines` in all.
    void GrowBill(int lines)
    {
        const int have = Count(Co, QStringLiteral("select count(*) from POOrderEntry where MASVKI='%1'").arg(vki_));
        for (int i = have + 1; i <= lines; ++i)
            Exec(Co, QStringLiteral("insert into POOrderEntry (VKI, MASVKI, FEntryID, FItem, FQty, FPrice, FAmount) "
                                    "values (NEWID(), '%1', %2, 'I%3', %2, 1.25, %4)")
                         .arg(vki_)
                         .arg(i)
                         .arg(i, 4, 10, QLatin1Char('0'))
                         .arg(i * 1.25, 0, 'f', 2));
    }
    PrintOutcome Print(const QString &module = PurchaseOrder, const QString &caption = QStringLiteral(u"打印"),
                       const QString &headerQuery = QString())
    {
        header_.setData(proxy_
                            ->OpenDataDB(Co, headerQuery.isEmpty()
                                                 ? QStringLiteral("select * from POOrder where VKI='%1'").arg(vki_)
                                                 : headerQuery)
                            .toBytes());
        PrintRequest request;
        request.moduleId = module;
        request.actionCaption = caption;
        request.billTitle = QStringLiteral(u"采购订单");
        request.header = &header_;
        request.serverAddress = server_->Address();
        return ActPrintExecute(*proxy_, request);
    }
    QString Local(const QString &name) const { return QDir(program_.path()).filePath(name); }
    QString Stored(const QString &name) const { return QDir(server_->DataDir()).filePath("files/" + name); }

    QTemporaryDir program_;
    std::unique_ptr<vk::ScopedModalHook> hook_;
    std::function<void(QDialog &)> drive_;
    QStringList boxes_;
    int previews_ = 0;
    QString billNo_, vki_, original_;
    vk::DataSet header_;
};

} // namespace print_testing
