// The GetMainField push: a header value entered into an editor goes on into every detail
// field whose default follows that header field, and from there into the fields that
// follow those (a chain), row by row with the working panel's progress.
#include "bills/UBill.h"

#include "windowparts/FieldScript.h"
#include "bills/FillSteps.h"

#include "common/Captions.h"
#include "dataset/Field.h"
#include "forms/MessageBox.h"
#include "grid/editors/DataEditor.h"

#include <QPointer>

namespace {

QString MarkerOf(const vk::DataSet &ds, const QString &field)
{
    return QStringLiteral("GetMainField(") + ds.name + QLatin1Char(':') + field + QLatin1Char(')');
}

bool Followed(const QStringList &texts, const QString &marker)
{
    return texts.indexOf(marker, 1) >= 1;
}

} // namespace

void TFBILL::MainFieldPushAfter(QWidget *editor, int handlerId, const vk::Variant &value,
                                std::unique_lock<QRecursiveMutex> &lock)
{
    const auto handler = static_cast<fieldscript::Handler>(handlerId);
    auto *data = dynamic_cast<vk::DataEditor *>(editor);
    if (!data || !data->dataSet())
        return;
    const vk::Field *own = data->field();
    // A combo's empty field asks nothing: new lines take the value through their defaults.
    if (handler != fieldscript::Handler::DateTime && (!own || own->value().isNullOrUnassigned()))
        return;
    const QString marker = MarkerOf(*data->dataSet(), data->fieldName());
    if (!Followed(built_.FDefaultTexts, marker))
        return;
    if (lock.owns_lock())
        lock.unlock();
    const QPointer<TFBILL> alive(this);
    if (vk::messageBox(QStringLiteral(u"是否更新明细表！"), vk::CaptionHint, vk::MsgButtons::YesNo,
                       vk::MsgIcon::Question, vk::ModalResult::Yes, handler == fieldscript::Handler::DateTime,
                       this) != vk::ModalResult::Yes ||
        !alive)
        return;
    const bool began = handler == fieldscript::Handler::DateTime && BeginLongUp();
    try {
        PushMainField(marker, value);
    } catch (...) {
        if (began && alive)
            EndLongUp();
        throw;
    }
    if (began && alive)
        EndLongUp();
}

void TFBILL::PushMainField(const QString &marker, const vk::Variant &value)
{
    const QStringList texts = built_.FDefaultTexts;
    for (int i = 1; i < texts.size(); ++i) {
        if (texts.at(i) != marker)
            continue;
        for (vk::DataSet *ds : built_.FDetailDataSets) {
            // A grid the user is editing keeps its row as it is.
            if (!ds || !ds->active() || fill::Editing(*ds))
                continue;
            for (int f = 0; f < ds->fieldCount(); ++f) {
                vk::Field &field = ds->field(f);
                if (field.tag() != i || field.fieldKind() != vk::FieldKind::Data)
                    continue;
                const QString chained = MarkerOf(*ds, field.fieldName());
                const bool chains = Followed(texts, chained);
                const bool began = BeginLongUp();
                try {
                    const int count = ds->recordCount();
                    for (int row = 1; row <= count; ++row) {
                        ds->setRecNo(row);
                        fill::Step(*this, row, count);
                        ds->edit();
                        field.setValue(value);
                        ds->post();
                        if (chains)
                            PushMainField(chained, value);
                    }
                } catch (...) {
                    if (began)
                        EndLongUp();
                    throw;
                }
                if (began)
                    EndLongUp();
            }
        }
    }
}
