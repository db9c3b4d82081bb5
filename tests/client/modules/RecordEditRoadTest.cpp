// The basic-data list's record operations as a user runs them: the record
// window filled through its editors and saved, one record after another, a
// copy, a refused store and the picture view.
#include "RecordEditFixture.h"

#include "modules/BasicEditOpeners.h"
#include "modules/BasicRecordCopy.h"
#include "modules/ChildForm.h"
#include "modules/UChild.h"

#include "forms/FileDialogs.h"
#include "forms/Form.h"
#include "grid/TreeList.h"

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

namespace {

// Fixture for the list-driven record tests: each test builds a basic-data list, runs one of its
// operations through Run, and checks the rows stored and the notices sent.
class RecordRoad : public RecordEdit {
protected:
    void SetUp() override
    {
        RecordEdit::SetUp();
        // Each notice the basic operations send is kept in order, so a test can count one per
        // stored record and compare its text.
        SetBasicNoticeSender([this](const QString &line) { notices.push_back(line); });
    }
    void TearDown() override
    {
        // The sender captures this fixture, so it is cleared before the fixture goes away.
        SetBasicNoticeSender({});
        // The test holds only this raw pointer to the list, which is given the form as its parent;
        // the pointer is cleared before the form is reset.
        list = nullptr;
        form.reset();
        RecordEdit::TearDown();
    }

    // Builds the list the way a frame opens it. The caption carries the module id and name, as in
    // "Zelvo0107 职员". The list is loaded before it is returned.
    TFChild &List(const QString &caption)
    {
        form = std::make_unique<vk::Form>();
        list = new TFChild(*proxy, nullptr, form.get());
        list->setWindowTitle(caption);
        InitChildForm(*list, *proxy, 5);
        list->ApplyData();
        return *list;
    }

    // Runs an operation as the list's frame does: busy, then the operation.
    void Run(void (*operation)(TFChild &, QAction &), const QString &caption)
    {
        QAction action(caption);
        // The tooltip is the caption up to the first '(', so "添加(&A)" gives "添加".
        action.setToolTip(caption.section(QLatin1Char('('), 0, 0));
        // The frame marks the list busy before the operation, and the operation is expected to
        // clear that mark. A second BeginBusy must then report false again, and EndBusy undoes
        // that second mark.
        ASSERT_FALSE(list->BeginBusy());
        operation(*list, action);
        EXPECT_FALSE(list->BeginBusy()) << "the operation left the list busy";
        list->EndBusy();
    }

    // Reads the single value the query returns from the companies database, read as an int.
    int Count(const QString &sql) { return proxy->GetVarDB(COMPANIES, sql).toInt(); }

    std::unique_ptr<vk::Form> form;
    TFChild *list = nullptr;
    std::vector<QString> notices;
};

} // namespace

TEST_F(RecordRoad, AWindowFilledThroughItsEditorsIsSaved)
{
    List(QStringLiteral(u"Zelvo0107 职员"));
    int shown = 0;
    // The same hook serves every modal request: message boxes are recorded and answered Ok, and
    // edit windows are driven by the test.
    vk::ScopedModalHook hook([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box) {
            boxes.push_back(r.box->text);
            return vk::ModalResult::Ok;
        }
        auto *edit = qobject_cast<TFEdit *>(r.form);
        // The operation reopens an empty window after each save; only the first is filled, so the
        // second is cancelled and ends the loop.
        if (!edit || shown++ > 0)
            return vk::ModalResult::Cancel;
        EXPECT_EQ(edit->windowTitle(), QStringLiteral(u"添加"));
        edit->show();
        for (const auto &[name, text] :
             {std::pair{"TE2", QStringLiteral("E99")}, std::pair{"TE3", QStringLiteral(u"王五")},
              std::pair{"TE45", QStringLiteral("110101199001010011")}}) {
            auto *e = edit->findChild<QLineEdit *>(QString::fromLatin1(name));
            EXPECT_NE(e, nullptr) << name;
            if (!e)
                continue;
            e->setFocus();
            // Latin text is typed; Chinese text comes whole from the input method.
            if (text.toLatin1() == text.toUtf8())
                QTest::keyClicks(e, text);
            else
                e->insert(text);
            QTest::keyClick(e, Qt::Key_Return); // Enter moves on and hands the value over
        }
        // Clicking the toolbar button goes through the widget path, not just the action.
        QTest::mouseClick(edit->ToolBar1->widgetForAction(edit->ActSave), Qt::LeftButton);
        return edit->modalResult();
    });
    Run(&BasicAddRecords, QStringLiteral(u"添加(&A)"));
    EXPECT_EQ(shown, 2); // the second window is cancelled
    // FCreator and FJoinDate are not typed, so this count also shows that the new-record defaults
    // were stored.
    EXPECT_EQ(
        Count(QStringLiteral("select count(*) from Emp where FNumber = 'E99' and FName = N'王五' and "
                             "FIDNo = '110101199001010011' and FCreator = N'系统管理员' and FJoinDate is not null")),
        1);
    // Only the prefix is checked, because the key that ends the notice is generated.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices[0].startsWith(QStringLiteral(u"BASIC:添加;Moduleid:Zelvo0107;VKI:")))
        << notices[0].toStdString();
}

