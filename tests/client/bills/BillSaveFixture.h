// Bills of the demo's 采购订单 opened as their list opens them, for the save
// tests: boxes noted and answered, lines put straight into the detail set.
#pragma once

#include "ModuleFixture.h"

#include "bills/UBill.h"
#include "connection/LoginContext.h"
#include "dataset/Field.h"
#include "engine/BillBuilders.h"
#include "engine/MetadataLookups.h"
#include "grid/DataGrid.h"
#include "tsql/Session.h"

#include <QAction>
#include <QCheckBox>
#include <QToolBar>
#include <QToolButton>
#include <QTest>
#include <QUuid>

#include <functional>
#include <memory>

inline const QString OrderModule = QStringLiteral("Zelvo0201");

class BillSaveServer : public ModuleServer {
protected:
    void SetUp() override
    {
        ModuleServer::SetUp();
        hook.reset();
        watch = std::make_unique<vk::ScopedModalHook>([this](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
            if (r.box) {
                boxes.push_back(r.box->text);
                if (onQuestion)
                    onQuestion(r.box->text);
                return r.box->buttons == vk::MsgButtons::YesNo ? vk::ModalResult::Yes : vk::ModalResult::Ok;
            }
            if (auto *bill = qobject_cast<TFBILL *>(r.form); bill && onBill) {
                onBill(*bill);
                return bill->modalResult();
            }
            if (r.form && r.form->objectName() == QLatin1String("FDialog"))
                return vk::ModalResult::Ok;
            return vk::ModalResult::Cancel;
        });
    }
    void TearDown() override
    {
        watch.reset();
        ModuleServer::TearDown();
    }

    static QString NewKey() { return QUuid::createUuid().toString().toUpper(); }

    // A bill window as the list opens it: a new one, or the bill of the key.
    static std::unique_ptr<TFBILL> OpenOrder(TKQW &proxy, const QString &mode, const QString &key = QString())
    {
        auto bill = std::make_unique<TFBILL>();
        bill->ModuleIdText = OrderModule;
        bill->Proxy = &proxy;
        bill->setWindowTitle(mode);
        bill->Cds1().setData(
            proxy
                .OpenData(QStringLiteral("select * from POOrder where ") +
                          (key.isEmpty() ? QStringLiteral("1=-1") : QStringLiteral("VKI='") + key + "'"))
                .toBytes());
        InitBillForm(*bill, OrderModule, proxy);
        return bill;
    }
    // What the new-bill defaults of the lines code will give; here the test's own.
    static void FillNewHeader(TFBILL &bill, const QString &key)
    {
        vk::DataSet &h = bill.Cds1();
        if (h.state() != vk::DataSetState::Insert && h.state() != vk::DataSetState::Edit)
            h.edit();
        h.fieldByName(QStringLiteral("VKI")).setAsString(key);
        h.fieldByName(QStringLiteral("FSupplier")).setAsString(QStringLiteral("S001"));
        h.fieldByName(QStringLiteral("FDate")).setValue(vk::Variant(QDateTime::currentDateTime()));
    }
    static void AddLine(TFBILL &bill, int entry, const QString &item, double qty, double price,
                        const QString &lineKey = QString())
    {
        vk::DataSet &d = *bill.DetailDataSet(QStringLiteral("Cdss"));
        d.append();
        d.fieldByName(QStringLiteral("VKI")).setAsString(lineKey.isEmpty() ? NewKey() : lineKey);
        d.fieldByName(QStringLiteral("MASVKI")).setAsString(bill.Cds1().fieldByName(QStringLiteral("VKI")).asString());
        d.fieldByName(QStringLiteral("FEntryID")).setValue(entry);
        d.fieldByName(QStringLiteral("FItem")).setAsString(item);
        d.fieldByName(QStringLiteral("FQty")).setValue(qty);
        d.fieldByName(QStringLiteral("FPrice")).setValue(price);
        d.fieldByName(QStringLiteral("FAmount")).setValue(qty * price);
        d.post();
    }
    qint64 Count(const QString &sql)
    {
        appserver::tsql::Session session(server->DataDir(), QStringLiteral("DEMODATA"));
        const auto result = session.execute(sql, QStringLiteral("DEMODATA"));
        return result.ok ? result.resultSets.front().rows.front().front().toInt() : -1;
    }
    // The rows of a query on the company database, each its values joined by "|" (NULL for null).
    QStringList Rows(const QString &sql)
    {
        appserver::tsql::Session session(server->DataDir(), QStringLiteral("DEMODATA"));
        const auto result = session.execute(sql, QStringLiteral("DEMODATA"));
        QStringList rows;
        if (!result.ok || result.resultSets.empty())
            return {QStringLiteral("error: ") + result.error.message};
        for (const auto &row : result.resultSets.front().rows) {
            QStringList values;
            for (const auto &v : row)
                values << (v.isNull() ? QStringLiteral("NULL") : v.toString());
            rows << values.join(QLatin1Char('|'));
        }
        return rows;
    }
    // The history tables of a changed bill, as the versions need them.
    void AddVersionTables()
    {
        for (const char *table : {"POOrder", "POOrderEntry", "POOrderDelivery"}) {
            appserver::tsql::Session session(server->DataDir(), QStringLiteral("DEMODATA"));
            const auto info = session.tableInfo(QString::fromLatin1(table));
            ASSERT_TRUE(info.has_value());
            QString columns = QStringLiteral("FVersion varchar(10) NULL");
            for (const auto &c : info->columns)
                columns += QStringLiteral(", ") + c.name + QLatin1Char(' ') + c.type.name() + QStringLiteral(" NULL");
            Sql(QStringLiteral("DEMODATA"),
                QStringLiteral("CREATE TABLE ") + table + QStringLiteral("Version (") + columns + QLatin1Char(')'));
        }
    }
    static QToolButton *SaveButton(TFBILL &bill)
    {
        return qobject_cast<QToolButton *>(bill.ToolBar1->widgetForAction(bill.Action(QStringLiteral("ActSave"))));
    }

