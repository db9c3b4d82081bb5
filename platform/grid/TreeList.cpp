// Tree lists and the drop-down lookup tree (see TreeList.h).
#include "grid/TreeList.h"

#include "grid/DropDownKeys.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>

namespace vk {

TreeList::TreeList(QWidget *parent)
    : QTreeView(parent)
{
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setEditTriggers(NoEditTriggers);
}

TreeList::~TreeList()
{
    if (observed_)
        observed_->removeObserver(this);
}

void TreeList::dataSetChanged(DataSet &, Change change, int)
{
    if (change == Change::CurrentChanged)
        followDataSet();
}

void TreeList::dataSetDestroyed(DataSet &)
{
    observed_ = nullptr;
}

void TreeList::setDataSet(DataSet *ds, const QString &keyField, const QString &parentField)
{
    if (observed_)
        observed_->removeObserver(this);
    observed_ = ds;
    if (ds)
        ds->addObserver(this);
    delete model_;
    model_ = ds ? new DataSetTreeModel(ds, keyField, parentField, this) : nullptr;
    setModel(model_);
    if (!model_)
        return;
    setShownFields(shownFields_);
    expandAll();
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        setShownFields(shownFields_);
        expandAll();
        followDataSet();
    });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &current) {
        const Bookmark b = model_->bookmarkOf(current);
        if (syncing_ || !b.isValid() || !model_->dataSet()->bookmarkValid(b))
            return;
        syncing_ = true;
        try {
            model_->dataSet()->gotoBookmark(b);
        } catch (const std::exception &) {
            // a row the dataset refuses to move to (a pending edit that cannot post) keeps it where it is
        }
        syncing_ = false;
    });
    followDataSet();
}

void TreeList::setShownFields(const QString &fields)
{
    shownFields_ = fields;
    if (!model_ || !model_->dataSet())
        return;
    const QStringList names = fields.split(u';', Qt::SkipEmptyParts);
    for (int c = 0; c < model_->columnCount(); ++c) {
        const QString title = model_->headerData(c, Qt::Horizontal).toString();
        bool shown = names.isEmpty();
        for (const QString &n : names) {
            const Field *f = model_->dataSet()->findField(n.trimmed());
            shown = shown || (f && f->displayLabel() == title);
        }
        setColumnHidden(c, !shown);
    }
    // The branches are drawn in the first shown column, not in a hidden one.
    for (int c = 0; c < model_->columnCount(); ++c)
        if (!isColumnHidden(c)) {
            setTreePosition(c);
            break;
        }
}

void TreeList::followDataSet()
{
    DataSet *ds = dataSet();
    if (!ds || ds->isEmpty() || syncing_)
        return;
    syncing_ = true;
    setCurrentIndex(model_->indexOf(ds->bookmark()));
    syncing_ = false;
}

Bookmark TreeList::currentRecord() const
{
    return model_ ? model_->bookmarkOf(currentIndex()) : Bookmark{};
}

LookupTreeEdit::LookupTreeEdit(QWidget *parent)
    : QLineEdit(parent)
    , tree_(new TreeList(this))
{
    setReadOnly(true);
    tree_->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    tree_->setFocusPolicy(Qt::NoFocus);
    tree_->setHeaderHidden(true);
    connect(tree_, &QAbstractItemView::clicked, this, &LookupTreeEdit::pick);
}

void LookupTreeEdit::setLookup(DataSet *list, const QString &keyField, const QString &listField,
                               const QString &displayField, const QString &parentField)
{
    list_ = list;
    keyField_ = keyField;
    displayField_ = displayField.isEmpty() ? listField : displayField;
    tree_->setShownFields(listField);
    tree_->setDataSet(list, keyField, parentField);
    setKey(key_);
}

void LookupTreeEdit::setKey(const Variant &key)
{
    key_ = key;
    const Variant value =
        !list_ || key.isNullOrUnassigned() ? Variant::null() : list_->lookup(keyField_, key, displayField_);
    const QString text = value.toString();
    // The same text as shown, the cursor where setText leaves it and nothing selected or marked
    // changed: setText would only lay the line out again and tell accessibility.
    if (text == this->text() && cursorPosition() == text.size() && !hasSelectedText() && !isModified())
        return;
    setText(text);
}

bool LookupTreeEdit::isDroppedDown() const
{
    return tree_->isVisible();
}

void LookupTreeEdit::showDropDown()
{
    if (!list_)
        return;
    tree_->resize(std::max(width(), 200), 240);
    tree_->move(mapToGlobal(QPoint(0, height())));
    tree_->show();
    if (!key_.isNullOrUnassigned())
        for (Bookmark b : tree_->treeModel()->preOrder())
            if (list_->valueAt(b, list_->fieldByName(keyField_).index()) == key_)
                tree_->setCurrentIndex(tree_->treeModel()->indexOf(b));
}

void LookupTreeEdit::closeDropDown()
{
    tree_->hide();
}

void LookupTreeEdit::pick()
{
    const Bookmark b = tree_->currentRecord();
    if (!b.isValid())
        return;
    setKey(list_->valueAt(b, list_->fieldByName(keyField_).index()));
    closeDropDown();
    emit keyPicked(key_);
}

void LookupTreeEdit::keyPressEvent(QKeyEvent *e)
{
    DropDownActions actions;
    actions.isOpen = [this] { return isDroppedDown(); };
    actions.open = [this] { showDropDown(); };
    actions.close = [this] { closeDropDown(); };
    actions.pick = [this] { pick(); };
    actions.move = [this](QKeyEvent *k) {
        switch (k->key()) {
        case Qt::Key_Down:
        case Qt::Key_Up:
        case Qt::Key_Left:
        case Qt::Key_Right: {
            // The tree walks its rows (and opens and closes branches) as if it had the focus.
            QKeyEvent copy(k->type(), k->key(), k->modifiers());
            QCoreApplication::sendEvent(tree_, &copy);
            return true;
        }
        default: return false;
        }
    };
    if (!handleDropDownKey(e, actions))
        QLineEdit::keyPressEvent(e);
}

void LookupTreeEdit::mouseDoubleClickEvent(QMouseEvent *e)
{
    showDropDown();
    QLineEdit::mouseDoubleClickEvent(e);
}

} // namespace vk
