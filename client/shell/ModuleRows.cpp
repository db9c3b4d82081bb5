// Module rows to menu and bar.
#include "shell/ModuleRows.h"

#include "protocol/CallText.h"

#include <algorithm>

QString ModuleRowsSql(const QString &db, const QString &appName)
{
    return "SELECT module.module_id_s, module.module_name_s, module.module_upid_s, module.module_Detail,"
           " module.module_Level, module.module_Class, TClassBill.FID ,CASE module.module_Detail WHEN 0 THEN"
           " module.module_id_s ELSE module.module_upid_s END FS FROM [" +
           db + "].dbo.module module LEFT OUTER JOIN [" + db +
           "].dbo.TClassBill TClassBill ON module.module_id_s = TClassBill.FNumber WHERE (module.module_projectid_s = " +
           QuotedSql(appName) +
           ")And(module.module_Display=1)and(module.module_id_s<>'RILO0101') ORDER BY  module.module_id_s";
}

QString ModuleText(const QString &number, const QString &name, const QString &cls)
{
    return number + QLatin1Char(' ') + name + QLatin1Char(';') + cls;
}

ModuleTextParts SplitModuleText(const QString &text)
{
    ModuleTextParts p;
    // The caption runs to the first ";" (a name may not hold one; a class may).
    const qsizetype semi = text.indexOf(QLatin1Char(';'));
    const QString caption = semi < 0 ? text : text.left(semi);
    const qsizetype blank = caption.indexOf(QLatin1Char(' '));
    p.number = caption.left(blank < 0 ? caption.size() : blank).trimmed();
    if (blank >= 0)
        p.name = caption.mid(blank + 1);
    if (semi >= 0)
        p.cls = text.mid(semi + 1).left(50);
    return p;
}

namespace {

struct Row {
    QString id, name, cls, fs;
    bool detail = false;
    int level = 0;
};

QString text(const vk::Packet &p, const vk::PacketRow &r, const char *field)
{
    const int i = p.fieldIndex(QString::fromLatin1(field));
    return i < 0 ? QString() : r.values.value(i).toString();
}

} // namespace

ModuleLayout BuildModuleLayout(const vk::Packet &packet)
{
    std::vector<Row> rows;
    const int detailAt = packet.fieldIndex(QStringLiteral("module_Detail"));
    const int levelAt = packet.fieldIndex(QStringLiteral("module_Level"));
    for (const vk::PacketRow &r : packet.rows) {
        Row row;
        row.id = text(packet, r, "module_id_s");
        row.name = text(packet, r, "module_name_s");
        row.cls = text(packet, r, "module_Class");
        row.fs = text(packet, r, "FS");
        const vk::Variant d = detailAt < 0 ? vk::Variant() : r.values.value(detailAt);
        row.detail = !d.isNullOrUnassigned() && d.toBool();
        const vk::Variant l = levelAt < 0 ? vk::Variant() : r.values.value(levelAt);
        row.level = l.isNullOrUnassigned() ? 0 : std::max(0, int(l.toInt64()));
        if (row.fs.isEmpty())
            row.fs = row.detail ? QString() : row.id;
        rows.push_back(std::move(row));
    }
    // The index "FS;module_id_s": a group right before its items.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row &a, const Row &b) { return a.fs != b.fs ? a.fs < b.fs : a.id < b.id; });

    ModuleLayout layout;
    for (const Row &row : rows) {
        ModuleMenuNode node;
        node.caption = row.name;
        node.isGroup = !row.detail;
        node.separator = row.name == QLatin1String("-");
        if (row.detail) {
            node.hint = ModuleText(row.id, row.name, row.cls);
            if (!node.separator && !layout.bar.empty())
                layout.bar.back().buttons.push_back({row.name, node.hint});
            if (row.level > 0)
                node.image = row.cls == QStringLiteral(u"查询分析") ? 2 : 15;
        } else {
            if (!node.separator)
                layout.bar.push_back({row.name, {}});
            if (row.level > 0)
                node.image = 0;
        }
        // Descend level times into the last item; stop at the deepest there is.
        std::vector<ModuleMenuNode> *level = &layout.menu;
        for (int i = 0; i < row.level && !level->empty(); ++i)
            level = &level->back().children;
        level->push_back(std::move(node));
    }
    return layout;
}
