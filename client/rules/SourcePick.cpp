// Picking source rows into a bill under record locks.
#include "rules/SourcePick.h"

#include "runtime/CdssKeyThread.h"
#include "rules/LockThread.h"
#include "rules/SourceCopy.h"
#include "rules/SourcePickHost.h"
#include "rules/SourceRules.h"

#include "common/Captions.h"
#include "connection/Delay.h"
#include "connection/LoginContext.h"
#include "dataset/Field.h"
#include "forms/MessageBox.h"
#include "protocol/SqlQuote.h"
#include "serverapi/IKQW.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <mutex>

namespace {
// Serialises the swap in SetSourcePicker and the copy in PickSourceRows. The picker is copied out
// under the lock and then run without it, so installing a new picker while one is open does not
// block.
std::mutex pickerLock;
SourcePicker &Picker()
{
    static SourcePicker picker;
    return picker;
}

// A field counts as empty when it is null or its text is empty. The material and stock tests rely
// on this before they quote a value into SQL.
bool Empty(const vk::Field &f)
{
    return f.isNull() || f.asString().isEmpty();
}

// Holds what a pick must give back on every path.
struct PickGuards {
    // The host and the target are references, so both must outlive the guards. In CopyPickedRows
    // they come from the caller and do.
    SourcePickHost &host;
    vk::DataSet &target;
    QPointer<QWidget> window;
    bool detached = false, bulk = false, longUp = false, fillLocked = false, dataLocked = false;
    // Each flag is set only after its step has run, so only the steps that were taken are undone.
    // The fill lock is released before the bulk thread is re-locked to be handed over or
    // abandoned. Once the window is gone, every host call is skipped.
    ~PickGuards()
    {
        // Read once, so the thread hand-over and the host calls all go by the same answer.
        const bool alive = !window.isNull();
        if (fillLocked)
            if (VKCdssKey *t = CdssKeyThread())
                t->Unlock();
        if (bulk) {
            if (VKCdssKey *t = CdssKeyThread()) {
                t->Lock();
                if (alive)
                    t->HandOver();
                else
                    t->Abandon();
                t->Unlock();
            }
        }
        if (!alive)
            return;
        if (longUp)
            host.EndLongUp();
        if (detached)
            host.AttachGrid(target);
        if (bulk)
            host.SetBulkFill(false);
        if (dataLocked)
            host.UnlockData();
    }
};

// The batch split of one picked row over the stock batches of its material.
class BatchSplit {
public:
    // Holds references only: the batches, rules, master and target belong to CopyPickedRows and
    // outlive the split.
    BatchSplit(vk::DataSet &batches, const QList<SourceRule> &rules, vk::DataSet &master, vk::DataSet &target,
               const QString &kind)
        : batches_(batches)
        , rules_(rules)
        , master_(master)
        , target_(target)
        , kind_(kind)
    {}

    // Example: the picked row has quantity 10, and batches A (4) and B (8) are in stock. The first
    // pass writes a line with A and 4, sets A to 0 and moves on. The second writes a line with B
    // and 6, leaves B at 2 and returns. If the batches end first, the lines hold only what the
    // batches had.
    void Split(vk::DataSet &row, bool firstRow)
    {
        // Without a stock on the master, it takes the stock of the batches' current row, before
        // the filter below narrows them.
        vk::Field &stock = master_.fieldByName(QStringLiteral("FStock"));
        if (Empty(stock) && !batches_.isEmpty()) {
            if (!SourceEditing(master_))
                master_.edit();
            stock.setValue(batches_.fieldByName(QStringLiteral("FStock")).value());
        }
        // Filtering is switched off before the new filter is set, so the previous material's
        // filter does not linger.
        batches_.setFiltered(false);
        batches_.setFilter(QStringLiteral("FMaterialID = ") +
                           SourceLiteral(row.fieldByName(QStringLiteral("FMaterialID"))) +
                           QStringLiteral(" and FStock=") + SourceLiteral(stock));
        batches_.setFiltered(true);
        batches_.first();
        double remaining = 0;
        // If several rules fill FQty, the last one sets the quantity to spread.
        for (const SourceRule &r : rules_)
            if (r.target == QLatin1String("FQty"))
                remaining = row.fieldByName(r.source).value().toDouble();
        for (;;) {
            // With no batch left for the material, one line is still written, with quantity 0.
            const bool past = batches_.eof() || batches_.isEmpty();
            if (!past)
                batches_.edit();
            // For source kind "32", the first picked row overwrites the target's current line
            // instead of appending one.
            if (kind_ == QLatin1String("32") && firstRow && !target_.isEmpty())
                target_.edit();
            else
                AppendSourceLine(target_, master_);
            firstRow = false;
            bool tookAll = false;
            for (const SourceRule &r : rules_) {
                const QString masterField = r.masterField();
                if (!masterField.isEmpty()) {
                    // Rules that name a master field fill the bill head, not the line.
                    SourceCopy::FillMasterField(master_, masterField, row, r.source);
                } else if (r.target != QLatin1String("FQty")) {
                    target_.fieldByName(r.target).setValue(row.fieldByName(r.source).value());
                } else if (past) {
                    target_.fieldByName(QStringLiteral("FQty")).setValue(vk::Variant(0));
                } else {
                    vk::Field &batchQty = batches_.fieldByName(QStringLiteral("FQty"));
                    const double have = batchQty.value().toDouble();
                    target_.fieldByName(QStringLiteral("FBatchNo"))
                        .setValue(batches_.fieldByName(QStringLiteral("FBatchNo")).value());
                    // A batch that covers the rest ends the split. A smaller one is emptied and
                    // the remainder carries on to the next batch.
                    if (have >= remaining) {
                        target_.fieldByName(QStringLiteral("FQty")).setValue(vk::Variant(remaining));
                        batchQty.setValue(vk::Variant(have - remaining));
                        remaining = 0;
                        tookAll = true;
                    } else {
                        target_.fieldByName(QStringLiteral("FQty")).setValue(vk::Variant(have));
                        remaining -= have;
                        batchQty.setValue(vk::Variant(0.0));
                    }
                }
            }
            if (SourceEditing(target_))
                target_.post();
            if (past)
                return;
            // The quantity is read before the post. The cursor moves only past an emptied batch,
            // so a partly used batch keeps its lowered quantity for later rows.
            const bool usedUp = batches_.fieldByName(QStringLiteral("FQty")).value().toDouble() == 0;
            batches_.post();
            if (usedUp)
                batches_.next();
            if (tookAll || batches_.eof())
                return;
        }
    }

private:
    vk::DataSet &batches_;
    const QList<SourceRule> &rules_;
    vk::DataSet &master_, &target_;
    QString kind_;
};
} // namespace

