// The dashboard's loaders and the handlers of its choices.
#include "modules/dashboard/UFormChart.h"

#include "common/Captions.h"
#include "connection/Delay.h"
#include "connection/LoginContext.h"
#include "definitions/DefRow.h"
#include "forms/MessageBox.h"
#include "serverapi/IKQW.h"
#include "protocol/SqlQuote.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QListWidget>
#include <QPieSeries>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolBox>
#include <QValueAxis>

#include <algorithm>

namespace {

// A pie query runs over every row up to the list bound, not only its top N,
// so that the rest can be summed into the "其它" slice.
const QString PieRowBound = QStringLiteral("20000 ");

// Null or unassigned values count as 0. When the variant's own conversion throws, its text is
// parsed instead, and text that is not a number gives 0.
double numberOf(const vk::Variant &v)
{
    if (v.isNullOrUnassigned())
        return 0;
    try {
        return v.toDouble();
    } catch (const std::exception &) {
        return v.toString().toDouble();
    }
}

QString queryFailed(const QString &what)
{
    return QStringLiteral(u"“%1”的查询出错，未能取得数据。").arg(what);
}

} // namespace

void TFormChart::report(const QString &text)
{
    vk::messageBox(text, vk::CaptionHint, vk::MsgButtons::Ok, vk::MsgIcon::Warning, vk::ModalResult::None, true, this);
}

// The target is closed first, so on any failure it is left inactive. The guard is checked before
// the target is touched again: the target is a member of this form and would be gone if the form
// were deleted during the call. On success the cursor stands on the first row.
bool TFormChart::openInto(vk::DataSet &target, const QString &sql)
{
    target.close();
    const QPointer<TFormChart> alive(this); // the target is ours
    try {
        const vk::Variant data = proxy_.OpenDataDB(COMPANIES, sql);
        if (!alive || !data.isBytes())
            return false;
        target.setData(data.toBytes());
        target.first();
        return true;
    } catch (const std::exception &) {
        if (alive)
            target.close();
        return false;
    }
}

// Reads the stored chart text of this module's number, splits it, creates the pie series and then
// loads the totals and the yearly chart, in that order. When the lookup fails or finds nothing, a
// warning is shown and the figure buttons keep their "-" placeholders.
void TFormChart::FormShow()
{
    const QString number = ModuleNumber();
    QString stored;
    const QPointer<TFormChart> alive(this);
    try {
        // The module number is quoted with QuotedSql. DBNAME is placed between brackets as it is.
        stored = proxy_
                     .GetVar(QStringLiteral("SELECT FSQLString FROM [") + DBNAME +
                             QStringLiteral("].dbo.sysQuery sysQuery WHERE (sysQuery.FBillNo = ") + QuotedSql(number) +
                             QLatin1Char(')'))
                     .toString();
    } catch (const std::exception &) {
        stored.clear();
    }
    if (!alive)
        return;
    if (stored.trimmed().isEmpty()) {
        report(QStringLiteral(u"没有找到“%1”的图表查询，图表没有数据。").arg(Panel3->text()));
        return;
    }
    text_ = SplitChartText(stored);
    createPies();
    // With no rows, this only sets the grid's headers from the first pie's definition, which
    // createPies made gridSeries_.
    showPieRows({});
    LoadTotals();
    // LoadTotals can show a modal message, so the form may have been closed before the yearly
    // chart loads.
    if (alive)
        LoadYearChart();
}

