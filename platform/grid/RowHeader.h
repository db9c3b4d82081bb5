// RowHeader: the column at the left of a grid's rows: the record number and, as an option, a
// check box per row. Checks belong to records (bookmarks), so they stay with their rows through
// sorting and filtering.
#pragma once

#include "dataset/DataSet.h"

#include <QHeaderView>
#include <QSet>

namespace vk {

class GridModel;

class RowHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit RowHeader(QWidget *parent = nullptr);

    void setGridModel(GridModel *model);
    void setShowNumbers(bool on);
    bool showNumbers() const { return numbers_; }
    void setShowCheckBoxes(bool on);
    bool showCheckBoxes() const { return checkBoxes_; }

    bool isChecked(Bookmark record) const { return checked_.contains(record.row); }
    void setChecked(Bookmark record, bool on);
    // A row of the grid: whether it holds a record that can be ticked, whether it is ticked, and
    // ticking it or taking its tick away as a click on its box does.
    bool isCheckableRow(int row) const { return recordAt(row).isValid(); }
    bool isRowChecked(int row) const { return isChecked(recordAt(row)); }
    void toggleRow(int row);
    // Checked records that still show, in row order.
    QList<Bookmark> checkedRecords() const;
    void clearChecks();
    // The check box area of a row, in header coordinates.
    QRect checkBoxRect(int row) const;

    QSize sizeHint() const override;

signals:
    // The user ticked a row's box or took its tick away.
    void checkToggled(int row, bool checked);
    // Any change of a row's tick, the user's or the program's.
    void checkChanged(int row, bool checked);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent *e) override;

private:
    Bookmark recordAt(int row) const;
    // The width of a record number's text in the header's font.
    int numberWidth(const QString &text) const;

    GridModel *grid_ = nullptr;
    bool numbers_ = true;
    bool checkBoxes_ = false;
    QSet<quint32> checked_;
    struct Measured {
        QString text;
        QFont font;
        int dpi = 0;
        int width = 0;
    };
    mutable Measured measured_;
};

} // namespace vk
