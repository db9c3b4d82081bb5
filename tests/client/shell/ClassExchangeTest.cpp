// Exchange files: names, the round trip of a class through a file into the
// designer's datasets, importing twice, and damaged files refused whole.
#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "shell/ClassExchange.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace zelvo::shell;

namespace {

// Builds one class row with an Extra column the designer's class set lacks. FNumber comes from the
// fid, so 205 gives "Zelvo0205".
vk::Packet ClassPacket(int fid, const QString &name)
{
    vk::Packet p;
    p.fields = {vk::FieldDef(QStringLiteral("FID"), vk::FieldType::Integer),
                vk::FieldDef(QStringLiteral("FNumber"), vk::FieldType::WideString, 50),
                vk::FieldDef(QStringLiteral("FName"), vk::FieldType::WideString, 100),
                vk::FieldDef(QStringLiteral("Extra"), vk::FieldType::WideString, 10)};
    p.rows.append({vk::RowState::Unmodified, {fid, QStringLiteral("Zelvo0%1").arg(fid), name, QStringLiteral("x")}});
    return p;
}

// Builds count field rows for class fid, with FIndex running from 1 to count and FFiled from F1
// up. A count of 0 leaves the columns only.
vk::Packet FieldPacket(int fid, int count)
{
    vk::Packet p;
    p.fields = {vk::FieldDef(QStringLiteral("FID"), vk::FieldType::Integer),
                vk::FieldDef(QStringLiteral("FTableType"), vk::FieldType::WideString, 20),
                vk::FieldDef(QStringLiteral("FIndex"), vk::FieldType::Integer),
                vk::FieldDef(QStringLiteral("FFiled"), vk::FieldType::WideString, 50)};
    for (int i = 1; i <= count; ++i)
        p.rows.append({vk::RowState::Unmodified, {fid, QStringLiteral("FTableName"), i, QStringLiteral("F%1").arg(i)}});
    return p;
}

// The designer's datasets, with the columns of the definition tables (no "Extra").
void MakeDesignerSets(vk::DataSet &classes, vk::DataSet &fields)
{
    vk::Packet c = ClassPacket(0, QString());
    // Dropping Extra and the row leaves the class columns of the definition table with no records.
    c.fields.removeLast();
    c.rows.clear();
    classes.loadPacket(c);
    vk::Packet f = FieldPacket(0, 0);
    // FieldPacket(0, 0) has no rows, so both sets start empty.
    fields.loadPacket(f);
}

// The QFile closes when it leaves scope, so the bytes are on disk before the returned path is
// read.
QString Write(const QTemporaryDir &dir, const QString &name, const QByteArray &text)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return path;
}

} // namespace

// XvkFileName adds .XVK only when the last part has no extension; a dot in a folder name does not
// count. XvkFileInFolder turns slashes into underscores and a bare ".." into "_", so "../x/y"
// becomes ".._x_y.XVK" inside /out.
TEST(ExchangeFiles, NamesGetTheExtensionAndStayInTheFolder)
{
    EXPECT_EQ(XvkFileName(QStringLiteral("/tmp/a/goods")), QStringLiteral("/tmp/a/goods.XVK"));
    EXPECT_EQ(XvkFileName(QStringLiteral("/tmp/a.b/goods.txt")), QStringLiteral("/tmp/a.b/goods.txt"));
    EXPECT_EQ(XvkFileName(QStringLiteral("/tmp/a.b/goods")), QStringLiteral("/tmp/a.b/goods.XVK"));
    EXPECT_EQ(XvkFileInFolder(QStringLiteral("/out"), QStringLiteral("Zelvo0201")),
              QStringLiteral("/out/Zelvo0201.XVK"));
    EXPECT_EQ(XvkFileInFolder(QStringLiteral("/out"), QStringLiteral("../x/y")), QStringLiteral("/out/.._x_y.XVK"));
    EXPECT_EQ(XvkFileInFolder(QStringLiteral("/out"), QStringLiteral("..")), QStringLiteral("/out/_.XVK"));
}

