// FooterTotals: the sums, counts and averages of the footer row over the dataset's visible rows.
// They are kept up to date change by change: an edited, inserted or removed row moves the totals
// by its own difference, so a total after one edit costs the same at 2 000 rows as at 200 000.
// Only a reset of the rows (new data, another filter or range) counts every row again.
//
// Each summed column keeps what every row added to it (one double per row), which is how a row's
// old value is known when the dataset reports it changed.
#pragma once

#include "grid/GridModel.h"

#include <QObject>

#include <vector>

namespace vk {

class FooterTotals : public QObject, private DataSetObserver {
    Q_OBJECT
public:
    explicit FooterTotals(GridModel *model, QObject *parent = nullptr);
    ~FooterTotals() override;

    // Sum, count or average of a column with such a footer; Null for an average of no value and
    // for other columns.
    Variant total(int column) const;
    // The footer text: the total in the footer pattern (else the column's), or a custom text.
    QString text(int column) const;
    // How often every row was counted again (a reset); for tests and benchmarks.
    int rescans() const { return rescans_; }

signals:
    void changed();

private:
    struct Acc {
        FooterKind kind = FooterKind::None;
        Field *field = nullptr;
        long double sum = 0;
        qint64 count = 0;
        std::vector<double> byRow; // what each row adds; NaN for nothing (Null or not shown)
        double pending = std::numeric_limits<double>::quiet_NaN(); // the row being inserted
    };
    void dataSetChanged(DataSet &ds, Change change, int position) override;
    void dataSetDestroyed(DataSet &ds) override;
    void attach();
    void columnChanged(int column);
    void rescan(bool announce = true);
    void setRow(Acc &a, quint32 row, double v);
    static double number(const Variant &v);
    Variant rowValue(const Acc &a, int position) const;

    GridModel *model_;
    DataSet *ds_ = nullptr;
    std::vector<Acc> accs_; // by column
    int rescans_ = 0;
};

} // namespace vk
