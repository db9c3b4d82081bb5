// Painting extras and per-column editors (see GridDelegate.h).
#include "grid/GridDelegate.h"

#include "grid/DataGrid.h"
#include "grid/LookupDropDown.h"

#include "dataset/models/QtValue.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTextLayout>

#include <functional>
#include <optional>

namespace vk {

namespace {
const char *const kOriginal = "gridOriginalValue";
} // namespace

GridDelegate::GridDelegate(DataGrid *grid)
    : QStyledItemDelegate(grid)
    , grid_(grid)
{}

void GridDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (option->backgroundBrush.style() != Qt::NoBrush)
        return; // the window's colour wins
    const QPalette &pal = grid_->palette();
    if (grid_->rowHighlight() && index.row() == grid_->currentIndex().row())
        option->backgroundBrush = pal.color(QPalette::Highlight).lighter(185);
    else if (grid_->hotTrack() && index.row() == grid_->hotRow())
        option->backgroundBrush = pal.color(QPalette::Highlight).lighter(205);
}

namespace {

// The text of a plain Fusion cell, drawn as the style draws it but laid out once: the style lays
// the text out to see whether it must be cut short, then lays the text it settled on out again
// to draw it.
class CellText {
public:
    // False for a text of several lines (wrapped or not) or one whose parts are chosen by width:
    // the style draws those.
    bool lay(const QStyleOptionViewItem &opt, const QStyle *style)
    {
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, opt.widget) + 1;
        textRect_ = opt.rect.adjusted(margin, 0, -margin, 0);
        option_.setWrapMode(opt.features & QStyleOptionViewItem::WrapText ? QTextOption::WordWrap
                                                                          : QTextOption::ManualWrap);
        option_.setTextDirection(opt.direction);
        option_.setAlignment(QStyle::visualAlignment(opt.direction, opt.displayAlignment));
        QTextLayout &layout = layout_.emplace(opt.text, opt.font);
        layout.setTextOption(option_);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(textRect_.width());
        line.setPosition(QPointF(0, 0));
        const bool oneLine = !layout.createLine().isValid();
        layout.endLayout();
        if (!oneLine)
            return false;
        // Placed as the style places it: the text's box aligned in the cell, at the cell's left.
        const QRect placed = QStyle::alignedRect(Qt::LayoutDirectionAuto, opt.displayAlignment,
                                                 layout.boundingRect().size().toSize(), textRect_);
        if (line.height() + placed.top() <= textRect_.top())
            return false; // the style leaves such a line out
        at_ = QPointF(textRect_.x(), placed.top());
        cut_ = line.naturalTextWidth() > textRect_.width();
        // Length variants: the style picks one by width.
        return !(cut_ && opt.text.contains(QChar(0x9c)));
    }

    void draw(QPainter *painter, const QStyleOptionViewItem &opt)
    {
        QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
            group = QPalette::Inactive;
        painter->setPen(
            opt.palette.color(group, opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        if (!cut_) {
            layout_->draw(painter, at_);
            return;
        }
        QTextLayout elided(QFontMetrics(opt.font).elidedText(opt.text, opt.textElideMode, textRect_.width()), opt.font);
        elided.setTextOption(option_);
        elided.beginLayout();
        qreal height = 0;
        for (QTextLine line = elided.createLine(); line.isValid(); line = elided.createLine()) {
            line.setLineWidth(textRect_.width());
            line.setPosition(QPointF(0, height));
            height += line.height();
        }
        elided.endLayout();
        elided.draw(painter, at_);
    }

private:
    QRect textRect_;
    QTextOption option_;
    std::optional<QTextLayout> layout_;
    QPointF at_;
    bool cut_ = false;
};

} // namespace

void GridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    // Fusion lays a plain text cell out (text only, left to right, the whole cell selected) in
    // the cell's rectangle whatever the text's size: it paints the background, then the text
    // clipped to the cell, and that is done here alike with the text laid out once.
    // Any other style, a check box, an icon, the focus frame or an open editor keeps the plain
    // path.
    constexpr auto extras = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration;
    if (opt.showDecorationSelected && !(opt.features & extras) && opt.direction == Qt::LeftToRight &&
        opt.decorationPosition == QStyleOptionViewItem::Left &&
        style->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0) {
        CellText text;
        if (!(opt.state & (QStyle::State_HasFocus | QStyle::State_Editing)) &&
            (opt.text.isEmpty() || text.lay(opt, style))) {
            painter->save();
            painter->setClipRect(opt.rect);
            style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
            if (!opt.text.isEmpty())
                text.draw(painter, opt);
            painter->restore();
            return;
        }
        // The style measures the text for its place, which plays no part in such a cell: a cell
        // without its display flag skips that and paints the same.
        opt.features &= ~QStyleOptionViewItem::HasDisplay;
    }
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
}

