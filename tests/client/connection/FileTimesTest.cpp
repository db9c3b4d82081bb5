// Local file times: Windows file times and last-write times read in local time.
#include "connection/FileTimes.h"
#include "connection/WireFiles.h"

#include "dataset/DateTime.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <ctime>
#include <string>

class LocalZone : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char *old = std::getenv("TZ");
        saved_ = old ? old : "";
        had_ = old != nullptr;
        setenv("TZ", "Asia/Shanghai", 1);
        tzset();
    }
    void TearDown() override
    {
        had_ ? setenv("TZ", saved_.c_str(), 1) : unsetenv("TZ");
        tzset();
    }
    std::string saved_;
    bool had_ = false;
};

TEST_F(LocalZone, FileTimesReadInLocalTime)
{
    // 2024-05-01 00:30 UTC as a Windows file time reads 08:30 the same day at UTC+8.
    const QDateTime utc(QDate(2024, 5, 1), QTime(0, 30), Qt::UTC);
    const std::uint64_t fileTime = std::uint64_t(utc.toMSecsSinceEpoch()) * 10000 + 116444736000000000ULL;
    EXPECT_EQ(vk::fromOleDate(FileTimeToDateTime(fileTime)), QDateTime(QDate(2024, 5, 1), QTime(8, 30), Qt::UTC));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.rtm"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.setFileTime(utc, QFileDevice::FileModificationTime));
    file.close();
    EXPECT_EQ(vk::fromOleDate(GetFileModifyTime(path)), QDateTime(QDate(2024, 5, 1), QTime(8, 30), Qt::UTC));
    // A wildcard takes the first match.
    EXPECT_EQ(GetFileModifyTime(dir.filePath(QStringLiteral("*.rtm"))), GetFileModifyTime(path));
}

// A downloaded file takes the server's wall clock as the local clock's: read back, it is the same.
TEST_F(LocalZone, DownloadedFileReadsBackTheTimeItWasGiven)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("b.rtm"));
    const double when = vk::toOleDate(QDate(2024, 5, 1), QTime(8, 30, 15));
    QString message;
    ASSERT_TRUE(SaveStrToFile(message, "x", path, false, vk::localFromOleDate(when)));
    EXPECT_NEAR(GetFileModifyTime(path), when, 1e-8);
}

TEST(GetFileModifyTime, MissingFileIsOlderThanAnyFile)
{
    const double missing = GetFileModifyTime(QStringLiteral("/nonexistent/zelvo/file"));
    EXPECT_EQ(vk::oleDatePart(missing), QDate(1601, 1, 1));
    EXPECT_LT(missing, vk::toOleDate(QDate(1980, 1, 1)));
}
