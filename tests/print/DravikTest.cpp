// The design tool and its hand-over: started by hand the tool refuses; the hand-over writes the
// data files and builds the one argument, the tool reads them into its datasets and pipelines
// (details linked to the master when they carry DMASVKI), its designer saves the template in
// place and finds it there next time; names that would leave the data folder are refused.
#include "print/DesignHandOver.h"
#include "print/DravikCommandLine.h"
#include "dravik/DravikStart.h"
#include "dravik/TFDesigner.h"
#include "print/UnitPub.h"

#include "dataset/DataSet.h"
#include "forms/ModalHook.h"
#include "report/DesignerFieldList.h"
#include "report/DesignerScene.h"
#include "report/ReportDesigner.h"
#include "report/ReportDesignerDialog.h"
#include "report/ReportTemplate.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

using namespace vk;

namespace {
// Creates the single QApplication the widget tests need, only when none exists yet; argc and argv
// are static because QApplication keeps references to them for as long as it lives.
void ensureApp()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "test_dravik";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// Fills a dataset with the given fields and rows and returns its packet bytes, the form the
// hand-over request carries.
QByteArray packet(const FieldDefs &defs, const QList<VariantList> &rows)
{
    DataSet ds;
    ds.createDataSet(defs);
    for (const VariantList &row : rows)
        ds.appendRecord(row);
    return ds.data();
}

// Message boxes answered and remembered as "caption|text".
struct Boxes {
    QStringList seen;
    // Only message boxes are answered: each is recorded and pressed Ok. Requests without a box get
    // std::nullopt from this hook.
    ScopedModalHook hook{[this](ModalRequest &r) -> std::optional<ModalResult> {
        if (!r.box)
            return std::nullopt;
        seen.append(r.box->caption + u'|' + r.box->text);
        return ModalResult::Ok;
    }};
};

// Each test gets a fresh temporary data folder. program and arguments capture what the hand-over
// would launch, so no process is started.
struct DravikFixture : ::testing::Test {
    QTemporaryDir dir;
    QString program;
    QStringList arguments;

    void SetUp() override { ensureApp(); }

    // The hand-over of a bill: the company row, lines with entry numbers, notes without them.
    std::optional<DesignStart> handOver(const QString &templateName)
    {
        DesignRequest request;
        request.programFolder = "/opt/zelvo";
        request.dataFolder = dir.path();
        request.templateName = templateName;
        // Master rows carry VKI 1 and 2. The details are a company row without DMASVKI, lines with
        // DMASVKI and FEntryID given out of entry order, and notes with DMASVKI.
        request.master =
            packet({{"VKI", FieldType::Integer}, {"FBillNo", FieldType::String, 20}}, {{1, "PO-1"}, {2, "PO-2"}});
        request.details = {
            packet({{"LTDName", FieldType::String, 40}}, {{"演示公司"}}),
            packet({{"DMASVKI", FieldType::Integer}, {"FEntryID", FieldType::Integer}, {"FAmount", FieldType::Float}},
                   {{2, 1, 7.0}, {1, 2, 20.5}, {1, 1, 1005.07}}),
            packet({{"DMASVKI", FieldType::Integer}, {"FNote", FieldType::String, 20}}, {{1, "a"}, {2, "b"}}),
        };
        // The launcher only records the program and its arguments and reports success, so
        // startDesign goes on as if the tool had started.
        return startDesign(request, [this](const QString &p, const QStringList &a) {
            program = p;
            arguments = a;
            return true;
        });
    }
};
} // namespace