QWidget *GridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QWidget *editor = editorFor(parent, option, index);
    if (!editor)
        return nullptr;
    // Known by its column's title to assistive tools, and found inside its cell by the grid's.
    const QString caption = index.model()->headerData(index.column(), Qt::Horizontal).toString();
    editor->setAccessibleName(caption);
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        // On Linux a combo's accessible name is its value; its caption comes from the label
        // whose buddy it is, here one that is never shown.
        auto *label = new QLabel(caption, parent);
        label->hide();
        label->setBuddy(combo);
        connect(combo, &QObject::destroyed, label, &QObject::deleteLater);
    }
    editor_ = editor;
    editorIndex_ = index;
    return editor;
}

QWidget *GridDelegate::editorAt(const QModelIndex &index) const
{
    return editor_ && !editor_->isHidden() && index.isValid() && editorIndex_ == index ? editor_.data() : nullptr;
}

QWidget *GridDelegate::editorFor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const GridModel &model = *grid_->gridModel();
    const int column = index.column();
    const GridColumn &c = model.columns()->at(column);
    Field *f = model.fieldAt(column);
    if (!f)
        return nullptr;
    if (c.hasKeyList()) {
        auto *combo = new QComboBox(parent);
        combo->addItems(c.pickList);
        return combo;
    }
    if (const ColumnLookup l = model.lookupOf(column); l.isSet())
        return new LookupEditor(l, grid_->columnWidth(column), parent);
    const bool dateTime = f->dataType() == FieldType::DateTime;
    if (isDateFieldType(f->dataType()) || (c.editsAsDate() && isTextFieldType(f->dataType()))) {
        QDateTimeEdit *edit = f->dataType() == FieldType::Time ? new QTimeEdit(parent)
                              : dateTime                       ? new QDateTimeEdit(parent)
                                                               : new QDateEdit(parent);
        edit->setDisplayFormat(f->dataType() == FieldType::Time ? QStringLiteral("hh:mm:ss")
                               : dateTime                       ? QStringLiteral("yyyy-MM-dd hh:mm:ss")
                                                                : QStringLiteral("yyyy-MM-dd"));
        edit->setCalendarPopup(f->dataType() != FieldType::Time);
        edit->setTimeSpec(Qt::UTC); // the stored wall clock as it is, in any zone
        return edit;
    }
    if (isNumericFieldType(f->dataType()) || isTextFieldType(f->dataType())) {
        auto *line = new QLineEdit(parent);
        line->setFrame(false);
        if (isTextFieldType(f->dataType()) && f->size() > 0)
            line->setMaxLength(f->size());
        return line;
    }
    return QStyledItemDelegate::createEditor(parent, option, index);
}

void GridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const GridModel &model = *grid_->gridModel();
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        combo->setCurrentIndex(combo->findText(index.data(Qt::EditRole).toString()));
    } else if (auto *lookup = qobject_cast<LookupEditor *>(editor)) {
        Field *target = model.targetField(index.column());
        lookup->setKey(target ? model.cellValue(index.row(), *target) : Variant::null());
    } else if (auto *date = qobject_cast<QDateTimeEdit *>(editor)) {
        const QVariant v = index.data(Qt::EditRole);
        if (v.metaType().id() == QMetaType::QDate)
            date->setDate(v.toDate().isValid() ? v.toDate() : QDate::currentDate());
        else if (v.isValid())
            date->setDateTime(v.toDateTime());
        else
            date->setDateTime(QDateTime(QDate::currentDate(), QTime(0, 0), Qt::UTC));
        date->setProperty(kOriginal, date->dateTime());
    } else if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        Field *f = model.fieldAt(index.column());
        // Numbers are edited as shown (pattern and all); texts as they are.
        line->setText(f && isNumericFieldType(f->dataType()) ? model.displayText(index.row(), index.column())
                                                             : index.data(Qt::EditRole).toString());
        line->selectAll();
    } else {
        QStyledItemDelegate::setEditorData(editor, index);
    }
}

