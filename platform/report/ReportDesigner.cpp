// The end-user report designer (see ReportDesigner.h).
#include "report/ReportDesigner.h"

#include "report/DesignerFieldList.h"
#include "report/DesignerPropertyPanel.h"
#include "report/DesignerToolBar.h"
#include "report/ReportError.h"
#include "report/ReportLayout.h"
#include "report/ReportPipelines.h"
#include "report/ReportTemplate.h"
#include "report/ReportViewer.h"

#include "forms/MessageBox.h"

#include <QDialog>
#include <QFileInfo>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace vk {

namespace {
const QString kCaption = QStringLiteral("报表设计");

ReportObject objectOf(ReportObjectKind kind, int placed)
{
    ReportObject o;
    o.kind = kind;
    // New objects step down and right, so several added in a row do not hide each other.
    o.x = 5.0 * (placed % 8);
    o.y = 0;
    o.width = 30, o.height = 6;
    switch (kind) {
    case ReportObjectKind::Text: o.text = QStringLiteral("文本"); break;
    case ReportObjectKind::Line: o.width = 50, o.height = 0; break;
    case ReportObjectKind::Box: o.height = 10; break;
    case ReportObjectKind::Picture: o.width = 20, o.height = 20; break;
    case ReportObjectKind::SystemVariable: o.variable = SystemVariable::PageOfCount; break;
    default: break;
    }
    return o;
}
} // namespace

ReportDesigner::ReportDesigner(QWidget *parent)
    : QWidget(parent)
    , scene_(new DesignerScene(this))
    , view_(new QGraphicsView(scene_))
    , fields_(new DesignerFieldList)
    , panel_(new DesignerPropertyPanel(scene_))
{
    view_->setObjectName(QStringLiteral("designView"));
    view_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    view_->setDragMode(QGraphicsView::RubberBandDrag);
    panel_->setFieldTypeLookup([this](const ReportObject &o) { return fieldTypeOf(o); });
    toolBar_ = buildDesignerToolBar(this);
    auto *split = new QSplitter;
    split->addWidget(fields_);
    split->addWidget(view_);
    split->addWidget(panel_);
    split->setStretchFactor(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolBar_);
    layout->addWidget(split);
    connect(fields_, &DesignerFieldList::fieldChosen, this,
            [this](const QString &pipeline, const QString &field) { addField(pipeline, field); });
    setReport(blankReport(QString()));
}

Report ReportDesigner::blankReport(const QString &pipeline)
{
    Report r;
    r.pipeline = pipeline;
    Band band;
    band.height = 10;
    r.pageHeader = band;
    band.height = 6;
    r.detail = band;
    band.height = 10;
    r.summary = band;
    r.pageFooter = band;
    return r;
}

void ReportDesigner::setPipelines(const ReportPipelines *pipelines, const QStringList &order)
{
    pipelines_ = pipelines;
    fields_->setPipelines(pipelines, order);
    panel_->refresh();
}

void ReportDesigner::setReport(const Report &report)
{
    scene_->setReport(report);
}

bool ReportDesigner::openFile(const QString &fileName)
{
    if (!QFileInfo::exists(fileName)) {
        fileName_ = fileName;
        setReport(blankReport(report().pipeline));
        return true;
    }
    try {
        setReport(loadReportTemplateFile(fileName));
        fileName_ = fileName;
        return true;
    } catch (const ReportError &e) {
        messageBox(e.message(), kCaption, MsgButtons::Ok, MsgIcon::Error, ModalResult::None, true, this);
        return false;
    }
}

bool ReportDesigner::save()
{
    try {
        if (fileName_.isEmpty())
            throw ReportError(QStringLiteral(u"模板没有可保存的文件名。"));
        // What the loader would refuse is never written.
        loadReportTemplate(saveReportTemplate(report()));
        saveReportTemplateFile(report(), fileName_);
    } catch (const ReportError &e) {
        messageBox(e.message(), kCaption, MsgButtons::Ok, MsgIcon::Error, ModalResult::None, true, this);
        return false;
    }
    scene_->undoStack()->setClean();
    emit saved(fileName_);
    return true;
}

QString ReportDesigner::pipelineOfBand(BandRef band) const
{
    using S = BandRef::Section;
    const bool sub = band.section == S::SubHeader || band.section == S::SubDetail || band.section == S::SubFooter;
    return sub ? report().subReports.value(band.index).pipeline : report().pipeline;
}

ObjectRef ReportDesigner::addObject(ReportObjectKind kind)
{
    const Band *band = bandOf(report(), scene_->currentBand());
    return scene_->addObject(objectOf(kind, band ? static_cast<int>(band->objects.size()) : 0));
}

ObjectRef ReportDesigner::addField(const QString &pipeline, const QString &field, ReportObjectKind kind)
{
    if (field.isEmpty())
        return {};
    const Band *band = bandOf(report(), scene_->currentBand());
    ReportObject o = objectOf(kind, band ? static_cast<int>(band->objects.size()) : 0);
    o.field = field;
    if (pipeline != pipelineOfBand(scene_->currentBand()))
        o.pipeline = pipeline;
    if (isNumericFieldType(fields_->typeOf(pipeline, field)))
        o.align = TextAlign::Right;
    return scene_->addObject(o);
}

FieldType ReportDesigner::fieldTypeOf(const ReportObject &o) const
{
    // The panel asks about the current object, the first selected one.
    const QList<ObjectRef> selected = scene_->selectedObjects();
    if (o.field.isEmpty() || selected.isEmpty())
        return FieldType::Unknown;
    const QString pipeline = o.pipeline.isEmpty() ? pipelineOfBand(selected.first().band) : o.pipeline;
    return fields_->typeOf(pipeline, o.field);
}

PreparedReport ReportDesigner::layout() const
{
    static const ReportPipelines none;
    return layoutReport(report(), pipelines_ ? *pipelines_ : none,
                        fileName_.isEmpty() ? QString() : QFileInfo(fileName_).path());
}

void ReportDesigner::showPreview()
{
    PreparedReport pages;
    try {
        pages = layout();
    } catch (const ReportError &e) {
        messageBox(e.message(), kCaption, MsgButtons::Ok, MsgIcon::Error, ModalResult::None, true, this);
        return;
    }
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("designPreview"));
    dialog.setWindowTitle(QStringLiteral("预览"));
    auto *viewer = new ReportViewer(&dialog);
    viewer->setReport(std::move(pages));
    viewer->setZoomMode(ReportViewer::ZoomMode::PageWidth);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(viewer);
    dialog.resize(900, 700);
    execModal(&dialog);
}

} // namespace vk