TEST(ExchangeFiles, ClassRoundTripsAndImportingTwiceChangesNothing)
{
    QTemporaryDir dir;
    // XvkText wraps the class XML in DTClassBill( … )DTClassBill; and the field XML in
    // DTClassBillEntry( … )DTClassBillEntry;. Only the outer marks are checked here.
    const QByteArray text =
        XvkText(vk::writeXmlPacket(ClassPacket(205, QStringLiteral("物料"))), vk::writeXmlPacket(FieldPacket(205, 3)));
    EXPECT_TRUE(text.startsWith("DTClassBill(<"));
    EXPECT_TRUE(text.endsWith(")DTClassBillEntry;"));
    QString error;
    const QString path = dir.filePath(QStringLiteral("c.XVK"));
    ASSERT_TRUE(WriteXvkFile(path, text, &error)) << error.toStdString();
    XvkContent content;
    ASSERT_TRUE(ReadXvkFile(path, &content, &error)) << error.toStdString();

    vk::DataSet classes, fields;
    MakeDesignerSets(classes, fields);
    // The Extra column has no counterpart in the designer's class set. Only the shared columns are
    // asserted.
    ImportXvk(content, classes, fields);
    ASSERT_EQ(classes.recordCount(), 1);
    EXPECT_EQ(classes.fieldByName(QStringLiteral("FID")).asInteger(), 205); // the imported FID, not 0
    EXPECT_EQ(classes.fieldByName(QStringLiteral("FName")).asString(), QStringLiteral("物料"));
    EXPECT_EQ(fields.recordCount(), 3);
    // A second import of the same content still leaves one class row and three field rows.
    ImportXvk(content, classes, fields);
    EXPECT_EQ(classes.recordCount(), 1);
    EXPECT_EQ(fields.recordCount(), 3);
    // Writing into a folder that does not exist fails and fills error.
    EXPECT_FALSE(WriteXvkFile(dir.filePath(QStringLiteral("missing/c.XVK")), text, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(ExchangeFiles, DamagedFilesAreRefusedWithAMessage)
{
    QTemporaryDir dir;
    const QByteArray good =
        XvkText(vk::writeXmlPacket(ClassPacket(205, QStringLiteral("物料"))), vk::writeXmlPacket(FieldPacket(205, 2)));
    // Each case is written to a file named after it and must be refused with a non-empty error.
    // The cases are: no marks, half a good file, marks around broken XML, a class with no row,
    // field rows for fid 999 under class 205, and field rows without FIndex.
    const struct {
        const char *name;
        QByteArray text;
    } cases[] = {
        {"no marks", QByteArray("<DATAPACKET/>")},
        {"cut", good.left(good.size() / 2)},
        {"broken xml",
         QByteArray("DTClassBill(<DATAPACKET><METADATA>)DTClassBill;DTClassBillEntry()DTClassBillEntry;")},
        {"no class row", XvkText(vk::writeXmlPacket([] {
                                     auto p = ClassPacket(1, {});
                                     p.rows.clear();
                                     return p;
                                 }()),
                                 vk::writeXmlPacket(FieldPacket(1, 0)))},
        {"foreign field rows",
         XvkText(vk::writeXmlPacket(ClassPacket(205, {})), vk::writeXmlPacket(FieldPacket(999, 1)))},
        {"field rows without their index", XvkText(vk::writeXmlPacket(ClassPacket(205, {})), vk::writeXmlPacket([] {
                                                       // Column 2, FIndex, is removed from the field list
                                                       // and from every row's values, so the rows stay
                                                       // aligned with the columns.
                                                       auto p = FieldPacket(205, 2);
                                                       p.fields.removeAt(2);
                                                       for (vk::PacketRow &row : p.rows)
                                                           row.values.removeAt(2);
                                                       return p;
                                                   }()))},
    };
    for (const auto &c : cases) {
        XvkContent content;
        QString error;
        EXPECT_FALSE(ReadXvkFile(Write(dir, QString::fromLatin1(c.name), c.text), &content, &error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
    }
    XvkContent content;
    QString error;
    // A path that does not exist is refused as well.
    EXPECT_FALSE(ReadXvkFile(dir.filePath(QStringLiteral("absent.XVK")), &content, &error));
}

TEST(ExchangeFiles, APickedPathThatIsNoPlainFileIsRefusedWithoutReading)
{
    // Each of these would block the open or give bytes without end; a size of 0 tells nothing.
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo.XVK"));
    // A FIFO would block the open. The symlink to /dev/zero gives bytes without end, the link to
    // the FIFO checks that links are followed, and a folder is no plain file either.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zeros = dir.filePath(QStringLiteral("zeros.XVK"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zeros));
    const QString toFifo = dir.filePath(QStringLiteral("tofifo.XVK"));
    ASSERT_TRUE(QFile::link(fifo, toFifo));
    const QString folder = dir.filePath(QStringLiteral("folder.XVK"));
    ASSERT_TRUE(QDir().mkdir(folder));
    // Each path is refused, the error names the path, and content keeps no rows.
    for (const QString &path : {fifo, zeros, toFifo, folder}) {
        XvkContent content;
        QString error;
        EXPECT_FALSE(ReadXvkFile(path, &content, &error)) << path.toStdString();
        EXPECT_TRUE(error.contains(path)) << error.toStdString();
        EXPECT_TRUE(content.classes.rows.isEmpty() && content.fields.rows.isEmpty());
    }
}

// ParseXvk takes text in number columns. FitXvk then converts the values to the designer's column
// types, or refuses the file, names the column and adds nothing to either set.
TEST(ExchangeFiles, ValuesAreMadeOfTheDesignersColumnTypesOrTheFileIsRefused)
{
    // Files written by other programs: key columns as texts.
    const auto asText = [](vk::Packet p, const char *column, const QString &value, int row = -1) {
        // Retypes one column as WideString of length 40. It puts value into every row, or only
        // into row row; the other rows keep their old value as text, so FIndex "2" in row 1 leaves
        // row 0 as "1".
        const int i = p.fieldIndex(QString::fromLatin1(column));
        p.fields[i] = vk::FieldDef(p.fields[i].name, vk::FieldType::WideString, 40);
        for (int r = 0; r < p.rows.size(); ++r)
            p.rows[r].values[i] = vk::Variant(row < 0 || r == row ? value : p.rows[r].values[i].toString());
        return p;
    };
    const struct {
        const char *name;
        vk::Packet classes, fields;
        const char *refusedColumn; // nullptr: taken in
    } cases[] = {
        {"numbers as texts", asText(ClassPacket(205, {}), "FID", QStringLiteral("205")),
         asText(asText(FieldPacket(205, 2), "FID", QStringLiteral("205")), "FIndex", QStringLiteral("2"), 1), nullptr},
        {"a class number that is no number", asText(ClassPacket(205, {}), "FID", QStringLiteral("205 or 1=1")),
         asText(FieldPacket(205, 1), "FID", QStringLiteral("205 or 1=1")), "FID"},
        {"a field index that is no number", ClassPacket(205, {}),
         asText(FieldPacket(205, 2), "FIndex", QStringLiteral(u"第二"), 1), "FIndex"},
    };
    for (const auto &c : cases) {
        XvkContent content;
        QString error;
        ASSERT_TRUE(ParseXvk(XvkText(vk::writeXmlPacket(c.classes), vk::writeXmlPacket(c.fields)), &content, &error))
            << c.name << ": " << error.toStdString();
        vk::DataSet classes, fields;
        MakeDesignerSets(classes, fields);
        // When a file is refused, the error must name the column and both designer sets must still
        // be empty.
        if (c.refusedColumn) {
            EXPECT_FALSE(FitXvk(&content, classes, fields, &error)) << c.name;
            EXPECT_TRUE(error.contains(QString::fromLatin1(c.refusedColumn))) << c.name << ": " << error.toStdString();
            EXPECT_EQ(classes.recordCount(), 0) << c.name;
            EXPECT_EQ(fields.recordCount(), 0) << c.name;
            continue;
        }
        ASSERT_TRUE(FitXvk(&content, classes, fields, &error)) << c.name << ": " << error.toStdString();
        // Imported twice: one class row with FID 205 as an integer, and two field rows.
        ImportXvk(content, classes, fields);
        ImportXvk(content, classes, fields);
        EXPECT_EQ(classes.recordCount(), 1) << c.name;
        EXPECT_EQ(classes.fieldByName(QStringLiteral("FID")).asInteger(), 205) << c.name;
        EXPECT_EQ(fields.recordCount(), 2) << c.name;
    }
}