    std::unique_ptr<vk::ScopedModalHook> watch;
    std::function<void(TFBILL &)> onBill;
    std::function<void(const QString &)> onQuestion; // each box's text, before it is answered
};

// The bill lists of the demo in a main window: a list opened from it, a bill
// made its current row by a click, a list button pressed until its run ends.
class BillListServer : public BillSaveServer {
protected:
    // The list of the entry, without message refresh.
    TFChild *List(TFMain &main, const QString &entry)
    {
        TFChild *list = OpenList(main, entry);
        if (list)
            list->RefreshB->setChecked(false), list->FAutoRefresh = false;
        return list;
    }
    // Makes the bill of the key the list's current row, as a click on it would.
    static bool Select(TFChild &list, const QString &key)
    {
        for (int r = 0; r < list.Cds1.recordCount(); ++r) {
            list.Cds1.setRecNo(r + 1);
            if (list.Cds1.fieldByName(QStringLiteral("VKI")).asString() == key) {
                const QRect cell = list.DBGridEh1->visualRect(list.DBGridEh1->model()->index(r, 1));
                QTest::mouseClick(list.DBGridEh1->viewport(), Qt::LeftButton, {}, cell.center());
                return true;
            }
        }
        return false;
    }
    // Keeps of the module's BeforeSave and AfterSave rules the lines that `keep` accepts.
    void KeepRuleLinesBy(TKQW *proxy, const QString &module, const std::function<bool(const QString &)> &keep)
    {
        for (const QString &column : {QStringLiteral("BeforeSave"), QStringLiteral("AfterSave")}) {
            const QString rules =
                proxy
                    ->GetVarDB(DBNAME,
                               QStringLiteral("SELECT %1 FROM TClassBill WHERE FNumber = '%2'").arg(column, module))
                    .toString();
            QStringList kept;
            for (const QString &line : rules.split(QStringLiteral("\r\n")))
                if (keep(line))
                    kept << line;
            Sql(QStringLiteral("DEMOSYS"),
                QStringLiteral("UPDATE TClassBill SET %1 = N'%2' WHERE FNumber = '%3'")
                    .arg(column, kept.join(QStringLiteral("\r\n")).replace(QLatin1Char('\''), QStringLiteral("''")),
                         module));
        }
    }
    // Presses the list's button of the operation and waits for the run to end.
    void Press(TFChild &list, const QString &caption)
    {
        QToolButton *button = ListButton(list, caption);
        ASSERT_NE(button, nullptr) << caption.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        // The run ends with the list free again.
        ASSERT_TRUE(WaitFor([&] {
            if (list.BeginBusy())
                return false;
            list.EndBusy();
            return true;
        }));
    }
};
