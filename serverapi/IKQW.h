// IKQW: the server interface through which module packages and the hand-over
// global reach the global server proxy. Packages are shared libraries compiled
// against this header, so the order of the virtual functions is part of the
// binary contract: never reorder, insert or remove one.
#pragma once

#include "dataset/Variant.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <utility>

// The reference-counted base: query, add a reference, release. The last
// Release destroys the object.
class IVKUnknown {
public:
    virtual long QueryInterface(const QUuid &iid, void **object) = 0;
    virtual unsigned long AddRef() = 0;
    virtual unsigned long Release() = 0;

protected:
    ~IVKUnknown() = default;
};

// {26BE71E4-F08B-494E-94DB-843B2B6DA728}
inline const QUuid IID_IKQW{0x26BE71E4, 0xF08B, 0x494E, 0x94, 0xDB, 0x84, 0x3B, 0x2B, 0x6D, 0xA7, 0x28};

// Packets are Variants holding bytes (Null: no packet, Unassigned: nothing came
// back); date-times are OLE dates.
class IKQW : public IVKUnknown {
public:
    virtual QString GetLoginContext() = 0;
    virtual bool CheckRight(const QString &UserID, const QString &ModID, const QString &RightName,
                            vk::Variant &Msgs) = 0;
    virtual bool CheckEdit(const QString &UserID, const QString &ModID, const vk::Variant &ItemID) = 0;
    virtual vk::Variant OpenData(const QString &SQL) = 0;
    virtual vk::Variant BarCodeSrurce(const QString &Fields) = 0;
    virtual vk::Variant OpenDataDB(const QString &DBName, const QString &SQL) = 0;
    virtual vk::Variant GetVar(const QString &SQL) = 0;
    virtual vk::Variant GetVarDB(const QString &DBName, const QString &SQL) = 0;
    virtual QString GetList(const QString &SQL) = 0;
    virtual QStringList GetStringList(const QString &SQL) = 0;
    virtual bool ExecSQL(const QString &SQL) = 0;
    virtual bool ExecSQLApp(const QString &SQL) = 0;
    virtual bool ExecSQLDB(const QString &DBName, const QString &SQL) = 0;
    virtual bool UseAndExecSQL(const QString &DBName, const QString &SQL) = 0;
    virtual int UpdateData(const QString &SQL, const vk::Variant &Delta) = 0;
    virtual int UpdateDataDB(const QString &DBName, const QString &SQL, const vk::Variant &Delta) = 0;
    virtual vk::Variant DataBaseList() = 0;
    virtual double GetServerDate() = 0;
    virtual double GetServerTime() = 0;
    virtual double GetServerDateTime() = 0;
    virtual QString GetBillNo(const QString &ModName, const QString &UserID) = 0;
    virtual vk::Variant OpenDataArrany(const QString &SQL, const vk::Variant &ParamArr,
                                       const vk::Variant &ValueArr) = 0;
    virtual vk::Variant ResultParam(const QString &ModID, vk::Variant &ModData) = 0;
    virtual bool ExecSQLError(const QString &SQL, QString &ErrorStr) = 0;
    virtual bool UpDataBill(const QString &DBName, const vk::Variant &ExecType, const vk::Variant &SQLSTR,
                            const vk::Variant &Delta, QString &ErrorStr) = 0;
    virtual vk::Variant GetBillData(const QString &Args, QString &TableList) = 0;
    virtual bool CheckFile(const QString &FileName, double UpdateTime, const QString &PathName) = 0;
    virtual bool DownFile(const QString &LocalFile, const QString &FileName, double TimeOffset, bool MD5,
                          const QString &PathName) = 0;
    virtual bool UpFile(const QString &LocalFile, const QString &FileName, const QString &PathName) = 0;
    virtual bool CheckPasswordRule(const QString &Password, QString &Message) = 0;

protected:
    ~IKQW() = default;
};

// Holds one reference to an IKQW; copying adds one, destruction releases it.
class IKQWPtr {
public:
    IKQWPtr() = default;
    IKQWPtr(IKQW *p)
        : p_(p)
    {
        if (p_)
            p_->AddRef();
    }
    IKQWPtr(const IKQWPtr &o)
        : IKQWPtr(o.p_)
    {}
    IKQWPtr(IKQWPtr &&o) noexcept
        : p_(o.p_)
    {
        o.p_ = nullptr;
    }
    IKQWPtr &operator=(IKQWPtr o) noexcept
    {
        std::swap(p_, o.p_);
        return *this;
    }
    ~IKQWPtr()
    {
        if (p_)
            p_->Release();
    }
    IKQW *get() const { return p_; }
    IKQW *operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void reset() { IKQWPtr().swap(*this); }
    void swap(IKQWPtr &o) noexcept { std::swap(p_, o.p_); }

private:
    IKQW *p_ = nullptr;
};
