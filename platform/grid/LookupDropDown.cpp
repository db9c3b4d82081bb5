// Lookup drop-down list and its editor (see LookupDropDown.h).
#include "grid/LookupDropDown.h"

#include "dataset/models/DataSetTableModel.h"
#include "grid/DropDownKeys.h"

#include "forms/MessageBox.h"

#include <QColor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace vk {

namespace {
// The list's fields as columns.
class ListModel : public DataSetTableModel {
public:
    ListModel(DataSet *ds, QStringList fields, QList<DropDownColumn> columns, QObject *parent)
        : DataSetTableModel(nullptr, parent)
        , fields_(std::move(fields))
        , columns_(std::move(columns))
    {
        setDataSet(ds);
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::BackgroundRole && index.column() < columns_.size() && columns_[index.column()].color != 0)
            return QColor::fromRgb(columns_[index.column()].color);
        return DataSetTableModel::data(index, role);
    }

protected:
    std::vector<Field *> columnFields() const override
    {
        std::vector<Field *> out;
        for (const QString &name : fields_)
            if (Field *f = dataSet()->findField(name))
                out.push_back(f);
        return out;
    }

private:
    QStringList fields_;
    QList<DropDownColumn> columns_;
};

class ContainsFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void setText(const QString &text)
    {
        text_ = text;
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex &) const override
    {
        if (text_.isEmpty())
            return true;
        for (int c = 0; c < sourceModel()->columnCount(); ++c)
            if (sourceModel()->index(row, c).data().toString().contains(text_, Qt::CaseInsensitive))
                return true;
        return false;
    }

private:
    QString text_;
};

QStringList listFieldsOf(const ColumnLookup &l)
{
    if (!l.dropDownColumns.isEmpty()) {
        QStringList fields;
        for (const DropDownColumn &c : l.dropDownColumns)
            fields.append(c.field);
        return fields;
    }
    QStringList fields = l.listFields.split(u';', Qt::SkipEmptyParts);
    for (QString &f : fields)
        f = f.trimmed();
    if (fields.isEmpty()) {
        fields.append(l.keyField);
        if (!l.resultField.isEmpty() && l.resultField.compare(l.keyField, Qt::CaseInsensitive) != 0)
            fields.append(l.resultField);
    }
    return fields;
}
} // namespace

LookupDropDown::LookupDropDown(const ColumnLookup &lookup, QWidget *owner)
    : QFrame(owner, Qt::ToolTip | Qt::FramelessWindowHint)
    , lookup_(lookup)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::Box);
}

void LookupDropDown::build() const
{
    if (view_)
        return;
    auto *self = const_cast<LookupDropDown *>(this);
    source_ = new ListModel(lookup_.list, listFieldsOf(lookup_), lookup_.dropDownColumns, self);
    auto *proxy = new ContainsFilter(self);
    proxy->setSourceModel(source_);
    proxy_ = proxy;
    view_ = new QTableView(self);
    view_->setModel(proxy_);
    view_->setFocusPolicy(Qt::NoFocus);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->verticalHeader()->hide();
    // No titles, as a lookup's list shows it: its columns are the lookup table's field names.
    view_->horizontalHeader()->hide();
    view_->horizontalHeader()->setStretchLastSection(true);
    auto *layout = new QVBoxLayout(self);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    connect(view_, &QAbstractItemView::clicked, self, [self] { emit self->picked(); });
}

QTableView *LookupDropDown::list() const
{
    build();
    return view_;
}

LookupDropDown::~LookupDropDown() = default;

int LookupDropDown::widthFor(int columnWidth, int listWidth)
{
    return std::clamp(listWidth, 3 * columnWidth, 5 * columnWidth);
}

