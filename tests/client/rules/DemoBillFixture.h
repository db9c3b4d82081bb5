// New bills of the demo as a user starts them, and the copy rules of their source kinds.
#pragma once

#include "bills/UBill.h"
#include "connection/UnitServer.h"
#include "engine/BillBuilders.h"

#include <QUuid>

#include <memory>

// A new bill of the demo in "添加", its header keyed.
inline std::unique_ptr<TFBILL> NewDemoBill(TKQW *proxy, const QString &module, const QString &table, QString &key)
{
    auto bill = std::make_unique<TFBILL>();
    bill->ModuleIdText = module;
    bill->Proxy = proxy;
    bill->setWindowTitle(QStringLiteral(u"添加"));
    bill->Cds1().setData(
        proxy->OpenData(QStringLiteral("select * from ") + table + QStringLiteral(" where 1=-1")).toBytes());
    InitBillForm(*bill, module, *proxy);
    vk::DataSet &head = bill->Cds1();
    if (head.state() != vk::DataSetState::Insert && head.state() != vk::DataSetState::Edit)
        head.append();
    key = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    head.fieldByName(QStringLiteral("VKI")).setAsString(key);
    // The lines follow the header's key, as the header's defaults give it before lines come.
    vk::DataSet &lines = *bill->DetailDataSet(QStringLiteral("Cdss"));
    lines.setMasterFields(lines.masterFields());
    return bill;
}

// The copy rules of a source kind as the header's 源单类型 holds them.
inline QString CopyRulesOf(TFBILL &bill, const QString &kind)
{
    vk::DataSet *cds = bill.FindDataSet(QStringLiteral("CDS"));
    if (!cds)
        return {};
    cds->setFiltered(false);
    if (!cds->locate(QStringLiteral("FTableType;FFiled"),
                     vk::Variant::array({QStringLiteral("FTableName"), QStringLiteral("FSrurceType")})))
        return {};
    return cds->fieldByName(QStringLiteral("FLookUpFileds"))
        .asString()
        .section(kind + QStringLiteral(":("), 1)
        .section(QStringLiteral(");"), 0, 0);
}
