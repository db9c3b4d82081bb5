// Template files as JSON (see ReportTemplate.h): writing, and reading with every value checked.
#include "report/ReportTemplate.h"

#include "report/ReportError.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cmath>

namespace vk {

namespace {
constexpr QLatin1StringView kFormatTag("zelvo-report");
constexpr double kMaxMillimetres = 5000; // larger than any paper
constexpr int kMaxObjectsPerBand = 2000;
constexpr int kMaxGroups = 20;
constexpr int kMaxSubReports = 50;
constexpr int kMaxRowsPerPage = 10000;

// ---- writing

QJsonObject fontJson(const ReportFont &f)
{
    return QJsonObject{{"family", f.family}, {"size", f.size}, {"bold", f.bold}, {"italic", f.italic}};
}

QJsonObject objectJson(const ReportObject &o)
{
    // Settings left at their defaults are not written, which keeps files short and readable.
    const ReportObject defaults;
    QJsonObject j{{"type", reportObjectKindName(o.kind)}, {"x", o.x}, {"y", o.y}, {"w", o.width}, {"h", o.height}};
    if (!o.text.isEmpty())
        j["text"] = o.text;
    if (!o.pipeline.isEmpty())
        j["pipeline"] = o.pipeline;
    if (!o.field.isEmpty())
        j["field"] = o.field;
    if (!o.format.isEmpty())
        j["format"] = o.format;
    if (!o.file.isEmpty())
        j["file"] = o.file;
    if (o.kind == ReportObjectKind::SystemVariable || o.variable != defaults.variable)
        j["variable"] = systemVariableName(o.variable);
    if (o.font != defaults.font)
        j["font"] = fontJson(o.font);
    if (o.align != defaults.align)
        j["align"] = textAlignName(o.align);
    if (o.border)
        j["border"] = true;
    if (o.penWidth != defaults.penWidth)
        j["pen"] = o.penWidth;
    if (o.wordWrap)
        j["wordWrap"] = true;
    return j;
}

QJsonObject bandJson(const Band &b)
{
    QJsonArray objects;
    for (const ReportObject &o : b.objects)
        objects.append(objectJson(o));
    QJsonObject j{{"height", b.height}, {"objects", objects}};
    if (b.pageBreakBefore)
        j["pageBreakBefore"] = true;
    if (b.reprintOnNewPage)
        j["reprintOnNewPage"] = true;
    if (b.rowsPerPage > 0)
        j["rowsPerPage"] = b.rowsPerPage;
    if (b.fillBlankRows)
        j["fillBlankRows"] = true;
    if (b.stretch)
        j["stretch"] = true;
    return j;
}

void putBand(QJsonObject &into, const char *key, const std::optional<Band> &band)
{
    if (band)
        into[QLatin1StringView(key)] = bandJson(*band);
}

// ---- reading: each value is looked up with its path, so a message can name it.

class Reader {
public:
    Reader(const QJsonObject &object, QString path)
        : object_(object)
        , path_(std::move(path))
    {}

    [[noreturn]] void fail(const QString &key, const QString &what) const
    {
        throw ReportError(QStringLiteral(u"报表模板已损坏：%1 %2").arg(where(key), what));
    }
    QString where(const QString &key) const { return path_.isEmpty() ? key : path_ + u'.' + key; }

    void allowOnly(std::initializer_list<const char *> keys) const
    {
        for (auto it = object_.begin(); it != object_.end(); ++it) {
            bool known = false;
            for (const char *k : keys)
                known = known || it.key() == QLatin1StringView(k);
            if (!known)
                fail(it.key(), QStringLiteral(u"不是可识别的设置"));
        }
    }
    bool has(const char *key) const { return object_.contains(QLatin1StringView(key)); }