TEST_F(RecordRoad, ThreeAddsThenACancelSendThreeNotices)
{
    List(QStringLiteral(u"Zelvo0125 费用项目"));
    const int before = Count(QStringLiteral("select count(*) from FeeItem"));
    int shown = 0;
    QStringList codes;
    vk::ScopedModalHook hook([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box) {
            boxes.push_back(r.box->text);
            return vk::ModalResult::Ok;
        }
        auto *edit = qobject_cast<TFEdit *>(r.form);
        // Windows one to three are saved and the fourth is cancelled, hence shown ends at 4 with
        // three rows and three notices.
        if (!edit || ++shown > 3)
            return vk::ModalResult::Cancel;
        codes << edit->Cds1().fieldByName("CODE").asString();
        edit->Cds1().fieldByName("FName").setAsString(QStringLiteral(u"费用%1").arg(shown));
        edit->ActSave->trigger();
        return edit->modalResult();
    });
    Run(&BasicAddRecords, QStringLiteral(u"添加(&A)"));
    EXPECT_EQ(shown, 4);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from FeeItem")), before + 3);
    EXPECT_EQ(notices.size(), 3u);
    EXPECT_EQ(codes.size(), 3);
    // removeDuplicates returns how many entries it dropped, so 0 means each window proposed a
    // different CODE.
    EXPECT_EQ(codes.removeDuplicates(), 0) << codes.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(boxes.empty());
}

TEST_F(RecordRoad, ACopyKeepsTheNewRecordsDefaults)
{
    List(QStringLiteral(u"Zelvo0107 职员"));
    // The source row gets non-default values, so the checks can tell copied fields (FSex) from
    // ones the new record resets (FCreator, FJoinDate).
    Sql("DEMODATA", "UPDATE Emp SET FCreator = N'别人', FJoinDate = '2001-02-03', FSex = 'G' WHERE FNumber = 'E01'");
    ASSERT_TRUE(list->Cds1.locate(QStringLiteral("FNumber"), vk::Variant(QStringLiteral("E01"))));
    const QString sourceKey = list->Cds1.fieldByName("VKI").asString();
    QString key, creator, name, sex, title;
    QDate joined;
    vk::ScopedModalHook hook([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        auto *edit = qobject_cast<TFEdit *>(r.form);
        if (!edit)
            return vk::ModalResult::Cancel;
        title = edit->windowTitle();
        key = Text(*edit, "VKI");
        creator = Text(*edit, "FCreator");
        name = Text(*edit, "FName");
        sex = Text(*edit, "FSex");
        joined = edit->Cds1().fieldByName("FJoinDate").value().toDateTime().date();
        return vk::ModalResult::Cancel;
    });
    Run(&BasicCopyRecord, QStringLiteral(u"复制"));
    EXPECT_EQ(title, QStringLiteral(u"复制"));
    EXPECT_FALSE(key.isEmpty());
    EXPECT_NE(key, sourceKey);
    EXPECT_EQ(creator, UserName);
    // The server date is a day count from 1899-12-30; for example, 1 would give 1899-12-31.
    EXPECT_EQ(joined, QDate(1899, 12, 30).addDays(static_cast<qint64>(proxy->GetServerDate())));
    EXPECT_EQ(name, QStringLiteral(u"职员1"));
    EXPECT_EQ(sex, QStringLiteral("G"));
    EXPECT_TRUE(notices.empty()); // cancelled: nothing stored, nothing told
}

