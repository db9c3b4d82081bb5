// DataSet change log: change count, the delta packet, merging, cancelling and reverting.
#include "dataset/DataSet.h"

#include "dataset/DataSetShared.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace vk {

namespace {
// A cell written from its stored form: no Variant, and a text is not decoded to be encoded back.
void putStored(BinaryPacketWriter &writer, const RecordStore::Stored &s, const RecordStore &store, quint32 row, int col)
{
    switch (s.form) {
    case RecordStore::Stored::Null: writer.putNull(); break;
    case RecordStore::Stored::Int: writer.putInt(s.integer); break;
    case RecordStore::Stored::Double: writer.putDouble(s.number); break;
    case RecordStore::Stored::Bool: writer.put(Variant(s.integer != 0)); break;
    case RecordStore::Stored::Utf8: writer.putUtf8(s.utf8, s.size); break;
    case RecordStore::Stored::Other: writer.put(store.get(row, col)); break;
    }
}

// Two values of a field as deltaPacket() tells them apart (equal and of one type).
bool sameValue(const Variant &a, const Variant &b)
{
    return a == b && a.type() == b.type();
}

// Whether two stored cells of a field differ, where their stored forms tell: integers, booleans
// and texts are held in one form per value; floats and dates are equal as Variants compare them
// (-0.0 is 0.0, a NaN equals a NaN). Decimals of other texts and blobs are left to their values.
enum class Differs { No, Yes, Unknown };
Differs storedDiffers(const RecordStore::Stored &a, const RecordStore::Stored &b, FieldType type)
{
    using S = RecordStore::Stored;
    if (a.form == S::Null || b.form == S::Null)
        return a.form == b.form ? Differs::No : Differs::Yes;
    switch (a.form) {
    case S::Int:
    case S::Bool: return a.integer == b.integer ? Differs::No : Differs::Yes;
    case S::Double:
        return a.number == b.number || (std::isnan(a.number) && std::isnan(b.number)) ? Differs::No : Differs::Yes;
    case S::Utf8: {
        // A decimal's same text is its same value; other texts of one value are left to it.
        const bool same = std::string_view(a.utf8, a.size) == std::string_view(b.utf8, b.size);
        if (!same && (type == FieldType::Bcd || type == FieldType::FmtBcd))
            return Differs::Unknown;
        return same ? Differs::No : Differs::Yes;
    }
    default: return Differs::Unknown;
    }
}
} // namespace

int DataSet::changeCount() const
{
    if (!shared_)
        return 0;
    int n = 0;
    for (quint32 r : shared_->order) {
        RowStatus s = shared_->status[r];
        n += s == RowStatus::Modified || s == RowStatus::Inserted || s == RowStatus::Deleted;
    }
    return n;
}

VariantList DataSet::storedValues(const Field &field) const
{
    requireActive();
    const DataSetShared &sh = *shared_;
    VariantList out;
    if (&field.dataSet() != this || field.column_ < 0 || field.fieldKind() == FieldKind::Lookup)
        return out;
    for (quint32 r : sh.order) {
        const RowStatus s = sh.status[r];
        if (s == RowStatus::Unmodified || s == RowStatus::Modified || s == RowStatus::Deleted)
            out.append(sh.store.get(sh.original.value(r, r), field.column_));
    }
    return out;
}

bool DataSet::rowsAddedOrDeleted() const
{
    if (!shared_)
        return false;
    for (quint32 r : shared_->order)
        if (shared_->status[r] == RowStatus::Inserted || shared_->status[r] == RowStatus::Deleted)
            return true;
    return false;
}

Packet DataSet::deltaPacket() const
{
    requireActive();
    const DataSetShared &sh = *shared_;
    Packet p;
    p.isDelta = true;
    p.fields = sh.defs.mid(0, sh.dataFields);
    auto values = [&](quint32 row) {
        VariantList v;
        v.reserve(sh.dataFields);
        for (int c = 0; c < sh.dataFields; ++c)
            v.append(sh.store.get(row, c));
        return v;
    };
    for (quint32 r : sh.order) {
        switch (sh.status[r]) {
        case RowStatus::Inserted: p.rows.append({RowState::Inserted, values(r)}); break;
        case RowStatus::Deleted: p.rows.append({RowState::Deleted, values(sh.original.value(r, r))}); break;
        case RowStatus::Modified: {
            quint32 orig = sh.original.value(r, r);
            VariantList old = values(orig), now = values(r);
            VariantList changed;
            bool any = false;
            for (int c = 0; c < sh.dataFields; ++c) {
                bool same = old[c] == now[c] && old[c].type() == now[c].type();
                changed.append(same ? Variant() : now[c]);
                any = any || !same;
            }
            if (!any)
                break; // edited back to the original values: nothing to send
            p.rows.append({RowState::Original, old});
            p.rows.append({RowState::Modified, changed});
            break;
        }
        default: break;
        }
    }
    return p;
}

