// The designer's scene (see DesignerScene.h).
#include "report/DesignerScene.h"

#include "report/DesignerBandItem.h"
#include "report/DesignerObjectItem.h"

#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>

namespace vk {

namespace {
// Vertical space after each band's caption before the next band starts; rebuild() adds it under
// every band, the last one included.
constexpr double kBandGap = 6; // pixels between one band's caption and the next band

// Page width left for objects. A landscape page whose width is less than its height is turned
// first: 210 × 297 in landscape with 10 and 10 side margins gives 297 − 20 = 277. The result never
// drops below 10, even when the margins eat the whole page.
double printableWidth(const Report &r)
{
    double w = r.page.width, h = r.page.height;
    if (r.page.landscape && w < h)
        std::swap(w, h);
    return std::max(10.0, w - r.page.marginLeft - r.page.marginRight);
}

// Keeps an object inside its band (lines may be flat).
void fitInto(ReportObject &o, const Band &band, double width)
{
    // Lines may be 0 wide or 0 high. Other kinds keep at least one snap step in each direction,
    // and no object is wider than the printable width or taller than its band. Position is clamped
    // after size, so an object 300 wide on a 277 page becomes 277 wide at x = 0.
    const bool flat = o.kind == ReportObjectKind::Line;
    o.width = std::clamp(o.width, flat ? 0.0 : kDesignerSnapMm, width);
    o.height = std::clamp(o.height, flat ? 0.0 : kDesignerSnapMm, std::max(band.height, kDesignerSnapMm));
    o.x = std::clamp(o.x, 0.0, std::max(0.0, width - o.width));
    o.y = std::clamp(o.y, 0.0, std::max(0.0, band.height - o.height));
}
} // namespace

// One undo step: the whole report before and after. Reports are small, and a snapshot cannot
// get out of step with the model the way hand-written inverse edits can.
class DesignerSnapshot : public QUndoCommand {
public:
    // The selection before the step is read from the scene at construction. push() builds this
    // while the scene still shows the old state, so undo brings that selection back.
    DesignerSnapshot(DesignerScene *scene, QString what, Report before, Report after, QList<ObjectRef> selection,
                     bool alreadyShown)
        : QUndoCommand(std::move(what))
        , scene_(scene)
        , before_(std::move(before))
        , after_(std::move(after))
        , beforeSelection_(scene->selectedObjects())
        , selection_(std::move(selection))
        , skip_(alreadyShown)
    {}
    void undo() override { scene_->show(before_, beforeSelection_); }
    void redo() override
    {
        // QUndoStack::push calls redo() at once. After a drag that call only stores the model,
        // because the items already sit there. Clearing the flag makes any later redo, after an
        // undo, rebuild the scene in full.
        if (skip_) {
            // The items already stand where the step puts them (a drag): take the model only.
            skip_ = false;
            scene_->report_ = after_;
            emit scene_->changed();
            return;
        }
        scene_->show(after_, selection_);
    }

private:
    DesignerScene *scene_;
    Report before_, after_;
    QList<ObjectRef> beforeSelection_, selection_;
    bool skip_;
};

DesignerScene::DesignerScene(QObject *parent)
    : QGraphicsScene(parent)
{
    setBackgroundBrush(QColor(160, 160, 160));
    // Each step holds two copies of the report: a long session keeps the last few hundred.
    undo_.setUndoLimit(300);
    // While the scene is being rebuilt or reselected, the selection changes many times. Only
    // changes made outside that work are passed on as changed().
    connect(this, &QGraphicsScene::selectionChanged, this, [this] {
        if (!rebuilding_)
            emit changed();
    });
}

DesignerScene::~DesignerScene()
{
    // The base class deletes the items after this class's members are gone, and deleting a
    // selected item tells the selection change: nobody may hear it then.
    blockSignals(true);
    clear();
}

// The current band is kept if the new report still has it. Otherwise the default BandRef is used
// when the report has one, and failing that the first band. An empty report gives a default
// BandRef.
void DesignerScene::setReport(const Report &report)
{
    undo_.clear();
    const QList<BandRef> bands = reportBands(report);
    if (!bands.contains(currentBand_))
        currentBand_ = bands.contains(BandRef{}) ? BandRef{} : bands.value(0);
    show(report, {});
    undo_.setClean();
}

void DesignerScene::show(const Report &report, const QList<ObjectRef> &selection)
{
    report_ = report;
    rebuild(selection);
    emit changed();
}

void DesignerScene::rebuild(const QList<ObjectRef> &selection)
{
    // The flag keeps clear() and selectObjects() from firing changed() for each item. show() emits
    // once after the rebuild.
    rebuilding_ = true;
    clear();
    const double width = printableWidth(report_);
    double y = 0;
    // Bands stack from y = 0 in report order. Each band item's own height plus the gap gives the
    // next band's top, and objects become children of their band item so they move with it.
    for (const BandRef &ref : reportBands(report_)) {
        const Band &band = *bandOf(report_, ref);
        auto *section = new DesignerBandItem(ref, bandCaption(report_, ref), width, band.height);
        section->setPos(0, y);
        section->setCurrent(ref == currentBand_);
        addItem(section);
        for (int i = 0; i < band.objects.size(); ++i)
            new DesignerObjectItem(band.objects[i], i, section);
        y += section->boundingRect().height() + kBandGap;
    }
    setSceneRect(itemsBoundingRect().adjusted(-10, -10, 10, 10));
    selectObjects(selection);
    rebuilding_ = false;
}

void DesignerScene::push(const QString &what, const Report &after, const QList<ObjectRef> &selection, bool alreadyShown)
{
    // An edit that changes nothing leaves no undo step. This covers a click without a drag and a
    // move of an empty selection.
    if (after == report_)
        return;
    undo_.push(new DesignerSnapshot(this, what, report_, after, selection, alreadyShown));
}

DesignerBandItem *DesignerScene::bandItem(BandRef ref) const
{
    for (QGraphicsItem *item : items())
        if (item->type() == DesignerBandItem::Type && static_cast<DesignerBandItem *>(item)->ref() == ref)
            return static_cast<DesignerBandItem *>(item);
    return nullptr;
}

DesignerObjectItem *DesignerScene::itemOf(ObjectRef ref) const
{
    DesignerBandItem *band = bandItem(ref.band);
    if (!band)
        return nullptr;
    for (QGraphicsItem *child : band->childItems())
        if (child->type() == DesignerObjectItem::Type && static_cast<DesignerObjectItem *>(child)->index() == ref.index)
            return static_cast<DesignerObjectItem *>(child);
    return nullptr;
}

void DesignerScene::setCurrentBand(BandRef band)
{
    if (!bandOf(report_, band))
        return;
    if (DesignerBandItem *old = bandItem(currentBand_))
        old->setCurrent(false);
    currentBand_ = band;
    if (DesignerBandItem *now = bandItem(band))
        now->setCurrent(true);
    emit changed();
}

QList<ObjectRef> DesignerScene::selectedObjects() const
{
    QList<ObjectRef> out;
    // In band order and object order, so "the first selected" does not depend on the click order.
    for (const BandRef &ref : reportBands(report_))
        if (DesignerBandItem *band = bandItem(ref))
            for (QGraphicsItem *child : band->childItems())
                if (child->type() == DesignerObjectItem::Type && child->isSelected())
                    out.append({ref, static_cast<DesignerObjectItem *>(child)->index()});
    // Sorting by band order and then index gives a stable "first selected" for currentObject() and
    // alignSelected().
    std::sort(out.begin(), out.end(), [this](const ObjectRef &a, const ObjectRef &b) {
        const QList<BandRef> order = reportBands(report_);
        return a.band == b.band ? a.index < b.index : order.indexOf(a.band) < order.indexOf(b.band);
    });
    return out;
}

void DesignerScene::selectObjects(const QList<ObjectRef> &objects)
{
    // Saves the flag so that a call made from rebuild() stays quiet and leaves the flag set. A
    // direct call emits changed() once, after all items are selected.
    const bool quiet = rebuilding_;
    rebuilding_ = true;
    clearSelection();
    for (const ObjectRef &ref : objects)
        if (DesignerObjectItem *item = itemOf(ref))
            item->setSelected(true);
    rebuilding_ = quiet;
    if (!quiet)
        emit changed();
}

const ReportObject *DesignerScene::currentObject() const
{
    const QList<ObjectRef> selected = selectedObjects();
    if (selected.isEmpty())
        return nullptr;
    const Band *band = bandOf(report_, selected.first().band);
    return band ? &band->objects[selected.first().index] : nullptr;
}

ObjectRef DesignerScene::addObject(ReportObject object, std::optional<BandRef> band)
{
    // The current band is set before the push, so the rebuilt scene marks the target band as
    // current. A band missing from the report yields an ObjectRef with index −1 and no undo step.
    const BandRef target = band.value_or(currentBand_);
    Report after = report_;
    Band *b = bandOf(after, target);
    if (!b)
        return {};
    fitInto(object, *b, printableWidth(after));
    b->objects.append(object);
    const ObjectRef ref{target, static_cast<int>(b->objects.size()) - 1};
    currentBand_ = target;
    push(QStringLiteral("添加"), after, {ref});
    return ref;
}

void DesignerScene::removeSelected()
{
    QList<ObjectRef> selected = selectedObjects();
    Report after = report_;
    // Highest index first, so the others keep their places.
    std::sort(selected.begin(), selected.end(),
              [](const ObjectRef &a, const ObjectRef &b) { return a.index > b.index; });
    // Sorting by index alone is enough: removals in one band never shift indices in another.
    for (const ObjectRef &ref : selected)
        bandOf(after, ref.band)->objects.removeAt(ref.index);
    push(QStringLiteral("删除"), after, {});
}

void DesignerScene::moveSelected(double dxMm, double dyMm)
{
    const QList<ObjectRef> selected = selectedObjects();
    Report after = report_;
    const double width = printableWidth(after);
    for (const ObjectRef &ref : selected) {
        Band &band = *bandOf(after, ref.band);
        ReportObject &o = band.objects[ref.index];
        o.x += dxMm;
        o.y += dyMm;
        // Refitting stops an arrow-key move at the band edge instead of letting the object leave
        // it.
        fitInto(o, band, width);
    }
    push(QStringLiteral("移动"), after, selected);
}

void DesignerScene::alignSelected(Align align)
{
    const QList<ObjectRef> selected = selectedObjects();
    if (selected.size() < 2)
        return;
    Report after = report_;
    const double width = printableWidth(after);
    // The first object in band order is the reference and does not move. Right alignment with
    // first x = 10, width = 40 puts a 20-wide object at x = 30, so both right edges are at 50.
    const ReportObject first = bandOf(after, selected.first().band)->objects[selected.first().index];
    for (const ObjectRef &ref : selected.mid(1)) {
        Band &band = *bandOf(after, ref.band);
        ReportObject &o = band.objects[ref.index];
        switch (align) {
        case Align::Left: o.x = first.x; break;
        case Align::Top: o.y = first.y; break;
        case Align::Right: o.x = first.x + first.width - o.width; break;
        case Align::Bottom: o.y = first.y + first.height - o.height; break;
        case Align::SameWidth: o.width = first.width; break;
        case Align::SameHeight: o.height = first.height; break;
        }
        fitInto(o, band, width);
    }
    push(QStringLiteral("对齐"), after, selected);
}

void DesignerScene::editSelected(const QString &what, const std::function<void(ReportObject &)> &edit)
{
    const QList<ObjectRef> selected = selectedObjects();
    Report after = report_;
    const double width = printableWidth(after);
    for (const ObjectRef &ref : selected) {
        Band &band = *bandOf(after, ref.band);
        edit(band.objects[ref.index]);
        fitInto(band.objects[ref.index], band, width);
    }
    push(what, after, selected);
}

void DesignerScene::editReport(const QString &what, const std::function<void(Report &)> &edit)
{
    Report after = report_;
    edit(after);
    // If the edit removed the current band, the first remaining band becomes current.
    if (!bandOf(after, currentBand_)) {
        const QList<BandRef> bands = reportBands(after);
        currentBand_ = bands.value(0);
    }
    // Objects that a smaller band or page no longer holds are kept inside.
    const double width = printableWidth(after);
    for (const BandRef &ref : reportBands(after)) {
        Band &band = *bandOf(after, ref);
        for (ReportObject &o : band.objects)
            fitInto(o, band, width);
    }
    // Selected objects whose index no longer exists after the edit are dropped, so redo does not
    // select missing items.
    QList<ObjectRef> keep;
    for (const ObjectRef &ref : selectedObjects())
        if (const Band *b = bandOf(after, ref.band); b && ref.index < b->objects.size())
            keep.append(ref);
    push(what, after, keep);
}

void DesignerScene::commitItemGeometry()
{
    Report after = report_;
    bool bandsChanged = false;
    for (const BandRef &ref : reportBands(report_)) {
        DesignerBandItem *section = bandItem(ref);
        if (!section)
            continue;
        Band &band = *bandOf(after, ref);
        // Differences up to 0.06 mm count as rounding in the item's display, not as a resize.
        if (std::abs(band.height - section->heightMm()) > 0.06) {
            band.height = section->heightMm();
            bandsChanged = true;
        }
        for (QGraphicsItem *child : section->childItems()) {
            if (child->type() != DesignerObjectItem::Type)
                continue;
            auto *item = static_cast<DesignerObjectItem *>(child);
            ReportObject &o = band.objects[item->index()];
            // Values the item shows rounded are left as they are: a click is not a move.
            const QRectF g = item->geometryMm();
            auto take = [](double &value, double shown) {
                if (std::abs(value - shown) > 0.06)
                    value = shown;
            };
            take(o.x, g.x()), take(o.y, g.y()), take(o.width, g.width()), take(o.height, g.height());
        }
    }
    // A band of another height moves the bands below it: those are laid out again.
    push(bandsChanged ? QStringLiteral("区段高度") : QStringLiteral("移动"), after, selectedObjects(), !bandsChanged);
}

void DesignerScene::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // Items under the point come topmost first. Climbing from a clicked object to its parent band
    // makes a click on an object also pick its band. The band is set before the base class handles
    // selection.
    for (QGraphicsItem *item : items(event->scenePos())) {
        while (item && item->type() != DesignerBandItem::Type)
            item = item->parentItem();
        if (item) {
            setCurrentBand(static_cast<DesignerBandItem *>(item)->ref());
            break;
        }
    }
    QGraphicsScene::mousePressEvent(event);
}

void DesignerScene::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    // The base class finishes the drag or resize first, so the items hold their final geometry
    // when it is written back.
    QGraphicsScene::mouseReleaseEvent(event);
    commitItemGeometry();
}

void DesignerScene::keyPressEvent(QKeyEvent *event)
{
    // Arrow keys move the selection one snap step per press. Other keys go to the base class
    // unaccepted.
    const double step = kDesignerSnapMm;
    switch (event->key()) {
    case Qt::Key_Left: moveSelected(-step, 0); break;
    case Qt::Key_Right: moveSelected(step, 0); break;
    case Qt::Key_Up: moveSelected(0, -step); break;
    case Qt::Key_Down: moveSelected(0, step); break;
    case Qt::Key_Delete: removeSelected(); break;
    default: QGraphicsScene::keyPressEvent(event); return;
    }
    event->accept();
}

} // namespace vk
