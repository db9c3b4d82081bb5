// Whole files read only when they are plain files within a size bound.
#include "text/RegularFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vk;

TEST(RegularFile, APlainFileIsReadWholeUpToItsBound)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ten");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("0123456789");
    f.close();
    const QString link = dir.filePath("link");
    ASSERT_TRUE(QFile::link(path, link));
    QString why;
    // Exactly 10 bytes with a bound of 10 is read, so the bound is inclusive; a symbolic link to a
    // plain file is followed.
    EXPECT_EQ(readRegularFile(path, 10, &why), QByteArray("0123456789"));
    EXPECT_EQ(readRegularFile(link, 10, &why), QByteArray("0123456789"));
    const QString empty = dir.filePath("empty");
    ASSERT_TRUE(QFile(empty).open(QIODevice::WriteOnly));
    EXPECT_EQ(readRegularFile(empty, 10, &why), QByteArray(""));

    // One byte over the bound fails, and the reason names both the path and the bound.
    EXPECT_FALSE(readRegularFile(path, 9, &why));
    EXPECT_TRUE(why.contains(path) && why.contains("9")) << why.toStdString();
    EXPECT_FALSE(readRegularFile(dir.filePath("absent"), 10, &why));
    EXPECT_TRUE(why.contains(dir.filePath("absent"))) << why.toStdString();
}

TEST(RegularFile, ADeviceBehindALinkIsRefusedAndNotRead)
{
    QTemporaryDir dir;
    const QString zeros = dir.filePath("zeros");
    // A link that leads to a device must be refused by the file's type, not by reading up to the 1
    // MiB bound (1 << 20); a directory is not regular either.
    ASSERT_TRUE(QFile::link("/dev/zero", zeros));
    QString why;
    EXPECT_FALSE(readRegularFile(zeros, 1 << 20, &why));
    EXPECT_TRUE(why.contains(zeros)) << why.toStdString();
    EXPECT_FALSE(isRegularFile(zeros));
    EXPECT_FALSE(isRegularFile(dir.path()));
}
