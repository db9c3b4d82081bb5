// Caches and the open-window registry, each behind its own lock.
#include "runtime/Caches.h"
#include "runtime/ShellCaches.h"

#include "common/MessageNumbers.h"
#include "dataset/DateTime.h"
#include "forms/Messages.h"

#include <QDateTime>
#include <QStringList>

namespace {
// 30 minutes in days.
constexpr double FreshDays = 1.0 / 48.0;
} // namespace

std::shared_ptr<ShellCaches> Caches;

// Local time as an OLE date in days, so a difference of two stamps is an age in days: 30 minutes
// is 1/48 ≈ 0.0208.
double CacheNow()
{
    return vk::toOleDate(QDateTime::currentDateTime());
}

bool TFidCache::fresh(const IDataFid &e) const
{
    // An entry stamped 0.02 days ago (28.8 minutes) is fresh; one stamped 0.021 days ago is not. A
    // stamp ahead of the clock gives a negative age and counts as fresh.
    return clock_() - e.stamp < FreshDays;
}

void TFidCache::PutFidData(int id, const vk::Variant &data, const QString &sql)
{
    // Unassigned is dropped before the lock is taken, while Null is stored like any other data.
    if (data.isUnassigned())
        return;
    std::lock_guard guard(lock_);
    // Ids stay unique because a match returns before the push. Here only the data and stamp are
    // replaced; the stored SQL is not.
    for (IDataFid &e : entries_)
        if (e.id == id) {
            e.data = data;
            e.stamp = clock_();
            return;
        }
    entries_.push_back(IDataFid{id, clock_(), data, sql, QString()});
}

void TFidCache::GetFidData(int id, QString &sql, vk::Variant &data) const
{
    // Outputs are reset first, so a missing id yields Null and an empty SQL text. A stale entry
    // still yields its SQL text, with Null data.
    data = vk::Variant::null();
    sql.clear();
    std::lock_guard guard(lock_);
    for (const IDataFid &e : entries_)
        if (e.id == id) {
            sql = e.sql;
            if (fresh(e))
                data = e.data;
            return;
        }
}

// Fresh ids 3 and 17 give "GetFidData:3/17;;", and no fresh entry gives "GetFidData:;;". The ids
// are collected under the lock and joined after it is released.
QString TFidCache::BuildGetFidDataText() const
{
    QStringList ids;
    {
        std::lock_guard guard(lock_);
        for (const IDataFid &e : entries_)
            if (fresh(e))
                ids << QString::number(e.id);
    }
    return QStringLiteral("GetFidData:") + ids.join(QLatin1Char('/')) + QStringLiteral(";;");
}

bool TFidCache::IsEmpty() const
{
    std::lock_guard guard(lock_);
    return entries_.empty();
}

void TFidCache::Clear()
{
    std::lock_guard guard(lock_);
    entries_.clear();
}

void TKeyCache::PutKeyData(const QString &key, const vk::Variant &data, const QString &sql)
{
    if (data.isUnassigned())
        return;
    std::lock_guard guard(lock_);
    for (IDataFid &e : entries_)
        if (e.key == key) {
            e.data = data;
            e.stamp = clock_();
            return;
        }
    entries_.push_back(IDataFid{0, clock_(), data, sql, key});
}

// Unlike GetFidData, this ignores the stamp's age and leaves sql untouched on a miss.
void TKeyCache::GetKeyData(const QString &key, QString &sql, vk::Variant &data) const
{
    data = vk::Variant::null();
    std::lock_guard guard(lock_);
    for (const IDataFid &e : entries_)
        if (e.key == key) {
            sql = e.sql;
            data = e.data;
            return;
        }
}

void TKeyCache::Clear()
{
    std::lock_guard guard(lock_);
    entries_.clear();
}

// Registering a form twice keeps its first entry and kind. A new entry starts with an empty list
// snapshot.
void TOpenFormList::RegisterOpenForm(QObject *form, OpenFormKind kind)
{
    std::lock_guard guard(lock_);
    for (const Entry &e : entries_)
        if (e.form == form)
            return;
    entries_.push_back(Entry{form, kind, {}});
}

void TOpenFormList::UnregisterOpenForm(QObject *form)
{
    std::lock_guard guard(lock_);
    // Removes every entry of the form, so a stale pointer cannot stay registered.
    std::erase_if(entries_, [form](const Entry &e) { return e.form == form; });
}

bool TOpenFormList::IsOpenForm(QObject *form) const
{
    std::lock_guard guard(lock_);
    for (const Entry &e : entries_)
        if (e.form == form)
            return true;
    return false;
}

// A form that is not registered drops the snapshot.
void TOpenFormList::UpdateListSnapshot(QObject *form, const ListSnapshot &snapshot)
{
    std::lock_guard guard(lock_);
    for (Entry &e : entries_)
        if (e.form == form)
            e.list = snapshot;
}

std::vector<TOpenFormList::Entry> TOpenFormList::Snapshot() const
{
    std::lock_guard guard(lock_);
    // Returns a copy taken under the lock, so callers can walk it without holding the lock.
    return entries_;
}

bool TOpenFormList::IsEmpty() const
{
    std::lock_guard guard(lock_);
    return entries_.empty();
}

bool TOpenFormList::PostIfOpen(QObject *form, int number, qintptr wParam, qintptr lParam, std::any payload)
{
    std::lock_guard guard(lock_);
    for (const Entry &e : entries_)
        if (e.form == form) {
            // The post happens while the lock is held, so UnregisterOpenForm cannot finish between
            // the check and the post. The payload is moved only when it is posted.
            vk::postMessage(form, number, wParam, lParam, std::move(payload));
            return true;
        }
    return false;
}

void TOpenFormList::Clear()
{
    std::lock_guard guard(lock_);
    entries_.clear();
}
