// The designer's page: every band of the report as a section, its objects on it. The scene holds
// the report being designed; every change goes through the undo stack as one step, whether it
// comes from the mouse (move, resize), the keyboard (arrows, Delete), the tool bar or the
// property panel.
#pragma once

#include "report/DesignerBands.h"

#include <QGraphicsScene>
#include <QUndoStack>

#include <functional>

namespace vk {

class DesignerBandItem;
class DesignerObjectItem;

struct ObjectRef {
    BandRef band;
    int index = -1;
    friend bool operator==(const ObjectRef &, const ObjectRef &) = default;
};

class DesignerScene : public QGraphicsScene {
    Q_OBJECT
public:
    enum class Align { Left, Top, Right, Bottom, SameWidth, SameHeight };

    explicit DesignerScene(QObject *parent = nullptr);
    ~DesignerScene() override;

    // A new report to design: the undo history starts again.
    void setReport(const Report &report);
    const Report &report() const { return report_; }
    QUndoStack *undoStack() { return &undo_; }

    BandRef currentBand() const { return currentBand_; }
    void setCurrentBand(BandRef band);
    QList<ObjectRef> selectedObjects() const;
    void selectObjects(const QList<ObjectRef> &objects);
    // The first selected object; nullptr when nothing is selected.
    const ReportObject *currentObject() const;
    DesignerObjectItem *itemOf(ObjectRef ref) const;
    DesignerBandItem *bandItem(BandRef ref) const;

    // Each of these is one undo step. addObject puts the object on the band (the current band when
    // none is given), keeps it inside the band and selects it.
    ObjectRef addObject(ReportObject object, std::optional<BandRef> band = std::nullopt);
    void removeSelected();
    void moveSelected(double dxMm, double dyMm);
    // Lines the selection up with its first object.
    void alignSelected(Align align);
    void editSelected(const QString &what, const std::function<void(ReportObject &)> &edit);
    void editReport(const QString &what, const std::function<void(Report &)> &edit);

signals:
    // The report or the selection changed: panels show the current object again.
    void changed();

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend class DesignerSnapshot;
    void show(const Report &report, const QList<ObjectRef> &selection);
    void rebuild(const QList<ObjectRef> &selection);
    void push(const QString &what, const Report &after, const QList<ObjectRef> &selection, bool alreadyShown = false);
    void commitItemGeometry();

    Report report_;
    QUndoStack undo_;
    BandRef currentBand_;
    bool rebuilding_ = false;
};

} // namespace vk
