// The record-edit window's form: tool bar, the scroll box with the panel P,
// the picture, the status bar, its datasets and its place in the open-window
// registry.
#include "edit/UEdit.h"

#include "windowparts/ActionErrors.h"

#include "common/MessageNumbers.h"
#include "connection/UnitServer.h"
#include "runtime/ShellCaches.h"

#include "forms/FontScale.h"
#include "forms/Messages.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QScrollArea>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

TFEdit::TFEdit(IKQW *proxy, std::shared_ptr<ShellCaches> caches, QWidget *parent)
    : vk::Form(parent)
    , proxy_(proxy)
    , registry_(caches ? std::move(caches) : Caches)
{
    setObjectName(QStringLiteral("FEdit"));
    setFont(vk::designFont(12));
    if (const QFont app = QApplication::font(); app.pixelSize() > 0)
        FontRatio = vk::fontRatio(app.pixelSize(), 12);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto action = [this](const char *name, const QString &caption) {
        auto *a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        addAction(a);
        ToolBar1->addAction(a);
        if (QWidget *button = ToolBar1->widgetForAction(a))
            button->setMinimumWidth(87);
        return a;
    };
    ActClose = action("ActClose", QStringLiteral(u"退出"));
    ActClose->setShortcut(Qt::Key_Escape);
    ActSave = action("ActSave", QStringLiteral(u"保存(&S)"));
    ActSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    ActReadIDCard_ = action("ActReadIDCard", QStringLiteral(u"读取身份证"));
    ActReadIDCard_->setVisible(false);
    connect(ActClose, &QAction::triggered, this, [this] {
        // Esc during a card reading only ends the reading.
        if (reading_) {
            stopReading_ = true;
            return;
        }
        setModalResult(vk::ModalResult::Cancel);
    });
    // An error leaving an action is shown; the window stays open with the input.
    connect(ActSave, &QAction::triggered, this, [this] { RunAction(this, [this] { ActSaveExecute(); }); });
    connect(ActReadIDCard_, &QAction::triggered, this, [this] { RunAction(this, [this] { ActReadIDCardExecute(); }); });
    layout->addWidget(ToolBar1);

    W = new QScrollArea(this);
    W->setObjectName(QStringLiteral("W"));
    W->setWidgetResizable(false);
    P_ = new QWidget;
    P_->setObjectName(QStringLiteral("P"));
    W->setWidget(P_);
    layout->addWidget(W, 1);

    Img = new QLabel(this);
    Img->setObjectName(QStringLiteral("Img"));
    Img->setToolTip(QStringLiteral(u"双击导入图片"));
    Img->setAlignment(Qt::AlignCenter);
    Img->setMinimumSize(200, 200);
    Img->hide();
    Img->installEventFilter(this);
    layout->addWidget(Img, 1);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    for (int i = 0; i < 2; ++i) {
        StatusPanel[i] = new QLabel(StatusBar1);
        StatusPanel[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        StatusBar1->addWidget(StatusPanel[i], i);
    }
    StatusPanel[0]->setMinimumWidth(50);
    layout->addWidget(StatusBar1);

    Cds1_.name = QStringLiteral("Cds1");
    Cds1_.onNewRecord = [this](vk::DataSet &ds) { Cds1AfterInsert(ds); };
    Cds1_.onPostError = [this](vk::DataSet &ds, const vk::DataSetError &e, vk::DataAction &a) {
        Cds1PostError(ds, e, a);
    };
    resize(360, 300);
}

TFEdit::~TFEdit()
{
    Unregister();
    // The editors go before the datasets they show.
    kinds_.clear();
    locked_.clear();
    delete W;
    W = nullptr;
    P_ = nullptr;
}

IKQW &TFEdit::Proxy() const
{
    if (proxy_)
        return *proxy_;
    if (!ServerProxy)
        throw std::runtime_error("no server connection");
    return *ServerProxy;
}

TKQW *TFEdit::Server()
{
    if (auto *own = dynamic_cast<TKQW *>(proxy_))
        return own;
    return ServerProxy;
}

vk::DataSet &TFEdit::AddDataSet(const QString &name)
{
    auto &slot = sets_[name];
    if (!slot) {
        slot = std::make_unique<vk::DataSet>();
        slot->name = name;
    }
    return *slot;
}

vk::DataSet *TFEdit::FindDataSet(const QString &name)
{
    if (name.compare(QLatin1String("Cds1"), Qt::CaseInsensitive) == 0)
        return &Cds1_;
    const auto it = sets_.find(name);
    return it == sets_.end() ? nullptr : it->second.get();
}

void TFEdit::Built()
{
    FBuilt = true;
    if (registry_ && !registered_) {
        registry_->OpenFormList.RegisterOpenForm(this, OpenFormKind::Edit);
        registered_ = true;
    }
}

void TFEdit::LockEditor(QWidget *editor)
{
    if (auto *check = qobject_cast<QAbstractButton *>(editor)) {
        // A check box shows its value as it is, only the user cannot change it.
        check->setAttribute(Qt::WA_TransparentForMouseEvents);
        check->setFocusPolicy(Qt::NoFocus);
        check->setProperty("readOnly", true);
        return;
    }
    locked_.insert(editor);
    editor->installEventFilter(this);
    editor->setEnabled(false);
}

void TFEdit::Unregister()
{
    if (registry_ && registered_)
        registry_->OpenFormList.UnregisterOpenForm(this);
    registered_ = false;
}

void TFEdit::ShowPictureView()
{
    pictureView_ = true;
    W->hide();
    Img->show();
}

void TFEdit::formShow()
{
    ToolBar1->setFixedHeight(ToolBar1->sizeHint().height() + 1);
    // Shown again after a refused store: registered again until it closes.
    if (FBuilt)
        Built();
    if (pictureView_)
        ShowPicture();
    raise();
    activateWindow();
}

bool TFEdit::event(QEvent *e)
{
    if (vk::Message *m = vk::asMessage(e, vk::WM_DATACHANGED)) {
        if (const QString *ids = m->payloadAs<QString>())
            WMLookupChanged(*ids);
        return true;
    }
    return vk::Form::event(e);
}

void TFEdit::done(int r)
{
    // A card reading waits inside this window: it ends first.
    if (reading_) {
        stopReading_ = true;
        return;
    }
    Unregister();
    vk::Form::done(r);
}

void TFEdit::closeEvent(QCloseEvent *e)
{
    if (reading_) {
        stopReading_ = true;
        e->ignore();
        return;
    }
    vk::Form::closeEvent(e);
}