// Returns the picker that was installed before, which may be empty.
SourcePicker SetSourcePicker(SourcePicker picker)
{
    std::lock_guard guard(pickerLock);
    std::swap(Picker(), picker);
    return picker;
}

namespace {
// Upper-case printable ASCII without spaces: neither the trim nor the case copy changes it.
bool PlainKey(const QString &key)
{
    // Example: "{AB-12}" is plain, while "ab-12" and " AB" are not. An empty key counts as plain.
    return std::all_of(key.cbegin(), key.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return u > u' ' && u < 0x7F && !(u >= u'a' && u <= u'z');
    });
}

bool Braced(const QString &k)
{
    return k.startsWith(QLatin1Char('{')) && k.endsWith(QLatin1Char('}'));
}
} // namespace

// Example: " {ab-12} " trims and upper-cases to "{AB-12}", then loses its braces to give "AB-12".
QString LockKeyText(const QString &key)
{
    QString k = PlainKey(key) ? key : key.trimmed().toUpper();
    if (Braced(k))
        k = k.mid(1, k.size() - 2);
    return k;
}

// Both forms are stored, so Find can look up a plain key with no conversion, braced or not.
void HeldRows::Insert(const QString &key, const QString &user)
{
    const QString k = LockKeyText(key);
    plain_.insert(k, user);
    braced_.insert(QLatin1Char('{') + k + QLatin1Char('}'), user);
}

// The returned pointer points into the hash and stays valid only while the rows are not changed.
const QString *HeldRows::Find(const QString &rowKey) const
{
    if (plain_.isEmpty())
        return nullptr;
    // A plain key's lock text is the key, or the key less its braces: the braced form is looked
    // up among the braced ones as it stands.
    const bool plain = PlainKey(rowKey);
    // Example: "{AB-12}" is looked up in braced_ as it stands, and "AB-12" in plain_. "{ab-12}" is
    // not plain, so its lock text "AB-12" is looked up in plain_.
    const QHash<QString, QString> &in = plain && Braced(rowKey) ? braced_ : plain_;
    const auto h = in.constFind(plain ? rowKey : LockKeyText(rowKey));
    return h == in.cend() ? nullptr : &*h;
}

// A count of zero or less shows nothing.
void TellRowsHeld(QWidget *parent, int count)
{
    if (count <= 0)
        return;
    vk::messageBox(QStringLiteral(u"有%1行已被其他用户锁定，没有取入！").arg(count), vk::CaptionHint,
                   vk::MsgButtons::Ok, vk::MsgIcon::Information, vk::ModalResult::None, true, parent);
}

