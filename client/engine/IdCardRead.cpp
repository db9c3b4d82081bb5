// Reading an identity card (see IdCardRead.h).
#include "engine/IdCardRead.h"

#include "engine/CvrLibrary.h"
#include "engine/MetadataLookups.h"

#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "dataset/Variant.h"
#include "text/Gb18030.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QTimer>

#include <stdexcept>

namespace {

// The wait between polls: the window keeps handling input (Esc among it).
void PumpingWait(int ms)
{
    // A nested event loop runs until the single-shot timer quits it, so input keeps being handled
    // meanwhile and o.stop can see Esc before the next poll.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Each name in CardFiles is removed from the folder; a file that is not there only makes
// QFile::remove return false, so calling this on an empty folder is harmless.
void RemoveCardFiles(const QString &folder)
{
    const QDir dir(folder);
    for (const char *name : CardFiles)
        QFile::remove(dir.filePath(QString::fromLatin1(name)));
}

// Unloads the library whatever way the reading ends.
struct UnloadGuard {
    ~UnloadGuard() { CVRUnload(); }
};

// A map entry naming a field the dataset lacks raises here and ends StoreCard; fields set by
// earlier items keep their new values.
vk::Field &NamedField(vk::DataSet &ds, const QString &name)
{
    vk::Field *f = ds.findField(name);
    if (!f)
        throw std::runtime_error(QStringLiteral("Field '%1' not found").arg(name).toStdString());
    return *f;
}

struct CardItem {
    const char *key;
    int width;
};
// The items in the order and UTF-16 widths of the text record; each one is cut off the front in
// turn, so the order must match the record (15+1+2+8+35+18+15+16+35 = 145 characters).
constexpr CardItem Items[] = {{"Name", 15}, {"Sex", 1},  {"MZ", 2},   {"Bday", 8},    {"Addr", 35},
                              {"ID", 18},   {"Dep", 15}, {"Vld", 16}, {"NewAddr", 35}};

void StoreCard(vk::DataSet &ds, const QString &map, const CardReadOptions &o)
{
    const QDir dir(o.folder);
    QFile file(dir.filePath(QStringLiteral("wz.txt")));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("wz.txt cannot be read");
    const QByteArray raw = file.readAll();
    // The record is read as UTF-16 in host byte order; an odd trailing byte is dropped by the
    // halving, and a leading byte-order mark is removed next.
    QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(raw.constData()), raw.size() / 2);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    for (const CardItem &item : Items) {
        const QString key = QString::fromLatin1(item.key);
        const QString field = GetParamValue(map, key);
        // The record's blanks only pad the fixed widths.
        const QString value = text.left(item.width);
        // The width is consumed even when the map names no field for this item, so later items
        // stay aligned.
        text.remove(0, item.width);
        if (field.isEmpty())
            continue;
        vk::Field &f = NamedField(ds, field);
        // Only "1" maps to "B"; every other sex code, blank included, gives "G".
        if (key == QLatin1String("Sex"))
            f.setAsString(value == QLatin1String("1") ? QStringLiteral("B") : QStringLiteral("G"));
        else if (key == QLatin1String("MZ"))
            f.setAsString(NationName(o.iniFile, value));
        else if (key == QLatin1String("Bday"))
            f.setValue(vk::Variant(YmdToDate(value)));
        else if (key == QLatin1String("Vld"))
            f.setAsString(FormatValidPeriod(value));
        else
            f.setAsString(value.trimmed());
    }
    // The photo is stored under the "zp" key as JPEG bytes converted from the library's BMP; an
    // unreadable BMP raises.
    const QString photoField = GetParamValue(map, QStringLiteral("zp"));
    if (!photoField.isEmpty()) {
        vk::Field &f = NamedField(ds, photoField);
        QImage photo(dir.filePath(QStringLiteral("zp.bmp")), "BMP");
        if (photo.isNull())
            throw std::runtime_error("zp.bmp cannot be read");
        QByteArray jpeg;
        QBuffer out(&jpeg);
        out.open(QIODevice::WriteOnly);
        photo.save(&out, "JPEG");
        f.setValue(vk::Variant::fromBytes(jpeg));
    }
}

} // namespace