TEST_F(RecordRoad, ARefusedStoreKeepsTheInputAndTellsNobody)
{
    List(QStringLiteral(u"Zelvo0125 费用项目"));
    ASSERT_TRUE(list->Cds1.locate(QStringLiteral("CODE"), vk::Variant(QStringLiteral("0101"))));
    int shown = 0;
    QString secondName;
    vk::ScopedModalHook hook([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box) {
            boxes.push_back(r.box->text);
            return vk::ModalResult::Ok;
        }
        auto *edit = qobject_cast<TFEdit *>(r.form);
        if (!edit)
            return vk::ModalResult::Cancel;
        if (++shown == 1) {
            edit->Cds1().fieldByName("FName").setAsString(QStringLiteral(u"改名"));
            // The table goes away under the window: the server refuses the store.
            Sql("DEMODATA", "DROP TABLE FeeItem");
            edit->ActSave->trigger();
            // The operation reopens the window after the refused save, and the second window shows
            // the same typed name.
            return edit->modalResult();
        }
        secondName = Text(*edit, "FName");
        return vk::ModalResult::Cancel;
    });
    Run(&BasicModifyRecord, QStringLiteral(u"修改(&E)"));
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(secondName, QStringLiteral(u"改名"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(boxes[0].isEmpty());
    EXPECT_TRUE(notices.empty());
}

TEST_F(RecordRoad, ThePictureViewStoresTheImportedPicture)
{
    List(QStringLiteral(u"Zelvo0102 物料"));
    const QString number = list->Cds1.fieldByName("FNumber").asString();
    QTemporaryDir dir;
    const QString bmp = dir.filePath(QStringLiteral("item.bmp"));
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(bmp, "BMP"));
    // Every file dialog returns the BMP just written, so the double click on the picture imports
    // it.
    vk::ScopedFileDialogHook files([&](const vk::FileDialogRequest &) { return std::optional<QString>(bmp); });
    vk::ScopedModalHook hook([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        auto *edit = qobject_cast<TFEdit *>(r.form);
        if (!edit)
            return vk::ModalResult::Cancel;
        edit->show();
        EXPECT_TRUE(edit->Img->isVisible());
        QTest::mouseDClick(edit->Img, Qt::LeftButton);
        QTest::mouseClick(edit->ToolBar1->widgetForAction(edit->ActSave), Qt::LeftButton);
        return edit->modalResult();
    });
    Run(&BasicPictureView, QStringLiteral(u"图片"));
    const QByteArray stored =
        proxy->GetVarDB(COMPANIES, QStringLiteral("select FPicture from Item where FNumber = '") + number + "'")
            .toBytes();
    ASSERT_GE(stored.size(), 3);
    // Only the first three bytes of the stored picture are checked.
    EXPECT_EQ(stored.left(3), QByteArray("\xFF\xD8\xFF"));
}

TEST_F(RecordRoad, ABillLookupsRecordIsCopiedSavedAndItsKeyReturned)
{
    const QString source =
        proxy->GetVarDB(COMPANIES, QStringLiteral("select VKI from Emp where FNumber = 'E02'")).toString();
    int shown = 0;
    vk::ScopedModalHook hook([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box) {
            boxes.push_back(r.box->text);
            return vk::ModalResult::Ok;
        }
        auto *edit = qobject_cast<TFEdit *>(r.form);
        if (!edit)
            return vk::ModalResult::Cancel;
        ++shown;
        EXPECT_EQ(edit->windowTitle(), QStringLiteral(u"复制"));
        EXPECT_EQ(Text(*edit, "FName"), QStringLiteral(u"职员2"));
        EXPECT_NE(Text(*edit, "VKI"), source);
        edit->Cds1().fieldByName("FNumber").setAsString(QStringLiteral("E77"));
        edit->ActSave->trigger();
        return edit->modalResult();
    });
    // The call opens a copy of the source record as class 107, with the key fields named
    // "VKI;FNumber", and returns the new record's key once it is saved.
    const vk::Variant key = CopyBasicRecord(*proxy, QStringLiteral("107"), QStringLiteral("VKI;FNumber"), source);
    EXPECT_EQ(shown, 1);
    ASSERT_FALSE(key.isNullOrUnassigned());
    EXPECT_EQ(proxy->GetVarDB(COMPANIES, QStringLiteral("select FNumber from Emp where VKI = '") + key.toString() + "'")
                  .toString(),
              QStringLiteral("E77"));
    ASSERT_EQ(notices.size(), 1u);
    // The full notice text is known here because the returned key completes it; note the trailing
    // ';'.
    EXPECT_EQ(notices[0], QStringLiteral(u"BASIC:添加;Moduleid:Zelvo0107;VKI:") + key.toString() + QLatin1Char(';'));
    // No class of that id, or no id at all: nothing opens.
    EXPECT_TRUE(CopyBasicRecord(*proxy, QStringLiteral("9999"), QStringLiteral("VKI"), source).isNullOrUnassigned());
    // An id that is not a plain class number opens no window either, as the unchanged count below
    // shows.
    EXPECT_TRUE(
        CopyBasicRecord(*proxy, QStringLiteral("1 or 1=1"), QStringLiteral("VKI"), source).isNullOrUnassigned());
    EXPECT_EQ(shown, 1);
}

