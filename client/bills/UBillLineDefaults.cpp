// The defaults of a new detail line, by the default text of each field, and
// the defaults of a new header row.
#include "bills/UBill.h"

#include "common/Captions.h"
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "dataset/Field.h"
#include "forms/MessageBox.h"

#include <QPointer>

#include <algorithm>
#include <iterator>

namespace {

TKQW *ProxyOf(TKQW *own)
{
    // Falls back to the shared server proxy when the window has none; the result can still be
    // null.
    return own ? own : ServerProxy;
}

// "GetMainField(Cds1:FDate)": the dataset and field the text names.
std::pair<QString, QString> MainFieldOf(const QString &text)
{
    const QString head = QStringLiteral("GetMainField(");
    // Text before the call is ignored; when no ')' follows, the rest of the text is used.
    QString inner = text.mid(text.indexOf(head) + head.size());
    if (const qsizetype close = inner.indexOf(QLatin1Char(')')); close >= 0)
        inner.truncate(close);
    // For "GetMainField(Cds1:FDate)" this gives "Cds1" and "FDate"; everything after the first
    // colon is the field.
    return {inner.section(QLatin1Char(':'), 0, 0).trimmed(), inner.section(QLatin1Char(':'), 1).trimmed()};
}

} // namespace

// Returns false only when a server default got no answer; all other texts count as answered, even
// with a null value.
bool TFBILL::LineDefault(vk::DataSet &ds, const QString &text, vk::Variant &value)
{
    // A bulk filler sets the keys of its lines itself.
    if (FBulkFill && text == QLatin1String("Newid()")) {
        value = vk::Variant::null();
        return true;
    }
    TKQW *proxy = ProxyOf(Proxy);
    using Server = std::function<vk::Variant(TKQW &)>;
    const std::pair<const char *, Server> fromServer[] = {
        {"Today()", [this](TKQW &p) { return lineDefaults_.Today(p); }},
        {"Now()", [this](TKQW &p) { return lineDefaults_.Now(p); }},
        {"Newid()", [this](TKQW &p) { return lineDefaults_.NewId(p); }},
        {"GetBillNo()",
         [this, &ds](TKQW &p) { return lineDefaults_.BillNo(p, FModuleID(), VkUser, ds.recordCount() + 1); }},
    };
    for (const auto &[name, fetch] : fromServer) {
        if (text != QLatin1String(name))
            continue;
        // Without a proxy the value is null and the default counts as unanswered.
        value = proxy ? fetch(*proxy) : vk::Variant::null();
        return !value.isNullOrUnassigned();
    }
    if (text == QLatin1String("User()")) {
        value = UserName;
    } else if (text.contains(QLatin1String("GetMainField("))) {
        const auto [setName, fieldName] = MainFieldOf(text);
        const vk::DataSet *from = FindDataSet(setName);
        const vk::Field *field = from && from->active() ? from->findField(fieldName) : nullptr;
        value = field ? field->value() : vk::Variant::null();
        // An empty numeric field of the main set gives 0, so the line does not start with a null
        // number.
        if (field && value.isNullOrUnassigned() && vk::isNumericFieldType(field->dataType()))
            value = 0;
    } else {
        // Any other text is a literal default, set as typed.
        value = text;
    }
    return true;
}

double TFBILL::ServerDateDefault(bool withTime)
{
    TKQW *proxy = ProxyOf(Proxy);
    // Without a proxy the default date is 0.
    return proxy ? headerDates_.Ask(*proxy, withTime, this) : 0;
}

void TFBILL::FetchLineKeysAhead(const vk::DataSet &ds)
{
    TKQW *proxy = ProxyOf(Proxy);
    const bool isLines =
        std::any_of(std::begin(Cdss_), std::end(Cdss_), [&](const vk::DataSet &d) { return &d == &ds; });
    const qsizetype left = lineDefaults_.PoolLeft();
    // Only the six detail sets are served, not during a bulk fill, and only while fewer than two
    // large pools of keys are left.
    if (!proxy || !isLines || FBulkFill || left >= 2 * BillLineDefaults::LargePool)
        return;
    const QStringList &texts = built_.FDefaultTexts;
    bool takesKeys = false;
    for (int i = 0; i < ds.fieldCount() && !takesKeys; ++i) {
        const vk::Field &f = ds.field(i);
        // Keys are fetched only if some data field defaults to Newid(); tag 0 and tags beyond the
        // default texts take no default.
        takesKeys = f.fieldKind() == vk::FieldKind::Data && f.tag() > 0 && f.tag() < texts.size() &&
                    texts.at(f.tag()) == QLatin1String("Newid()");
    }
    if (!takesKeys)
        return;
    const QPointer<TFBILL> alive(this);
    const QStringList keys =
        proxy->GetStringList(BillLineDefaults::LargePoolsSql(left >= BillLineDefaults::LargePool ? 1 : 2));
    // The server wait ran other handlers: a window closed meanwhile keeps nothing.
    if (alive)
        lineDefaults_.AddKeys(keys);
}

void TFBILL::CdssAfterInsert(vk::DataSet &ds)
{
    const QStringList &texts = built_.FDefaultTexts;
    QStringList missing;
    const QPointer<TFBILL> alive(this);
    for (int i = 0; i < ds.fieldCount(); ++i) {
        vk::Field &f = ds.field(i);
        const int tag = f.tag();
        // Calculated fields, fields without a valid tag and the line's entry field are left to
        // other code.
        if (f.fieldKind() != vk::FieldKind::Data || tag <= 0 || tag >= texts.size() || &f == lineEntryField_.in(ds))
            continue;
        vk::Variant value;
        const bool answered = LineDefault(ds, texts.at(tag), value);
        // The server wait ran other handlers: a window closed meanwhile takes its line along.
        if (!alive)
            throw vk::AbortError();
        if (!answered) {
            // Fields whose server default did not answer are collected for one warning after the
            // loop.
            missing << f.displayLabel();
            continue;
        }
        if (value.isNullOrUnassigned())
            continue;
        try {
            f.setValue(value);
        } catch (const vk::DataSetError &) {
            // A text that the field's type cannot hold stays out, as a typed entry would.
        }
    }
    if (!missing.isEmpty())
        vk::messageBox(QStringLiteral(u"服务器没有回应，%1 的默认值没有填入!").arg(missing.join(QStringLiteral(u"、"))),
                       vk::CaptionHint, vk::MsgButtons::Ok, vk::MsgIcon::Warning, vk::ModalResult::None, true, this);
}

void TFBILL::Cds1AfterInsert(vk::DataSet &ds)
{
    // A new header starts with FInterID and FStatus at 0 and the current user in FUser.
    if (vk::Field *f = ds.findField(QStringLiteral("FInterID")))
        f->setValue(0);
    if (vk::Field *f = ds.findField(QStringLiteral("FStatus")))
        f->setValue(0);
    if (vk::Field *f = ds.findField(QStringLiteral("FUser")))
        f->setValue(UserName);
    if (vk::Field *f = ds.findField(QStringLiteral("VKI"))) {
        TKQW *proxy = ProxyOf(Proxy);
        const QPointer<TFBILL> alive(this);
        const vk::Variant key = proxy ? proxy->GetVar(QStringLiteral("Select Newid()")) : vk::Variant::null();
        // The key is written only if the window survived the server wait, the row is still being
        // inserted and the server returned a value.
        if (alive && ds.state() == vk::DataSetState::Insert && !key.isNullOrUnassigned())
            f->setValue(key);
    }
}
