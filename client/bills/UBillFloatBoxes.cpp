// The bill window's floating boxes that F7 opens beside a grid cell: IMAGEGB shows a picture
// field, GroupParams borrows the parameter editors a line names from the page "参数"; and
// SourceList, the related documents that "关联查询" shows.
#include "bills/UBill.h"

#include "bills/FloatBoxDrag.h"

#include "engine/BillParamPanel.h"
#include "grid/DataGrid.h"
#include "grid/editors/PictureEditor.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Returns the label among the panel's direct children whose buddy is the editor, or null, in which
// case the editor moves without a caption; only direct children are searched, so a label nested
// deeper is not found.
QLabel *CaptionOf(QWidget *panel, QWidget *editor)
{
    for (QLabel *l : panel->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        if (l->buddy() == editor)
            return l;
    return nullptr;
}

// The box starts hidden at 10 by 10 so that each caller sets its own size; the 18 by 18 close
// button is never moved and so sits at the box's top-left, under the name the caller later passes
// to findChild to connect its click.
QGroupBox *FloatingBox(QWidget *window, const QString &name, const QString &closeName)
{
    auto *box = new QGroupBox(window);
    box->setObjectName(name);
    box->resize(10, 10);
    box->hide();
    auto *close = new QPushButton(QStringLiteral("X"), box);
    close->setObjectName(closeName);
    close->setFixedSize(18, 18);
    close->setAutoDefault(false); // Enter in the window is no click on it
    return box;
}

} // namespace

void TFBILL::BuildFloatBoxes()
{
    IMAGEGB = FloatingBox(this, QStringLiteral("IMAGEGB"), QStringLiteral("Button1"));
    // The picture fills the box below a 22-pixel band for the title and close button: 4 + 252 + 4
    // = 260 wide and 22 + 194 + 4 = 220 high.
    IMAGEGB->resize(260, 220);
    auto *picture = new vk::DbImage(IMAGEGB);
    picture->setObjectName(QStringLiteral("DBImageEhOFBill"));
    picture->setGeometry(4, 22, 252, 194);
    connect(IMAGEGB->findChild<QPushButton *>(QStringLiteral("Button1")), &QPushButton::clicked, this,
            [this] { Button1Click(); });
    MakeFloatBoxDraggable(IMAGEGB);

    GroupParams = FloatingBox(this, QStringLiteral("GroupParams"), QStringLiteral("Button3"));
    // The borrowed parameter editors go into this panel at 2,20; ShowParamGroup sizes it to fit
    // the box.
    auto *panel5 = new QWidget(GroupParams);
    panel5->setObjectName(QStringLiteral("Panel5"));
    panel5->move(2, 20);
    connect(GroupParams->findChild<QPushButton *>(QStringLiteral("Button3")), &QPushButton::clicked, this,
            [this] { Button3Click(); });
    MakeFloatBoxDraggable(GroupParams);
    // Another page or another line closes the box.
    connect(&PageControl1(), &QTabWidget::currentChanged, this, [this] { Button3Click(); });
    // Wraps whatever afterScroll the first line set already had and runs it first, so closing the
    // box adds to that handler rather than replacing it; while the box is hidden, Button3Click
    // costs only a visibility check.
    Cdss_[0].afterScroll = [this, before = Cdss_[0].afterScroll](vk::DataSet &ds) {
        if (before)
            before(ds);
        Button3Click();
    };

    // The related documents of "关联查询" (UBillSourceList.cpp).
    SourceList = FloatingBox(this, QStringLiteral("SourceList"), QStringLiteral("Button2"));
    BuildSourceListBox();
}

void TFBILL::Button1Click()
{
    // Unbinding the picture from its field as the box hides keeps the hidden picture from
    // following the field.
    IMAGEGB->hide();
    IMAGEGB->findChild<vk::DbImage *>(QStringLiteral("DBImageEhOFBill"))->setDataField(nullptr, QString());
}

