// The desktop's proxy for a bill benchmark, noting what an action had the server run while
// capturing: each read and execute as sent, and each step of a bill batch with its kind (a row
// write, "UpdateData", goes as a packet: its text is only the select it writes through). The
// peers are checked against such a capture, run untimed; while not capturing it adds nothing.
#pragma once

#include "connection/UnitServer.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <vector>

namespace bench {

class CapturingProxy : public TKQW {
public:
    struct Sent {
        QString kind; // the call, or the batch step's kind
        QString text;
        QByteArray delta{}; // a row write's changed rows
    };
    bool capturing = false;
    std::vector<Sent> sent;

    vk::Variant OpenData(const QString &sql) override
    {
        return note("OpenData", sql, [&] { return TKQW::OpenData(sql); });
    }
    vk::Variant OpenDataDB(const QString &db, const QString &sql) override
    {
        return note("OpenDataDB", sql, [&] { return TKQW::OpenDataDB(db, sql); });
    }
    vk::Variant GetVar(const QString &sql) override
    {
        return note("GetVar", sql, [&] { return TKQW::GetVar(sql); });
    }
    vk::Variant GetVarDB(const QString &db, const QString &sql) override
    {
        return note("GetVarDB", sql, [&] { return TKQW::GetVarDB(db, sql); });
    }
    QString GetList(const QString &sql) override
    {
        return note("GetList", sql, [&] { return vk::Variant(TKQW::GetList(sql)); }).toString();
    }
    bool ExecSQL(const QString &sql) override
    {
        return note("ExecSQL", sql, [&] { return vk::Variant(TKQW::ExecSQL(sql)); }).toBool();
    }
    bool ExecSQLDB(const QString &db, const QString &sql) override
    {
        return note("ExecSQLDB", sql, [&] { return vk::Variant(TKQW::ExecSQLDB(db, sql)); }).toBool();
    }
    bool ExecSQLError(const QString &sql, QString &error) override
    {
        return note("ExecSQLError", sql, [&] { return vk::Variant(TKQW::ExecSQLError(sql, error)); }).toBool();
    }
    QString GetBillNo(const QString &module, const QString &user) override
    {
        return note("GetBillNo", module, [&] { return vk::Variant(TKQW::GetBillNo(module, user)); }).toString();
    }
    bool UpDataBill(const QString &db, const vk::Variant &kinds, const vk::Variant &texts, const vk::Variant &deltas,
                    QString &error) override
    {
        if (capturing && depth_ == 0) {
            const auto k = kinds.toArray();
            const auto t = texts.toArray();
            const auto d = deltas.toArray();
            for (qsizetype i = 0; i < k.size() && i < t.size(); ++i) {
                const bool rows = i < d.size() && (d[i].isBytes() || d[i].isArray());
                sent.push_back({QStringLiteral("UpDataBill ") + k[i].toString().trimmed(), t[i].toString(),
                                rows ? d[i].toBytes() : QByteArray()});
            }
        }
        ++depth_;
        const bool ok = TKQW::UpDataBill(db, kinds, texts, deltas, error);
        --depth_;
        return ok;
    }

    // The capture, one call or step a paragraph, on standard output.
    void print(const char *what) const
    {
        std::printf("%s: %zu calls and batch steps sent\n", what, sent.size());
        for (const Sent &s : sent)
            std::printf("[%s%s] %s\n", qPrintable(s.kind),
                        s.delta.isEmpty() ? "" : qPrintable(QStringLiteral(", %1 bytes of rows").arg(s.delta.size())),
                        qPrintable(s.text.simplified()));
        std::fflush(stdout);
    }

private:
    template <class F>
    vk::Variant note(const char *kind, const QString &text, F call)
    {
        if (capturing && depth_ == 0)
            sent.push_back({QString::fromLatin1(kind), text});
        ++depth_;
        const vk::Variant reply = call();
        --depth_;
        return reply;
    }
    int depth_ = 0;
};

} // namespace bench
