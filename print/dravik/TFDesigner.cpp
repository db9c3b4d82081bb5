// The design tool's window (see TFDesigner.h).
#include "dravik/TFDesigner.h"

#include "print/DravikCommandLine.h"
#include "print/UnitPub.h"

#include "dataset/DataSet.h"
#include "forms/ModalHook.h"
#include "report/ReportDesigner.h"
#include "report/ReportDesignerDialog.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace vk {

namespace {
const QString kMaster = QStringLiteral("ppDBPipeline1");
}

TFDesigner::TFDesigner(QWidget *parent)
    : QDialog(parent)
    , CDS(std::make_unique<DataSet>())
{
    setObjectName(QStringLiteral("FDesigner"));
    setWindowTitle(QStringLiteral("设计"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    Button1 = new QPushButton(QStringLiteral("设计"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Button1);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(Button1, &QPushButton::clicked, this, &TFDesigner::Button1Click);

    const DravikDataFiles files = splitDravikDataFiles(SaveExcelFile);
    CDS->name = QStringLiteral("CDS");
    CDS->loadFromFile(files.master);
    pipelines_.bind(kMaster, CDS.get());
    QStringList order{kMaster};
    for (int n = 0; n < files.details.size(); ++n) {
        auto ds = std::make_unique<DataSet>();
        ds->name = QStringLiteral("CDS%1").arg(n);
        ds->loadFromFile(files.details[n]);
        const QString pipeline = QStringLiteral("ppDBPipelin%1").arg(n);
        pipelines_.bind(pipeline, ds.get());
        order.append(pipeline);
        if (ds->findField(QStringLiteral("DMASVKI")) && CDS->findField(QStringLiteral("VKI"))) {
            const bool entries = ds->findField(QStringLiteral("FEntryID")) != nullptr;
            pipelines_.link(pipeline, kMaster, QStringLiteral("VKI"),
                            entries ? QStringLiteral("DMASVKI;FEntryID") : QStringLiteral("DMASVKI"));
        }
        details_.push_back(std::move(ds));
    }

    ppDesigner1 = new ReportDesignerDialog(this);
    ReportDesigner *designer = ppDesigner1->designer();
    designer->setPipelines(&pipelines_, order);
    // A template that does not exist yet is designed from a blank one and saved under its name.
    designer->setReport(ReportDesigner::blankReport(kMaster));
    designer->openFile(ReportFile);
}

TFDesigner::~TFDesigner() = default;

DataSet *TFDesigner::dataSet(const QString &name) const
{
    if (CDS->name == name)
        return CDS.get();
    for (const auto &ds : details_)
        if (ds->name == name)
            return ds.get();
    return nullptr;
}

void TFDesigner::Button1Click()
{
    execModal(ppDesigner1);
}

} // namespace vk