void LookupDropDown::showUnder(QWidget *anchor, int columnWidth)
{
    build();
    int listWidth = 0;
    const QFontMetrics fm(view_->font());
    for (int c = 0; c < source_->columnCount(); ++c) {
        const Field *f = source_->fieldAt(c);
        int w = fm.averageCharWidth() * std::clamp(f ? f->displayWidth() : 10, 4, 40) + 8;
        if (c < lookup_.dropDownColumns.size() && lookup_.dropDownColumns[c].width > 0)
            w = lookup_.dropDownColumns[c].width;
        view_->setColumnWidth(c, w);
        listWidth += w;
    }
    const int rowHeight = view_->verticalHeader()->defaultSectionSize();
    resize(lookup_.dropDownWidth > 0 ? lookup_.dropDownWidth : widthFor(columnWidth, listWidth + 4),
           rowHeight * 10 + view_->horizontalHeader()->sizeHint().height() + 4);
    move(anchor->mapToGlobal(QPoint(0, anchor->height())));
    show();
    if (!hasCurrent())
        moveCurrent(0);
}

void LookupDropDown::setFilterText(const QString &text)
{
    build();
    static_cast<ContainsFilter *>(proxy_)->setText(text);
    view_->setCurrentIndex(proxy_->rowCount() > 0 ? proxy_->index(0, 0) : QModelIndex());
}

bool LookupDropDown::findTyped(const QString &typed)
{
    // Blanks around a code are no part of it: "R7 " would list only rows whose names hold "r7 ".
    const QString text = typed.trimmed();
    setFilterText(text);
    // A row that shows the typed text whole (a code) wins over the first that contains it.
    QStringList fields = listFieldsOf(lookup_);
    fields << lookup_.keyField << lookup_.resultField;
    for (int row = 0; row < proxy_->rowCount(); ++row)
        for (const QString &f : std::as_const(fields))
            if (!f.isEmpty() && valueOf(row, f).toString().compare(text, Qt::CaseInsensitive) == 0) {
                view_->setCurrentIndex(proxy_->index(row, 0));
                return true;
            }
    return hasCurrent();
}

int LookupDropDown::rowCount() const
{
    build();
    return proxy_->rowCount();
}

void LookupDropDown::moveCurrent(int steps)
{
    build();
    if (proxy_->rowCount() == 0)
        return;
    const int row = std::clamp(view_->currentIndex().isValid() ? view_->currentIndex().row() + steps : 0, 0,
                               proxy_->rowCount() - 1);
    view_->setCurrentIndex(proxy_->index(row, 0));
    view_->selectRow(row);
}

bool LookupDropDown::hasCurrent() const
{
    return view_ && view_->currentIndex().isValid();
}

Variant LookupDropDown::valueOf(int proxyRow, const QString &field) const
{
    const QModelIndex source = proxy_->mapToSource(proxy_->index(proxyRow, 0));
    DataSet *ds = lookup_.list;
    const Field *f = ds->findField(field);
    if (!source.isValid() || !f)
        return Variant::null();
    return ds->valueAt(ds->rowAt(source_->toDataSet(source.row())), f->index());
}

Variant LookupDropDown::currentKey() const
{
    return hasCurrent() ? valueOf(view_->currentIndex().row(), lookup_.keyField) : Variant::null();
}

QString LookupDropDown::currentText() const
{
    if (!hasCurrent())
        return QString();
    return valueOf(view_->currentIndex().row(), lookup_.resultField.isEmpty() ? lookup_.keyField : lookup_.resultField)
        .toString();
}

LookupEditor::LookupEditor(const ColumnLookup &lookup, int columnWidth, QWidget *parent)
    : QLineEdit(parent)
    , columnWidth_(columnWidth)
    , dropDown_(nullptr)
{
    connect(this, &QLineEdit::textEdited, this, [this](const QString &text) {
        typed_ = true;
        if (!dropDown_)
            return;
        if (!isDroppedDown())
            showDropDown();
        // Enter takes the highlighted row: a code typed whole highlights its own row.
        dropDown_->findTyped(text);
    });
    setLookup(lookup);
}

void LookupEditor::setLookup(const ColumnLookup &lookup)
{
    lookup_ = lookup;
    delete dropDown_;
    dropDown_ = lookup.isSet() ? new LookupDropDown(lookup, this) : nullptr;
    if (dropDown_)
        connect(dropDown_, &LookupDropDown::picked, this, &LookupEditor::pick);
}

