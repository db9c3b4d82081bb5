// A desktop beside the appserver with the demo business, the module windows
// installed, exports caught, the parameter dialog answered and previews
// counted (and driven when a test asks), and a program folder of its own
// where prints keep their templates and log.
#pragma once

#include "ModuleFixture.h"

#include "connection/LoginContext.h"
#include "connection/StartupConfig.h"
#include "engine/GridExchange.h"
#include "forms/ModalHook.h"
#include "grid/DataGrid.h"
#include "modules/ChildForm.h"
#include "modules/UChild.h"
#include "modules/ParamDateEdit.h"
#include "modules/UReportParams.h"
#include "protocol/CallText.h"
#include "shell/ModuleOpener.h"
#include "shell/UMain.h"
#include "protocol/SqlQuote.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>

#include <functional>

class QueryWindows : public ModuleServer {
protected:
    void SetUp() override
    {
        ModuleServer::SetUp();
        SetProgramDir(program.path());
        previousOpener = vk::setDocumentOpener([this](const QString &f) {
            exported << f;
            return true;
        });
    }
    void TearDown() override
    {
        for (const QString &f : exported)
            QFile::remove(f);
        vk::setDocumentOpener(previousOpener);
        SetProgramDir(QString());
        ModuleServer::TearDown();
    }

    // Answers the parameter dialog with an item number and a last day (none when
    // invalid), or cancels it.
    std::unique_ptr<vk::ScopedModalHook> AnswerParams(const QString &item, bool cancel = false, QDate toDate = {})
    {
        return std::make_unique<vk::ScopedModalHook>(
            [this, item, cancel, toDate](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
                if (r.box) {
                    boxes.push_back(r.box->text);
                    return r.box->buttons == vk::MsgButtons::YesNo ? vk::ModalResult::Yes : vk::ModalResult::Ok;
                }
                auto *dialog = qobject_cast<TFTReport *>(r.form);
                if (!dialog) {
                    ++previews;
                    if (drivePreview)
                        drivePreview(*r.form);
                    r.form->reject();
                    return vk::ModalResult::Cancel;
                }
                ++dialogs;
                auto *edit = dialog->findChild<QComboBox *>(QStringLiteral("ItemNo"));
                lastShown = edit ? edit->currentText() : QStringLiteral("<none>");
                offered = edit ? edit->count() : 0;
                if (cancel)
                    return vk::ModalResult::Cancel;
                edit->setCurrentText(item);
                if (toDate.isValid())
                    dialog->findChild<ParamDateEdit *>(QStringLiteral("ToDate"))->setDate(toDate);
                dialog->ActSave->trigger();
                return dialog->modalResult();
            });
    }

    TFChild *OpenStockQuery(TFMain &main)
    {
        main.ChildExecute(QStringLiteral(u"Zelvo0401 库存查询;查询分析"));
        QMdiSubWindow *sub = main.MdiArea->activeSubWindow();
        TFChild *child = sub ? qobject_cast<TFChild *>(sub->widget()) : nullptr;
        if (child)
            WaitFor([&] { return child->Cds1.active(); });
        return child;
    }

    // The stock of an item: its rows in the stock table.
    double StockOf(TKQW &proxy, const QString &item)
    {
        return proxy
            .GetVarDB(COMPANIES, "select isnull(sum(FQty),0) from ICInventory where FMaterialID=" + QuotedSql(item))
            .toDouble();
    }
    // The stock before any bill: the stock table without what the audited bills moved.
    double OpeningStockOf(TKQW &proxy, const QString &item)
    {
        const QString q = QuotedSql(item);
        return StockOf(proxy, item) -
               proxy
                   .GetVarDB(COMPANIES,
                             "select (select isnull(sum(e.FQty),0) from POInStockEntry e inner join POInStock h on "
                             "h.VKI = e.MASVKI where h.FStatus in (1, 2, 3) and e.FItem=" +
                                 q +
                                 ") - (select isnull(sum(e.FQty),0) from SOOutStockEntry e inner join SOOutStock h on "
                                 "h.VKI = e.MASVKI where h.FStatus in (1, 2, 3) and e.FItem=" +
                                 q + ")")
                   .toDouble();
    }

    vk::DocumentOpener previousOpener;
    QStringList exported;
    int dialogs = 0;
    QString lastShown;
    int offered = 0; // entries of the item lookup, the blank one included
    int previews = 0;
    std::function<void(QDialog &)> drivePreview;
    QTemporaryDir program;
};
