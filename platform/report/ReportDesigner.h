// The end-user report designer: the bands of a template as sections of a page, objects placed,
// moved, resized and aligned on them, fields taken from the pipelines' field list, fonts,
// borders and display formats set in the property panel, every change undoable; the template
// saved to and loaded from its ".rtm" file, and a preview over the bound data.
//
//   ReportDesigner designer;
//   designer.setPipelines(&pipelines, {"ppDBPipeline1"});
//   designer.openFile(path);       // a missing file starts a new template saved under that name
//   designer.addField("ppDBPipeline1", "FAmount");
//   designer.save();
#pragma once

#include "report/DesignerScene.h"
#include "report/PreparedReport.h"

#include "dataset/FieldType.h"

#include <QWidget>

class QGraphicsView;
class QToolBar;

namespace vk {

class DesignerFieldList;
class DesignerPropertyPanel;
class ReportPipelines;

class ReportDesigner : public QWidget {
    Q_OBJECT
public:
    explicit ReportDesigner(QWidget *parent = nullptr);

    // The data the report reads: the field list shows it and the preview lays out over it.
    void setPipelines(const ReportPipelines *pipelines, const QStringList &order = {});
    // A new template: a page header, a detail band over `pipeline`, a summary and a page footer.
    static Report blankReport(const QString &pipeline);
    void setReport(const Report &report);
    const Report &report() const { return scene_->report(); }

    // Loads the template; a file that does not exist yet starts a blank one that save() writes
    // there. A damaged file is told in a message box and false returned; the file name is then
    // not taken, so saving cannot overwrite the file with something else.
    bool openFile(const QString &fileName);
    QString fileName() const { return fileName_; }
    void setFileName(const QString &fileName) { fileName_ = fileName; }
    // Writes the template to fileName(); the report is checked as the loader checks it first, so
    // a saved template always opens again. False (after a message) when it cannot be saved.
    bool save();
    bool isModified() const { return !scene_->undoStack()->isClean(); }

    // New objects go on the current band, selected; fields name their pipeline unless it is the
    // band's own.
    ObjectRef addObject(ReportObjectKind kind);
    ObjectRef addField(const QString &pipeline, const QString &field, ReportObjectKind kind = ReportObjectKind::Field);
    // The pipeline a band's rows come from ("" for none).
    QString pipelineOfBand(BandRef band) const;

    // The report laid out over the bound data (ReportError when it does not fit the data).
    PreparedReport layout() const;
    // Shows the layout in a viewer, modally; a layout error is told in a message box.
    void showPreview();

    DesignerScene *scene() const { return scene_; }
    QGraphicsView *view() const { return view_; }
    DesignerFieldList *fieldList() const { return fields_; }
    DesignerPropertyPanel *propertyPanel() const { return panel_; }
    QToolBar *toolBar() const { return toolBar_; }

signals:
    void saved(const QString &fileName);

private:
    FieldType fieldTypeOf(const ReportObject &object) const;

    DesignerScene *scene_;
    QGraphicsView *view_;
    DesignerFieldList *fields_;
    DesignerPropertyPanel *panel_;
    QToolBar *toolBar_;
    const ReportPipelines *pipelines_ = nullptr;
    QString fileName_;
};

} // namespace vk
