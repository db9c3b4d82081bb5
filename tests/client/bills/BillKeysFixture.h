// A bill window with hand-made datasets for the keys' tests, and a server stand-in that answers
// lookup reloads, module table names, an order's tables and a query sample.
#pragma once

#include "BillLinesFixture.h"

#include "connection/StartupConfig.h"
#include "forms/FileDialogs.h"
#include "grid/GridColumns.h"
#include "grid/editors/ChoiceEditors.h"
#include "grid/editors/DataEditor.h"
#include "grid/editors/LookupTreeEditor.h"
#include "grid/editors/TextEditors.h"

#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

// Rows are appended in order and must match defs in count and order. mergeChangeLog makes them
// stored rows before the bytes are taken with data().
inline QByteArray Packet(const vk::FieldDefs &defs, const QList<vk::VariantList> &rows)
{
    vk::DataSet ds;
    ds.createDataSet(defs);
    for (const vk::VariantList &r : rows)
        ds.appendRecord(r);
    ds.mergeChangeLog();
    return ds.data();
}

// Answers the lookup reloads, the module's table names, the order's tables and the query sample.
class KeysProxy : public LinesProxy {
public:
    // Every query is logged. The database-taking calls log "db|sql": for example "CO1|select 1".
    QStringList sqls;
    QMap<QString, QByteArray> tables; // "select * from T where …" answers by T
    // While empty, OpenDataDB answers queries without TClassBill with null.
    QByteArray sample;

    // Any query gets "t_Item", whatever its database or text.
    vk::Variant GetVarDB(const QString &db, const QString &sql) override
    {
        sqls << db + QLatin1Char('|') + sql;
        return vk::Variant(QStringLiteral("t_Item"));
    }
    vk::Variant OpenData(const QString &sql) override
    {
        sqls << sql;
        // A key matches "select * from T" exactly or followed by a space. So "select * from
        // t_OrderLines where FInterID=7" matches t_OrderLines, while a longer table name starting
        // with a key does not. Keys are tried in sorted order and an unmatched query gets null.
        for (auto it = tables.cbegin(); it != tables.cend(); ++it)
            if (sql.startsWith(QStringLiteral("select * from ") + it.key() + QLatin1Char(' ')) ||
                sql == QStringLiteral("select * from ") + it.key())
                return vk::Variant::fromBytes(*it);
        return vk::Variant::null();
    }
    vk::Variant OpenDataDB(const QString &db, const QString &sql) override
    {
        sqls << db + QLatin1Char('|') + sql;
        // Any query naming TClassBill gets the module's two table rows: FCdss2 to t_SizeSet and
        // FCdss3 to t_OrderLines.
        if (sql.contains(QLatin1String("TClassBill")))
            return vk::Variant::fromBytes(
                Packet({{QStringLiteral("FID"), vk::FieldType::Integer},
                        {QStringLiteral("FNumber"), vk::FieldType::String, 20},
                        {QStringLiteral("FTableType"), vk::FieldType::String, 20},
                        {QStringLiteral("TabValue"), vk::FieldType::String, 40}},
                       {{1, QStringLiteral("Zelvo0201"), QStringLiteral("FCdss2"), QStringLiteral("t_SizeSet")},
                        {1, QStringLiteral("Zelvo0201"), QStringLiteral("FCdss3"), QStringLiteral("t_OrderLines")}}));
        return sample.isEmpty() ? vk::Variant::null() : vk::Variant::fromBytes(sample);
    }
};

class BillKeys : public BillLines {
public:
    // The table of key cases reaches the window from outside the fixture.
    using BillLines::bill;
    using BillLines::boxes;

protected:
    void SetUp() override
    {
        BillLines::SetUp();
        // The bill talks to keys from here on. Both callbacks only record their arguments, as
        // "module|fields|current" and "module|current"; the pick returns picked, null unless a
        // test sets it.
        bill->Proxy = &keys;
        bill->PickFromModuleList = [this](const QString &module, const QString &fields, const QString &current) {
            picks << module + QLatin1Char('|') + fields + QLatin1Char('|') + current;
            return picked;
        };
        bill->CopyBasicRecord = [this](const QString &module, const QString &, const QString &current) {
            copies << module + QLatin1Char('|') + current;
            return vk::Variant::null();
        };
        Cds1().createDataSet({{QStringLiteral("VKI"), vk::FieldType::String, 38},
                              {QStringLiteral("FNote"), vk::FieldType::String, 40},
                              {QStringLiteral("FOther"), vk::FieldType::String, 40},
                              {QStringLiteral("FItem"), vk::FieldType::String, 40},
                              {QStringLiteral("FOrderInterID"), vk::FieldType::Integer},
                              {QStringLiteral("FSQLString"), vk::FieldType::Memo}});
        // A single header record, put in edit so that the editors' and tests' setValue calls apply
        // to it.
        Cds1().appendRecord({QStringLiteral("{M1}"), QString(), QString(), QString(), 0, QString()});
        Cds1().edit();
        note = Editor<vk::DbTextEdit>(QStringLiteral("FNote"), 10);
        other = Editor<vk::DbTextEdit>(QStringLiteral("FOther"), 40);
        // The item list "TC12" filtered by the combo's hint while open.
        itemList = &bill->AddDataSet(QStringLiteral("TC12"));
        itemList->createDataSet({{QStringLiteral("FItemID"), vk::FieldType::String, 10},
                                 {QStringLiteral("FName"), vk::FieldType::String, 20}});
        itemList->appendRecord({QStringLiteral("I1"), QStringLiteral("bolt")});
        itemList->appendRecord({QStringLiteral("I2"), QStringLiteral("nut")});
        // The combo shows FName for the FItemID stored in FItem, from itemList.
        item = Editor<vk::DbLookupCombo>(QStringLiteral("FItem"), 70);
        vk::ColumnLookup lookup;
        lookup.list = itemList;
        lookup.keyField = QStringLiteral("FItemID");
        lookup.resultField = QStringLiteral("FName");
        item->setLookup(lookup);
        item->setToolTip(QStringLiteral("FItemID='I2'"));
    }

public:
    vk::DataSet &Cds1() { return bill->Cds1(); }

