// The designer's property panel: what the current object shows (text, field, variable, display
// format), its font, alignment, border and place, and the current band's settings. Every edit
// is one undo step of the scene and applies to all selected objects.
#pragma once

#include "dataset/FieldType.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QGroupBox;
class QLineEdit;
class QSpinBox;

namespace vk {

class DesignerScene;
struct ReportObject;

class DesignerPropertyPanel : public QWidget {
    Q_OBJECT
public:
    // The type of a field named by an object (pipeline "" is the band's own); Unknown when unknown.
    using FieldTypeLookup = std::function<FieldType(const ReportObject &)>;

    DesignerPropertyPanel(DesignerScene *scene, QWidget *parent = nullptr);
    void setFieldTypeLookup(FieldTypeLookup lookup) { fieldType_ = std::move(lookup); }

    // Shows the current object and band again.
    void refresh();

private:
    void build();
    void buildPage(QLayout *layout);
    void applyFormat(const QString &text);
    void edit(const QString &what, const std::function<void(ReportObject &)> &change);

    DesignerScene *scene_;
    FieldTypeLookup fieldType_;
    bool loading_ = false;
    QGroupBox *objectBox_ = nullptr, *bandBox_ = nullptr;
    QLineEdit *text_ = nullptr, *pipeline_ = nullptr, *field_ = nullptr, *file_ = nullptr;
    QComboBox *format_ = nullptr, *variable_ = nullptr, *align_ = nullptr;
    QFontComboBox *font_ = nullptr;
    QDoubleSpinBox *fontSize_ = nullptr, *pen_ = nullptr, *x_ = nullptr, *y_ = nullptr, *w_ = nullptr, *h_ = nullptr;
    QCheckBox *bold_ = nullptr, *italic_ = nullptr, *border_ = nullptr, *wrap_ = nullptr;
    QDoubleSpinBox *bandHeight_ = nullptr;
    QSpinBox *rowsPerPage_ = nullptr;
    QCheckBox *stretch_ = nullptr, *fillBlank_ = nullptr, *pageBreak_ = nullptr;
    QDoubleSpinBox *pageWidth_ = nullptr, *pageHeight_ = nullptr;
    QDoubleSpinBox *margins_[4] = {}; // left, top, right, bottom
    QCheckBox *landscape_ = nullptr;
};

} // namespace vk