    QString text(const char *key) const
    {
        const QJsonValue v = object_.value(QLatin1StringView(key));
        if (v.isUndefined())
            return QString();
        if (!v.isString())
            fail(QLatin1StringView(key), QStringLiteral(u"应为文字"));
        return v.toString();
    }
    bool flag(const char *key) const
    {
        const QJsonValue v = object_.value(QLatin1StringView(key));
        if (v.isUndefined())
            return false;
        if (!v.isBool())
            fail(QLatin1StringView(key), QStringLiteral(u"应为 true 或 false"));
        return v.toBool();
    }
    double number(const char *key, double fallback, double min, double max) const
    {
        const QJsonValue v = object_.value(QLatin1StringView(key));
        if (v.isUndefined())
            return fallback;
        return checked(QLatin1StringView(key), v, min, max);
    }
    double checked(const QString &key, const QJsonValue &v, double min, double max) const
    {
        if (!v.isDouble() || !std::isfinite(v.toDouble()) || v.toDouble() < min || v.toDouble() > max)
            fail(key, QStringLiteral(u"应为 %1 到 %2 之间的数").arg(min).arg(max));
        return v.toDouble();
    }
    QJsonArray array(const char *key, qsizetype maxItems) const
    {
        const QJsonValue v = object_.value(QLatin1StringView(key));
        if (v.isUndefined())
            return QJsonArray();
        if (!v.isArray())
            fail(QLatin1StringView(key), QStringLiteral(u"应为列表"));
        if (v.toArray().size() > maxItems)
            fail(QLatin1StringView(key), QStringLiteral(u"超过 %1 项").arg(maxItems));
        return v.toArray();
    }
    std::optional<Reader> child(const char *key) const
    {
        const QJsonValue v = object_.value(QLatin1StringView(key));
        if (v.isUndefined())
            return std::nullopt;
        if (!v.isObject())
            fail(QLatin1StringView(key), QStringLiteral(u"应为对象"));
        return Reader(v.toObject(), where(QLatin1StringView(key)));
    }
    Reader item(const QJsonArray &list, const char *key, qsizetype i) const
    {
        const QString name = QStringLiteral("%1[%2]").arg(QLatin1StringView(key)).arg(i);
        if (!list.at(i).isObject())
            fail(name, QStringLiteral(u"应为对象"));
        return Reader(list.at(i).toObject(), where(name));
    }

private:
    QJsonObject object_;
    QString path_;
};

ReportFont readFont(const Reader &r)
{
    r.allowOnly({"family", "size", "bold", "italic"});
    ReportFont f;
    f.family = r.text("family");
    f.size = r.number("size", 10, 1, 400);
    f.bold = r.flag("bold");
    f.italic = r.flag("italic");
    return f;
}

ReportObject readObject(const Reader &r)
{
    r.allowOnly({"type", "x", "y", "w", "h", "text", "pipeline", "field", "format", "file", "variable", "font", "align",
                 "border", "pen", "wordWrap"});
    ReportObject o;
    const auto kind = reportObjectKindFromName(r.text("type"));
    if (!kind)
        r.fail(QStringLiteral("type"), QStringLiteral(u"不是可识别的对象类型"));
    o.kind = *kind;
    o.x = r.number("x", 0, 0, kMaxMillimetres);
    o.y = r.number("y", 0, 0, kMaxMillimetres);
    o.width = r.number("w", 0, 0, kMaxMillimetres);
    o.height = r.number("h", 0, 0, kMaxMillimetres);
    o.text = r.text("text");
    o.pipeline = r.text("pipeline");
    o.field = r.text("field");
    o.format = r.text("format");
    o.file = r.text("file");
    if (!o.file.isEmpty() && !validTemplateFileName(o.file))
        r.fail(QStringLiteral("file"), QStringLiteral(u"应为模板所在文件夹中的一个文件名"));
    if (r.has("variable")) {
        const auto v = systemVariableFromName(r.text("variable"));
        if (!v)
            r.fail(QStringLiteral("variable"), QStringLiteral(u"不是可识别的系统变量"));
        o.variable = *v;
    }
    if (auto font = r.child("font"))
        o.font = readFont(*font);
    if (r.has("align")) {
        const auto a = textAlignFromName(r.text("align"));
        if (!a)
            r.fail(QStringLiteral("align"), QStringLiteral(u"应为 left、center 或 right"));
        o.align = *a;
    }
    o.border = r.flag("border");
    o.penWidth = r.number("pen", 0.2, 0, 20);
    o.wordWrap = r.flag("wordWrap");
    const bool needsField = o.kind == ReportObjectKind::Field || o.kind == ReportObjectKind::Sum;
    if (needsField && o.field.isEmpty())
        r.fail(QStringLiteral("field"), QStringLiteral(u"应指明一个字段"));
    if (o.kind == ReportObjectKind::Picture && o.field.isEmpty() == o.file.isEmpty())
        r.fail(QStringLiteral("file"), QStringLiteral(u"与 field：图片须有且只有其中之一"));
    return o;
}

Band readBand(const Reader &r, double maxHeight)
{
    r.allowOnly(
        {"height", "objects", "pageBreakBefore", "reprintOnNewPage", "rowsPerPage", "fillBlankRows", "stretch"});
    Band b;
    b.height = r.number("height", 0, 0, maxHeight);
    b.pageBreakBefore = r.flag("pageBreakBefore");
    b.reprintOnNewPage = r.flag("reprintOnNewPage");
    b.rowsPerPage = static_cast<int>(r.number("rowsPerPage", 0, 0, kMaxRowsPerPage));
    b.fillBlankRows = r.flag("fillBlankRows");
    b.stretch = r.flag("stretch");
    const QJsonArray objects = r.array("objects", kMaxObjectsPerBand);
    for (qsizetype i = 0; i < objects.size(); ++i)
        b.objects.append(readObject(r.item(objects, "objects", i)));
    return b;
}

std::optional<Band> optionalBand(const Reader &r, const char *key, double maxHeight)
{
    if (auto child = r.child(key))
        return readBand(*child, maxHeight);
    return std::nullopt;
}

ReportPage readPage(const Reader &r)
{
    r.allowOnly({"width", "height", "margins", "landscape"});
    ReportPage p;
    p.width = r.number("width", 210, 20, kMaxMillimetres);
    p.height = r.number("height", 297, 20, kMaxMillimetres);
    p.landscape = r.flag("landscape");
    const QJsonArray margins = r.array("margins", 4);
    if (!margins.isEmpty()) {
        if (margins.size() != 4)
            r.fail(QStringLiteral("margins"), QStringLiteral(u"应依次列出左、上、右、下四个边距"));
        double *fields[] = {&p.marginLeft, &p.marginTop, &p.marginRight, &p.marginBottom};
        for (int i = 0; i < 4; ++i)
            *fields[i] = r.checked(QStringLiteral("margins[%1]").arg(i), margins.at(i), 0, kMaxMillimetres);
    }
    if (p.marginLeft + p.marginRight >= p.width - 10 || p.marginTop + p.marginBottom >= p.height - 10)
        r.fail(QStringLiteral("margins"), QStringLiteral(u"没有留下可打印的地方"));
    return p;
}
} // namespace

bool validTemplateFileName(const QString &name)
{
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    for (QChar c : name)
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

QByteArray saveReportTemplate(const Report &report)
{
    QJsonObject bands;
    putBand(bands, "title", report.title);
    putBand(bands, "pageHeader", report.pageHeader);
    putBand(bands, "columnHeader", report.columnHeader);
    putBand(bands, "detail", report.detail);
    putBand(bands, "summary", report.summary);
    putBand(bands, "pageFooter", report.pageFooter);
    QJsonArray groups;
    for (const ReportGroup &g : report.groups) {
        QJsonObject j{{"field", g.field}};
        if (g.keepTogether)
            j["keepTogether"] = true;
        putBand(j, "header", g.header);
        putBand(j, "footer", g.footer);
        groups.append(j);
    }
    QJsonArray subs;
    for (const SubReport &s : report.subReports) {
        QJsonObject j{{"pipeline", s.pipeline}, {"detail", bandJson(s.detail)}};
        putBand(j, "header", s.header);
        putBand(j, "footer", s.footer);
        subs.append(j);
    }
    const ReportPage &p = report.page;
    QJsonObject root{
        {"format", kFormatTag},
        {"version", kReportTemplateVersion},
        {"name", report.name},
        {"pipeline", report.pipeline},
        {"page", QJsonObject{{"width", p.width},
                             {"height", p.height},
                             {"landscape", p.landscape},
                             {"margins", QJsonArray{p.marginLeft, p.marginTop, p.marginRight, p.marginBottom}}}},
        {"bands", bands},
        {"groups", groups},
        {"subReports", subs},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

Report loadReportTemplate(const QByteArray &bytes)
{
    if (bytes.size() > kMaxReportTemplateBytes)
        throw ReportError(QStringLiteral(u"报表模板已损坏：超过 %1 字节").arg(kMaxReportTemplateBytes));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw ReportError(
            QStringLiteral(u"报表模板已损坏：第 %1 字节处格式错误（%2）").arg(error.offset).arg(error.errorString()));
    if (!doc.isObject())
        throw ReportError(QStringLiteral(u"报表模板已损坏：不是报表模板"));
    const Reader root(doc.object(), QString());
    if (root.text("format") != kFormatTag)
        throw ReportError(QStringLiteral(u"报表模板已损坏：不是报表模板"));
    const double version = root.number("version", 0, 0, 1e9);
    if (version != kReportTemplateVersion)
        throw ReportError(
            QStringLiteral(u"报表模板的版本是 %1，本程序只读版本 %2").arg(version).arg(kReportTemplateVersion));
    root.allowOnly({"format", "version", "name", "pipeline", "page", "bands", "groups", "subReports"});

    Report report;
    report.name = root.text("name");
    report.pipeline = root.text("pipeline");
    if (auto page = root.child("page"))
        report.page = readPage(*page);
    const double maxHeight = report.page.height - report.page.marginTop - report.page.marginBottom;
    if (auto bands = root.child("bands")) {
        bands->allowOnly({"title", "pageHeader", "columnHeader", "detail", "summary", "pageFooter"});
        report.title = optionalBand(*bands, "title", maxHeight);
        report.pageHeader = optionalBand(*bands, "pageHeader", maxHeight);
        report.columnHeader = optionalBand(*bands, "columnHeader", maxHeight);
        report.detail = optionalBand(*bands, "detail", maxHeight);
        report.summary = optionalBand(*bands, "summary", maxHeight);
        report.pageFooter = optionalBand(*bands, "pageFooter", maxHeight);
    }
    const QJsonArray groups = root.array("groups", kMaxGroups);
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const Reader g = root.item(groups, "groups", i);
        g.allowOnly({"field", "keepTogether", "header", "footer"});
        ReportGroup group;
        group.field = g.text("field");
        if (group.field.isEmpty())
            g.fail(QStringLiteral("field"), QStringLiteral(u"应指明一个字段"));
        group.keepTogether = g.flag("keepTogether");
        group.header = optionalBand(g, "header", maxHeight);
        group.footer = optionalBand(g, "footer", maxHeight);
        report.groups.append(group);
    }
    const QJsonArray subs = root.array("subReports", kMaxSubReports);
    for (qsizetype i = 0; i < subs.size(); ++i) {
        const Reader s = root.item(subs, "subReports", i);
        s.allowOnly({"pipeline", "header", "detail", "footer"});
        SubReport sub;
        sub.pipeline = s.text("pipeline");
        if (sub.pipeline.isEmpty())
            s.fail(QStringLiteral("pipeline"), QStringLiteral(u"应指明一个数据管道"));
        const auto detail = s.child("detail");
        if (!detail)
            s.fail(QStringLiteral("detail"), QStringLiteral(u"缺失"));
        sub.detail = readBand(*detail, maxHeight);
        sub.header = optionalBand(s, "header", maxHeight);
        sub.footer = optionalBand(s, "footer", maxHeight);
        report.subReports.append(sub);
    }
    // Page bands are on every page: together they must leave room for the rest.
    const double fixed = (report.pageHeader ? report.pageHeader->height : 0) +
                         (report.columnHeader ? report.columnHeader->height : 0) +
                         (report.pageFooter ? report.pageFooter->height : 0);
    if (fixed >= maxHeight)
        throw ReportError(QStringLiteral(u"报表模板已损坏：页眉、栏头和页脚占满了整页"));
    return report;
}

void saveReportTemplateFile(const Report &report, const QString &fileName)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(saveReportTemplate(report)) < 0 || !file.commit())
        throw ReportError(QStringLiteral(u"不能写入报表模板“%1”：%2").arg(fileName, file.errorString()));
}

Report loadReportTemplateFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ReportError(QStringLiteral(u"不能读取报表模板“%1”：%2").arg(fileName, file.errorString()));
    if (file.size() > kMaxReportTemplateBytes)
        throw ReportError(
            QStringLiteral(u"报表模板“%1”已损坏：超过 %2 字节").arg(fileName).arg(kMaxReportTemplateBytes));
    try {
        return loadReportTemplate(file.readAll());
    } catch (const ReportError &e) {
        throw ReportError(QStringLiteral(u"“%1”：%2").arg(fileName, e.message()));
    }
}

} // namespace vk
