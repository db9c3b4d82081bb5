// The designer's property panel (see DesignerPropertyPanel.h).
#include "report/DesignerPropertyPanel.h"

#include "report/DesignerScene.h"
#include "report/DisplayFormats.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace vk {

namespace {
QDoubleSpinBox *spin(const char *name, double max, double step = 0.5)
{
    auto *box = new QDoubleSpinBox;
    box->setObjectName(QLatin1StringView(name));
    box->setRange(0, max);
    box->setDecimals(1);
    box->setSingleStep(step);
    box->setKeyboardTracking(false);
    return box;
}

template <class W>
W *named(W *widget, const char *name)
{
    widget->setObjectName(QLatin1StringView(name));
    return widget;
}

const SystemVariable kVariables[] = {SystemVariable::PageNumber, SystemVariable::PageCount, SystemVariable::PageOfCount,
                                     SystemVariable::Date,       SystemVariable::Time,      SystemVariable::DateTime};
} // namespace

DesignerPropertyPanel::DesignerPropertyPanel(DesignerScene *scene, QWidget *parent)
    : QWidget(parent)
    , scene_(scene)
{
    build();
    connect(scene_, &DesignerScene::changed, this, &DesignerPropertyPanel::refresh);
    refresh();
}

void DesignerPropertyPanel::edit(const QString &what, const std::function<void(ReportObject &)> &change)
{
    if (!loading_)
        scene_->editSelected(what, change);
}