void TFormChart::LoadTotals()
{
    // Without a totals query nothing changes, and the buttons keep their current text.
    if (text_.totalsQuery.trimmed().isEmpty())
        return;
    const QPointer<TFormChart> alive(this);
    const bool opened = openInto(CdsTotal, text_.totalsQuery);
    if (!alive)
        return;
    if (!opened) {
        report(queryFailed(QStringLiteral(u"经营数据汇总")));
        return;
    }
    try {
        // Every button on every page is refilled from its "userString" template using the first
        // totals row. A missing field throws out of fieldByName and stops at that button; later
        // buttons keep their previous text.
        for (int page = 0; page < mxOutlookBarPro1->count(); ++page)
            for (QPushButton *button : mxOutlookBarPro1->widget(page)->findChildren<QPushButton *>()) {
                const QString user = button->property("userString").toString();
                button->setText(FillFieldNames(
                    user, [this](const QString &field) { return CdsTotal.fieldByName(field).asString(); }));
            }
    } catch (const std::exception &error) {
        vk::showException(error, this);
    }
}

void TFormChart::LoadYearChart()
{
    // A call that arrives while a load is running only marks yearAgain_. The running loop then
    // goes round once more with the choices as they are at that moment.
    if (loadingYear_) {
        yearAgain_ = true;
        return;
    }
    loadingYear_ = true;
    QPointer<TFormChart> alive(this);
    do {
        yearAgain_ = false;
        // The year box index is the number of years back: 本年 0, 去年 1, 前年 2.
        const QString sql = YearChartQuery(text_.yearQuery, CYear->currentIndex(), QDate::currentDate().year());
        Delay(200);
        // After the form is gone nothing more is touched, including the loading flag.
        if (!alive)
            return;
        const bool opened = openInto(CdsChart, sql);
        if (!alive)
            return;
        fillYearSeries();
        if (!alive)
            return;
        // The failure is reported only after the series were refilled, so the chart already shows
        // the empty data.
        if (!opened)
            report(queryFailed(DBChart1->chart()->title()));
    } while (yearAgain_);
    loadingYear_ = false;
}

// Every series takes its values from the yearly data (none when it did not
// load); the categories are the X values.
void TFormChart::fillYearSeries()
{
    // When the data did not load, there are no rows, so the categories and every series are
    // emptied.
    const bool active = CdsChart.active();
    const std::vector<vk::Bookmark> rows = active ? CdsChart.allRows() : std::vector<vk::Bookmark>{};
    QStringList categories;
    const vk::Field *x = active ? CdsChart.findField(QStringLiteral("X")) : nullptr;
    for (std::size_t i = 0; i < rows.size(); ++i)
        categories.append(x ? CdsChart.valueAt(rows[i], x->index()).toString() : QString::number(i + 1));
    auto *axisX = qobject_cast<QBarCategoryAxis *>(DBChart1->chart()->axes(Qt::Horizontal).value(0));
    axisX->clear();
    axisX->append(categories);

    QStringList missing;
    QPointer<TFormChart> alive(this);
    for (YearSeries &s : series_) {
        const vk::Field *field = active ? CdsChart.findField(QString::fromLatin1(s.field)) : nullptr;
        // A missing field is listed once, even if several series read it, and only when the data
        // did load.
        if (active && !field && !missing.contains(QLatin1String(s.field)))
            missing.append(QString::fromLatin1(s.field));
        QList<double> values;
        for (const vk::Bookmark &row : rows)
            values.append(field ? numberOf(CdsChart.valueAt(row, field->index())) : 0);
        if (s.bar) {
            s.bar->remove(0, s.bar->count());
            s.bar->append(values);
        } else {
            QList<QPointF> points;
            // A line point's x is the row index, matching the position of its category on the bar
            // category axis.
            for (qsizetype i = 0; i < values.size(); ++i)
                points.append(QPointF(double(i), values.at(i)));
            s.lineSeries->replace(points);
        }
        // The pause comes only after a shown series when data loaded, and the form may close
        // during it.
        if (YearSeriesActive(QString::fromLatin1(s.name)) && active) {
            Delay(100);
            if (!alive)
                return;
        }
    }
    fitYearAxis();
    if (!missing.isEmpty())
        report(QStringLiteral(u"“%1”的数据中没有字段：%2").arg(DBChart1->chart()->title(), missing.join(u'，')));
}

