// The designer's tool bar (see DesignerToolBar.h).
#include "report/DesignerToolBar.h"

#include "report/DesignerFieldList.h"
#include "report/ReportDesigner.h"

#include <QGraphicsView>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidgetItem>

namespace vk {

namespace {
QAction *action(QToolBar *bar, const char *name, const QString &text, std::function<void()> run)
{
    QAction *a = bar->addAction(text);
    a->setObjectName(QLatin1StringView(name));
    // The bar is the connection's context, so the handler is dropped together with the bar.
    QObject::connect(a, &QAction::triggered, bar, std::move(run));
    return a;
}

QString sectionCaption(BandRef::Section s)
{
    // A throwaway report with only this section switched on lets bandCaption name the section's
    // first band, without needing the report being designed.
    Report probe;
    setSection(probe, s, true);
    return bandCaption(probe, {s, 0});
}
} // namespace

QToolBar *buildDesignerToolBar(ReportDesigner *d)
{
    auto *bar = new QToolBar;
    bar->setObjectName(QStringLiteral("designToolBar"));
    DesignerScene *scene = d->scene();
    action(bar, "actSave", QStringLiteral("保存"), [d] { d->save(); })->setShortcut(QKeySequence::Save);
    // The undo stack's own actions enable and disable themselves and carry the name of the next
    // step.
    QAction *undo = scene->undoStack()->createUndoAction(bar, QStringLiteral("撤销"));
    undo->setObjectName(QStringLiteral("actUndo"));
    undo->setShortcut(QKeySequence::Undo);
    QAction *redo = scene->undoStack()->createRedoAction(bar, QStringLiteral("重做"));
    redo->setObjectName(QStringLiteral("actRedo"));
    redo->setShortcut(QKeySequence::Redo);
    bar->addAction(undo);
    bar->addAction(redo);
    bar->addSeparator();

    using K = ReportObjectKind;
    action(bar, "actText", QStringLiteral("文本"), [d] { d->addObject(K::Text); });
    // Field, sum and picture take the field picked in the field list.
    auto fromList = [d](K kind) {
        // With no field picked, a picture is still added without a field, while a field or sum
        // button does nothing.
        return [d, kind] {
            const auto [pipeline, field] = d->fieldList()->currentField();
            if (!field.isEmpty())
                d->addField(pipeline, field, kind);
            else if (kind == K::Picture)
                d->addObject(kind);
        };
    };
    action(bar, "actField", QStringLiteral("字段"), fromList(K::Field));
    action(bar, "actSum", QStringLiteral("合计"), fromList(K::Sum));
    action(bar, "actSystem", QStringLiteral("系统变量"), [d] { d->addObject(K::SystemVariable); });
    action(bar, "actLine", QStringLiteral("线"), [d] { d->addObject(K::Line); });
    action(bar, "actBox", QStringLiteral("框"), [d] { d->addObject(K::Box); });
    action(bar, "actPicture", QStringLiteral("图片"), fromList(K::Picture));
    action(bar, "actDelete", QStringLiteral("删除"), [scene] { scene->removeSelected(); });
    bar->addSeparator();

    using A = DesignerScene::Align;
    const std::pair<const char *, std::pair<QString, A>> aligns[] = {
        {"actAlignLeft", {QStringLiteral("左对齐"), A::Left}},
        {"actAlignTop", {QStringLiteral("上对齐"), A::Top}},
        {"actAlignRight", {QStringLiteral("右对齐"), A::Right}},
        {"actAlignBottom", {QStringLiteral("下对齐"), A::Bottom}},
        {"actSameWidth", {QStringLiteral("同宽"), A::SameWidth}},
        {"actSameHeight", {QStringLiteral("同高"), A::SameHeight}},
    };
    for (const auto &[name, what] : aligns)
        action(bar, name, what.first, [scene, a = what.second] { scene->alignSelected(a); });
    bar->addSeparator();

    // The page's bands, switched on and off.
    auto *menu = new QMenu(bar);
    for (BandRef::Section s : optionalSections()) {
        QAction *a = menu->addAction(sectionCaption(s));
        a->setCheckable(true);
        // The bool is the action's new checked state, so one click switches the section on or off
        // as one undo step.
        QObject::connect(a, &QAction::triggered, bar, [scene, s](bool on) {
            scene->editReport(QStringLiteral("区段"), [&](Report &r) { setSection(r, s, on); });
        });
        // Undo can change the sections at any time, so the checks are read from the scene's report
        // each time the menu opens.
        QObject::connect(menu, &QMenu::aboutToShow, a,
                         [a, scene, s] { a->setChecked(hasSection(scene->report(), s)); });
    }
    auto *bands = new QToolButton(bar);
    bands->setObjectName(QStringLiteral("btnBands"));
    bands->setText(QStringLiteral("区段"));
    bands->setMenu(menu);
    bands->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(bands);
    // Sub-reports over the pipeline picked in the field list, groups by the field picked there.
    action(bar, "actSubReport", QStringLiteral("子报表"), [d, scene] {
        QTreeWidgetItem *item = d->fieldList()->currentItem();
        // Climbs to the top-level item, which names a pipeline, whether a field or the pipeline
        // itself is picked. The report's own pipeline gets no sub-report.
        while (item && item->parent())
            item = item->parent();
        if (!item || item->text(0) == scene->report().pipeline)
            return;
        BandRef added;
        scene->editReport(QStringLiteral("子报表"), [&](Report &r) { added = addSubReport(r, item->text(0)); });
        // setCurrentBand ignores a band the report does not hold, for example when the edit added
        // nothing.
        scene->setCurrentBand(added);
    });
    action(bar, "actGroup", QStringLiteral("分组"), [d, scene] {
        const auto [pipeline, field] = d->fieldList()->currentField();
        // Groups are only made on fields of the report's own pipeline.
        if (field.isEmpty() || pipeline != scene->report().pipeline)
            return;
        BandRef added;
        scene->editReport(QStringLiteral("分组"), [&](Report &r) { added = addGroup(r, field); });
        scene->setCurrentBand(added);
    });
    action(bar, "actRemoveBand", QStringLiteral("删除区段"), [scene] {
        const BandRef band = scene->currentBand();
        // If the removed band was current, editReport makes the first remaining band current.
        scene->editReport(QStringLiteral("删除区段"), [band](Report &r) { removeSection(r, band); });
    });
    action(bar, "actZoomIn", QStringLiteral("放大"), [d] {
        // 1.25 and 0.8 multiply to 1, so zooming in and then out returns to the same scale.
        d->view()->scale(1.25, 1.25);
    })->setShortcut(QKeySequence::ZoomIn);
    action(bar, "actZoomOut", QStringLiteral("缩小"), [d] {
        d->view()->scale(0.8, 0.8);
    })->setShortcut(QKeySequence::ZoomOut);
    action(bar, "actPreview", QStringLiteral("预览"), [d] { d->showPreview(); });
    return bar;
}

} // namespace vk
