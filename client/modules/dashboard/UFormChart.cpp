// The dashboard's controls, charts and series, and its opening from the main window.
#include "modules/dashboard/UFormChart.h"

#include "connection/UnitServer.h"
#include "shell/ModuleOpener.h"
#include "shell/UMain.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPieSeries>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolBox>
#include <QVBoxLayout>
#include <QValueAxis>

namespace {

// The figure bar: headers and the user strings of their buttons.
struct FigureHeader {
    const char16_t *caption;
    std::initializer_list<const char16_t *> buttons;
};
// Each page's buttons keep their "[Field]" template in the "userString" property. LoadTotals fills
// those placeholders from the totals row's fields of the same names.
const FigureHeader figureHeaders[] = {
    {u"库存信息",
     {u"库存总金额：[StorTotal]", u"今日外购入库：[TodayPIn]", u"今日销售出库：[TodaySales]",
      u"今日领退料金额：[TodayLOut]/[TodayTIn]", u"今日入库数量：[TodayInV]\n今日入库单据：[TodayInB] 张"}},
    {u"资金状况",
     {u"今日收款金额：[TodaySh]", u"今日付款金额：[TodayFh]", u"应收账款余额：[ReceivableTotal]",
      u"应付账款余额：[PayablesTotal]"}},
    {u"经营状况(本月)",
     {u"共 [MonthSeOrderP] 张销售订单，金额：[MonthSeOrderAMT]", u"共 [MonthSalesP] 张销售出库，金额：[MonthSalesAMT]",
      u"共 [MonthShP] 张收款单，金额：[MonthShAMT]", u"共 [MonthPuOrderP] 张采购订单，金额：[MonthPuOrderAMT]",
      u"共 [MonthPuInP] 张采购入库，金额：[MonthPuInAMT]", u"共 [MonthFhP] 张付款单，金额：[MonthFhAMT]"}},
};

// Items are added in the given order. That order matters: CYear's index is the number of years
// back, and ComboBox3's index is a ChartPeriod.
QComboBox *choiceBox(QWidget *parent, const char *name, std::initializer_list<const char16_t *> items)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    for (const char16_t *item : items)
        box->addItem(QString::fromUtf16(item));
    return box;
}

} // namespace

