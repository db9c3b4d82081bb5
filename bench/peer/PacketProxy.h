// A server proxy without a server: every read is answered by answer(), every
// write succeeds, rights are granted, and nothing waits. The bill window's peer
// (the window built from captured packets) and the bill-build fuzzer use it.
#pragma once

#include "connection/UnitServer.h"

#include <QHash>

namespace bench {

class PacketProxy : public TKQW {
public:
    // The packet (or value) of a statement; Null when there is none.
    virtual vk::Variant answer(const QString &sql) = 0;

    // Not reference counted: whoever makes it owns it.
    unsigned long AddRef() override { return 1; }
    unsigned long Release() override { return 1; }

    QString GetLoginContext() override { return {}; }
    bool CheckRight(const QString &, const QString &, const QString &, vk::Variant &) override { return true; }
    bool CheckEdit(const QString &, const QString &, const vk::Variant &) override { return true; }
    vk::Variant OpenData(const QString &sql) override { return answer(sql); }
    vk::Variant BarCodeSrurce(const QString &) override { return vk::Variant::null(); }
    vk::Variant OpenDataDB(const QString &, const QString &sql) override { return answer(sql); }
    vk::Variant GetVar(const QString &sql) override { return answer(sql); }
    vk::Variant GetVarDB(const QString &, const QString &sql) override { return answer(sql); }
    QString GetList(const QString &sql) override
    {
        const vk::Variant v = answer(sql);
        return v.isNullOrUnassigned() || v.isBytes() ? QString() : v.toString();
    }
    QStringList GetStringList(const QString &sql) override
    {
        const QString list = GetList(sql);
        return list.isEmpty() ? QStringList() : list.split(QLatin1Char('\n'));
    }
    bool ExecSQL(const QString &) override { return true; }
    bool ExecSQLApp(const QString &) override { return true; }
    bool ExecSQLDB(const QString &, const QString &) override { return true; }
    bool UseAndExecSQL(const QString &, const QString &) override { return true; }
    int UpdateData(const QString &, const vk::Variant &) override { return 0; }
    int UpdateDataDB(const QString &, const QString &, const vk::Variant &) override { return 0; }
    vk::Variant DataBaseList() override { return vk::Variant::null(); }
    double GetServerDate() override { return 45000; }
    double GetServerTime() override { return 0.5; }
    double GetServerDateTime() override { return 45000.5; }
    QString GetBillNo(const QString &, const QString &) override { return QStringLiteral("CG202401000001"); }
    vk::Variant OpenDataArrany(const QString &sql, const vk::Variant &, const vk::Variant &) override
    {
        return answer(sql);
    }
    vk::Variant ResultParam(const QString &, vk::Variant &) override { return vk::Variant::null(); }
    bool ExecSQLError(const QString &, QString &) override { return true; }
    bool UpDataBill(const QString &, const vk::Variant &, const vk::Variant &, const vk::Variant &, QString &) override
    {
        return true;
    }
    vk::Variant GetBillData(const QString &args, QString &list) override { return combined(args, list); }
    bool CheckFile(const QString &, double, const QString &) override { return false; }
    bool DownFile(const QString &, const QString &, double, bool, const QString &) override { return false; }
    bool UpFile(const QString &, const QString &, const QString &) override { return false; }
    bool CheckPasswordRule(const QString &, QString &) override { return true; }

protected:
    // The combined call of the bill window; none by default.
    virtual vk::Variant combined(const QString &, QString &list)
    {
        list.clear();
        return vk::Variant();
    }
};

} // namespace bench
