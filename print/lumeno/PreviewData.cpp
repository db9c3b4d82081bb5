// Binding the print's packets to pipelines (see PreviewData.h).
#include "print/lumeno/PreviewData.h"

#include "dataset/Packet.h"

namespace lumeno {

namespace {
bool hasFields(const vk::DataSet &ds, std::initializer_list<const char *> names)
{
    for (const char *name : names)
        if (!ds.findField(QString::fromLatin1(name)))
            return false;
    return true;
}

void loadCopy(vk::DataSet &ds, const vk::Variant &packet, const QString &what)
{
    if (!packet.isBytes())
        throw vk::PacketError(QStringLiteral("%1 holds no data packet").arg(what));
    ds.setData(packet.toBytes());
}
} // namespace

QString DetailPipeline(int index)
{
    return QStringLiteral("ppDBPipelin") + QString::number(index);
}

void PreviewData::load(const vk::Variant &master, const vk::VariantList &details, int detailCount, bool companyLink)
{
    close();
    loadCopy(master_, master, MasterPipelineUserName);
    master_.name = QStringLiteral("CDS");
    pipelines_.bind(MasterPipeline, &master_);
    pipelines_.bind(MasterPipelineUserName, &master_);
    const int count = std::min<int>(std::max(detailCount, 0), static_cast<int>(details.size()));
    int company = -1;
    for (int i = 0; i < count; ++i) {
        auto ds = std::make_unique<vk::DataSet>();
        loadCopy(*ds, details.at(i), DetailPipeline(i));
        ds->name = QStringLiteral("CDS") + QString::number(i);
        pipelines_.bind(DetailPipeline(i), ds.get());
        details_.push_back(std::move(ds));
        linkToMaster(i);
        if (!companyLink)
            continue;
        vk::DataSet &d = *details_.back();
        if (hasFields(d, {"LTDName", "LTDAddr", "VKI"}))
            company = i;
        // A company row that itself names a company by LTD is not made its own detail.
        else if (company >= 0 && d.findField(QStringLiteral("LTD")))
            pipelines_.link(DetailPipeline(company), DetailPipeline(i), QStringLiteral("LTD"), QStringLiteral("VKI"));
    }
}

void PreviewData::linkToMaster(int index)
{
    vk::DataSet &d = *details_.at(index);
    if (!d.findField(QStringLiteral("DMASVKI")) || !master_.findField(QStringLiteral("VKI")))
        return;
    pipelines_.link(DetailPipeline(index), MasterPipeline, QStringLiteral("VKI"),
                    d.findField(QStringLiteral("FEntryID")) ? QStringLiteral("DMASVKI;FEntryID")
                                                            : QStringLiteral("DMASVKI"));
}

void PreviewData::close()
{
    for (auto &d : details_) {
        d->setMasterSource(nullptr);
        d->close();
    }
    details_.clear();
    master_.close();
    pipelines_ = vk::ReportPipelines();
}

} // namespace lumeno