// Each entry gives an object name, a legend title, the yearly data field, the subject index of
// ComboBox1 and whether it is a line. There are ten bar entries and ten line entries, with the
// same subjects and fields in the same order, and some fields, such as Bilrcv, feed two series.
TFormChart::TFormChart(IKQW &proxy, QWidget *parent)
    : QWidget(parent)
    , proxy_(proxy)
    , series_{
          {"Series1", "销售订单", "SeOrder", 0, false},
          {"Series2", "销售出库", "SeSales", 0, false},
          {"Series3", "收款单", "Bilrcv", 0, false},
          {"PuOrder", "采购订单", "PuOrder", 1, false},
          {"PuWare", "采购收货", "PuWare", 1, false},
          {"Payment", "付款单", "Payment", 1, false},
          {"YReceivables", "应收账款", "YReceivables", 2, false},
          {"IReceivables", "已收款", "Bilrcv", 2, false},
          {"YPayment", "应付账款", "YPayment", 2, false},
          {"IPayment", "已付款", "Payment", 2, false},
          {"Series4", "销售订单", "SeOrder", 0, true},
          {"Series5", "销售出库", "SeSales", 0, true},
          {"Series6", "收款单", "Bilrcv", 0, true},
          {"Series7", "采购订单", "PuOrder", 1, true},
          {"Series8", "采购入库", "PuWare", 1, true},
          {"Series9", "付款单", "Payment", 1, true},
          {"Series10", "应收账款", "YReceivables", 2, true},
          {"Series11", "已收款", "Bilrcv", 2, true},
          {"Series12", "应付账款", "YPayment", 2, true},
          {"Series13", "已付款", "Payment", 2, true},
      }
{
    setObjectName(QStringLiteral("FormChart"));
    setAttribute(Qt::WA_DeleteOnClose);
    QFont userFont = font();
    userFont.setFamily(SettingFont.name);
    setFont(userFont);
    auto *layout = new QHBoxLayout(this);
    // The figure bar must be the first item and the right column the second item of the main
    // layout, because both builders fetch that column as item 1.
    mxOutlookBarPro1 = new QToolBox(this);
    mxOutlookBarPro1->setObjectName(QStringLiteral("mxOutlookBarPro1"));
    mxOutlookBarPro1->setFixedWidth(260);
    layout->addWidget(mxOutlookBarPro1);
    auto *right = new QVBoxLayout;
    layout->addLayout(right, 1);
    Panel3 = new QLabel(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setAlignment(Qt::AlignCenter);
    QFont big = Panel3->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    Panel3->setFont(big);
    right->addWidget(Panel3);

    buildFigureBar();
    buildYearChart();
    buildPieArea();
    setYearTitle();
    // The builders must run before this call. It then attaches the first subject's bar sets, since
    // RadioButton1 starts checked.
    ComboBox1Change();
}

TFormChart::~TFormChart()
{
    // The bar sets of the other subjects belong to no series.
    for (YearSeries &s : series_)
        if (s.bar && !s.active)
            delete s.bar;
}

void TFormChart::buildFigureBar()
{
    for (const FigureHeader &header : figureHeaders) {
        auto *page = new QWidget(mxOutlookBarPro1);
        auto *buttons = new QVBoxLayout(page);
        for (const char16_t *user : header.buttons) {
            const QString userString = QString::fromUtf16(user);
            auto *button = new QPushButton(page);
            button->setFlat(true);
            button->setStyleSheet(QStringLiteral("text-align: left"));
            button->setProperty("userString", userString);
            // Before the totals load each placeholder shows "-", e.g. "库存总金额：-".
            button->setText(FillFieldNames(userString, [](const QString &) { return QStringLiteral("-"); }));
            buttons->addWidget(button);
        }
        buttons->addStretch(1);
        mxOutlookBarPro1->addItem(page, QString::fromUtf16(header.caption));
    }
}

void TFormChart::buildYearChart()
{
    auto *right = static_cast<QVBoxLayout *>(layout()->itemAt(1)->layout());
    Label1 = new QLabel(QStringLiteral(u"业务总体分析"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    auto *controls = new QHBoxLayout;
    controls->addWidget(Label1);
    CYear = choiceBox(this, "CYear", {u"本年", u"去年", u"前年"});
    ComboBox1 = choiceBox(this, "ComboBox1", {u"销售分析", u"采购分析", u"账款分析"});
    RadioButton1 = new QRadioButton(QStringLiteral(u"柱状图"), this);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton1->setChecked(true);
    RadioButton2 = new QRadioButton(QStringLiteral(u"折线图"), this);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    for (QWidget *w : {static_cast<QWidget *>(CYear), static_cast<QWidget *>(ComboBox1),
                       static_cast<QWidget *>(RadioButton1), static_cast<QWidget *>(RadioButton2)})
        controls->addWidget(w);
    controls->addStretch(1);
    right->addLayout(controls);

    auto *chart = new QChart;
    chart->legend()->setAlignment(Qt::AlignBottom);
    DBChart1 = new QChartView(chart, this);
    DBChart1->setObjectName(QStringLiteral("DBChart1"));
    DBChart1->setRenderHint(QPainter::Antialiasing);
    DBChart1->setMinimumHeight(240);
    right->addWidget(DBChart1, 1);

    auto *axisX = new QBarCategoryAxis(chart);
    auto *axisY = new QValueAxis(chart);
    axisY->setLabelFormat(QStringLiteral("%.0f"));
    chart->addAxis(axisX, Qt::AlignBottom);
    chart->addAxis(axisY, Qt::AlignLeft);
    // One bar series holds every shown bar set; ComboBox1Change adds and removes the sets.
    bars_ = new QBarSeries(chart);
    bars_->setObjectName(QStringLiteral("Bars"));
    for (YearSeries &s : series_) {
        const QString name = QString::fromLatin1(s.name);
        const QString title = QString::fromUtf8(s.title);
        if (s.line) {
            // Line series all stay on the chart; their visibility decides which ones show.
            s.lineSeries = new QLineSeries(chart);
            s.lineSeries->setObjectName(name);
            s.lineSeries->setName(title);
            s.lineSeries->setPointsVisible(true);
            chart->addSeries(s.lineSeries);
            s.lineSeries->attachAxis(axisX);
            s.lineSeries->attachAxis(axisY);
        } else {
            // The set gets no parent. It is owned by bars_ while attached and deleted by the
            // destructor while detached.
            s.bar = new QBarSet(title);
            s.bar->setObjectName(name);
        }
    }
    chart->addSeries(bars_);
    bars_->attachAxis(axisX);
    bars_->attachAxis(axisY);

    // The signals are connected after the items were added, so filling the boxes triggers no
    // loads.
    connect(CYear, &QComboBox::currentIndexChanged, this, [this] { CYearChange(); });
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { ComboBox1Change(); });
    connect(RadioButton1, &QRadioButton::clicked, this, [this] { ComboBox1Change(); });
    connect(RadioButton2, &QRadioButton::clicked, this, [this] { ComboBox1Change(); });
}

void TFormChart::buildPieArea()
{
    auto *right = static_cast<QVBoxLayout *>(layout()->itemAt(1)->layout());
    Panel7 = new QLabel(QStringLiteral(u"业务单项分析"), this);
    Panel7->setObjectName(QStringLiteral("Panel7"));
    auto *controls = new QHBoxLayout;
    controls->addWidget(Panel7);
    ComboBox2 = choiceBox(this, "ComboBox2", {u"前 5 名", u"前 10 名", u"前 20 名"});
    // The period order must match ChartPeriod; 自定义 is Custom.
    ComboBox3 = choiceBox(this, "ComboBox3", {u"本月", u"本年", u"近7日", u"近30日", u"近60日", u"近90日", u"自定义"});
    DateTimePicker1 = new QDateEdit(QDate::currentDate(), this);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker2 = new QDateEdit(QDate::currentDate(), this);
    DateTimePicker2->setObjectName(QStringLiteral("DateTimePicker2"));
    for (QDateEdit *picker : {DateTimePicker1, DateTimePicker2}) {
        picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        picker->setCalendarPopup(true);
        // The pickers stay hidden until 自定义 is chosen.
        picker->hide();
    }
    for (QWidget *w : {static_cast<QWidget *>(ComboBox2), static_cast<QWidget *>(ComboBox3),
                       static_cast<QWidget *>(DateTimePicker1), static_cast<QWidget *>(DateTimePicker2)})
        controls->addWidget(w);
    controls->addStretch(1);
    right->addLayout(controls);

    auto *row = new QHBoxLayout;
    GroupBox1 = new QGroupBox(QStringLiteral(u"常用报表"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto *box = new QVBoxLayout(GroupBox1);
    ChartListBox1 = new QListWidget(GroupBox1);
    ChartListBox1->setObjectName(QStringLiteral("ChartListBox1"));
    box->addWidget(ChartListBox1);
    GroupBox1->setFixedWidth(180);
    row->addWidget(GroupBox1);

    auto *chart = new QChart;
    chart->legend()->setAlignment(Qt::AlignRight);
    DBChart2 = new QChartView(chart, this);
    DBChart2->setObjectName(QStringLiteral("DBChart2"));
    DBChart2->setRenderHint(QPainter::Antialiasing);
    DBChart2->setMinimumHeight(240);
    row->addWidget(DBChart2, 1);

    // Two columns: the label and the value of each slice.
    ChartGrid1 = new QTableWidget(0, 2, this);
    ChartGrid1->setObjectName(QStringLiteral("ChartGrid1"));
    ChartGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ChartGrid1->verticalHeader()->hide();
    ChartGrid1->horizontalHeader()->setStretchLastSection(true);
    ChartGrid1->setFixedWidth(260);
    row->addWidget(ChartGrid1, 0, Qt::AlignTop);
    right->addLayout(row, 1);

    connect(ChartListBox1, &QListWidget::currentRowChanged, this, [this] { ChartListBox1Click(); });
    connect(ComboBox2, &QComboBox::currentIndexChanged, this, [this] { ComboBox2Change(); });
    connect(ComboBox3, &QComboBox::currentIndexChanged, this, [this] { ComboBox3Change(); });
    connect(DateTimePicker1, &QDateEdit::dateChanged, this, [this] { DateTimePicker1Change(); });
}

// One hidden pie and one list entry are made per definition, in the same order, so a list row
// indexes pies_. The first pie becomes gridSeries_ unless one is already chosen.
void TFormChart::createPies()
{
    QChart *chart = DBChart2->chart();
    for (const ChartPieDef &def : text_.pies) {
        auto *pie = new QPieSeries(chart);
        pie->setObjectName(def.name);
        pie->setName(def.name);
        pie->setLabelsVisible(false);
        pie->setVisible(false);
        chart->addSeries(pie);
        pies_.append(pie);
        ChartListBox1->addItem(def.name);
        if (!gridSeries_)
            gridSeries_ = pie;
    }
}

// Values of the series carrying this object name, read back from the chart itself. An unknown name
// gives an empty list.
QList<double> TFormChart::YearSeriesValues(const QString &name) const
{
    QList<double> out;
    for (const YearSeries &s : series_) {
        if (QLatin1String(s.name) != name)
            continue;
        if (s.bar)
            for (int i = 0; i < s.bar->count(); ++i)
                out.append(s.bar->at(i));
        else
            for (const QPointF &p : s.lineSeries->points())
                out.append(p.y());
    }
    return out;
}

// The first entry with the name decides; an unknown name counts as not shown.
bool TFormChart::YearSeriesActive(const QString &name) const
{
    for (const YearSeries &s : series_)
        if (QLatin1String(s.name) == name)
            return s.active;
    return false;
}

// The first pie with this title, or null when there is none.
QPieSeries *TFormChart::PieSeries(const QString &title) const
{
    for (QPieSeries *pie : pies_)
        if (pie->name() == title)
            return pie;
    return nullptr;
}

// The caption's text before its first blank, e.g. "K01 看板" gives "K01". A caption without a blank
// is returned whole.
QString TFormChart::ModuleNumber() const
{
    const QString caption = Panel3->text();
    const qsizetype blank = caption.indexOf(QLatin1Char(' '));
    return blank < 0 ? caption : caption.left(blank);
}

void TFormChart::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The data loads on the first show only; later shows, such as after restoring the window, do
    // not reload it.
    if (shown_)
        return;
    shown_ = true;
    FormShow();
}

TFormChart *OpenDashboard(const ModuleOpenRequest &request, TFMain &main)
{
    auto *form = new TFormChart(*main.Proxy(), &main);
    // Trimming leaves only the id when the module name is empty.
    const QString caption = (request.moduleId + QLatin1Char(' ') + request.moduleName).trimmed();
    form->setWindowTitle(caption);
    // Panel3 must hold the caption before the window is shown, because showing runs FormShow,
    // which reads the module number from it.
    form->Panel3->setText(caption);
    form->setObjectName(request.moduleId);
    QMdiSubWindow *sub = main.MdiArea->addSubWindow(form);
    // Closing the sub-window deletes it, and the form deletes itself on close as well.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->showMaximized();
    return form;
}
