// Pulling the source rows of a scanned code into a bill.
#include "rules/BarCodePull.h"

#include "runtime/CdssKeyThread.h"
#include "rules/SourceCopy.h"
#include "rules/SourcePickHost.h"
#include "rules/SourceRules.h"

#include "common/Captions.h"
#include "connection/Delay.h"
#include "connection/LoginContext.h"
#include "dataset/Field.h"
#include "forms/MessageBox.h"
#include "protocol/WireKeys.h"
#include "protocol/XorHex.h"
#include "serverapi/IKQW.h"
#include "text/Gb18030.h"

#include <QPointer>
#include <QWidget>

namespace {
// The text is turned into GB18030 bytes and XOR-hex encoded with the bar-code key. Hex output fits
// Latin-1.
QString Encoded(const QString &text)
{
    return QString::fromLatin1(XorHexEncode(vk::toGb18030(text), WireKey::BarCode));
}
} // namespace

QString BarCodeCallText(const QString &where, const QString &copyRules, const QString &barCodeField,
                        const QString &barCode, bool red, const QString &sourceKind, const QString &user,
                        const QString &masterKey)
{
    // Keys are separated by ";;", with a trailing ";;". SrurceList is "2" for a red bill and "1"
    // otherwise. Only the where text and the copy rules are encoded; the bar code and the other
    // values go in as they are, which is why BarCodeAllowed refuses ';'.
    return QStringLiteral("WhereStr:") + Encoded(where) + QStringLiteral(";;UpdateStr:") + Encoded(copyRules) +
           QStringLiteral(";;BarCodeField:") + barCodeField + QStringLiteral(";;BarCode:") + barCode +
           QStringLiteral(";;SrurceList:") + (red ? QStringLiteral("2") : QStringLiteral("1")) +
           QStringLiteral(";;ModuleFID:") + sourceKind + QStringLiteral(";;VkUser:") + user +
           QStringLiteral(";;SrurceVKI:") + masterKey + QStringLiteral(";;");
}

bool BarCodeAllowed(const QString &barCode)
{
    return !barCode.contains(QLatin1Char(';'));
}

void PullSourceByBarCode(SourcePickHost &host, const SourcePickArgs &args, const QString &barCode)
{
    qint64 fid = 0;
    IKQW *server = host.Server();
    // The pull ends silently when the master, target or server is missing, or when the source kind
    // has no id.
    if (!args.master || !args.target || !server || !SourceKindId(args.sourceKind, fid))
        return;
    // The guarded pointer shows whether the window was destroyed during the server call or the row
    // loop.
    const QPointer<QWidget> window(host.Window());
    if (!BarCodeAllowed(barCode)) {
        vk::messageBox(QStringLiteral(u"条码“%1”含有“;”，不能使用！").arg(barCode), vk::CaptionHint, vk::MsgButtons::Ok,
                       vk::MsgIcon::Warning, vk::ModalResult::None, true, window);
        return;
    }
    QString where, field, formatStr;
    {
        // The definition row and the where text are read under the data lock. Unlock releases it
        // on every exit, including the return when SourceWhereText fails. The server call below
        // runs after the lock is released.
        host.LockData();
        struct Unlock {
            SourcePickHost &h;
            ~Unlock() { h.UnlockData(); }
        } unlock{host};
        if (vk::DataSet *definition = host.DefinitionRow()) {
            if (const vk::Field *f = definition->findField(QStringLiteral("FMasterFilter")))
                field = f->asString();
            if (const vk::Field *f = definition->findField(QStringLiteral("FFormatStr")))
                formatStr = f->asString();
        }
        if (!SourceWhereText(
                args.filterRules, *args.master, [&](const QString &grid) { return host.GridDataSet(grid); }, where))
            return;
    }
    const vk::Variant packet = server->BarCodeSrurce(BarCodeCallText(where, args.copyRules, field, barCode,
                                                                     args.function == QStringView(RedBillFunction),
                                                                     QString::number(fid), VkUser, args.masterKey));
    // A gone window, an answer that is not bytes, or zero rows each end the pull before anything
    // is locked again.
    if (window.isNull() || !packet.isBytes())
        return;
    vk::DataSet rows;
    rows.setData(packet.toBytes());
    const int count = rows.recordCount();
    if (count == 0)
        return;

    vk::DataSet &target = *args.target;
    // Only the exact text "False" in FFormatStr detaches the grid while rows are copied. More than
    // BulkFillRows rows switch on bulk fill.
    const bool attached = formatStr != QLatin1String("False");
    const bool bulk = count > BulkFillRows;
    VKCdssKey *keys = CdssKeyThread();
    host.LockData();
    if (!attached)
        host.DetachGrid(target);
    if (bulk)
        host.SetBulkFill(true);
    if (keys)
        keys->Lock();
    const bool longUp = host.BeginLongUp();
    // Everything taken above is given back on every path; a gone window is left alone.
    struct Restore {
        SourcePickHost &host;
        vk::DataSet &target;
        const QPointer<QWidget> &window;
        VKCdssKey *keys;
        bool attached, bulk, longUp;
        ~Restore()
        {
            const bool alive = !window.isNull();
            if (keys) {
                if (bulk) {
                    if (alive)
                        keys->HandOver();
                    else
                        keys->Abandon();
                }
                keys->Unlock();
            }
            if (!alive)
                return;
            if (longUp)
                host.EndLongUp();
            if (!attached)
                host.AttachGrid(target);
            if (bulk)
                host.SetBulkFill(false);
            host.UnlockData();
        }
    } restore{host, target, window, keys, attached, bulk, longUp};

    SourceCopy copy(host, SplitSourceRules(args.copyRules), *args.master, target, QString::number(fid), attached, bulk);
    // q counts rows for the progress display. Delay(1) lets events run between rows, so the window
    // may close, and this is checked before each row is copied.
    int q = 0;
    for (rows.first(); !rows.eof(); rows.next()) {
        host.LongUpStep(++q, count);
        Delay(1);
        if (window.isNull())
            return;
        copy.CopyRow(rows);
    }
}