    // Makes a header editor named "TE"+field, bound to Cds1's field at x 10 and the given y, and
    // registers it with the bill as a "String" editor.
    template <class E>
    E *Editor(const QString &field, int y)
    {
        auto *e = new E(&bill->P());
        e->setObjectName(QStringLiteral("TE") + field);
        e->setDataField(&Cds1(), field);
        e->move(10, y);
        bill->BindHeaderEditor(e, QStringLiteral("String"));
        return e;
    }

public:
    void Show()
    {
        bill->show();
        bill->activateWindow();
        // The bill is made the active window so that QTest key clicks reach its widgets.
        QApplication::setActiveWindow(bill.get());
    }

    // Lines with an item lookup column over "TCFItemID12" and a note column that F3 fills.
    vk::DataSet &ItemLines(const QStringList &names)
    {
        vk::DataSet &ds = Lines(QStringLiteral("Cdss"), names);
        // The dataset is closed so FItemID and ZPTYPE can be added to its definitions, then
        // recreated empty and refilled.
        ds.close();
        ds.fieldDefs().append(vk::FieldDef(QStringLiteral("FItemID"), vk::FieldType::String, 10));
        ds.fieldDefs().append(vk::FieldDef(QStringLiteral("ZPTYPE"), vk::FieldType::Integer));
        ds.createDataSet();
        for (int i = 0; i < names.size(); ++i)
            ds.appendRecord({QStringLiteral("{L-%1}").arg(i), QStringLiteral("{M1}"), i + 1, i, names[i], 1.0 + i,
                             vk::Variant::null(), vk::Variant::null(), QStringLiteral("I1"), 99});
        ds.mergeChangeLog();
        ds.tag = static_cast<int>(names.size());
        // The FItemID column's lookup list holds I1 and I2.
        lineList = &bill->AddDataSet(QStringLiteral("TCFItemID12"));
        lineList->createDataSet({{QStringLiteral("FItemID"), vk::FieldType::String, 10}});
        lineList->appendRecord({QStringLiteral("I1")});
        lineList->appendRecord({QStringLiteral("I2")});
        vk::DataGrid *grid = bill->FCdss;
        grid->setDataSet(&ds);
        grid->addFieldColumns();
        vk::GridColumn c = grid->columns().at(grid->columns().indexOfField(QStringLiteral("FItemID")));
        c.lookup.list = lineList;
        c.lookup.keyField = QStringLiteral("FItemID");
        grid->columns().set(grid->columns().indexOfField(QStringLiteral("FItemID")), c);
        vk::GridColumn n = grid->columns().at(grid->columns().indexOfField(QStringLiteral("FName")));
        // The FName column's script names Cds1's FNote as the value, with "<" and ">" as the texts
        // around it.
        n.script = QStringLiteral("F3Fill(LeftStr:<,FindField:FNote,FindTable:Cds1,RightStr:>);");
        grid->columns().set(grid->columns().indexOfField(QStringLiteral("FName")), n);
        // The first line is made current, matching the row 0 that At always uses.
        ds.first();
        return ds;
    }

public:
    // Moves to row 0 and the column bound to the field; an earlier row is never chosen.
    void At(const QString &field) { bill->FCdss->setCurrentCell(0, bill->FCdss->columns().indexOfField(field)); }

    KeysProxy keys;
    QStringList picks, copies;
    vk::Variant picked = vk::Variant::null();
    vk::DbTextEdit *note = nullptr, *other = nullptr;
    vk::DbLookupCombo *item = nullptr;
    vk::DataSet *itemList = nullptr, *lineList = nullptr;
};
