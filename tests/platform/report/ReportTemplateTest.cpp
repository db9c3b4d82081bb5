// Template files: a report survives saving and loading, and damaged or hostile files are
// refused with a message that says what is wrong.
#include "ReportFixture.h"

#include "report/ReportError.h"
#include "report/ReportTemplate.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vk;
using namespace vk::testing;

namespace {
Report everything()
{
    Report r = BillFixture::billReport();
    r.page.landscape = true;
    r.page.marginLeft = 15;
    Band title;
    title.height = 12;
    ReportObject line;
    line.kind = ReportObjectKind::Line;
    line.width = 190, line.penWidth = 0.5;
    ReportObject box;
    box.kind = ReportObjectKind::Box;
    box.width = 20, box.height = 10;
    ReportObject picture;
    picture.kind = ReportObjectKind::Picture;
    picture.file = "logo.png";
    ReportObject date;
    date.kind = ReportObjectKind::SystemVariable;
    date.variable = SystemVariable::Date;
    date.format = "yyyy年mm月dd日";
    date.font = ReportFont{"WenQuanYi Zen Hei", 14, true, true};
    date.align = TextAlign::Center;
    title.objects = {line, box, picture, date};
    r.title = title;
    ReportGroup g;
    g.field = "FBillNo";
    g.keepTogether = true;
    g.header = title;
    g.header->reprintOnNewPage = true;
    g.header->pageBreakBefore = true;
    r.groups = {g};
    r.subReports[0].detail.rowsPerPage = 8;
    r.subReports[0].detail.fillBlankRows = true;
    return r;
}

TEST(ReportTemplateTest, EverySettingSurvivesSavingAndLoading)
{
    const Report r = everything();
    EXPECT_EQ(loadReportTemplate(saveReportTemplate(r)), r);
    QTemporaryDir dir;
    const QString file = dir.filePath("bill.rtm");
    saveReportTemplateFile(r, file);
    EXPECT_EQ(loadReportTemplateFile(file), r);
}

// The saved template with one value replaced (path "a.b" in the JSON objects).
QByteArray changed(const QString &path, const QJsonValue &value)
{
    QJsonObject root = QJsonDocument::fromJson(saveReportTemplate(everything())).object();
    const QStringList keys = path.split(u'.');
    std::function<void(QJsonObject &, int)> set = [&](QJsonObject &o, int i) {
        if (i == keys.size() - 1) {
            o[keys[i]] = value;
            return;
        }
        QJsonObject inner = o[keys[i]].toObject();
        set(inner, i + 1);
        o[keys[i]] = inner;
    };
    set(root, 0);
    return QJsonDocument(root).toJson();
}

TEST(ReportTemplateTest, DamagedAndHostileFilesAreRefusedWithWhatIsWrong)
{
    QJsonObject bigBand{{"height", 200}};
    QJsonObject badObject{{"type", "field"}, {"x", -5}, {"field", "A"}};
    QJsonObject pathPicture{{"type", "picture"}, {"file", "../../etc/passwd"}};
    QJsonObject picturesBoth{{"type", "picture"}, {"file", "a.png"}, {"field", "F"}};
    QJsonObject noField{{"type", "sum"}};
    QJsonObject unknownType{{"type", "script"}};
    const struct {
        QByteArray bytes;
        const char *message;
    } cases[] = {
        {"", "报表模板已损坏："},
        {"{\"format\": \"zelvo-report\", \"version\": 1", "第 39 字节处格式错误"},
        {"[1, 2]", "报表模板已损坏：不是报表模板"},
        {"{\"format\": \"other\", \"version\": 1}", "不是报表模板"},
        {changed("version", 2), "报表模板的版本是 2，本程序只读版本 1"},
        {changed("version", "1"), "报表模板已损坏：version 应为"},
        {changed("script", "rm -rf"), "script 不是可识别的设置"},
        {changed("page.width", 1e9), "page.width 应为 20 到 5000 之间的数"},
        {changed("page.margins", QJsonArray{100, 0, 100, 0}), "page.margins 没有留下可打印的地方"},
        {changed("page.margins", QJsonArray{1, 2}), "page.margins 应依次列出"},
        {changed("bands.detail", bigBand), "bands.detail.height 应为 0 到"},
        {changed("bands.pageHeader", QJsonObject{{"height", 120}}), "页眉、栏头和页脚占满了整页"},
        {changed("bands.detail", QJsonObject{{"height", 5}, {"objects", QJsonArray{badObject}}}),
         "bands.detail.objects[0].x"},
        {changed("bands.detail", QJsonObject{{"objects", QJsonArray{pathPicture}}}),
         "objects[0].file 应为模板所在文件夹中的一个文件名"},
        {changed("bands.detail", QJsonObject{{"objects", QJsonArray{picturesBoth}}}),
         "objects[0].file 与 field：图片须有且只有其中之一"},
        {changed("bands.detail", QJsonObject{{"objects", QJsonArray{noField}}}), "objects[0].field 应指明一个字段"},
        {changed("bands.detail", QJsonObject{{"objects", QJsonArray{unknownType}}}),
         "objects[0].type 不是可识别的对象类型"},
        {changed("bands.detail", QJsonObject{{"objects", QJsonArray{1}}}), "objects[0] 应为对象"},
        {changed("bands.detail", QJsonObject{{"rowsPerPage", true}}), "rowsPerPage 应为"},
        {changed("bands.footer", QJsonObject{}), "bands.footer 不是可识别的设置"},
        {changed("groups", QJsonArray{QJsonObject{}}), "groups[0].field 应指明一个字段"},
        {changed("subReports", QJsonArray{QJsonObject{{"pipeline", "L"}}}), "subReports[0].detail 缺失"},
        {QByteArray(kMaxReportTemplateBytes + 1, ' '), "报表模板已损坏：超过"},
    };
    for (const auto &c : cases) {
        try {
            loadReportTemplate(c.bytes);
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const ReportError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << e.message().toStdString();
        }
    }
    for (const char *name : {"a/b.png", "..", "a\\b", "a\nb", ""})
        EXPECT_FALSE(validTemplateFileName(QString::fromUtf8(name))) << name;
    EXPECT_TRUE(validTemplateFileName("公司标志.png"));
}

TEST(ReportTemplateTest, FileErrorsNameTheFile)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath("none.rtm");
    try {
        loadReportTemplateFile(missing);
        FAIL();
    } catch (const ReportError &e) {
        EXPECT_TRUE(e.message().contains(missing));
    }
    QFile damaged(dir.filePath("bad.rtm"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("{\"format\": \"zelvo-report\", \"version\": 1, \"page\": 7}");
    damaged.close();
    try {
        loadReportTemplateFile(damaged.fileName());
        FAIL();
    } catch (const ReportError &e) {
        EXPECT_TRUE(e.message().contains("bad.rtm")) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral(u"报表模板已损坏：page 应为对象")))
            << e.message().toStdString();
    }
}
} // namespace
