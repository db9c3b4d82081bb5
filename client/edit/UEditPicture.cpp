// The record-edit window's picture view and import, the password reset of a
// password field, and the reading of an identity card into the record.
#include "edit/UEdit.h"

#include "common/Captions.h"
#include "connection/StartupConfig.h"
#include "engine/IdCardRead.h"
#include "engine/MetadataLookups.h"
#include "protocol/PasswordHash.h"
#include "serverapi/IKQW.h"
#include "runtime/RuntimeFolder.h"

#include "dataset/Field.h"
#include "forms/FileDialogs.h"
#include "forms/MessageBox.h"
#include "forms/ModalHook.h"
#include "grid/editors/DataEditor.h"
#include "text/RegularFile.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include <optional>

namespace {

// Takes the last blob field in field order as the picture. Returns nullptr when the dataset has
// none.
vk::Field *LastBlobField(vk::DataSet &ds)
{
    vk::Field *last = nullptr;
    for (int i = 0; i < ds.fieldCount(); ++i)
        if (vk::isBlobFieldType(ds.field(i).dataType()))
            last = &ds.field(i);
    return last;
}

// Converts to RGB888 before saving. If the JPEG save fails, the returned array is empty.
QByteArray Jpeg(const QImage &image)
{
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    image.convertToFormat(QImage::Format_RGB888).save(&out, "JPEG");
    return bytes;
}

// Returns nullopt on cancel, so a cancel is told apart from an empty entry, which the caller
// rejects.
std::optional<QString> AskPassword(QWidget *parent, const QString &label)
{
    QInputDialog box(parent);
    box.setWindowTitle(QStringLiteral(u"重置密码"));
    box.setLabelText(label);
    box.setTextEchoMode(QLineEdit::Password);
    if (vk::execModal(&box) != vk::ModalResult::Ok)
        return std::nullopt;
    return box.textValue();
}

} // namespace

