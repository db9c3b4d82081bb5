// The business dashboard: key figures in a bar of headers on the left, a
// yearly comparison chart (sales, purchasing or accounts, as bars or lines)
// and top-N pies with a value grid, all fed by the module's stored query. An
// MDI child of the main window.
#pragma once

#include "modules/dashboard/ChartText.h"
#include "modules/dashboard/PieSlices.h"

#include "dataset/DataSet.h"

#include <QList>
#include <QWidget>

class IKQW;
class QBarSeries;
class QBarSet;
class QChartView;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineSeries;
class QListWidget;
class QPieSeries;
class QRadioButton;
class QTableWidget;
class QToolBox;

class TFormChart : public QWidget {
    Q_OBJECT
public:
    explicit TFormChart(IKQW &proxy, QWidget *parent = nullptr);
    ~TFormChart() override;

    QToolBox *mxOutlookBarPro1;
    QLabel *Panel3;
    QLabel *Label1;
    QComboBox *CYear;
    QComboBox *ComboBox1;
    QRadioButton *RadioButton1, *RadioButton2;
    QChartView *DBChart1;
    QGroupBox *GroupBox1;
    QLabel *Panel7;
    QListWidget *ChartListBox1;
    QChartView *DBChart2;
    QTableWidget *ChartGrid1;
    QComboBox *ComboBox2;
    QComboBox *ComboBox3;
    QDateEdit *DateTimePicker1, *DateTimePicker2;
    vk::DataSet CdsChart;
    vk::DataSet CdsPic;
    vk::DataSet CdsTotal;

    void LoadTotals();
    void LoadYearChart();
    void LoadTopChart();

    void FormShow();
    void CYearChange();
    void ComboBox1Change();
    void ChartListBox1Click();
    void ComboBox2Change();
    void ComboBox3Change();
    void DateTimePicker1Change();

    // What the charts hold, for a look from outside: a yearly series by name
    // (Series1, PuOrder, …; empty when unknown), the pie series by title, and
    // the pie that the grid shows.
    QList<double> YearSeriesValues(const QString &name) const;
    bool YearSeriesActive(const QString &name) const;
    QPieSeries *PieSeries(const QString &title) const;
    QPieSeries *GridSeries() const { return gridSeries_; }
    // The module number: the title's text up to its first blank.
    QString ModuleNumber() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct YearSeries {
        const char *name;
        const char *title;
        const char *field;
        int subject; // position in ComboBox1
        bool line;
        bool active = false;
        QBarSet *bar = nullptr;
        QLineSeries *lineSeries = nullptr;
    };

    void buildFigureBar();
    void buildYearChart();
    void buildPieArea();
    void createPies();
    void setYearTitle();
    void fitYearAxis();
    void fillYearSeries();
    void showPieRows(const QList<PieSlice> &slices);
    void clearPie(QPieSeries *series);
    bool openInto(vk::DataSet &target, const QString &sql);
    void report(const QString &text);

    IKQW &proxy_;
    ChartText text_;
    QList<YearSeries> series_;
    QBarSeries *bars_ = nullptr; // holds the bar sets of the chosen subject only
    QList<QPieSeries *> pies_;
    QPieSeries *gridSeries_ = nullptr;
    bool shown_ = false;
    bool loadingPie_ = false;
    bool pieAgain_ = false;
    bool loadingYear_ = false;
    bool yearAgain_ = false;
};

struct ModuleOpenRequest;
class TFMain;
// Opens the dashboard of a module as an MDI child of the main window.
TFormChart *OpenDashboard(const ModuleOpenRequest &request, TFMain &main);
