// The demo's data-interface package: a form that shows the file name the
// client hands over and reads the item list through the server interface.
#include "TFDataImport.h"

#include "dataset/Packet.h"
#include "print/UnitPub.h"
#include "serverapi/PackageForms.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

// Each child widget is created with the dialog as its parent, so Qt deletes them together with it.
// The object names let other code find a widget by name. No data is read while the dialog is being
// built.
TFDataImport::TFDataImport(QWidget *owner)
    : QDialog(owner)
{
    setObjectName(QStringLiteral("FDataImport"));
    setWindowTitle(QStringLiteral(u"数据接口"));
    // The client hands this hint over as the file the form works with.
    setToolTip(QStringLiteral("DataImport.xlsx"));
    auto *layout = new QVBoxLayout(this);
    LFile = new QLabel(this);
    LFile->setObjectName(QStringLiteral("LFile"));
    layout->addWidget(LFile);
    BQuery = new QPushButton(QStringLiteral(u"读取物料"), this);
    BQuery->setObjectName(QStringLiteral("BQuery"));
    layout->addWidget(BQuery);
    Grid = new QTableWidget(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(Grid, 1);
    LCount = new QLabel(this);
    LCount->setObjectName(QStringLiteral("LCount"));
    layout->addWidget(LCount);
    // A click of the button is the only thing that starts a read.
    connect(BQuery, &QPushButton::clicked, this, &TFDataImport::ReadItems);
}

// The label is filled each time the dialog is shown, not in the constructor. It therefore shows
// whatever value SaveExcelFile holds at show time.
void TFDataImport::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    LFile->setText(QStringLiteral(u"文件：") + SaveExcelFile);
}

void TFDataImport::ReadItems()
{
    // The grid is emptied before anything else. A failed or unconnected read then leaves an empty
    // grid, not the previous list.
    Grid->clear();
    Grid->setRowCount(0);
    if (!IVK) {
        LCount->setText(QStringLiteral(u"未连接服务器"));
        return;
    }
    vk::Packet packet;
    try {
        const vk::Variant data = IVK->OpenData(QStringLiteral("select FNumber, FName from Item order by FNumber"));
        // An answer that is not bytes leaves the packet empty. The grid then ends with no columns,
        // and the count shows 0.
        if (data.isBytes())
            packet = vk::readPacket(data.toBytes());
    } catch (const std::exception &e) {
        LCount->setText(QString::fromUtf8(e.what()));
        return;
    }
    Grid->setColumnCount(int(packet.fields.size()));
    QStringList titles;
    for (const auto &field : packet.fields)
        titles << field.name;
    Grid->setHorizontalHeaderLabels(titles);
    Grid->setRowCount(int(packet.rows.size()));
    // Cells are filled up to each row's own value count, so a short row leaves its last cells
    // empty.
    for (int r = 0; r < packet.rows.size(); ++r)
        for (int c = 0; c < packet.rows[r].values.size(); ++c)
            Grid->setItem(r, c, new QTableWidgetItem(packet.rows[r].values[c].toString()));
    LCount->setText(QStringLiteral(u"共 %1 行").arg(packet.rows.size()));
}

namespace {
QDialog *createDataImport(QWidget *owner)
{
    return new TFDataImport(owner);
}
} // namespace

// Maps the class name "TFDataImport" to the factory above. extern "C" keeps the exported symbol
// name unmangled.
extern "C" ZELVO_PACKAGE_EXPORT void RegisterPackageForms(IPackageRegistry &registry)
{
    registry.RegisterClass("TFDataImport", &createDataImport);
}