TEST(DravikCommandLine, ReadsTheTwoPartsAndTheFileList)
{
    // The marker string comes before each of the two parts: the report file, then the
    // comma-separated list of data files.
    const auto line = parseDravikCommandLine({"Dravik", "#mgcnqbtqs#/d/My Bill.rtm#mgcnqbtqs#/d/ABC0.XML,/d/ABC.XML"});
    ASSERT_TRUE(line);
    EXPECT_EQ(line->reportFile, "/d/My Bill.rtm");
    EXPECT_EQ(line->dataFiles, "/d/ABC0.XML,/d/ABC.XML");
    // A line split by a shell at its blanks reads the same.
    const auto split = parseDravikCommandLine({"Dravik", "#mgcnqbtqs#/d/My", "Bill.rtm#mgcnqbtqs#/d/ABC.XML"});
    ASSERT_TRUE(split);
    EXPECT_EQ(split->reportFile, "/d/My Bill.rtm");

    struct Case {
        QString list;
        QStringList details;
        QString master;
    } cases[] = {
        {"/d/ABC.XML", {}, "/d/ABC.XML"},
        {"/d/ABC0.XML,/d/ABC1.XML,/d/ABC2.XML,/d/ABC.XML", {"/d/ABC0.XML", "/d/ABC1.XML", "/d/ABC2.XML"}, "/d/ABC.XML"},
    };
    for (const Case &c : cases) {
        // The last name in the list is the master and the names before it are the details in
        // order; a single name is only the master.
        const DravikDataFiles files = splitDravikDataFiles(c.list);
        EXPECT_EQ(files.details, c.details);
        EXPECT_EQ(files.master, c.master);
        // dravikArgument is the inverse: the same details and master rebuild the same list behind
        // the two markers.
        EXPECT_EQ(dravikArgument("/d/a.rtm", c.details, c.master), "#mgcnqbtqs#/d/a.rtm#mgcnqbtqs#" + c.list);
    }
}

TEST(DravikStart, StartedByHandRefuses)
{
    ensureApp();
    // No argument, an argument without a marker, and a marker without the second part all count as
    // a start by hand.
    const QStringList cases[] = {{"Dravik"}, {"Dravik", "/d/a.rtm"}, {"Dravik", "#mgcnqbtqs#/d/a.rtm"}};
    for (const QStringList &arguments : cases) {
        Boxes boxes;
        EXPECT_EQ(startDravik(arguments), nullptr);
        // Each case shows exactly one box with this caption and text, and no form is made.
        EXPECT_EQ(boxes.seen, QStringList{QStringLiteral("警告|你不可以直接打开这功能!")});
    }
}

TEST(DravikStart, RefusalBoxButtonReadsInChinese)
{
    ensureApp();
    QStringList texts;
    // The refusal box is modal and blocks inside startDravik. A timer polling every 10 ms finds
    // it, reads its button labels and presses Return to close it.
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, &texts] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll->stop();
        poll->deleteLater();
        for (QAbstractButton *button : box->buttons())
            texts << button->text().remove(QRegularExpression(QStringLiteral("\\(&.\\)$"))).remove(QLatin1Char('&'));
        QTest::keyClick(box, Qt::Key_Return);
    });
    poll->start(10);
    EXPECT_EQ(startDravik({"Dravik"}), nullptr);
    // The expected label needs Qt's Chinese translations to be installed.
    EXPECT_EQ(texts, QStringList{QStringLiteral("确定")}) << "qt6-translations-l10n is needed";
}