void DesignerPropertyPanel::build()
{
    auto *layout = new QVBoxLayout(this);
    objectBox_ = new QGroupBox(QStringLiteral("对象"));
    auto *form = new QFormLayout(objectBox_);
    text_ = named(new QLineEdit, "edText");
    pipeline_ = named(new QLineEdit, "edPipeline");
    field_ = named(new QLineEdit, "edField");
    file_ = named(new QLineEdit, "edFile");
    format_ = named(new QComboBox, "cbFormat");
    format_->setEditable(true);
    format_->setInsertPolicy(QComboBox::NoInsert);
    variable_ = named(new QComboBox, "cbVariable");
    variable_->addItems({QStringLiteral("页码"), QStringLiteral("总页数"), QStringLiteral("页码/总页数"),
                         QStringLiteral("日期"), QStringLiteral("时间"), QStringLiteral("日期时间")});
    font_ = named(new QFontComboBox, "cbFont");
    fontSize_ = spin("spFontSize", 200, 1);
    fontSize_->setMinimum(1);
    bold_ = named(new QCheckBox(QStringLiteral("粗体")), "chkBold");
    italic_ = named(new QCheckBox(QStringLiteral("斜体")), "chkItalic");
    align_ = named(new QComboBox, "cbAlign");
    align_->addItems({QStringLiteral("左"), QStringLiteral("中"), QStringLiteral("右")});
    border_ = named(new QCheckBox(QStringLiteral("边框")), "chkBorder");
    wrap_ = named(new QCheckBox(QStringLiteral("自动换行")), "chkWordWrap");
    pen_ = spin("spPen", 20, 0.1);
    x_ = spin("spX", 5000), y_ = spin("spY", 5000), w_ = spin("spW", 5000), h_ = spin("spH", 5000);
    form->addRow(QStringLiteral("文本"), text_);
    form->addRow(QStringLiteral("数据管道"), pipeline_);
    form->addRow(QStringLiteral("字段"), field_);
    form->addRow(QStringLiteral("显示格式"), format_);
    form->addRow(QStringLiteral("系统变量"), variable_);
    form->addRow(QStringLiteral("图片文件"), file_);
    form->addRow(QStringLiteral("字体"), font_);
    form->addRow(QStringLiteral("字号"), fontSize_);
    form->addRow(bold_, italic_);
    form->addRow(QStringLiteral("对齐"), align_);
    form->addRow(border_, wrap_);
    form->addRow(QStringLiteral("线宽(mm)"), pen_);
    form->addRow(QStringLiteral("左(mm)"), x_);
    form->addRow(QStringLiteral("上(mm)"), y_);
    form->addRow(QStringLiteral("宽(mm)"), w_);
    form->addRow(QStringLiteral("高(mm)"), h_);
    layout->addWidget(objectBox_);

    bandBox_ = new QGroupBox(QStringLiteral("区段"));
    auto *bandForm = new QFormLayout(bandBox_);
    bandHeight_ = spin("spBandHeight", 5000);
    rowsPerPage_ = named(new QSpinBox, "spRowsPerPage");
    rowsPerPage_->setRange(0, 1000);
    rowsPerPage_->setKeyboardTracking(false);
    stretch_ = named(new QCheckBox(QStringLiteral("随内容伸展")), "chkStretch");
    fillBlank_ = named(new QCheckBox(QStringLiteral("空行补满")), "chkFillBlank");
    pageBreak_ = named(new QCheckBox(QStringLiteral("之前换页")), "chkPageBreak");
    bandForm->addRow(QStringLiteral("高(mm)"), bandHeight_);
    bandForm->addRow(QStringLiteral("每页行数"), rowsPerPage_);
    bandForm->addRow(stretch_);
    bandForm->addRow(fillBlank_);
    bandForm->addRow(pageBreak_);
    layout->addWidget(bandBox_);
    buildPage(layout);
    layout->addStretch();

    auto onText = [this](QLineEdit *e, const QString &what, QString ReportObject::*member) {
        connect(e, &QLineEdit::editingFinished, this,
                [this, e, what, member] { edit(what, [&](ReportObject &o) { o.*member = e->text(); }); });
    };
    onText(text_, QStringLiteral("文本"), &ReportObject::text);
    onText(pipeline_, QStringLiteral("数据管道"), &ReportObject::pipeline);
    onText(field_, QStringLiteral("字段"), &ReportObject::field);
    onText(file_, QStringLiteral("图片文件"), &ReportObject::file);
    connect(format_, &QComboBox::activated, this, [this](int i) { applyFormat(format_->itemText(i)); });
    connect(format_->lineEdit(), &QLineEdit::editingFinished, this, [this] { applyFormat(format_->currentText()); });
    connect(variable_, &QComboBox::activated, this,
            [this](int i) { edit(QStringLiteral("系统变量"), [i](ReportObject &o) { o.variable = kVariables[i]; }); });
    connect(font_, &QFontComboBox::currentFontChanged, this, [this](const QFont &f) {
        edit(QStringLiteral("字体"), [&](ReportObject &o) { o.font.family = f.family(); });
    });
    auto onSpin = [this](QDoubleSpinBox *box, const QString &what, std::function<void(ReportObject &, double)> set) {
        connect(box, &QDoubleSpinBox::valueChanged, this,
                [this, what, set](double v) { edit(what, [&](ReportObject &o) { set(o, v); }); });
    };
    onSpin(fontSize_, QStringLiteral("字号"), [](ReportObject &o, double v) { o.font.size = v; });
    onSpin(pen_, QStringLiteral("线宽"), [](ReportObject &o, double v) { o.penWidth = v; });
    onSpin(x_, QStringLiteral("位置"), [](ReportObject &o, double v) { o.x = v; });
    onSpin(y_, QStringLiteral("位置"), [](ReportObject &o, double v) { o.y = v; });
    onSpin(w_, QStringLiteral("大小"), [](ReportObject &o, double v) { o.width = v; });
    onSpin(h_, QStringLiteral("大小"), [](ReportObject &o, double v) { o.height = v; });
    auto onCheck = [this](QCheckBox *box, const QString &what, bool ReportObject::*member) {
        connect(box, &QCheckBox::toggled, this,
                [this, what, member](bool on) { edit(what, [&](ReportObject &o) { o.*member = on; }); });
    };
    onCheck(border_, QStringLiteral("边框"), &ReportObject::border);
    onCheck(wrap_, QStringLiteral("自动换行"), &ReportObject::wordWrap);
    connect(bold_, &QCheckBox::toggled, this,
            [this](bool on) { edit(QStringLiteral("粗体"), [on](ReportObject &o) { o.font.bold = on; }); });
    connect(italic_, &QCheckBox::toggled, this,
            [this](bool on) { edit(QStringLiteral("斜体"), [on](ReportObject &o) { o.font.italic = on; }); });
    connect(align_, &QComboBox::activated, this, [this](int i) {
        edit(QStringLiteral("对齐"), [i](ReportObject &o) { o.align = static_cast<TextAlign>(i); });
    });

    auto editBand = [this](const QString &what, std::function<void(Band &)> change) {
        if (loading_)
            return;
        const BandRef ref = scene_->currentBand();
        scene_->editReport(what, [&](Report &r) {
            if (Band *b = bandOf(r, ref))
                change(*b);
        });
    };
    connect(bandHeight_, &QDoubleSpinBox::valueChanged, this,
            [editBand](double v) { editBand(QStringLiteral("区段高度"), [v](Band &b) { b.height = v; }); });
    connect(rowsPerPage_, &QSpinBox::valueChanged, this,
            [editBand](int v) { editBand(QStringLiteral("每页行数"), [v](Band &b) { b.rowsPerPage = v; }); });
    connect(stretch_, &QCheckBox::toggled, this,
            [editBand](bool on) { editBand(QStringLiteral("伸展"), [on](Band &b) { b.stretch = on; }); });
    connect(fillBlank_, &QCheckBox::toggled, this,
            [editBand](bool on) { editBand(QStringLiteral("空行补满"), [on](Band &b) { b.fillBlankRows = on; }); });
    connect(pageBreak_, &QCheckBox::toggled, this,
            [editBand](bool on) { editBand(QStringLiteral("换页"), [on](Band &b) { b.pageBreakBefore = on; }); });
}

