// The lookup-data cache by class id, the definition caches by key and the
// registry of open module windows. The message thread uses them beside the
// main thread, so every operation takes the list's own lock and hands out
// copies, never a pointer into the list.
#pragma once

#include "dataset/Variant.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <any>
#include <functional>
#include <mutex>
#include <vector>

// One cache entry: the class id (FID cache only), when it was stored (days),
// the data, the SQL text that produced it and the key (keyed caches only).
struct IDataFid {
    int id = 0;
    double stamp = 0;
    vk::Variant data;
    QString sql;
    QString key;
};

// Now on the local clock, in days (OLE date); tests replace it.
using CacheClock = std::function<double()>;
double CacheNow();

// Lookup data of lookup classes, fresh for 30 minutes.
class TFidCache {
public:
    explicit TFidCache(CacheClock clock = CacheNow)
        : clock_(std::move(clock))
    {}

    // Unassigned stores nothing; Null is data ("known, read again"). An entry
    // keeps the first SQL text ever stored for its id.
    void PutFidData(int id, const vk::Variant &data, const QString &sql);
    // SQL text of the entry (empty when none), and its data only while fresh
    // (else Null).
    void GetFidData(int id, QString &sql, vk::Variant &data) const;
    // "GetFidData:" + the fresh ids joined by "/" + ";;".
    QString BuildGetFidDataText() const;
    bool IsEmpty() const;
    void Clear();

private:
    bool fresh(const IDataFid &e) const;
    CacheClock clock_;
    mutable std::mutex lock_;
    std::vector<IDataFid> entries_;
};

// Definition packets by exact key, without age limit.
class TKeyCache {
public:
    explicit TKeyCache(CacheClock clock = CacheNow)
        : clock_(std::move(clock))
    {}
    void PutKeyData(const QString &key, const vk::Variant &data, const QString &sql);
    // Null data and an unchanged SQL text when nothing matches.
    void GetKeyData(const QString &key, QString &sql, vk::Variant &data) const;
    void Clear();

private:
    CacheClock clock_;
    mutable std::mutex lock_;
    std::vector<IDataFid> entries_;
};

// What kind of module window registered itself.
enum class OpenFormKind { Bill, Edit, List, Other };

// What the message thread may know of a list window without touching it: the
// class ids of its fields, its list query, the database it reads and its
// "消息更新" box. The window keeps it current through the registry.
struct ListSnapshot {
    QSet<int> fids;
    QString query;
    QString database;
    bool autoRefresh = false;
};

// The open bill, record-edit and list windows. A window registers when it
// opens and unregisters before it is destroyed; messages are posted only under
// the registry's lock to windows still registered, so none reaches a window
// that is gone.
class TOpenFormList {
public:
    struct Entry {
        QObject *form = nullptr;
        OpenFormKind kind = OpenFormKind::Other;
        ListSnapshot list;
    };

    void RegisterOpenForm(QObject *form, OpenFormKind kind = OpenFormKind::Other);
    void UnregisterOpenForm(QObject *form);
    bool IsOpenForm(QObject *form) const;
    void UpdateListSnapshot(QObject *form, const ListSnapshot &snapshot);
    // A copy in registration order.
    std::vector<Entry> Snapshot() const;
    bool IsEmpty() const;
    // Posts when the form is still registered; false otherwise.
    bool PostIfOpen(QObject *form, int number, qintptr wParam, qintptr lParam, std::any payload = {});
    void Clear();

private:
    mutable std::mutex lock_;
    std::vector<Entry> entries_;
};
