// Record-edit windows on the demo account: a new or an existing record of a
// demo module, built as the openers build it.
#pragma once

#include "ShellFixture.h"

#include "edit/UEdit.h"
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "engine/InitEditForm.h"
#include "engine/MetadataLookups.h"

#include "dataset/Field.h"

#include <memory>

class RecordEdit : public ShellServer {
protected:
    void SetUp() override
    {
        ShellServer::SetUp();
        desk = NewDesktop();
        proxy = desk.proxy;
        ServerProxy = proxy;
    }
    void TearDown() override
    {
        ServerProxy = nullptr;
        VkUser = QStringLiteral("AD");
        ShellServer::TearDown();
    }

    QString Table(const QString &module) { return GetModuleTableName(*proxy, module, QStringLiteral("FTableName")); }

    // A new record (where is empty) or the record the condition finds.
    std::unique_ptr<TFEdit> Open(const QString &module, const QString &where = QString(),
                                 const QString &parentCode = QString())
    {
        auto edit = std::make_unique<TFEdit>(proxy);
        const vk::Variant rows =
            proxy->OpenData(QStringLiteral("select * from ") + Table(module) + QStringLiteral(" where ") +
                            (where.isEmpty() ? QStringLiteral("1=2") : where));
        edit->Cds1().setData(rows.toBytes());
        if (where.isEmpty())
            edit->Cds1().append();
        edit->ParentCode = parentCode;
        InitEditForm(*edit, *proxy, module, nullptr);
        if (!where.isEmpty())
            edit->Cds1().edit();
        return edit;
    }

    QString Text(TFEdit &edit, const QString &field)
    {
        const vk::Field *f = edit.Cds1().findField(field);
        return f && !f->isNull() ? f->asString() : QString();
    }

    Desktop desk;
    TKQW *proxy = nullptr;
};
