// The header of the bill window: the title label, one caption label and
// editor per header field laid out in rows in P (keeping clear of the stamp
// panel while the rows lie beside it), and the totals, memo and picture tabs.
#include "engine/BillBuilders.h"

#include "engine/BillDataSource.h"
#include "engine/BillForm.h"
#include "engine/BillHeaderEditors.h"
#include "engine/FieldKinds.h"

#include "dataset/DataSet.h"
#include "dataset/Field.h"
#include "grid/editors/PictureEditor.h"
#include "grid/editors/TextEditors.h"
#include "text/Gb18030.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace {

// The running positions for the header, the memo tab, the picture tab and the totals tab, shared
// by every placement during one build.
struct Layout {
    int R;
    int rowTop, x, rowHeight, reserve;
    int totalsTop = 12, totalsLeft = 2, lastTotalsWidth = 0, previousIndex = 0;
    int memoTop = 12, pictureTop = 12, pictureLeft = 15;

    // For example, R=100 gives a first row top of 50 and a first row height of 23.
    explicit Layout(int r, int panel3Width)
        : R(r)
        , rowTop(r * 7 / 100 + 43)
        , x(18)
        , rowHeight(r * 7 / 100 + 16)
        , reserve(panel3Width)
    {}
};

QString CaptionOf(const BillFieldDef &def)
{
    return def.FRequired ? def.FFiledDesc + QLatin1Char('*') : def.FFiledDesc;
}

// Moves down by the tallest field of the row. Once the rows pass below the stamp panel, the
// reserve is dropped and later rows use the full width. Later rows start at 23 pixels tall
// whatever R is.
void BreakRow(Layout &l, BillForm &form)
{
    l.rowTop += l.rowHeight;
    if (form.Panel3().height() < l.rowTop)
        l.reserve = 0;
    l.rowHeight = 23;
    form.P().setMinimumHeight(l.rowTop + 30);
    l.x = 18;
}

// A field is locked when the bill is not new and the field is not editable, when the field is
// disabled, or when a save action exists and is disabled. A missing save action locks nothing.
bool Locked(const BillBuildContext &ctx, const BillFieldDef &def)
{
    QAction *save = ctx.form.Action(QStringLiteral("ActSave"));
    return (!ctx.inserting && !def.FIsEdit) || !def.FEnabled || (save && !save->isEnabled());
}

void PlaceOnTab(BillBuildContext &ctx, Layout &l, const BillFieldDef &def, HeaderTab tab, HeaderContext &hc)
{
    BillForm &form = ctx.form;
    // Lock state is worked out before the editor exists, so the same answer applies to every tab
    // branch below.
    const bool locked = Locked(ctx, def);
    if (tab == HeaderTab::Memo) {
        form.SetTabVisible(QStringLiteral("TabMemo"), true);
        auto *label = new QLabel(CaptionOf(def), &form.Memo());
        label->move(24, l.memoTop);
        hc.parent = &form.Memo();
        QWidget *e = HeaderEditorFor(def)->Create(hc);
        e->setAccessibleName(def.FFiledDesc);
        e->move(24, label->sizeHint().height() + l.memoTop + 2);
        // The next memo field goes 4 pixels below this editor's bottom edge.
        l.memoTop = label->sizeHint().height() + e->y() + e->height() + 4;
        form.Memo().setMinimumHeight(l.memoTop);
        if (ctx.inserting)
            HeaderEditorFor(def)->ApplyDefault(hc);
        if (locked)
            e->setEnabled(false);
        return;
    }
    if (tab == HeaderTab::Picture) {
        form.SetTabVisible(QStringLiteral("TabImage"), true);
        auto *label = new QLabel(CaptionOf(def), &form.W());
        label->move(l.pictureLeft, l.pictureTop);
        auto *e = new vk::DbImage(&form.W());
        e->setObjectName(QStringLiteral("TE") + QString::number(def.FIndex));
        e->setAccessibleName(def.FFiledDesc);
        e->setDataField(&form.Cds1(), def.FFiled);
        e->setEnabled(def.FEnabled && !locked);
        // The picture's height is at least 10 pixels, even when FHeight is 0.
        e->setGeometry(l.pictureLeft, label->sizeHint().height() + l.pictureTop + 2, def.FDataLong * l.R / 100,
                       std::max(def.FHeight * l.R / 100 - 4, 10));
        l.pictureLeft += e->width() + 10;
        return;
    }
    // Numbers: columns of totals by tens of FIndex.
    form.SetTabVisible(QStringLiteral("TabTotal"), true);
    hc.parent = &form.Total();
    auto *label = new QLabel(CaptionOf(def), &form.Total());
    QWidget *e = TotalsEditor().Create(hc);
    e->setAccessibleName(def.FFiledDesc);
    form.BindHeaderEditor(e, def.FDataType); // the number editors' formulas
    // Fields in the same tens of FIndex stack in one column. For example, 1012 after 1011 goes 10
    // pixels below it, while 1021 starts a new column at top 12. The first totals field always
    // starts a new column, because previousIndex begins at 0.
    if (def.FIndex / 10 == l.previousIndex / 10) {
        l.totalsTop += e->sizeHint().height() + 10;
    } else {
        l.totalsTop = 12;
        l.totalsLeft += label->sizeHint().width() + l.lastTotalsWidth + 10;
    }
    // Each label is right-aligned so it ends 2 pixels left of its editor.
    label->move(l.totalsLeft - label->sizeHint().width() - 2, l.totalsTop);
    e->move(l.totalsLeft, l.totalsTop);
    l.previousIndex = def.FIndex;
    l.lastTotalsWidth = e->width();
    if (ctx.inserting && !def.Fdefault.isEmpty())
        TotalsEditor().ApplyDefault(hc);
    if (locked)
        e->setEnabled(false);
}