namespace {

// Runs the column's update-data hook; false when the hook took the store over.
bool RunUpdateData(const GridColumn &c, UpdateData &u)
{
    if (!c.onUpdateData)
        return true;
    c.onUpdateData(u);
    return !u.handled;
}

// The hook and what it runs read and write the dataset's current row: that must be the row the
// editor stands on, whichever way the edit ends. False when the dataset cannot go there.
bool OnEditedRow(GridModel &grid, int row)
{
    DataSet *ds = grid.dataSet();
    if (!ds || row == grid.insertRow() || ds->state() == DataSetState::Insert)
        return true;
    const int position = grid.toDataSet(row);
    if (ds->recNo() - 1 == position)
        return true;
    try {
        ds->setRecNo(position + 1);
    } catch (const std::exception &) {
        return false;
    }
    return ds->recNo() - 1 == position;
}

} // namespace

void GridDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    GridModel &grid = *grid_->gridModel();
    // A copy: the hook may change the columns.
    const GridColumn c = grid.columns()->at(index.column());
    // A new line the hook posts (a formula feeding a total) stays where the user types.
    grid.setPostNewRowInPlace(true);
    struct InPlaceOff {
        GridModel &grid;
        ~InPlaceOff() { grid.setPostNewRowInPlace(false); }
    } inPlaceOff{grid};
    // Only an editor with something to store moves the dataset to its row.
    const auto run = [&](UpdateData &u) { return OnEditedRow(grid, index.row()) && RunUpdateData(c, u); };
    // What the hook left to store: the text it asks for, or the value when it changed it.
    auto store = [&](const UpdateData &u, const Variant &entered, const std::function<void()> &asEntered) {
        Field *target = grid.targetField(index.column());
        if (u.useText)
            model->setData(index, u.text);
        else if (target && !(u.value == entered))
            grid.setFieldValue(index.row(), *target, u.value);
        else
            asEntered();
    };
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        // A key-list column's entered value is the key of the text picked.
        const Variant entered(c.hasKeyList() ? c.keyFor(combo->currentText()) : combo->currentText());
        UpdateData u{combo->currentText(), entered};
        if (run(u))
            store(u, entered, [&] { model->setData(index, combo->currentText()); });
    } else if (auto *lookup = qobject_cast<LookupEditor *>(editor)) {
        // A typed code counts however the editor is left, as Enter takes it.
        if (lookup->resolveTyped() == LookupEditor::Typed::NoMatch)
            return;
        Field *target = grid.targetField(index.column());
        const Variant old = target ? grid.cellValue(index.row(), *target) : Variant::null();
        if (!target || lookup->key() == old)
            return;
        UpdateData u{lookup->text(), lookup->key()};
        if (!run(u))
            return;
        if (u.useText)
            model->setData(index, u.text);
        else
            grid.setFieldValue(index.row(), *target, u.value);
    } else if (auto *date = qobject_cast<QDateTimeEdit *>(editor)) {
        if (date->dateTime() == date->property(kOriginal).toDateTime())
            return; // opening and leaving the editor writes nothing
        const Field *f = grid.fieldAt(index.column());
        QVariant entered;
        if (f && f->dataType() == FieldType::Time)
            entered = date->time();
        else if (f && f->dataType() == FieldType::DateTime)
            entered = date->dateTime();
        else
            entered = date->date();
        UpdateData u{date->text(), fromQVariant(entered)};
        if (run(u))
            store(u, fromQVariant(entered), [&] { model->setData(index, entered); });
    } else if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        if (!line->isModified())
            return;
        UpdateData u{line->text(), Variant(line->text())};
        if (run(u))
            store(u, Variant(line->text()), [&] { model->setData(index, line->text()); });
    } else {
        QStyledItemDelegate::setModelData(editor, model, index);
    }
}

void GridDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}

bool GridDelegate::eventFilter(QObject *object, QEvent *event)
{
    // The grid records the caret and text at each key and may take the key.
    if (event->type() == QEvent::KeyPress)
        if (auto *editor = qobject_cast<QWidget *>(object);
            editor && grid_->editorKeyPressed(editor, static_cast<QKeyEvent *>(event)))
            return true;
    // An open lookup list takes the arrows, Enter and Escape itself.
    if (event->type() == QEvent::KeyPress) {
        if (auto *lookup = qobject_cast<LookupEditor *>(object); lookup && lookup->isDroppedDown()) {
            switch (static_cast<QKeyEvent *>(event)->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Escape:
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_Tab: return false;
            default: break;
            }
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

} // namespace vk