// For example "19900215" gives 15 Feb 1990; text shorter than eight characters gives empty parts
// whose toInt fails, so it raises, as does "19901301".
QDate YmdToDate(const QString &text)
{
    bool y = false, m = false, d = false;
    const QDate date(text.mid(0, 4).toInt(&y), text.mid(4, 2).toInt(&m), text.mid(6, 2).toInt(&d));
    if (!y || !m || !d || !date.isValid())
        throw std::runtime_error(QStringLiteral("'%1' is not a valid date").arg(text).toStdString());
    return date;
}

// For example "2010010120200101" gives "2010.01.01-2020.01.01"; the parts are cut from the GB18030
// bytes, not from the characters.
QString FormatValidPeriod(const QString &text)
{
    const QByteArray b = vk::toGb18030(text);
    auto part = [&](int from, int count) { return vk::fromGb18030(b.mid(from, count)); };
    return part(0, 4) + QLatin1Char('.') + part(4, 2) + QLatin1Char('.') + part(6, 2) + QLatin1Char('-') + part(8, 4) +
           QLatin1Char('.') + part(12, 2) + QLatin1Char('.') + part(14, 2);
}

// Lines are decoded from GB18030; every bracketed line switches the section, and the first
// "code=name" line of PEOPLE whose trimmed key equals code exactly wins.
QString NationName(const QString &iniFile, const QString &code)
{
    QFile file(iniFile);
    if (code.trimmed().isEmpty() || !file.open(QIODevice::ReadOnly))
        return QString();
    bool inPeople = false;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = vk::fromGb18030(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inPeople = line.compare(QLatin1String("[PEOPLE]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (inPeople && eq > 0 && line.left(eq).trimmed() == code)
            return line.mid(eq + 1).trimmed().left(32);
    }
    return QString();
}

CardOutcome ReadIDCard(vk::DataSet &ds, const CardStatus &status, const QString &map, const CardReadOptions &o)
{
    if (!CVRLoad()) {
        status(0, QStringLiteral(u"未找到身份证阅读器"));
        return CardOutcome::NoLibrary;
    }
    // Declared only after CVRLoad succeeded, so CVRUnload pairs with a successful load on every
    // later return or throw.
    UnloadGuard unload;
    if (CVRInitComm(1001) != 1) {
        status(1, QStringLiteral(u"打开串口出错"));
        CVRCloseComm();
        return CardOutcome::PortFailed;
    }
    std::uint32_t id = 0;
    CVRGetManuID(&id);
    status(0, QStringLiteral(u"请放卡，按 Esc 键停止读卡！ ，ID:") + QString::number(id));
    QElapsedTimer clock;
    clock.start();
    // Polls until authentication succeeds; the stop check comes before the timeout, and each wait
    // adds pollMs, so the default 10000/200 gives about fifty polls.
    while (CVRAuthenticate() != 1) {
        if (o.stop && o.stop()) {
            CVRCloseComm();
            return CardOutcome::Cancelled;
        }
        if (clock.elapsed() > o.timeoutMs) {
            status(0, QStringLiteral(u"放卡超时"));
            CVRCloseComm();
            return CardOutcome::TimedOut;
        }
        PumpingWait(o.pollMs);
    }
    // Files an earlier reading left are not this card's.
    RemoveCardFiles(o.folder);
    // The folder is put in the environment right before the read so the files land where
    // RemoveCardFiles and StoreCard look.
    qputenv("TERMB_FOLDER", QFile::encodeName(o.folder));
    const int read = CVRReadContent(1);
    CVRCloseComm();
    // Declared after the read, so the card files are deleted on every exit from here, StoreCard
    // throwing included, and before the library is unloaded, since locals are destroyed in reverse
    // order.
    struct Cleanup {
        QString folder;
        ~Cleanup() { RemoveCardFiles(folder); }
    } cleanup{o.folder};
    if (read != 1) {
        status(0, QStringLiteral(u"读基本信息出错"));
        return CardOutcome::ReadFailed;
    }
    status(0, QStringLiteral(u"读卡资料成功"));
    StoreCard(ds, map, o);
    // The beep needs a QApplication; a process with only a QCoreApplication stays silent.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        QApplication::beep();
    status(0, QStringLiteral(u"身份信息显示完毕"));
    return CardOutcome::Read;
}
