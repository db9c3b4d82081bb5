// The module bar: collapsible headers of large buttons.
#include "shell/ModuleBar.h"

#include "shell/ImageList.h"

#include <QVBoxLayout>

// Builds a scrolling column that ends in a stretch, so the headers stay packed at the top. The
// first header has an empty caption, starts open and holds the "My Job" button.
TModuleBar::TModuleBar(QWidget *parent)
    : QScrollArea(parent)
{
    setObjectName(QStringLiteral("mxOutlookBarPro1"));
    setWidgetResizable(true);
    auto *inner = new QWidget;
    column_ = new QVBoxLayout(inner);
    column_->setContentsMargins(2, 2, 2, 2);
    column_->setSpacing(2);
    // This stretch must stay last, because addHeader inserts just before it.
    column_->addStretch(1);
    setWidget(inner);

    HeaderPart first = addHeader(QString());
    first.header->setChecked(true);
    first.body->setVisible(true);
    myJob_ = new QToolButton(first.body);
    myJob_->setObjectName(QStringLiteral("mxButton1"));
    myJob_->setText(QStringLiteral("My Job"));
    myJob_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    myJob_->setIconSize(QSize(32, 32));
    myJob_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    first.body->layout()->addWidget(myJob_);
    SetMyJobImage(25);
}

// The index is kept so MyJobImage can hand it back to the animation timer, which steps from it.
void TModuleBar::SetMyJobImage(int index)
{
    myJobImage_ = index;
    myJob_->setProperty("imageIndex", index);
    myJob_->setIcon(ImageIcon(index));
}

void TModuleBar::SetHeaderHeight(int height)
{
    // Existing headers are resized here, and addHeader reads the stored height for later ones.
    headerHeight_ = height;
    for (const HeaderPart &part : headers_)
        part.header->setFixedHeight(height);
}

// The header's toggled signal drives the body's visibility, so checking a header opens its body.
// Both widgets belong to the inner widget, and the returned pair only points at them.
TModuleBar::HeaderPart TModuleBar::addHeader(const QString &caption)
{
    HeaderPart part;
    part.header = new QToolButton(widget());
    part.header->setText(caption);
    part.header->setCheckable(true);
    part.header->setToolButtonStyle(Qt::ToolButtonTextOnly);
    part.header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    part.header->setFixedHeight(headerHeight_);
    part.body = new QWidget(widget());
    auto *l = new QVBoxLayout(part.body);
    l->setContentsMargins(4, 10, 4, 4);
    part.body->setVisible(false);
    QWidget *body = part.body;
    connect(part.header, &QToolButton::toggled, body, &QWidget::setVisible);
    // Before the stretch at the end.
    const int at = column_->count() - 1;
    column_->insertWidget(at, part.header);
    column_->insertWidget(at + 1, part.body);
    headers_.push_back(part);
    return part;
}

QToolButton *TModuleBar::addButton(QWidget *body, const ModuleBarButton &b)
{
    // A large button: its picture above the caption.
    auto *button = new QToolButton(body);
    button->setText(b.caption);
    button->setToolTip(b.hint);
    // The hint is the tooltip, a property and the text handed to the click callback.
    button->setProperty("moduleText", b.hint);
    button->setProperty("imageIndex", b.image);
    button->setIcon(ImageIcon(b.image));
    button->setIconSize(QSize(32, 32));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const QString hint = b.hint;
    // The callback is read at click time, so a later SetGroups that replaces it also changes what
    // existing first-header buttons call.
    connect(button, &QToolButton::clicked, this, [this, hint] {
        if (onClick_)
            onClick_(hint);
    });
    body->layout()->addWidget(button);
    return button;
}

// Keeps the first header and its "My Job" button, which is not in firstButtons_. Every other
// header and body is deleted, and their buttons go with the body. The first header's old module
// buttons are deleted, then all the buttons are rebuilt.
void TModuleBar::SetGroups(const std::vector<ModuleBarButton> &firstHeader, const std::vector<ModuleBarGroup> &groups,
                           std::function<void(const QString &)> onClick)
{
    onClick_ = std::move(onClick);
    while (headers_.size() > 1) {
        delete headers_.back().header;
        delete headers_.back().body;
        headers_.pop_back();
    }
    for (QToolButton *b : firstButtons_)
        delete b;
    firstButtons_.clear();
    for (const ModuleBarButton &b : firstHeader)
        firstButtons_.push_back(addButton(headers_.front().body, b));
    for (const ModuleBarGroup &g : groups) {
        HeaderPart part = addHeader(g.caption);
        for (const ModuleBarButton &b : g.buttons)
            addButton(part.body, b);
    }
}

// Returns the direct tool-button children of that body; for header 0 this includes "My Job".
std::vector<QToolButton *> TModuleBar::Buttons(int index) const
{
    std::vector<QToolButton *> out;
    for (QObject *o : headers_.at(index).body->children())
        if (auto *b = qobject_cast<QToolButton *>(o))
            out.push_back(b);
    return out;
}