void TFEdit::ShowPicture()
{
    vk::Field *f = LastBlobField(Cds1_);
    // A null field or one that does not decode as JPEG leaves the label showing its previous
    // pixmap.
    if (!f || f->isNull())
        return;
    QImage image;
    if (image.loadFromData(f->asBytes(), "JPEG"))
        Img->setPixmap(QPixmap::fromImage(image.convertToFormat(QImage::Format_RGB888))
                           .scaled(Img->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TFEdit::ImgDblClick()
{
    const QString file =
        vk::getOpenFileName(this, QString(), QString(), QStringLiteral("JPEG|*.jpg;*.jpeg|Bitmap|*.bmp"));
    if (file.isEmpty())
        return;
    // A FIFO or a device picked here would block the read or never end it.
    QString why;
    // readRegularFile caps the size at kMaxPictureFileBytes and fills why with the reason when it
    // refuses.
    const std::optional<QByteArray> bytes = vk::readRegularFile(file, vk::kMaxPictureFileBytes, &why);
    if (!bytes) {
        vk::messageBox(why, vk::CaptionError, vk::MsgButtons::Ok, vk::MsgIcon::Warning, vk::ModalResult::None, true,
                       this);
        return;
    }
    QImage image;
    // A bitmap is stored as JPEG like every other picture.
    image.loadFromData(*bytes, file.toUpper().contains(QLatin1String(".BMP")) ? "BMP" : "JPEG");
    vk::Field *f = LastBlobField(Cds1_);
    // A file that does not decode, or a record without a blob field, leaves the record unchanged.
    if (image.isNull() || !f)
        return;
    if (Cds1_.state() != vk::DataSetState::Edit && Cds1_.state() != vk::DataSetState::Insert)
        Cds1_.edit();
    f->setValue(vk::Variant::fromBytes(Jpeg(image)));
    ShowPicture();
}

void TFEdit::ShowPasswordMask(QWidget *editor)
{
    auto *line = qobject_cast<QLineEdit *>(editor);
    const vk::Field *f = Cds1_.findField(editor->property("PasswordField").toString());
    // Shows eight asterisks when a value is stored and an empty box otherwise; the stored value
    // itself is never shown.
    if (line)
        line->setText(f && !f->isNull() ? QStringLiteral("********") : QString());
}

void TFEdit::PasswordDblClick(QWidget *editor)
{
    // The field is named by the editor's PasswordField property. If it is not found, the dialogs
    // still run but nothing is stored.
    vk::Field *field = Cds1_.findField(editor->property("PasswordField").toString());
    const QPointer<TFEdit> alive(this);
    const std::optional<QString> first = AskPassword(this, QStringLiteral(u"请输入新密码:"));
    // The modal dialogs run the event loop, so the window can close during them. A cancel at
    // either step stops without a message.
    if (!alive || !first)
        return;
    if (first->isEmpty()) {
        vk::messageBox(QStringLiteral(u"密码不能为空！"), vk::CaptionError, vk::MsgButtons::Ok, vk::MsgIcon::Warning,
                       vk::ModalResult::None, true, this);
        return;
    }
    const std::optional<QString> second = AskPassword(this, QStringLiteral(u"确认密码:"));
    if (!alive || !second)
        return;
    if (*second != *first) {
        vk::messageBox(QStringLiteral(u"两次密码不同！"), vk::CaptionError, vk::MsgButtons::Ok, vk::MsgIcon::Warning,
                       vk::ModalResult::None, true, this);
        return;
    }
    // The one-way hash salted with the record's first key field (the user id of a user table).
    QString salt;
    // The first definition row whose FIsSetFiled is "1" or "true" names the record field whose
    // value becomes the salt. With no such row the salt stays empty.
    if (vk::DataSet *cds = FindDataSet(QStringLiteral("CDS")); cds && cds->active()) {
        const vk::Field *name = cds->findField(QStringLiteral("FFiled"));
        const vk::Field *key = cds->findField(QStringLiteral("FIsSetFiled"));
        if (name && key)
            for (const vk::Bookmark b : cds->allRows()) {
                const QString flag = cds->valueAt(b, key->index()).toString().trimmed();
                if (flag == QLatin1String("1") || flag.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
                    if (const vk::Field *f = Cds1_.findField(cds->valueAt(b, name->index()).toString()))
                        salt = f->asString();
                    break;
                }
            }
    }
    // The server computes the hash. The password is trimmed here but was compared untrimmed above,
    // so " abc " is stored as the hash of "abc".
    const vk::Variant hash = Proxy().GetVar(QStringLiteral("select ") + PasswordLiteral(salt, first->trimmed()));
    if (!alive || !field || hash.isNullOrUnassigned())
        return;
    if (Cds1_.state() != vk::DataSetState::Edit && Cds1_.state() != vk::DataSetState::Insert)
        Cds1_.edit();
    field->setValue(vk::Variant::fromBytes(hash.toBytes()));
    ShowPasswordMask(editor);
    vk::messageBox(QStringLiteral(u" 密码设置成功！"), vk::CaptionHint, vk::MsgButtons::Ok, vk::MsgIcon::Information,
                   vk::ModalResult::None, true, this);
}

void TFEdit::ActReadIDCardExecute()
{
    const QString hint = ActReadIDCard_->toolTip();
    const qsizetype at = hint.indexOf(QLatin1String("OnGetCVR("));
    // reading_ keeps a second read from starting while one runs.
    if (at < 0 || reading_)
        return;
    // 9 is the length of "OnGetCVR(". The mapping runs up to ");", or to the end if that is
    // missing, and gets a comma appended.
    QString map = hint.mid(at + 9);
    if (const qsizetype close = map.indexOf(QLatin1String(");")); close >= 0)
        map.truncate(close);
    map += QLatin1Char(',');
    vk::DataSet *target = FindDataSet(GetParamValue(map, QStringLiteral("ToDataSet")).trimmed());
    if (!target || !target->active())
        return;
    if (target->state() != vk::DataSetState::Edit && target->state() != vk::DataSetState::Insert)
        target->edit();
    CardReadOptions options;
    options.folder = CardFolder.isEmpty() ? RuntimeFolder() : CardFolder;
    options.iniFile = QDir(ProgramDir()).filePath(QStringLiteral("ICINIT.INI"));
    // The reader polls stopReading_ through this callback.
    options.stop = [this] { return stopReading_; };
    const QPointer<TFEdit> alive(this);
    reading_ = true;
    stopReading_ = false;
    QString failure;
    try {
        ReadIDCard(
            *target,
            [this](int panel, const QString &text) {
                StatusPanel[panel]->setText(text);
                // repaint() paints at once, so progress shows while the read runs.
                StatusPanel[panel]->repaint();
            },
            map, options);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    // If the window was destroyed during the read, no member is touched.
    if (!alive)
        return;
    reading_ = false;
    if (!failure.isEmpty())
        vk::messageBox(failure, vk::CaptionHint, vk::MsgButtons::Ok, vk::MsgIcon::Warning, vk::ModalResult::None, true,
                       this);
}
