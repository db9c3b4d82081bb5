// The class designer over the demo business with data in its tables: the
// designer opened as the administrator opens it, boxes answered and kept.
#pragma once

#include "DemoFixture.h"

#include "dataset/Packet.h"
#include "forms/ModalHook.h"
#include "shell/UFEditClass.h"

#include <QApplication>

inline void EnsureDesignerApp()
{
    static int argc = 1;
    static char arg0[] = "test_designer_data";
    static char *argv[] = {arg0, nullptr};
    if (!QApplication::instance())
        new QApplication(argc, argv);
}

inline const QString FieldRowColumns[] = {QStringLiteral("FIndex"),    QStringLiteral("FTableType"),
                                          QStringLiteral("FFiled"),    QStringLiteral("FFiledDesc"),
                                          QStringLiteral("FDataType"), QStringLiteral("FLong")};

class DesignerOverData : public DemoFixture {
protected:
    void SetUp() override
    {
        EnsureDesignerApp();
        DemoFixture::SetUp();
    }
    // The item class's rows, by the columns the table had at the start.
    QByteArray Items(const QStringList &columns)
    {
        const vk::Variant p =
            proxy_->OpenDataDB(COMPANIES, "select [" + columns.join("],[") + "] from Item order by FNumber");
        EXPECT_TRUE(p.isBytes());
        return p.toBytes();
    }
    QStringList Columns()
    {
        QStringList out;
        const vk::Variant p = proxy_->OpenDataDB(
            COMPANIES, QStringLiteral("select name from sys.syscolumns where id = OBJECT_ID('Item') order by colid"));
        for (const vk::PacketRow &r : vk::readPacket(p.toBytes()).rows)
            out << r.values.value(0).toString();
        return out;
    }
    QString ColumnType(const QString &column)
    {
        return proxy_
            ->GetVarDB(COMPANIES,
                       "select typename + '(' + convert(varchar(10), length) + ',' + convert(varchar(1), isnullable) + "
                       "')' from sys.syscolumns where id = OBJECT_ID('Item') and name = '" +
                           column + "'")
            .toString();
    }
    vk::ScopedModalHook boxes_{[this](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box) {
            messages_ << r.box->text;
            return r.box->buttons == vk::MsgButtons::YesNo ? vk::ModalResult::Yes : vk::ModalResult::Ok;
        }
        return vk::ModalResult::Cancel;
    }};
    QStringList messages_;
};
// The designer's field row added as the administrator types it: index, table
// type, name, caption, type and length, then the other columns given.
inline void AddField(TFEditClass &form, int index, const QString &name, const QString &type, const vk::Variant &length,
                     const QList<std::pair<QString, vk::Variant>> &more = {})
{
    form.ClientDataSet2.append();
    const vk::Variant values[] = {index, "FTableName", name, name, type, length};
    for (int i = 0; i < 6; ++i)
        form.ClientDataSet2.fieldByName(FieldRowColumns[i]).setValue(values[i]);
    for (const auto &[column, value] : more)
        form.ClientDataSet2.fieldByName(column).setValue(value);
    form.ClientDataSet2.post();
}

// "保存", "运转" on the class, "保存" again and "单一更新", as the administrator
// takes a changed class live. False when a save was refused.
inline bool SaveGenerateAndPublish(TFEditClass &form, int fid)
{
    if (!form.ActSaveExecute() || !form.ClientDataSet1.locate(QStringLiteral("FID"), fid))
        return false;
    form.ActCOMPExecute();
    if (!form.ActSaveExecute() || !form.ClientDataSet1.locate(QStringLiteral("FID"), fid))
        return false;
    form.ActionenewExecute();
    return true;
}
