// The data contract between a print's packets and its template: the master
// packet feeds the pipeline "ppDBPipeline1" (user name "DBPipeline1"), detail
// packet i the pipeline "ppDBPipelin" + i. A detail with DMASVKI follows the
// master's VKI (lines in FEntryID order); in the preview the company row (the
// dataset with LTDName, LTDAddr and VKI) follows the later dataset that names
// its company by LTD.
#pragma once

#include "dataset/DataSet.h"
#include "dataset/Variant.h"
#include "report/ReportPipelines.h"

#include <memory>
#include <vector>

namespace lumeno {

inline const QString MasterPipeline = QStringLiteral("ppDBPipeline1");
inline const QString MasterPipelineUserName = QStringLiteral("DBPipeline1");
QString DetailPipeline(int index); // "ppDBPipelin" + index

class PreviewData {
public:
    // Copies of the master packet and of details 0 to detailCount - 1 (never more
    // than the list holds). PacketError when a packet cannot be loaded; a detail
    // that is no packet is refused the same way.
    void load(const vk::Variant &master, const vk::VariantList &details, int detailCount, bool companyLink);
    void close();

    vk::DataSet &master() { return master_; }
    int detailCount() const { return static_cast<int>(details_.size()); }
    vk::DataSet &detail(int index) { return *details_.at(index); }
    const vk::ReportPipelines &pipelines() const { return pipelines_; }

private:
    void linkToMaster(int index);

    vk::DataSet master_;
    std::vector<std::unique_ptr<vk::DataSet>> details_;
    vk::ReportPipelines pipelines_;
};

} // namespace lumeno