// The box beside the source kind a scanner types into: Enter pulls the rows of the code.
QWidget *AddBarCodeBox(BillForm &form, const BillFieldDef &def, const QWidget *combo, int left, int top, int width)
{
    // The box sits right of the source-kind combo and matches its hinted height. Its width is at
    // least 10 pixels.
    auto *box = new QLineEdit(&form.P());
    box->setObjectName(QStringLiteral("GetBillNo") + QString::number(def.FIndex));
    // It has no label of its own: known by the source kind it pulls rows of.
    box->setAccessibleName(def.FFiledDesc);
    box->setAccessibleDescription(QStringLiteral(u"条码"));
    // Codes come from a scanner: no input method between it and the box.
    box->setAttribute(Qt::WA_InputMethodEnabled, false);
    box->setGeometry(left, top, std::max(width, 10), combo->sizeHint().height());
    box->show();
    form.BindHeaderEditor(box, QString());
    return box;
}

void PlaceInP(BillBuildContext &ctx, Layout &l, const BillFieldDef &def, HeaderContext &hc)
{
    BillForm &form = ctx.form;
    const HeaderEditorKind *kind = HeaderEditorFor(def);
    const int pWidth = form.P().width();
    const int windowWidth = form.Window().width();
    int extra = 0;
    QLabel *label = nullptr;
    if (kind && kind->IsCheckBox()) {
        label = new QLabel(CaptionOf(def), &form.P());
        // Check boxes wrap when their label plus 16 pixels would cross P's width less the reserve
        // and an 18-pixel margin.
        if (l.x + 16 + label->sizeHint().width() > pWidth - l.reserve - 18)
            BreakRow(l, form);
    } else {
        label = new QLabel(CaptionOf(def), &form.P());
        label->setObjectName(QStringLiteral("L") + QString::number(def.FIndex));
        // Widths count the stored (GB) bytes of the caption, as the layout was designed.
        const int width = static_cast<int>(vk::toGb18030(label->text()).size()) * l.R * 7 / 100;
        label->setFixedWidth(width);
        // A source kind that has a master filter gets room for a scan box three label widths wide,
        // plus a 4-pixel gap.
        if (def.FFiled == QLatin1String("FSrurceType") && !def.FMasterFilter.isEmpty())
            extra = width * 3 + 4;
        if (def.FDataLong * l.R / 100 + width + l.x + extra + 4 > windowWidth - l.reserve - 20)
            BreakRow(l, form);
        label->move(l.x, l.rowTop);
        l.x += l.R * 4 / 100 + width;
    }
    // A taller field raises the height of the whole row and grows P to fit it.
    if (def.FHeight * l.R / 100 > l.rowHeight) {
        l.rowHeight = def.FHeight * l.R / 100;
        form.P().setMinimumHeight(l.R * 7 / 100 + l.rowTop + l.rowHeight);
    }
    // A field type with no header editor leaves only its placed label.
    if (!kind)
        return;
    hc.parent = &form.P();
    QWidget *e = kind->Create(hc);
    e->setAccessibleName(def.FFiledDesc); // its caption, for who cannot see the label beside it
    if (!kind->IsCheckBox())
        label->setBuddy(e); // a drop-down list's own name on Linux is its value: the label names it
    e->move(l.x, l.rowTop - 3);
    form.BindHeaderEditor(e, def.FDataType);
    // The scan box gets the reserved width less the gap, which is three label widths.
    QWidget *barCodeBox = extra > 0 && !kind->IsCheckBox()
                              ? AddBarCodeBox(form, def, e, l.x + e->width() + 4, l.rowTop - 3, extra - 4)
                              : nullptr;
    if (def.FRequired)
        if (vk::Field *f = form.Cds1().findField(def.FFiled))
            f->setRequired(true);
    if (ctx.inserting)
        kind->ApplyDefault(hc);
    if (kind->IsCheckBox()) {
        // A check box carries its own caption, so it takes its label's width plus one label
        // height, and the separate label is deleted.
        e->setFixedWidth(label->sizeHint().height() + label->sizeHint().width());
        delete label;
        l.x += l.R * 16 / 100 + e->width();
    } else {
        l.x += def.FDataLong * l.R / 100 + l.R * 16 / 100 + extra;
    }
    // Locking comes after the defaults are applied, so a new bill's locked fields still receive
    // their defaults.
    if (Locked(ctx, def)) {
        kind->Lock(e);
        // A bill that takes no kind takes no scanned rows either.
        if (barCodeBox)
            barCodeBox->setEnabled(false);
    }
}

} // namespace