QByteArray DataSet::delta() const
{
    // Written straight from the store, row by row, the same bytes as deltaPacket() would give:
    // a save sends this once and drops it, so no packet of the rows is built in between.
    requireActive();
    const DataSetShared &sh = *shared_;
    const int n = sh.dataFields;
    // First the rows to send: an edited row whose values all came back sends nothing. Each edited
    // row keeps which of its fields changed for the writing.
    std::vector<char> changed; // n flags per edited row that is sent
    std::vector<char> sends;   // per edited row
    std::vector<RecordStore::Stored> olds(n), nows(n);
    qsizetype rows = 0;
    for (quint32 r : sh.order) {
        switch (sh.status[r]) {
        case RowStatus::Inserted:
        case RowStatus::Deleted: ++rows; break;
        case RowStatus::Modified: {
            const quint32 orig = sh.original.value(r, r);
            sh.store.storedRow(orig, n, olds.data());
            sh.store.storedRow(r, n, nows.data());
            const size_t at = changed.size();
            changed.resize(at + static_cast<size_t>(n));
            bool any = false;
            for (int c = 0; c < n; ++c) {
                const Differs d = storedDiffers(olds[c], nows[c], sh.defs[c].type);
                const bool same =
                    d == Differs::Unknown ? sameValue(sh.store.get(orig, c), sh.store.get(r, c)) : d == Differs::No;
                changed[at + c] = !same;
                any = any || !same;
            }
            sends.push_back(any);
            if (any)
                rows += 2;
            else
                changed.resize(at);
            break;
        }
        default: break;
        }
    }
    BinaryPacketWriter writer(sh.defs.mid(0, n), {}, true, rows);
    std::vector<RecordStore::Stored> &cells = nows;
    auto put = [&](RowState state, quint32 row) {
        writer.beginRow(state);
        sh.store.storedRow(row, n, cells.data());
        for (int c = 0; c < n; ++c)
            putStored(writer, cells[c], sh.store, row, c);
    };
    size_t next = 0, edited = 0;
    for (quint32 r : sh.order) {
        switch (sh.status[r]) {
        case RowStatus::Inserted: put(RowState::Inserted, r); break;
        case RowStatus::Deleted: put(RowState::Deleted, sh.original.value(r, r)); break;
        case RowStatus::Modified: {
            if (!sends[edited++])
                break; // edited back to the original values
            put(RowState::Original, sh.original.value(r, r));
            writer.beginRow(RowState::Modified);
            sh.store.storedRow(r, n, cells.data());
            for (int c = 0; c < n; ++c) {
                if (changed[next + c])
                    putStored(writer, cells[c], sh.store, r, c);
                else
                    writer.put(Variant()); // unchanged
            }
            next += static_cast<size_t>(n);
            break;
        }
        default: break;
        }
    }
    return writer.finish();
}

void DataSet::mergeChangeLog()
{
    checkBrowseMode();
    DataSetShared &sh = *shared_;
    for (quint32 r = 0; r < sh.status.size(); ++r) {
        RowStatus &s = sh.status[r];
        if (s == RowStatus::Modified || s == RowStatus::Inserted)
            s = RowStatus::Unmodified;
        else if (s == RowStatus::Deleted || s == RowStatus::Shadow)
            s = RowStatus::Dead;
    }
    std::erase_if(sh.order, [&](quint32 r) { return sh.status[r] == RowStatus::Dead; });
    sh.original.clear();
    touch();
}

void DataSet::cancelUpdates()
{
    requireActive();
    cancel();
    DataSetShared &sh = *shared_;
    for (quint32 r : sh.order) {
        RowStatus &s = sh.status[r];
        if (s == RowStatus::Inserted) {
            s = RowStatus::Dead;
            continue;
        }
        if (s == RowStatus::Modified || s == RowStatus::Deleted) {
            auto it = sh.original.constFind(r);
            if (it != sh.original.cend()) {
                sh.store.copyInto(r, *it);
                sh.status[*it] = RowStatus::Dead;
            }
            s = RowStatus::Unmodified;
        }
    }
    std::erase_if(sh.order, [&](quint32 r) { return sh.status[r] == RowStatus::Dead; });
    sh.original.clear();
    computeAllCalcFields();
    for (DataSet *c : sh.cursors)
        c->rebuildView(true);
}

bool DataSet::revertRecord()
{
    requireActive();
    cancel();
    quint32 row = currentRow();
    if (row == 0xFFFFFFFFu)
        return false;
    DataSetShared &sh = *shared_;
    RowStatus &s = sh.status[row];
    if (s == RowStatus::Inserted) {
        s = RowStatus::Dead;
        std::erase(sh.order, row);
    } else if (s == RowStatus::Modified) {
        auto it = sh.original.constFind(row);
        if (it != sh.original.cend()) {
            sh.store.copyInto(row, *it);
            sh.status[*it] = RowStatus::Dead;
            sh.original.erase(it);
        }
        s = RowStatus::Unmodified;
        computeCalcFields(row);
    } else {
        return false;
    }
    for (DataSet *c : sh.cursors)
        c->rebuildView(true);
    return true;
}

UpdateStatus DataSet::updateStatus() const
{
    quint32 row = currentRow();
    if (!shared_ || row == 0xFFFFFFFFu)
        return UpdateStatus::Unmodified;
    if (state_ == DataSetState::Insert)
        return UpdateStatus::Inserted;
    switch (shared_->status[row]) {
    case RowStatus::Modified: return UpdateStatus::Modified;
    case RowStatus::Inserted: return UpdateStatus::Inserted;
    case RowStatus::Deleted: return UpdateStatus::Deleted;
    default: return UpdateStatus::Unmodified;
    }
}

bool DataSet::logChanges() const
{
    return shared_ ? shared_->logChanges : true;
}

void DataSet::setLogChanges(bool on)
{
    requireActive();
    shared_->logChanges = on;
}

} // namespace vk
