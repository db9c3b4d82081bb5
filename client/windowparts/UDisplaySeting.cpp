// The grid display settings dialog (see UDisplaySeting.h).
#include "windowparts/UDisplaySeting.h"

#include "engine/ColourRules.h"

#include "common/Captions.h"
#include "dataset/DataSet.h"
#include "forms/MessageBox.h"
#include "forms/ModalHook.h"
#include "grid/DataGrid.h"
#include "grid/GridColumn.h"
#include "grid/GridColumns.h"

#include <QAction>
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

// Keeps the rule editor on the row the cursor is on.
class TFDisplaySeting::RowFollower : public vk::DataSetObserver {
public:
    explicit RowFollower(TFDisplaySeting &form)
        : form_(form)
    {}
    // Each change the dataset reports, whether a cursor move, a post or a new dataset, refreshes
    // the field name box and the rule memo from the current row.
    void dataSetChanged(vk::DataSet &, Change, int) override { form_.showCurrentRow(); }

private:
    TFDisplaySeting &form_;
};

namespace {

// Sets the object name and hands back the same pointer, so each widget is created and named in one
// expression.
template <typename T>
T *named(T *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QPushButton *button(const QString &text, const char *name, QWidget *parent)
{
    return named(new QPushButton(text, parent), name);
}

} // namespace

TFDisplaySeting::TFDisplaySeting(QWidget *parent)
    : vk::Form(parent)
{
    setObjectName(QStringLiteral("FDisplaySeting"));
    setWindowTitle(QStringLiteral(u"表格显示设定"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto *layout = new QVBoxLayout(this);

    auto *moves = new QHBoxLayout;
    ToolButton1 = named(new QToolButton(this), "ToolButton1");
    ToolButton1->setText(QStringLiteral(u"上移"));
    ToolButton2 = named(new QToolButton(this), "ToolButton2");
    ToolButton2->setText(QStringLiteral(u"下移"));
    moves->addWidget(ToolButton1);
    moves->addWidget(ToolButton2);
    moves->addStretch(1);
    layout->addLayout(moves);

    DBGridEh1 = named(new vk::DataGrid(this), "DBGridEh1");
    DBGridEh1->setSortOnTitleClick(false);
    // Order and name are read-only in the grid: the order changes only through the move buttons,
    // and only width and visibility are typed directly.
    vk::GridColumn order(QStringLiteral("ColIndex"), QStringLiteral(u"排序"), 50);
    order.readOnly = true;
    vk::GridColumn name(QStringLiteral("DisplayName"), QStringLiteral(u"列名"), 160);
    name.readOnly = true;
    DBGridEh1->columns().setAll({order, name, vk::GridColumn(QStringLiteral("FWidth"), QStringLiteral(u"宽度"), 60),
                                 vk::GridColumn(QStringLiteral("FDisplay"), QStringLiteral(u"是否显示"), 70)});
    layout->addWidget(DBGridEh1, 1);

    GroupBox1 = named(new QGroupBox(QStringLiteral(u"单元格条件颜色"), this), "GroupBox1");
    auto *rules = new QGridLayout(GroupBox1);
    Cmd = named(new QComboBox(GroupBox1), "Cmd");
    Cmd->addItems(ColourConnectives());
    Cmd->setCurrentIndex(0);
    FieldNameS = named(new QLineEdit(GroupBox1), "FieldNameS");
    // Disabled because showCurrentRow fills it from the current row's DisplayName. Button3 builds
    // its condition line from this text, not from anything the user types.
    FieldNameS->setEnabled(false);
    ComboBox1 = named(new QComboBox(GroupBox1), "ComboBox1");
    ComboBox1->addItems(ColourRelations());
    Edit1 = named(new QLineEdit(GroupBox1), "Edit1");
    Button3 = button(QStringLiteral("Add"), "Button3", GroupBox1);
    Label1 = named(new QLabel(QStringLiteral(u"把颜色设为："), GroupBox1), "Label1");
    ColorL = named(new QLabel(GroupBox1), "ColorL");
    ColorL->setMinimumSize(40, 18);
    ColorL->setAutoFillBackground(true);
    Button4 = button(QStringLiteral(u"选择颜色"), "Button4", GroupBox1);
    Button5 = button(QStringLiteral(u"提交"), "Button5", GroupBox1);
    Button6 = button(QStringLiteral(u"清除所有条件"), "Button6", GroupBox1);
    DBMemoEh1 = named(new QPlainTextEdit(GroupBox1), "DBMemoEh1");
    DBMemoEh1->setReadOnly(true);
    rules->addWidget(Cmd, 0, 0);
    rules->addWidget(FieldNameS, 0, 1);
    rules->addWidget(ComboBox1, 0, 2);
    rules->addWidget(Edit1, 0, 3);
    rules->addWidget(Button3, 0, 4);
    rules->addWidget(Label1, 1, 0);
    rules->addWidget(ColorL, 1, 1);
    rules->addWidget(Button4, 1, 2);
    rules->addWidget(Button5, 1, 3);
    rules->addWidget(Button6, 1, 4);
    rules->addWidget(DBMemoEh1, 2, 0, 1, 5);
    layout->addWidget(GroupBox1);

    PopupMenu1 = named(new QMenu(this), "PopupMenu1");
    N1 = named(PopupMenu1->addAction(QStringLiteral(u"锁定列")), "N1");
    // The grid and the memo share one menu, shown at the click point mapped to screen coordinates.
    for (QWidget *w : {static_cast<QWidget *>(DBGridEh1), static_cast<QWidget *>(DBMemoEh1)}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this,
                [this, w](const QPoint &at) { PopupMenu1->popup(w->mapToGlobal(at)); });
    }

    auto *closing = new QHBoxLayout;
    Button1 = button(QStringLiteral(u"确定"), "Button1", this);
    Button2 = button(QStringLiteral(u"取消"), "Button2", this);
    closing->addStretch(1);
    closing->addWidget(Button1);
    closing->addWidget(Button2);
    layout->addLayout(closing);

    connect(ToolButton1, &QToolButton::clicked, this, &TFDisplaySeting::ToolButton1Click);
    connect(ToolButton2, &QToolButton::clicked, this, &TFDisplaySeting::ToolButton2Click);
    connect(Button3, &QPushButton::clicked, this, &TFDisplaySeting::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TFDisplaySeting::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TFDisplaySeting::Button5Click);
    connect(Button6, &QPushButton::clicked, this, &TFDisplaySeting::Button6Click);
    connect(N1, &QAction::triggered, this, &TFDisplaySeting::N1Click);
    connect(Button1, &QPushButton::clicked, this, [this] { setModalResult(vk::ModalResult::Ok); });
    connect(Button2, &QPushButton::clicked, this, [this] { setModalResult(vk::ModalResult::Cancel); });
    // Gives the sample label its starting colour; setSample paints it through the palette's Window
    // role, which autoFillBackground makes visible.
    setSample(Qt::yellow);
}

TFDisplaySeting::~TFDisplaySeting()
{
    // Detaches and deletes the observer while the form still exists, so the dataset is not left
    // holding an observer that refers to a destroyed form.
    setDs(nullptr);
}

void TFDisplaySeting::setDs(vk::DataSet *rows)
{
    // The old follower leaves the old dataset before it is deleted, and a new one is made only
    // when rows is non-null. With null, the grid is emptied and showCurrentRow clears both
    // editors.
    if (ds_ && follower_)
        ds_->removeObserver(follower_);
    delete follower_;
    follower_ = nullptr;
    DBGridEh1->setDataSet(rows);
    ds_ = rows;
    if (ds_) {
        follower_ = new RowFollower(*this);
        ds_->addObserver(follower_);
    }
    showCurrentRow();
}

void TFDisplaySeting::formShow()
{
    raise();
    activateWindow();
    DBGridEh1->setFocus();
}

void TFDisplaySeting::showCurrentRow()
{
    // A row counts only when the dataset is active and non-empty; otherwise both editors are
    // cleared.
    const bool row = ds_ && ds_->active() && !ds_->isEmpty();
    FieldNameS->setText(row ? ds_->fieldByName(QStringLiteral("DisplayName")).asString() : QString());
    QString rule = row ? ds_->fieldByName(QStringLiteral("FSetDisplayColor")).asString() : QString();
    // appendRuleLine stores lines joined by "\r\n", which are shown with "\n". The memo is
    // rewritten only when the text differs, since setPlainText resets its cursor and scroll on
    // every change notice.
    rule.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (DBMemoEh1->toPlainText() != rule)
        DBMemoEh1->setPlainText(rule);
}

// Swaps the current row's position with its neighbour's, parking the
// neighbour on a position no column has while the current one takes its place.
void TFDisplaySeting::swapWithNeighbour(int step, int parkedIndex)
{
    if (!ds_ || !ds_->active() || ds_->isEmpty())
        return;
    // Posts a pending grid edit first, so the record number and ColIndex values read below are the
    // stored ones.
    if (ds_->state() == vk::DataSetState::Edit || ds_->state() == vk::DataSetState::Insert)
        ds_->post();
    const int here = ds_->recNo();
    // The first row cannot move up and the last cannot move down; either request does nothing.
    if (here + step < 1 || here + step > ds_->recordCount())
        return;
    vk::Field &index = ds_->fieldByName(QStringLiteral("ColIndex"));
    const vk::Bookmark moved = ds_->bookmark();
    const int movedIndex = index.asInteger();
    // A row whose ColIndex is 0 or below is never moved up.
    if (step < 0 && movedIndex <= 0)
        return;
    // Example: moving the row at ColIndex 5 down past one at 6 sets the neighbour to 9999, the
    // moved row to 6, then the neighbour to 5. The two rows are found again by bookmark, not
    // record number, so the steps still hold if a post reorders them.
    ds_->setRecNo(here + step);
    const vk::Bookmark neighbour = ds_->bookmark();
    const int neighbourIndex = index.asInteger();
    ds_->edit();
    index.setValue(parkedIndex);
    ds_->post();
    ds_->gotoBookmark(moved);
    ds_->edit();
    index.setValue(neighbourIndex);
    ds_->post();
    ds_->gotoBookmark(neighbour);
    ds_->edit();
    index.setValue(movedIndex);
    ds_->post();
    // The cursor ends on the moved row, so repeated clicks keep moving the same column.
    ds_->gotoBookmark(moved);
}

// Moving up parks the neighbour at -100, moving down parks it at 9999.
void TFDisplaySeting::ToolButton1Click()
{
    swapWithNeighbour(-1, -100);
}

void TFDisplaySeting::ToolButton2Click()
{
    swapWithNeighbour(1, 9999);
}

void TFDisplaySeting::appendRuleLine(const QString &line)
{
    if (!ds_ || !ds_->active() || ds_->isEmpty())
        return;
    vk::Field &rule = ds_->fieldByName(QStringLiteral("FSetDisplayColor"));
    QString text = rule.asString();
    // A newline is added only between existing text and the new line. For example, "A" plus "B"
    // becomes "A\r\nB", while "A\n" plus "B" becomes "A\nB".
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
        text += QStringLiteral("\r\n");
    text += line;
    // The stored column holds no more; a longer text would fail the whole store.
    if (text.size() > ColourRuleMaxLength) {
        vk::messageBox(QStringLiteral(u"一列的颜色条件最多 %1 个字符，这一行没有加入。").arg(ColourRuleMaxLength),
                       vk::CaptionHint, vk::MsgButtons::Ok, vk::MsgIcon::Warning, vk::ModalResult::None, true, this);
        return;
    }
    ds_->edit();
    rule.setValue(text);
    ds_->post();
}

void TFDisplaySeting::Button3Click()
{
    // The condition line is built from the connective, the current row's column name, the relation
    // and the typed value.
    appendRuleLine(
        ColourConditionLine(Cmd->currentText(), FieldNameS->text(), ComboBox1->currentText(), Edit1->text()));
}

void TFDisplaySeting::Button4Click()
{
    QColorDialog dialog(sample_, this);
    dialog.setObjectName(QStringLiteral("ColorDialog1"));
    // The colour changes only on Ok; when the dialog reports no valid selected colour, the one it
    // currently shows is taken.
    if (vk::execModal(&dialog) == vk::ModalResult::Ok)
        setSample(dialog.selectedColor().isValid() ? dialog.selectedColor() : dialog.currentColor());
}

void TFDisplaySeting::Button5Click()
{
    // Appends the sample colour as a rule line, subject to the same length check.
    appendRuleLine(ColourLine(sample_));
}

void TFDisplaySeting::Button6Click()
{
    // Clears all of the current column's rules at once, with no confirmation; it does nothing when
    // there is no row.
    if (!ds_ || !ds_->active() || ds_->isEmpty())
        return;
    ds_->edit();
    ds_->fieldByName(QStringLiteral("FSetDisplayColor")).setValue(QString());
    ds_->post();
}

void TFDisplaySeting::N1Click()
{
    // The lock mark is appended like any rule line, so it can be refused when the text is full.
    appendRuleLine(ColumnLockLine);
}

// Keeps the colour for Button5 and sampleColor, and paints the label's background with it.
void TFDisplaySeting::setSample(const QColor &color)
{
    sample_ = color;
    QPalette p = ColorL->palette();
    p.setColor(QPalette::Window, color);
    ColorL->setPalette(p);
}
