// A small order list and a grid over it, for the grid tests.
#pragma once

#include "grid/DataGrid.h"

#include <QApplication>
#include <QEvent>

#include <functional>

#include <gtest/gtest.h>

namespace vk::test {

inline void ensureGridApp()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "test_grid";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// Counts the paint events of the widgets it is installed on.
class PaintCount : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        count += e->type() == QEvent::Paint;
        return false;
    }
};

// ITEMS: CODE (key), NAME, UNIT. ORDERS: ID, ITEM (a CODE), QTY "#,##0.00", PRICE currency,
// KIND "A"/"B" shown as "Alpha"/"Beta", PAID, DAY, NOTE (a text edited as a date).
struct OrdersFixture : testing::Test {
    DataSet items, orders;

    void SetUp() override
    {
        ensureGridApp();
        items.createDataSet(
            {{"CODE", FieldType::String, 10}, {"NAME", FieldType::String, 30}, {"UNIT", FieldType::String, 4}});
        items.appendRecord({"P1", "Pencil", "pc"});
        items.appendRecord({"P2", "Paper", "box"});
        items.appendRecord({"R7", "Ruler", "pc"});
        items.appendRecord({"S3", "Stapler", "pc"});
        items.mergeChangeLog();
        orders.createDataSet({{"ID", FieldType::Integer, 0, true},
                              {"ITEM", FieldType::String, 10},
                              {"QTY", FieldType::Float},
                              {"PRICE", FieldType::Currency},
                              {"KIND", FieldType::String, 1},
                              {"PAID", FieldType::Boolean},
                              {"DAY", FieldType::Date},
                              {"NOTE", FieldType::String, 20}});
        orders.appendRecord({1, "P1", 1234.5, Variant::fromCurrency(2.5), "A", true, QDate(2024, 1, 2), "2024-01-05"});
        orders.appendRecord(
            {2, "R7", 3.0, Variant::fromCurrency(1.25), "B", false, QDate(2024, 1, 1), Variant::null()});
        orders.appendRecord({3, "P2", Variant::null(), Variant::fromCurrency(10), "A", false, QDate(2024, 1, 3), "x"});
        orders.mergeChangeLog();
        orders.fieldByName("QTY").setDisplayFormat(QStringLiteral("#,##0.00"));
    }

    // A change of one field of one row, to run on a dataset.
    static std::function<void(DataSet &)> editOf(int recNo, const char *field, Variant v)
    {
        return [=](DataSet &ds) {
            ds.setRecNo(recNo);
            ds.edit();
            ds.fieldByName(field).setValue(v);
            ds.post();
        };
    }

    // The grid's usual set-up over the orders.
    static QList<GridColumn> orderColumns(DataSet *items)
    {
        GridColumn id("ID", "No.", 40);
        GridColumn item("ITEM", "Item|Code", 60);
        item.lookup = ColumnLookup{items, "CODE", "CODE;NAME;UNIT", "NAME", {}, {}};
        GridColumn qty("QTY", "Item|Quantity", 80);
        qty.footer = FooterKind::Sum;
        GridColumn price("PRICE", "Price", 70);
        price.displayFormat = "0.00";
        price.footer = FooterKind::Avg;
        GridColumn kind("KIND", "Kind", 50);
        kind.keyList = {"A", "B"};
        kind.pickList = {"Alpha", "Beta"};
        kind.titleFilter = true;
        GridColumn paid("PAID", "Paid", 40);
        GridColumn day("DAY", "Day", 80);
        day.footer = FooterKind::Count;
        GridColumn note("NOTE", "Note", 80);
        note.script = "DateTime";
        return {id, item, qty, price, kind, paid, day, note};
    }
};

} // namespace vk::test