void TFBILL::Button3Click()
{
    // Only a shown box holds borrowed editors; when it is hidden, nothing is moved and its size is
    // kept.
    if (!GroupParams->isVisible())
        return;
    GroupParams->hide();
    // Shrinking back to 10 by 10 lets the next ShowParamGroup grow the width from there.
    GroupParams->resize(10, 10);
    for (const BillBuildResult::ParamControl &c : built_.FParamControls) {
        if (!c.editor || c.editor->parentWidget() == Param_)
            continue;
        QWidget *panel = c.editor->parentWidget();
        // The caption is looked up on the panel the editor is still on; after setParent it would
        // no longer be found there.
        QLabel *label = CaptionOf(panel, c.editor);
        c.editor->setParent(Param_);
        c.editor->move(c.left, c.top);
        c.editor->show();
        if (label) {
            label->setParent(Param_);
            // Puts the caption's right edge 15 pixels left of the editor: left 120 with a caption
            // 60 wide puts the caption at 45.
            label->move(c.left - label->width() - 15, c.top);
            label->show();
        }
    }
}

void TFBILL::ShowParamGroup(const QString &text)
{
    // Returning any borrowed editors first means each bracketed name is looked up on Param_, where
    // its editor is sure to be.
    Button3Click();
    vk::DataSet *params = FindDataSet(QStringLiteral("ParamData"));
    auto *panel5 = GroupParams->findChild<QWidget *>(QStringLiteral("Panel5"));
    if (!params || !params->active() || !Param_)
        return;
    // Captures the text inside each pair of brackets, so "[a][b]" yields a and then b; names
    // without a parameter code or an editor are skipped.
    static const QRegularExpression named(QStringLiteral("\\[([^\\]]*)\\]"));
    int v = 0, width = GroupParams->width();
    bool moved = false;
    for (auto m = named.globalMatch(text); m.hasNext();) {
        const QString code = ParamCode(*params, m.next().captured(1));
        QWidget *editor = code.isEmpty() ? nullptr : Param_->findChild<QWidget *>(QStringLiteral("ComParamF") + code);
        if (!editor)
            continue;
        QLabel *label = CaptionOf(Param_, editor);
        // The caption sits at 4 and its editor 20 past the caption's width, so a caption 60 wide
        // puts the editor at 80.
        const int left = (label ? label->width() : 0) + 20;
        // Rows stack 10 pixels apart, and the box ends 28 below the last editor: two editors 21
        // high give heights of 49, then 31 + 21 + 28 = 80.
        GroupParams->resize(width, v + editor->height() + 28);
        editor->setParent(panel5);
        editor->move(left, v);
        editor->show();
        if (label) {
            label->setParent(panel5);
            label->move(4, v);
            label->show();
        }
        // Within a call, the width only grows, to the widest row plus 15, starting from the box's
        // width at entry.
        width = std::max(width, left + editor->width() + 15);
        GroupParams->resize(width, GroupParams->height());
        v += editor->height() + 10;
        moved = true;
    }
    if (!moved)
        return;
    // The panel keeps 2 pixels of border at each side and the 20-pixel title band; filling it with
    // the window's palette hides what lies under the box.
    panel5->resize(GroupParams->width() - 4, GroupParams->height() - 22);
    panel5->setAutoFillBackground(true);
    panel5->setPalette(palette());
    GroupParams->show();
    GroupParams->raise();
}

// Puts the box's top-right corner at the top-left of the grid's current cell, in window
// coordinates; with correct set, a box that would leave the left or bottom edge is pulled inside,
// so a cell at x 150 and a box 260 wide give -110, then 0.
void TFBILL::PlaceBeside(QWidget &box, vk::DataGrid &grid, bool correct)
{
    const QRect cell = grid.visualRect(grid.currentIndex());
    const QPoint at = grid.viewport()->mapTo(this, cell.topLeft());
    int x = at.x() - box.width();
    int y = at.y();
    if (correct) {
        if (x < 0)
            x = 0;
        if (y + box.height() > height())
            y = height() - box.height();
    }
    box.move(x, y);
}