int CopyPickedRows(SourcePickHost &host, const SourcePickArgs &args, vk::DataSet &rows,
                   const QList<vk::Bookmark> &picked, VKLockThread &lockThread)
{
    vk::DataSet &master = *args.master;
    vk::DataSet &target = *args.target;
    IKQW *server = host.Server();
    // Every server wait runs other handlers: the window may be gone after one.
    const QPointer<QWidget> window(host.Window());
    const QList<SourceRule> rules = SplitSourceRules(args.copyRules);
    // Batches are split only when the target keeps batch numbers and a rule fills FQty.
    const bool batched =
        target.findField(QStringLiteral("FBatchNo")) &&
        std::any_of(rules.begin(), rules.end(), [](const SourceRule &r) { return r.target == QLatin1String("FQty"); });

    // The stock batches of the picked materials, in the order they are spent.
    vk::DataSet batches;
    bool withBatches = false;
    if (batched && server) {
        QStringList materials;
        for (const vk::Bookmark b : picked) {
            rows.gotoBookmark(b);
            const vk::Field &m = rows.fieldByName(QStringLiteral("FMaterialID"));
            // Materials are gathered as quoted literals, each only once, for the IN list.
            if (!Empty(m) && !materials.contains(SourceLiteral(m)))
                materials << SourceLiteral(m);
        }
        if (!materials.isEmpty()) {
            const vk::Field &stock = master.fieldByName(QStringLiteral("FStock"));
            // With no stock on the master, batches of every stock are read. The order fixes which
            // batch is spent first.
            const QString sql = QStringLiteral("Select * from ICInventory where FQty>0 and FMaterialID in (") +
                                materials.join(QLatin1Char(',')) + QLatin1Char(')') +
                                (Empty(stock) ? QString() : QStringLiteral(" and FStock=") + SourceLiteral(stock)) +
                                QStringLiteral(" Order BY FStock,FMaterialID,FBatchNo");
            const vk::Variant packet = server->OpenData(sql);
            // When the server gives no packet, the rows are copied plainly, without batches.
            if (packet.isBytes()) {
                batches.setData(packet.toBytes());
                batches.setLogChanges(false);
                withBatches = true;
            }
        }
    }

    // Who holds which row, read once before the copy.
    HeldRows held;
    // With no packet, nothing counts as held and no row is skipped.
    if (server) {
        const vk::Variant packet = server->OpenDataDB(COMPANIES, QStringLiteral("SELECT * from VKILock"));
        if (packet.isBytes()) {
            vk::DataSet locks;
            locks.setData(packet.toBytes());
            for (locks.first(); !locks.eof(); locks.next())
                held.Insert(locks.fieldByName(QStringLiteral("LockVKI")).asString(),
                            locks.fieldByName(QStringLiteral("FUserID")).asString().trimmed());
        }
    }
    // The two server waits may have closed the window, so nothing of it is touched then.
    if (window.isNull())
        return 0;

    PickGuards guards{host, target, window};
    host.LockData();
    guards.dataLocked = true;
    vk::DataSet *definition = host.DefinitionRow();
    // The grid stays attached unless the definition row's FFormatStr reads "False". Otherwise it
    // is detached for the fill and attached again by the guards.
    const bool attached = !(definition && definition->findField(QStringLiteral("FFormatStr")) &&
                            definition->fieldByName(QStringLiteral("FFormatStr")).asString() == QLatin1String("False"));
    if (!attached) {
        host.DetachGrid(target);
        guards.detached = true;
    }
    const int count = int(picked.size());
    const bool bulk = count > BulkFillRows;
    if (bulk) {
        host.SetBulkFill(true);
        guards.bulk = true;
    }
    if (VKCdssKey *t = CdssKeyThread()) {
        t->Lock();
        guards.fillLocked = true;
    }
    // This is true only when this call showed the panel, so EndLongUp runs only then.
    guards.longUp = host.BeginLongUp();

    SourceCopy copy(host, rules, master, target, args.sourceKind, attached, bulk);
    BatchSplit split(batches, rules, master, target, args.sourceKind);
    // The locks go to the thread a few hundred rows at a time; what is gathered goes on every path.
    struct Locks {
        VKLockThread &thread;
        LockRows batch;
        void Flush()
        {
            thread.PostLocks(batch);
            batch.rows.clear();
        }
        ~Locks() { Flush(); }
    } locks{lockThread, {args.masterKey, VkUser, args.sourceKind, {}}};
    // Example: 600 rows post 256 and 256 during the loop, and the last 88 when the loop's scope
    // ends.
    constexpr int LockBatchRows = 256;
    const vk::Field *rowKeyField = rows.findField(QStringLiteral("VKI"));
    const vk::Field *newid = rows.findField(QStringLiteral("Newid"));
    int heldByOthers = 0;
    for (int q = 1; q <= count; ++q) {
        host.LongUpStep(q, count);
        // Delay pumps events, which is why the window is checked right after it.
        Delay(1);
        if (guards.window.isNull())
            return heldByOthers; // the window went while the panel pumped
        rows.gotoBookmark(picked.at(q - 1));
        // Rows split over batches skip the held check and are not added to the lock list.
        if (withBatches) {
            split.Split(rows, q == 1);
            continue;
        }
        if (!rowKeyField)
            rowKeyField = &rows.fieldByName(QStringLiteral("VKI")); // says the field is missing
        // The key and the fresh key go to the lock and into the line: each is read once.
        const vk::Variant rowKeyValue = rowKeyField->value();
        const QString rowKey = rowKeyValue.toString();
        // Rows the user's own locks hold are skipped but not counted in the message.
        if (!held.IsEmpty())
            if (const QString *h = held.Find(rowKey)) {
                // Rows the user holds in another bill are skipped without a word, as before.
                if (h->compare(VkUser, Qt::CaseInsensitive) != 0)
                    ++heldByOthers;
                continue;
            }
        const vk::Variant newidValue = newid ? newid->value() : vk::Variant();
        // The lock entry is queued before the row is copied.
        locks.batch.rows.append({rowKey, newid ? newidValue.toString() : QString()});
        if (locks.batch.rows.size() >= LockBatchRows)
            locks.Flush();
        // The values read once above are handed over, so CopyRow does not read the fields again.
        copy.CopyRow(rows, {{rowKeyField, rowKeyValue}, {newid, newidValue}});
    }
    return heldByOthers;
}