void BuildBillHeader(BillBuildContext &ctx)
{
    BillForm &form = ctx.form;
    const int R = form.FFontRatio();
    // The title takes the module's FName from CDS's current row, read before the filter below
    // moves the cursor.
    auto *title = new QLabel(DefText(ctx.cds, QStringLiteral("FName")), &form.P());
    title->setObjectName(QStringLiteral("LBillName"));
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    // A 14-point design size is scaled by R, with a floor of 1 point.
    font.setPointSize(std::max(R * 14 / 100, 1));
    title->setFont(font);
    title->setGeometry(0, 16, form.P().width(), title->sizeHint().height());

    Layout l(R, form.Panel3().width());
    // Only the header rows of CDS take part. Each row is read in turn and goes to a tab or into P.
    ctx.cds.setFilter(QStringLiteral("FTableType='FTableName'"));
    ctx.cds.setFiltered(true);
    for (ctx.cds.first(); !ctx.cds.eof(); ctx.cds.next()) {
        const BillFieldDef def = ReadFieldDef(ctx.cds);
        // The VKI row applies the module's commands from its script, and it still goes on to be
        // placed like any other row.
        if (def.FFiled == QLatin1String("VKI"))
            ApplyModuleCommands(ctx, def.Script);
        HeaderContext hc{form,          ctx.data,       def,       ctx.defModule,  R,
                         ctx.inserting, ctx.priceRight, &form.P(), ctx.priceFields};
        const FieldType type = FieldTypeOf(def.FDataType);
        // Rows that are not editors get no control. A new bill still fills their null field from a
        // literal default, but never from the Newid() default.
        if (!def.FIsEditer) {
            // Hidden keys and counters still get a new bill's default.
            if (ctx.inserting && type->billHiddenDefault)
                if (vk::Field *f = form.Cds1().findField(def.FFiled);
                    f && f->isNull() && !def.Fdefault.isEmpty() && def.Fdefault != QLatin1String("Newid()"))
                    f->setAsString(def.Fdefault);
            continue;
        }
        // Only FIndex 1000 and above, on a type that belongs to a tab, goes to the memo, picture
        // or totals tabs. Everything else goes into P.
        if (def.FIndex >= 1000 && type->billTab != HeaderTab::None)
            PlaceOnTab(ctx, l, def, type->billTab, hc);
        else
            PlaceInP(ctx, l, def, hc);
    }
}