TEST_F(DravikFixture, HandOverWritesTheFilesAndTheToolBuildsItsPipelines)
{
    const auto started = handOver("bill.rtm");
    ASSERT_TRUE(started);
    EXPECT_EQ(program, "/opt/zelvo/Dravik");
    // The whole command line is one argument, so no shell splits the paths at blanks.
    ASSERT_EQ(arguments.size(), 1) << "one argument, no shell";
    const QString d = dir.path();
    // Four data files are written: ABC0 to ABC2 for the three details in their order, then ABC.XML
    // for the master, last.
    EXPECT_EQ(arguments[0],
              QString("#mgcnqbtqs#%1/bill.rtm#mgcnqbtqs#%1/ABC0.XML,%1/ABC1.XML,%1/ABC2.XML,%1/ABC.XML").arg(d));
    EXPECT_TRUE(QFile(d + "/ABC.XML").open(QIODevice::ReadOnly));
    EXPECT_TRUE(looksLikeXmlPacket([&] {
        QFile f(d + "/ABC1.XML");
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }()));

    Boxes boxes;
    // Starting the tool with the built argument must read every file without showing a box.
    auto form = startDravik({program, arguments[0]});
    ASSERT_NE(form, nullptr) << boxes.seen.join('\n').toStdString();
    // ReportFile is a global that the start sets to the template path taken from the argument.
    EXPECT_EQ(ReportFile, d + "/bill.rtm");
    EXPECT_EQ(form->windowTitle(), QStringLiteral("设计"));
    EXPECT_EQ(form->findChild<QPushButton *>("Button1")->text(), QStringLiteral("设计"));
    // Three details give CDS0 to CDS2 and no CDS3. The master is CDS on ppDBPipeline1, and detail
    // n is on ppDBPipelin followed by n.
    ASSERT_EQ(form->detailCount(), 3);
    EXPECT_EQ(form->dataSet("CDS3"), nullptr);
    DataSet *master = form->dataSet("CDS");
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(form->pipelines().find("ppDBPipeline1"), master);
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(form->pipelines().find(QString("ppDBPipelin%1").arg(n)), form->dataSet(QString("CDS%1").arg(n)));

    // Master row 1: its lines in entry order, its notes; the company row is not linked.
    master->first();
    DataSet *lines = form->dataSet("CDS1");
    EXPECT_EQ(lines->indexFieldNames(), "DMASVKI;FEntryID");
    ASSERT_EQ(lines->recordCount(), 2);
    lines->first();
    EXPECT_EQ(lines->fieldByName("FEntryID").value().toInt(), 1);
    EXPECT_EQ(form->dataSet("CDS2")->indexFieldNames(), "DMASVKI");
    EXPECT_EQ(form->dataSet("CDS2")->recordCount(), 1);
    EXPECT_EQ(form->dataSet("CDS0")->recordCount(), 1);
    EXPECT_TRUE(boxes.seen.isEmpty());
}

TEST_F(DravikFixture, DesignerSavesTheTemplateInPlaceAndOpensItNextTime)
{
    ASSERT_TRUE(handOver("bill.rtm"));
    auto form = startDravik({program, arguments[0]});
    ASSERT_NE(form, nullptr);

    bool designed = false;
    // The designer dialog is driven from inside its modal call. It adds a Sum of FAmount from
    // ppDBPipelin1 to the summary band, sets that object's format, and saves.
    ScopedModalHook hook([&](ModalRequest &r) -> std::optional<ModalResult> {
        auto *dialog = qobject_cast<ReportDesignerDialog *>(r.form);
        if (!dialog)
            return std::nullopt;
        ReportDesigner *designer = dialog->designer();
        designer->scene()->setCurrentBand({BandRef::Section::Summary, 0});
        designer->addField("ppDBPipelin1", "FAmount", ReportObjectKind::Sum);
        designer->scene()->editSelected("format", [](ReportObject &o) { o.format = QStringLiteral("大写"); });
        designer->toolBar()->findChild<QAction *>("actSave")->trigger();
        designed = true;
        return ModalResult::Ok;
    });
    // Button1 opens the designer modally, so the hook above runs before click returns.
    form->findChild<QPushButton *>("Button1")->click();
    ASSERT_TRUE(designed);

    // The saved template keeps the master pipeline as the report's own, and the summary object
    // keeps its own pipeline and format.
    const Report saved = loadReportTemplateFile(dir.filePath("bill.rtm"));
    EXPECT_EQ(saved.pipeline, "ppDBPipeline1");
    ASSERT_TRUE(saved.summary);
    ASSERT_EQ(saved.summary->objects.size(), 1);
    EXPECT_EQ(saved.summary->objects[0].pipeline, "ppDBPipelin1");
    EXPECT_EQ(saved.summary->objects[0].format, QStringLiteral("大写"));

    // The first form ends before a second start with the same argument; that second designer must
    // hold the saved report and point at the same file.
    form.reset();
    auto again = startDravik({program, arguments[0]});
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->designer()->designer()->report(), saved);
    EXPECT_EQ(again->designer()->designer()->fileName(), dir.filePath("bill.rtm"));
}