void TFormChart::fitYearAxis()
{
    // Both bounds start at 0, so the axis always includes 0. For values 5 to 40 the range is 0 to
    // 44 before nice numbers; when all values are 0 it is 0 to 1.1.
    double low = 0, high = 0;
    for (const YearSeries &s : series_) {
        if (!YearSeriesActive(QString::fromLatin1(s.name)))
            continue;
        for (double v : YearSeriesValues(QString::fromLatin1(s.name))) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
    if (high <= low)
        high = low + 1;
    auto *axisY = qobject_cast<QValueAxis *>(DBChart1->chart()->axes(Qt::Vertical).value(0));
    // The 10% headroom applies above the highest value. When all values are negative, high is 0
    // and there is no headroom.
    axisY->setRange(low, high * 1.1);
    axisY->applyNiceNumbers();
}

void TFormChart::setYearTitle()
{
    // The title is, for example, "去年 销售分析".
    DBChart1->chart()->setTitle(CYear->currentText() + QLatin1Char(' ') + ComboBox1->currentText());
}

void TFormChart::CYearChange()
{
    setYearTitle();
    // A year change reloads the totals as well as the yearly chart.
    LoadTotals();
    LoadYearChart();
}

void TFormChart::ComboBox1Change()
{
    // Bar sets leave the series while their subject is not shown, so the
    // shown ones take the whole width of their category.
    for (YearSeries &s : series_) {
        // Only active sets are in bars_. take detaches a set without deleting it, and the
        // destructor later deletes the detached ones.
        if (s.bar && s.active)
            bars_->take(s.bar);
        if (s.lineSeries)
            s.lineSeries->setVisible(false);
        s.active = false;
    }
    setYearTitle();
    // An index of -1, from an empty box, is treated as the first subject.
    const int subject = std::max(0, ComboBox1->currentIndex());
    const bool lines = RadioButton2->isChecked();
    for (YearSeries &s : series_) {
        // For example, subject 1 with bars shown activates PuOrder, PuWare and Payment. No data is
        // reloaded here; only what is shown changes.
        if (s.subject != subject || s.line != lines)
            continue;
        s.active = true;
        // Sets are appended in series_ order, so each subject's bars keep the same positions.
        if (s.bar)
            bars_->append(s.bar);
        else
            s.lineSeries->setVisible(true);
    }
    fitYearAxis();
}

void TFormChart::clearPie(QPieSeries *series)
{
    if (series)
        series->clear();
}

void TFormChart::ChartListBox1Click()
{
    const int row = ChartListBox1->currentRow();
    // A row of -1, as when the list is cleared, is ignored.
    if (row < 0 || row >= pies_.size())
        return;
    if (gridSeries_) {
        clearPie(gridSeries_);
        gridSeries_->setVisible(false);
    }
    // The previous pie is emptied and hidden before the choice moves to the new one.
    CdsPic.close();
    gridSeries_ = pies_.at(row);
    LoadTopChart();
}

void TFormChart::LoadTopChart()
{
    if (!gridSeries_)
        return;
    // Re-entry works as in the yearly loader. A click that changes gridSeries_ calls back in here
    // and sets pieAgain_, so the running loop goes round again for the new pie.
    if (loadingPie_) {
        pieAgain_ = true;
        return;
    }
    loadingPie_ = true;
    QPointer<TFormChart> alive(this);
    do {
        pieAgain_ = false;
        QPieSeries *series = gridSeries_;
        // The first definition carrying this pie's name is used. With no such definition the loop
        // ends.
        const auto def = std::find_if(text_.pies.cbegin(), text_.pies.cend(),
                                      [series](const ChartPieDef &d) { return d.name == series->name(); });
        if (def == text_.pies.cend())
            break;
        // "[TopNo]" gets the row bound rather than N. The period box index maps onto ChartPeriod
        // because both list the periods in the same order.
        const QString sql = PieQuery(def->query, PieRowBound,
                                     PeriodCondition(static_cast<ChartPeriod>(ComboBox3->currentIndex()),
                                                     DateTimePicker1->date(), DateTimePicker2->date()));
        clearPie(series);
        const bool opened = openInto(CdsPic, sql);
        if (!alive)
            return;
        // continue goes to the loop's condition, which is true because the new choice set
        // pieAgain_.
        if (series != gridSeries_)
            continue; // another pie was chosen meanwhile
        const vk::Field *label = opened ? CdsPic.findField(def->labelField) : nullptr;
        const vk::Field *value = opened ? CdsPic.findField(def->valueField) : nullptr;
        // When either field is missing, or the query failed, the grid is emptied and a warning is
        // shown. The message names the label field when both fields are missing.
        if (!label || !value) {
            showPieRows({});
            report(opened ? QStringLiteral(u"“%1”的数据中没有字段：%2")
                                .arg(def->name, label ? def->valueField : def->labelField)
                          : queryFailed(def->name));
            if (!alive)
                return;
            continue;
        }
        QList<PieSlice> rows;
        for (const vk::Bookmark &row : CdsPic.allRows())
            rows.append(PieSlice{CdsPic.valueAt(row, label->index()).toString(),
                                 numberOf(CdsPic.valueAt(row, value->index()))});
        // "前 10 名" gives 10, so the pie shows up to 10 slices plus "其它".
        const QList<PieSlice> slices = TopSlices(rows, TopNumber(ComboBox2->currentText()));
        // A pie draws the size of a value whatever its sign: a negative
        // amount gets no wedge (its row in the grid still shows it).
        for (const PieSlice &slice : slices)
            series->append(slice.label, std::max(slice.value, 0.0));
        series->setVisible(true);
        showPieRows(slices);
    } while (pieAgain_);
    loadingPie_ = false;
}

void TFormChart::showPieRows(const QList<PieSlice> &slices)
{
    ChartGrid1->clearContents();
    ChartGrid1->setRowCount(int(slices.size()));
    // The loop does not stop at the first match, so with repeated names the last definition
    // supplies the headers.
    const ChartPieDef *def = nullptr;
    for (const ChartPieDef &d : text_.pies)
        if (gridSeries_ && d.name == gridSeries_->name())
            def = &d;
    ChartGrid1->setHorizontalHeaderLabels({def ? def->labelField : QString(), def ? def->valueField : QString()});
    for (int i = 0; i < slices.size(); ++i) {
        ChartGrid1->setItem(i, 0, new QTableWidgetItem(slices.at(i).label));
        auto *amount = new QTableWidgetItem(QString::number(slices.at(i).value, 'f', 2));
        amount->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        ChartGrid1->setItem(i, 1, amount);
    }
    // As tall as its rows, the title and one spare row.
    const int rowHeight = ChartGrid1->verticalHeader()->defaultSectionSize();
    // Six slices give 8 row heights plus the frame. The vertical header is hidden, but its default
    // section size still gives the row height.
    ChartGrid1->setFixedHeight((int(slices.size()) + 2) * rowHeight + 2 * ChartGrid1->frameWidth());
}

void TFormChart::ComboBox2Change()
{
    LoadTopChart();
}

void TFormChart::ComboBox3Change()
{
    // 自定义 shows the date pickers and waits for a date change. Any other period reloads at once.
    const bool custom = static_cast<ChartPeriod>(ComboBox3->currentIndex()) == ChartPeriod::Custom;
    DateTimePicker1->setVisible(custom);
    DateTimePicker2->setVisible(custom);
    if (!custom)
        LoadTopChart();
}

void TFormChart::DateTimePicker1Change()
{
    // While the pickers are hidden, a preset period is in use and a date change does not reload.
    if (!DateTimePicker1->isHidden())
        LoadTopChart();
}
