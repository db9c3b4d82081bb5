// The demo's data-interface form.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;

class TFDataImport : public QDialog {
    Q_OBJECT
public:
    explicit TFDataImport(QWidget *owner);

    QLabel *LFile;
    QPushButton *BQuery;
    QTableWidget *Grid;
    QLabel *LCount;

    // Reads the item list through the server interface into the grid.
    void ReadItems();

protected:
    void showEvent(QShowEvent *event) override;
};
