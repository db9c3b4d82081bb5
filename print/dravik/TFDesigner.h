// The design tool's window: a small dialog with one button that opens the report designer on
// the template named by ReportFile, over the data files named by SaveExcelFile. The master file
// feeds "ppDBPipeline1" (dataset "CDS"), detail file n feeds "ppDBPipelin" + n (dataset
// "CDS" + n), linked to the master by DMASVKI = VKI as the print preview links them.
#pragma once

#include "report/ReportPipelines.h"

#include <QDialog>

#include <memory>
#include <vector>

class QPushButton;

namespace vk {

class DataSet;
class ReportDesignerDialog;

class TFDesigner : public QDialog {
    Q_OBJECT
public:
    // Reads the data files and the template; a data file that cannot be read throws (DataSetError,
    // PacketError) out of the constructor.
    explicit TFDesigner(QWidget *parent = nullptr);
    ~TFDesigner() override;

    // "CDS" or "CDS" + n; nullptr when there is no such dataset.
    DataSet *dataSet(const QString &name) const;
    int detailCount() const { return static_cast<int>(details_.size()); }
    const ReportPipelines &pipelines() const { return pipelines_; }
    ReportDesignerDialog *designer() const { return ppDesigner1; }

    void Button1Click();

private:
    std::unique_ptr<DataSet> CDS;
    std::vector<std::unique_ptr<DataSet>> details_;
    ReportPipelines pipelines_;
    ReportDesignerDialog *ppDesigner1 = nullptr;
    QPushButton *Button1 = nullptr;
};

} // namespace vk