TEST_F(RecordRoad, AddingUnderAChildNodeTakesTheNodesClass)
{
    List(QStringLiteral(u"Zelvo0102 物料"));
    ASSERT_TRUE(list->Tree.active());
    // Moves both the tree's dataset and the tree view's current row to the node, since the add
    // reads the selected node.
    auto select = [&](const char *code) {
        ASSERT_TRUE(list->Tree.locate(QStringLiteral("FNumber"), vk::Variant(QString::fromLatin1(code))));
        list->dxDBTreeView1->setCurrentIndex(list->dxDBTreeView1->treeModel()->indexOf(list->Tree.bookmark()));
    };
    QStringList classes;
    vk::ScopedModalHook hook([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (auto *edit = qobject_cast<TFEdit *>(r.form))
            classes << Text(*edit, "FClass");
        return vk::ModalResult::Cancel;
    });
    select("02"); // below 原材料
    Run(&BasicAddRecords, QStringLiteral(u"添加(&A)"));
    select("01"); // a root
    Run(&BasicAddRecords, QStringLiteral(u"添加(&A)"));
    // Node 02 gives its code to FClass; the root 01 leaves FClass empty.
    EXPECT_EQ(classes, (QStringList{QStringLiteral("02"), QString()}));
}

TEST_F(RecordRoad, F7PicksALookupRecordAndReloadsTheListEvenWhenCancelled)
{
    auto emp = Open(QStringLiteral("Zelvo0107"));
    emp->show();
    vk::DataSet *depts = emp->FindDataSet(QStringLiteral("TC106"));
    ASSERT_NE(depts, nullptr);
    const int before = depts->recordCount();
    // The department is inserted after the window loaded its lookup list, so only a reload can
    // show it.
    Sql("DEMODATA", "INSERT INTO Dept (VKI, FNumber, FName) VALUES (NEWID(), 'D99', N'新部门')");
    QStringList asked;
    vk::Variant answer = vk::Variant::null();
    // Replaces the module picker for the test: each request is recorded as "module|fields" and
    // answered with whatever answer holds at the time.
    TFEdit::SetModulePicker([&](IKQW &, const QString &module, const QString &fields, const QString &) {
        asked << module + QLatin1Char('|') + fields;
        return answer;
    });
    QWidget *dept = emp->findChild<QWidget *>(QStringLiteral("TE4"));
    ASSERT_NE(dept, nullptr);
    QTest::keyClick(dept, Qt::Key_F7);
    EXPECT_EQ(asked, QStringList{QStringLiteral("106|FNumber")});
    // A null answer still reloads the lookup list, as the extra row shows, and leaves FDept empty.
    EXPECT_EQ(depts->recordCount(), before + 1);
    EXPECT_TRUE(Text(*emp, "FDept").isEmpty());
    // A picked department: its key, and its name through the field's script.
    answer = vk::Variant(QStringLiteral("D99"));
    QTest::keyClick(dept, Qt::Key_F7);
    EXPECT_EQ(Text(*emp, "FDept"), QStringLiteral("D99"));
    EXPECT_EQ(Text(*emp, "FDeptName"), QStringLiteral(u"新部门"));
    // The picker is static on TFEdit, so it is cleared so that later tests do not call this test's
    // lambda.
    TFEdit::SetModulePicker({});
}