void DesignerPropertyPanel::buildPage(QLayout *layout)
{
    auto *box = new QGroupBox(QStringLiteral("页面"));
    auto *form = new QFormLayout(box);
    pageWidth_ = spin("spPageWidth", 5000);
    pageHeight_ = spin("spPageHeight", 5000);
    form->addRow(QStringLiteral("纸宽(mm)"), pageWidth_);
    form->addRow(QStringLiteral("纸高(mm)"), pageHeight_);
    const char *names[] = {"spMarginLeft", "spMarginTop", "spMarginRight", "spMarginBottom"};
    const QString captions[] = {QStringLiteral("左边距"), QStringLiteral("上边距"), QStringLiteral("右边距"),
                                QStringLiteral("下边距")};
    for (int i = 0; i < 4; ++i) {
        margins_[i] = spin(names[i], 1000);
        form->addRow(captions[i], margins_[i]);
    }
    landscape_ = named(new QCheckBox(QStringLiteral("横向")), "chkLandscape");
    form->addRow(landscape_);
    layout->addWidget(box);

    auto editPage = [this](std::function<void(ReportPage &)> change) {
        if (!loading_)
            scene_->editReport(QStringLiteral("页面"), [&](Report &r) { change(r.page); });
    };
    connect(pageWidth_, &QDoubleSpinBox::valueChanged, this,
            [editPage](double v) { editPage([v](ReportPage &p) { p.width = v; }); });
    connect(pageHeight_, &QDoubleSpinBox::valueChanged, this,
            [editPage](double v) { editPage([v](ReportPage &p) { p.height = v; }); });
    double ReportPage::*members[] = {&ReportPage::marginLeft, &ReportPage::marginTop, &ReportPage::marginRight,
                                     &ReportPage::marginBottom};
    for (int i = 0; i < 4; ++i)
        connect(margins_[i], &QDoubleSpinBox::valueChanged, this,
                [editPage, m = members[i]](double v) { editPage([&](ReportPage &p) { p.*m = v; }); });
    connect(landscape_, &QCheckBox::toggled, this,
            [editPage](bool on) { editPage([on](ReportPage &p) { p.landscape = on; }); });
}

void DesignerPropertyPanel::applyFormat(const QString &text)
{
    const ReportObject *o = scene_->currentObject();
    if (loading_ || !o)
        return;
    const FieldType type = fieldType_ ? fieldType_(*o) : FieldType::Unknown;
    // Without a known type the numbers' list stands in (it carries the upper-case entry).
    const QString pattern = displayPatternOf(text, type == FieldType::Unknown ? FieldType::Float : type);
    edit(QStringLiteral("显示格式"), [&](ReportObject &obj) { obj.format = pattern; });
}

void DesignerPropertyPanel::refresh()
{
    loading_ = true;
    const ReportObject *o = scene_->currentObject();
    objectBox_->setEnabled(o != nullptr);
    const ReportObject shown = o ? *o : ReportObject();
    text_->setText(shown.text);
    pipeline_->setText(shown.pipeline);
    field_->setText(shown.field);
    file_->setText(shown.file);
    FieldType type = o && fieldType_ ? fieldType_(shown) : FieldType::Unknown;
    if (type == FieldType::Unknown && shown.kind != ReportObjectKind::SystemVariable)
        type = FieldType::Float;
    if (shown.kind == ReportObjectKind::SystemVariable)
        type = FieldType::DateTime;
    format_->clear();
    QString caption = shown.format;
    for (const OfferedFormat &f : offeredDisplayFormats(type)) {
        format_->addItem(f.caption, f.pattern);
        if (f.pattern == shown.format)
            caption = f.caption;
    }
    format_->setEditText(caption);
    variable_->setCurrentIndex(static_cast<int>(
        std::find(std::begin(kVariables), std::end(kVariables), shown.variable) - std::begin(kVariables)));
    if (!shown.font.family.isEmpty())
        font_->setCurrentFont(QFont(shown.font.family));
    fontSize_->setValue(shown.font.size);
    bold_->setChecked(shown.font.bold);
    italic_->setChecked(shown.font.italic);
    align_->setCurrentIndex(static_cast<int>(shown.align));
    border_->setChecked(shown.border);
    wrap_->setChecked(shown.wordWrap);
    pen_->setValue(shown.penWidth);
    x_->setValue(shown.x), y_->setValue(shown.y), w_->setValue(shown.width), h_->setValue(shown.height);

    const Band *band = bandOf(scene_->report(), scene_->currentBand());
    bandBox_->setEnabled(band != nullptr);
    const Band b = band ? *band : Band();
    bandBox_->setTitle(band ? QStringLiteral("区段: ") + bandCaption(scene_->report(), scene_->currentBand())
                            : QStringLiteral("区段"));
    bandHeight_->setValue(b.height);
    rowsPerPage_->setValue(b.rowsPerPage);
    stretch_->setChecked(b.stretch);
    fillBlank_->setChecked(b.fillBlankRows);
    pageBreak_->setChecked(b.pageBreakBefore);

    const ReportPage &page = scene_->report().page;
    pageWidth_->setValue(page.width);
    pageHeight_->setValue(page.height);
    const double margins[] = {page.marginLeft, page.marginTop, page.marginRight, page.marginBottom};
    for (int i = 0; i < 4; ++i)
        margins_[i]->setValue(margins[i]);
    landscape_->setChecked(page.landscape);
    loading_ = false;
}

} // namespace vk
