// The picture editor (see PictureEditor.h).
#include "grid/editors/PictureEditor.h"

#include "forms/FileDialogs.h"
#include "text/RegularFile.h"

namespace vk {

DbImage::DbImage(QWidget *parent)
    : QLabel(parent)
    , DataEditor(this)
{
    setAlignment(Qt::AlignCenter);
    setFrameShape(QFrame::StyledPanel);
    setMinimumSize(16, 16);
}

void DbImage::showValue(const Variant &value)
{
    picture_ = QPixmap();
    if (!value.isNullOrUnassigned() && value.isBytes())
        picture_.loadFromData(value.toBytes());
    showScaled();
}

void DbImage::showScaled()
{
    if (picture_.isNull()) {
        clear();
        return;
    }
    setPixmap(picture_.size().boundedTo(contentsRect().size()) == picture_.size()
                  ? picture_
                  : picture_.scaled(contentsRect().size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void DbImage::resizeEvent(QResizeEvent *e)
{
    QLabel::resizeEvent(e);
    showScaled();
}

bool DbImage::loadFromFile(const QString &path)
{
    QString why;
    const std::optional<QByteArray> bytes = readRegularFile(path, kMaxPictureFileBytes, &why);
    QPixmap check;
    if (!bytes || !check.loadFromData(*bytes))
        return false;
    if (!writeValue(Variant::fromBytes(*bytes)))
        return false;
    picture_ = check;
    showScaled();
    return true;
}

bool DbImage::loadWithDialog()
{
    const QString path =
        getOpenFileName(this, QString(), QString(), QStringLiteral("Pictures|*.jpg;*.jpeg;*.png;*.bmp;*.gif"));
    return !path.isEmpty() && loadFromFile(path);
}

void DbImage::clearPicture()
{
    if (writeValue(Variant::null())) {
        picture_ = QPixmap();
        showScaled();
    }
}

} // namespace vk
