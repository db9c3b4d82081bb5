// The message window's layout and handlers.
#include "shell/UMessage.h"

#include "shell/ModuleRows.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QTableView *grid(QWidget *parent, const QString &name, QAbstractItemModel *model)
{
    auto *view = new QTableView(parent);
    view->setObjectName(name);
    view->setModel(model);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->horizontalHeader()->setStretchLastSection(true);
    return view;
}

} // namespace

TFMessage::TFMessage(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FMessage"));
    setWindowTitle(QStringLiteral("My Job"));
    store_ = new TMessageStore(this);
    todo_ = new TTodoFilter(this);
    todo_->setSourceModel(store_);

    auto *userBox = new QGroupBox(QStringLiteral(u"用户信息"), this);
    userBox->setObjectName(QStringLiteral("GroupBox5"));
    userBox->setFixedHeight(65);
    Label1 = new QLabel(userBox);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setCursor(Qt::PointingHandCursor);
    Label1->setContextMenuPolicy(Qt::CustomContextMenu);
    (new QHBoxLayout(userBox))->addWidget(Label1);
    connect(Label1, &QLabel::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu menu;
        QAction *n1 = menu.addAction(QStringLiteral(u"常用功能设定"));
        n1->setObjectName(QStringLiteral("N1"));
        if (menu.exec(Label1->mapToGlobal(at)) == n1 && OnChooseFavourites)
            OnChooseFavourites();
    });

    auto *hintBox = new QGroupBox(QStringLiteral(u"系统提示"), this);
    hintBox->setObjectName(QStringLiteral("GroupBox2"));
    hintBox->setFixedWidth(241);

    GWGN = new QGroupBox(QStringLiteral(u"常用功能"), this);
    GWGN->setObjectName(QStringLiteral("GWGN"));
    Label2 = new QLabel(QStringLiteral(u"刷新"), GWGN);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setCursor(Qt::PointingHandCursor);
    Label2->installEventFilter(this);
    // "刷新" at the box's top right; the favourite buttons are placed by hand.
    auto *refreshRow = new QVBoxLayout(GWGN);
    refreshRow->addWidget(Label2, 0, Qt::AlignRight | Qt::AlignTop);
    refreshRow->addStretch(1);

    auto *todoBox = new QGroupBox(QStringLiteral(u"待办事件"), this);
    todoBox->setObjectName(QStringLiteral("GroupBox3"));
    todoBox->setFixedWidth(406);
    SpeedButton2 = new QToolButton(todoBox);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setText(QStringLiteral(u"待办事"));
    SpeedButton3 = new QToolButton(todoBox);
    SpeedButton3->setObjectName(QStringLiteral("SpeedButton3"));
    SpeedButton3->setText(QStringLiteral(u"已办事"));
    DBGridEh2 = grid(todoBox, QStringLiteral("DBGridEh2"), todo_);
    for (int c : {TMessageStore::ColTime, TMessageStore::ColStatus})
        DBGridEh2->setColumnHidden(c, true);
    auto *todoLayout = new QVBoxLayout(todoBox);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(SpeedButton2);
    buttons->addWidget(SpeedButton3);
    buttons->addStretch(1);
    todoLayout->addLayout(buttons);
    todoLayout->addWidget(DBGridEh2);
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { todo_->SetDone(false); });
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { todo_->SetDone(true); });

    auto *messageBox = new QGroupBox(QStringLiteral(u"消息"), this);
    messageBox->setObjectName(QStringLiteral("GroupBox1"));
    DBGridEh1 = grid(messageBox, QStringLiteral("DBGridEh1"), store_);
    (new QVBoxLayout(messageBox))->addWidget(DBGridEh1);

    for (QTableView *view : {DBGridEh1, DBGridEh2})
        connect(view, &QTableView::doubleClicked, this,
                [this, view](const QModelIndex &index) { OpenRow(view, index.row()); });

    auto *middle = new QWidget(this);
    auto *middleLayout = new QHBoxLayout(middle);
    middleLayout->setContentsMargins(0, 0, 0, 0);
    middleLayout->addWidget(hintBox);
    middleLayout->addWidget(GWGN, 1);
    middleLayout->addWidget(todoBox);
    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(middle);
    splitter->addWidget(messageBox);
    splitter->setSizes({400, 185});
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(userBox);
    layout->addWidget(splitter, 1);
}

bool TFMessage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Label2 && event->type() == QEvent::MouseButtonRelease) {
        if (OnRefresh)
            OnRefresh();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TFMessage::SetFavourites(const std::vector<FavouriteModule> &favourites)
{
    favourites_ = favourites;
    for (QToolButton *old : GWGN->findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly))
        delete old;
    int x = 24;
    int y = 24;
    for (const FavouriteModule &f : favourites) {
        auto *button = new QToolButton(GWGN);
        button->setText(f.moduleName);
        const QString text = ModuleText(f.moduleId, f.moduleName, f.moduleClass);
        button->setProperty("moduleText", text);
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->resize(83, 73);
        if (x + 81 >= GWGN->width()) {
            x = 24;
            y += 97;
        }
        button->move(x, y);
        x += 81;
        connect(button, &QToolButton::clicked, this, [this, text] {
            if (OnFavourite)
                OnFavourite(text);
        });
        button->show();
    }
}

void TFMessage::OpenRow(QTableView *grid, int row)
{
    const QModelIndex index = grid->model()->index(row, 0);
    if (!index.isValid())
        return;
    int sourceRow = row;
    if (grid->model() == todo_)
        sourceRow = todo_->mapToSource(index).row();
    const MessageRow message = store_->Row(sourceRow);
    if (!OnOpenBill)
        return;
    ++opening_;
    OnOpenBill(message);
    --opening_;
    // Released meanwhile: deleted once the event loop is back above the grid's handler.
    if (released_ && opening_ == 0)
        deleteLater();
}

void TFMessage::Release()
{
    if (opening_ == 0) {
        delete this;
        return;
    }
    released_ = true;
    hide();
}