void PickSourceRows(SourcePickHost &host, const SourcePickArgs &args, VKLockThread *lockThread)
{
    qint64 fid = 0;
    IKQW *server = host.Server();
    // Returns silently without a master, a target or a server, or when the source kind gives no
    // FID.
    if (!args.master || !args.target || !server || !SourceKindId(args.sourceKind, fid))
        return;
    const QPointer<QWidget> window(host.Window());
    const QString caption =
        server
            ->GetVarDB(DBNAME,
                       QStringLiteral("SELECT module.module_id_s+' '+module.module_name_s FROM TClassBill INNER "
                                      "JOIN module ON TClassBill.FNumber = module.module_id_s WHERE "
                                      "TClassBill.FID = ") +
                           QString::number(fid))
            .toString()
            .trimmed();
    // An empty caption means no module answers to the FID, so no picker is shown.
    if (caption.isEmpty() || window.isNull())
        return;
    SourcePickerRequest request;
    request.caption = caption;
    request.parent = window;
    // Mode 2 only when the function text is exactly the red-bill text.
    request.mode = args.function == QStringView(RedBillFunction) ? 2 : 1;
    {
        // The data lock is held only while the request is built. The Unlock guard releases it on
        // the early return as well.
        host.LockData();
        struct Unlock {
            SourcePickHost &h;
            ~Unlock() { h.UnlockData(); }
        } unlock{host};
        if (vk::DataSet *definition = host.DefinitionRow())
            if (const vk::Field *f = definition->findField(QStringLiteral("FMasterFilter")))
                request.inFilterField = f->asString();
        if (!SourceWhereText(
                args.filterRules, *args.master, [&](const QString &grid) { return host.GridDataSet(grid); },
                request.where))
            return;
    }
    SourcePicker picker;
    {
        std::lock_guard guard(pickerLock);
        picker = Picker();
    }
    // With no picker installed, nothing is shown and no lock thread is made.
    if (!picker)
        return;

    // The pick's lock thread: started before the picker shows, told "CLOSE" on every path.
    VKLockThread *thread = lockThread;
    // A thread made here frees itself. A thread the caller passes stays the caller's, but still
    // gets "CLOSE".
    if (!thread) {
        thread = new VKLockThread;
        thread->StartSelfFreeing();
    }
    // Destroyed when PickSourceRows returns, after the picker has closed and every copy has
    // finished.
    struct CloseLater {
        VKLockThread *t;
        ~CloseLater() { t->PostClose(); }
    } closeLater{thread};
    // A lock another pick took between the snapshot and the insert: its line goes again.
    QObject::connect(thread, &VKLockThread::Closed, window.data(),
                     [refused = host.RefusedLocksHandler(*args.target)](const QStringList &keys) {
                         // The connection is tied to the window, so refused keys that arrive after
                         // the window has gone are dropped. The handler is fetched once, when the
                         // connection is made.
                         if (!keys.isEmpty() && refused)
                             refused(keys);
                     });
    int heldByOthers = 0;
    // The picker runs modally. The taker copies only a non-empty pick and only while the window
    // stands.
    picker(*server, request, [&](vk::DataSet &rows, const QList<vk::Bookmark> &picked) {
        if (!picked.isEmpty() && !window.isNull())
            heldByOthers = CopyPickedRows(host, args, rows, picked, *thread);
    });
    // The message needs the window as its parent, so it is skipped once the window is gone.
    if (!window.isNull())
        TellRowsHeld(window, heldByOthers);
}