void LookupEditor::setKey(const Variant &key)
{
    key_ = key;
    // Typed text is replaced even by the same; otherwise the same text is left as it is shown.
    const bool typed = std::exchange(typed_, false) || isModified();
    QString text;
    if (!lookup_.isSet()) {
        text = key.toString();
    } else if (!key.isNullOrUnassigned()) {
        const QString result = lookup_.resultField.isEmpty() ? lookup_.keyField : lookup_.resultField;
        text = lookup_.list->lookup(lookup_.keyField, key, result).toString();
    }
    if (typed || text != this->text())
        setText(text);
}

bool LookupEditor::isDroppedDown() const
{
    return dropDown_ && dropDown_->isVisible();
}

void LookupEditor::showDropDown()
{
    if (!dropDown_)
        return;
    dropDown_->setFilterText(QString());
    dropDown_->showUnder(this, columnWidth_);
    emit droppedDown(true);
}

void LookupEditor::closeDropDown()
{
    if (!isDroppedDown())
        return;
    dropDown_->hide();
    emit droppedDown(false);
}

void LookupEditor::pick()
{
    if (!dropDown_ || !dropDown_->hasCurrent())
        return;
    key_ = dropDown_->currentKey();
    setText(dropDown_->currentText());
    typed_ = false;
    closeDropDown();
    emit keyPicked(key_);
}

LookupEditor::Typed LookupEditor::resolveTyped()
{
    if (!typed_)
        return Typed::Unchanged;
    typed_ = false;
    const QString typed = text().trimmed();
    if (typed.isEmpty()) {
        closeDropDown();
        if (key_.isNullOrUnassigned())
            return Typed::Unchanged;
        key_ = Variant::null();
        emit keyPicked(key_);
        return Typed::Resolved;
    }
    // The row the open list highlights, as Enter picks it; else the row the text names.
    if (dropDown_ && ((isDroppedDown() && dropDown_->hasCurrent()) || dropDown_->findTyped(typed))) {
        pick();
        return Typed::Resolved;
    }
    // Nothing is behind the text: the editor shows its value again and says so.
    closeDropDown();
    setKey(key_);
    const QPointer<QWidget> owner(window());
    QTimer::singleShot(0, owner, [owner, typed] {
        if (owner)
            messageBox(QStringLiteral(u"找不到“%1”对应的资料，请重新输入！").arg(typed), QStringLiteral(u"提示"),
                       MsgButtons::Ok, MsgIcon::Warning, ModalResult::Ok, true, owner);
    });
    return Typed::NoMatch;
}

void LookupEditor::keyPressEvent(QKeyEvent *e)
{
    DropDownActions actions;
    actions.isOpen = [this] { return isDroppedDown(); };
    actions.open = [this] { showDropDown(); };
    actions.close = [this] { closeDropDown(); };
    actions.pick = [this] { pick(); };
    actions.move = [this](QKeyEvent *k) {
        constexpr int kPage = 9;
        switch (k->key()) {
        case Qt::Key_Down: dropDown_->moveCurrent(1); return true;
        case Qt::Key_Up: dropDown_->moveCurrent(-1); return true;
        case Qt::Key_PageDown: dropDown_->moveCurrent(kPage); return true;
        case Qt::Key_PageUp: dropDown_->moveCurrent(-kPage); return true;
        default: return false;
        }
    };
    if (!handleDropDownKey(e, actions))
        QLineEdit::keyPressEvent(e);
}

void LookupEditor::mouseDoubleClickEvent(QMouseEvent *e)
{
    showDropDown();
    QLineEdit::mouseDoubleClickEvent(e);
}

void LookupEditor::focusOutEvent(QFocusEvent *e)
{
    // Text typed and left by Tab or a click is taken as Enter takes it; not so while the focus
    // is only lent to a popup (the window's pick list, a box) that may still give the value.
    if (e->reason() != Qt::PopupFocusReason && e->reason() != Qt::ActiveWindowFocusReason)
        resolveTyped();
    closeDropDown();
    QLineEdit::focusOutEvent(e);
}

} // namespace vk
