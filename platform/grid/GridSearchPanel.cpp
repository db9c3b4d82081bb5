// The grid's search edit: filtering while typing (see GridSearchPanel.h).
#include "grid/GridSearchPanel.h"

#include "grid/DataGrid.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace vk {

GridSearchPanel::GridSearchPanel(DataGrid *grid, QWidget *parent)
    : QWidget(parent)
    , grid_(grid)
    , edit_(new QLineEdit(this))
{
    setObjectName(QStringLiteral("SearchPanel"));
    edit_->setObjectName(QStringLiteral("SearchEdit"));
    // The caption beside it is the name assistive tools give the edit.
    auto *caption = new QLabel(QStringLiteral(u"搜索"), this);
    caption->setBuddy(edit_);
    edit_->setAccessibleName(caption->text());
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(caption);
    row->addWidget(edit_, 1);
    connect(edit_, &QLineEdit::textChanged, this, [this](const QString &text) {
        applySearch();
        emit searchTextChanged(text);
    });
}

QString GridSearchPanel::text() const
{
    return edit_->text();
}

void GridSearchPanel::applySearch()
{
    if (grid_)
        grid_->setSearchText(edit_->text());
}

} // namespace vk