TEST_F(DravikFixture, HandOverRefusesNamesThatLeaveTheFolder)
{
    // The empty name, the parent folder, paths with either separator, an embedded NUL (kept by the
    // length 8), a newline and an escape character must each be refused.
    const QString names[] = {"",
                             "..",
                             "../bill.rtm",
                             "sub/bill.rtm",
                             "sub\\bill.rtm",
                             QString::fromLatin1("bi\0ll.rtm", 8),
                             "bill\n.rtm",
                             "bill\x1b.rtm"};
    for (const QString &name : names) {
        Boxes boxes;
        // program is cleared so that an empty value afterwards shows the launcher was never
        // called.
        program.clear();
        EXPECT_FALSE(handOver(name)) << name.toStdString();
        EXPECT_TRUE(program.isEmpty()) << "not started";
        ASSERT_EQ(boxes.seen.size(), 1);
        EXPECT_TRUE(boxes.seen[0].contains(QStringLiteral("报表文件名")));
    }
    // Refusal comes before any data file is written.
    EXPECT_TRUE(QDir(dir.path()).isEmpty()) << "no data file written";
}

TEST_F(DravikFixture, WithoutPacketsTheSampleFileThereIsUsed)
{
    // No master or detail packets are given. The argument names only ABC.XML in the data folder as
    // the master, and nothing is written, so whatever file is there already is what the tool
    // reads.
    DesignRequest request;
    request.programFolder = "/opt/zelvo";
    request.dataFolder = dir.path();
    request.templateName = QStringLiteral("PO-1打印.rtm");
    const auto started = startDesign(request, [this](const QString &p, const QStringList &a) {
        program = p;
        arguments = a;
        return true;
    });
    ASSERT_TRUE(started);
    EXPECT_EQ(arguments, QStringList{"#mgcnqbtqs#" + dir.filePath(QStringLiteral("PO-1打印.rtm")) + "#mgcnqbtqs#" +
                                     dir.filePath("ABC.XML")});
    EXPECT_TRUE(QDir(dir.path()).isEmpty()) << "nothing written";
}

TEST_F(DravikFixture, ToolThatDoesNotStartIsTold)
{
    DesignRequest request;
    request.dataFolder = dir.path();
    request.templateName = "bill.rtm";
    Boxes boxes;
    // A launcher that returns false makes startDesign fail with one box whose text contains the
    // program's name.
    EXPECT_FALSE(startDesign(request, [](const QString &, const QStringList &) { return false; }));
    ASSERT_EQ(boxes.seen.size(), 1);
    EXPECT_TRUE(boxes.seen[0].contains("Dravik"));
}

TEST_F(DravikFixture, UnreadableDataFileEndsTheStartWithAMessage)
{
    // A truncated packet is written as the master file. The start must end with one box and no
    // form.
    QFile bad(dir.filePath("ABC.XML"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("<DATAPACKET><broken");
    bad.close();
    Boxes boxes;
    EXPECT_EQ(startDravik({"Dravik", "#mgcnqbtqs#" + dir.filePath("x.rtm") + "#mgcnqbtqs#" + dir.filePath("ABC.XML")}),
              nullptr);
    EXPECT_EQ(boxes.seen.size(), 1);
}

TEST_F(DravikFixture, DataFileBeyondTheReadersLimitEndsTheStartNamingIt)
{
    // Rows of a hundred fields that hold nothing: a few bytes each on disk, far more in memory.
    QByteArray text = "<DATAPACKET><METADATA><FIELDS>";
    for (int f = 0; f < 100; ++f)
        text += "<FIELD attrname=\"F" + QByteArray::number(f) + "\" fieldtype=\"i4\"/>";
    text += "</FIELDS></METADATA><ROWDATA>" + QByteArray("<ROW/>").repeated(20000) + "</ROWDATA></DATAPACKET>";
    QFile big(dir.filePath("ABC.XML"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(text);
    big.close();
    Boxes boxes;
    EXPECT_EQ(startDravik({"Dravik", "#mgcnqbtqs#" + dir.filePath("x.rtm") + "#mgcnqbtqs#" + dir.filePath("ABC.XML")}),
              nullptr);
    ASSERT_EQ(boxes.seen.size(), 1);
    EXPECT_TRUE(boxes.seen[0].contains("values per byte")) << boxes.seen[0].toStdString();
}
