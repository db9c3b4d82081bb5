// The class designer headless against the demo account: only the administrator
// opens it; a field row edited, saved, generated and published; a class
// exported to an ".XVK" file and taken in again; a damaged file refused; the
// pages' texts saved; display formats changed in bulk; the caches emptied by
// publishing; a class copied to a second account.
#include "DemoFixture.h"

#include "dataset/Field.h"
#include "engine/MetadataLookups.h"
#include "forms/FileDialogs.h"
#include "forms/MessageBox.h"
#include "grid/DataGrid.h"
#include "grid/RowHeader.h"
#include "dataset/Packet.h"
#include "runtime/FontText.h"
#include "runtime/ShellCaches.h"
#include "shell/ClassExchange.h"
#include "shell/UFEditClass.h"
#include "support/DemoTemplate.h"
#include "tsql/Session.h"
#include "support/ActiveWindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFontDialog>
#include <QInputDialog>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <stdexcept>

namespace {

void EnsureApplication()
{
    // The argument count and vector are static because QApplication keeps references to them for
    // as long as it lives, so they must outlive this call.
    static int argc = 1;
    static char arg0[] = "test_classdesigner";
    static char *argv[] = {arg0, nullptr};
    // Qt allows one application object per process, so later tests reuse the one made by the first
    // test. The object is created on the heap and stays alive until the process ends.
    if (!QApplication::instance())
        new QApplication(argc, argv);
}

} // namespace

// Fixture for the designer tests on the demo account. Every modal request goes through one hook:
// message boxes are answered automatically and their texts kept, and any other modal form is
// recorded by object name and cancelled.
class Designer : public DemoFixture {
protected:
    void SetUp() override
    {
        // The application is made before the base set-up runs, so anything built from then on
        // finds a running QApplication.
        EnsureApplication();
        DemoFixture::SetUp();
    }
    // Answers every box with OK and keeps its text.
    vk::ScopedModalHook boxes_{[this](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        // Only message boxes carry a box description. Their text is appended in the order shown,
        // and the tests compare or clear the list.
        if (r.box) {
            messages_ << r.box->text;
            // Yes/No questions get Yes so confirmation paths go on to act. Any other button set
            // gets Ok.
            return r.box->buttons == vk::MsgButtons::YesNo ? vk::ModalResult::Yes : vk::ModalResult::Ok;
        }
        // A modal form that is not a message box is only noted by its object name. Cancel closes
        // it without doing anything, so a test can tell which window would have opened.
        forms_ << r.form->objectName();
        return vk::ModalResult::Cancel;
    }};
    // Message box texts since the last clear(); many tests expect it empty or holding exactly one
    // entry.
    QStringList messages_;
    // Object names of the non-box modal forms that were asked to open, in order.
    QStringList forms_;
};

TEST_F(Designer, OnlyTheAdministratorOpensIt)
{
    // A user code other than the administrator's brings up no form, so the form list stays empty.
    TFEditClass::ShowFor(QStringLiteral("U01"), *proxy_);
    EXPECT_TRUE(forms_.isEmpty());
    // For the administrator the designer itself is shown modally under the object name
    // "FEditClass", and the hook cancels it at once.
    TFEditClass::ShowFor(QStringLiteral("AD"), *proxy_);
    EXPECT_EQ(forms_, QStringList{QStringLiteral("FEditClass")});
}

TEST_F(Designer, EditSaveGenerateAndPublishAFieldRow)
{
    TFEditClass form(*proxy_);
    // The designer is built headless from the proxy alone; its title comes from the form and not
    // from the data.
    EXPECT_EQ(form.windowTitle(), QStringLiteral("类别定义"));
    // Every class of the demo (their number grows with the demo).
    ASSERT_EQ(form.ClientDataSet1.recordCount(), Count(DBNAME, QStringLiteral("select count(*) from DTClassBill")));
    // Field rows in ClientDataSet2 follow the current class, so a class is located before any
    // field row.
    ASSERT_TRUE(form.ClientDataSet1.locate(QStringLiteral("FID"), 102));
    ASSERT_TRUE(form.ClientDataSet2.locate(QStringLiteral("FFiled"), QStringLiteral("FModel")));
    form.ClientDataSet2.edit();
    form.ClientDataSet2.fieldByName(QStringLiteral("FFiledDesc")).setValue(QStringLiteral("型号"));
    // The append comes while the caption edit is still open. The saved caption checked below shows
    // that this edit reaches the save.
    form.ClientDataSet2.append();
    // The new row gets no FFiled name, height or data length. After the save it is expected as
    // 'F30' with FHeight 23 and FDataLong 100, so the save derives the name from index 30 and
    // fills those two defaults.
    for (const auto &[name, value] : {std::pair<const char *, vk::Variant>{"FIndex", 30},
                                      {"FTableType", "FTableName"},
                                      {"FDataType", "String"},
                                      {"FLong", 20}})
        form.ClientDataSet2.fieldByName(QString::fromLatin1(name)).setValue(value);
    // Publishing refuses while changes are unsaved.
    form.ActReNewExecute();
    // Exactly one box is expected: the publish stops at the unsaved-changes check before doing
    // anything else.
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_EQ(messages_.first(), QStringLiteral("检查到有修改未保存！请保存后再试！"));
    // The save must succeed; it writes both the edited caption and the appended row to the
    // design-time tables.
    ASSERT_TRUE(form.ActSaveExecute());
    EXPECT_EQ(
        Count(
            DBNAME,
            QStringLiteral(
                "select count(*) from DTClassBillEntry where FID=102 and FFiled='F30' and FHeight=23 and FDataLong=100")),
        1);
    EXPECT_EQ(proxy_
                  ->GetVarDB(DBNAME, QStringLiteral(
                                         "select FFiledDesc from DTClassBillEntry where FID=102 and FFiled='FModel'"))
                  .toString(),
              QStringLiteral("型号"));
    // The cursor is put back on class 102 after the save, because generating works on the current
    // class.
    ASSERT_TRUE(form.ClientDataSet1.locate(QStringLiteral("FID"), 102));
    // Generating rewrites the creation text of the class's main table. The String field of length
    // 20 shows up there as "[F30] [nvarchar](20)".
    form.ActCOMPExecute();
    EXPECT_TRUE(form.ClientDataSet1.fieldByName(QStringLiteral("FTableNameSQL"))
                    .asString()
                    .contains(QStringLiteral("[F30] [nvarchar](20)")));
    // Publishing alters the company table and copies the class into the live definition tables.
    form.ActionenewExecute();
    EXPECT_TRUE(form.LastRefusals().isEmpty());
    // The new column now exists in the Item table of the company database.
    EXPECT_EQ(
        Count(COMPANIES,
              QStringLiteral("select count(*) from sys.syscolumns where id = OBJECT_ID('Item') and name = 'F30'")),
        1);
    // The live copy, TClassBillEntry, also holds the new field row.
    EXPECT_EQ(Count(DBNAME, QStringLiteral("select count(*) from TClassBillEntry where FID=102 and FFiled='F30'")), 1);
    // The form has to be enabled again after publishing; a form left disabled would block the
    // user.
    EXPECT_TRUE(form.isEnabled());
}

TEST_F(Designer, ClassGoesOutToAFileAndComesBackWhileADamagedFileChangesNothing)
{
    // The directory and all the files written below are removed when the test ends.
    QTemporaryDir dir;
    // Each file dialog returns whatever this holds at that moment, so the same hook serves save
    // and open dialogs alike.
    QString answer;
    vk::ScopedFileDialogHook files([&](const vk::FileDialogRequest &) { return std::optional<QString>(answer); });
    TFEditClass form(*proxy_);
    ASSERT_TRUE(form.ClientDataSet1.locate(QStringLiteral("FID"), 203));
    // The answer has no extension: the export is expected to add ".XVK" itself.
    answer = dir.filePath(QStringLiteral("sales"));
    // XML1 writes the current class and its field rows to the chosen file.
    form.XML1Click();
    ASSERT_TRUE(QFile::exists(dir.filePath(QStringLiteral("sales.XVK"))));

    // The class renamed and saved, then the file taken in again: the file's name is back, unsaved.
    form.ClientDataSet1.edit();
    // The class is renamed and saved, so the database differs from the exported file.
    form.ClientDataSet1.fieldByName(QStringLiteral("FName")).setValue(QStringLiteral("改名"));
    ASSERT_TRUE(form.ActSaveExecute());
    answer = dir.filePath(QStringLiteral("sales.XVK"));
    // XML2 takes the file in again. It replaces the class with the same FID instead of adding a
    // new one, which the unchanged record count below shows.
    form.XML2Click();
    ASSERT_TRUE(form.ClientDataSet1.locate(QStringLiteral("FID"), 203));
    EXPECT_EQ(form.ClientDataSet1.fieldByName(QStringLiteral("FName")).asString(), QStringLiteral("销售订单"));
    EXPECT_EQ(form.ClientDataSet1.recordCount(), Count(DBNAME, QStringLiteral("select count(*) from DTClassBill")));
    // The imported values sit in the dataset as pending changes until they are saved.
    EXPECT_GT(form.ClientDataSet1.changeCount(), 0);
    ASSERT_TRUE(form.ActSaveExecute()) << messages_.join(QLatin1Char('\n')).toStdString();
    // Only after the explicit save does the database hold the name from the file again.
    EXPECT_EQ(proxy_->GetVarDB(DBNAME, QStringLiteral("select FName from DTClassBill where FID=203")).toString(),
              QStringLiteral("销售订单"));

    // A damaged file: a message, and the datasets as they were.
    const QString damaged = dir.filePath(QStringLiteral("bad.XVK"));
    // The file starts like an export, but its packet breaks off inside the metadata.
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("DTClassBill(<DATAPACKET Version=\"2.0\"><METADATA>)DTClassBill;DTClassBillEntry()DTClassBillEntry;");
    file.close();
    answer = damaged;
    messages_.clear();
    // The field row count is taken before the import so it can be checked that the refusal added
    // or dropped nothing.
    const int rows = form.ClientDataSet2.recordCount();
    form.XML2Click();
    // One box is shown, and it names the file that could not be read.
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_TRUE(messages_.first().contains(damaged)) << messages_.first().toStdString();
    // No pending change on either dataset: the import is refused as a whole before anything is
    // applied.
    EXPECT_EQ(form.ClientDataSet1.changeCount(), 0);
    EXPECT_EQ(form.ClientDataSet2.changeCount(), 0);
    EXPECT_EQ(form.ClientDataSet2.recordCount(), rows);

    // Every class from the current one on, each in a file named after its number.
    ASSERT_TRUE(form.ClientDataSet1.locate(QStringLiteral("FID"), 204));
    // Here the answer only supplies the directory; each class is written to a file named after its
    // number.
    answer = dir.filePath(QStringLiteral("all"));
    // XML3 exports every class from the current one onward.
    form.XML3Click();
    for (const char *n : {"Zelvo0302", "Zelvo0401"})
        EXPECT_TRUE(QFile::exists(dir.filePath(QString::fromLatin1(n) + QStringLiteral(".XVK")))) << n;
    // The export starts at the current class, so this earlier class number must not get a file.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("Zelvo0301.XVK"))));
}

TEST_F(Designer, AFileWhoseValuesDoNotFitTheColumnsIsRefusedThroughTheMenu)
{
    QTemporaryDir dir;
    QString answer;
    vk::ScopedFileDialogHook files([&](const vk::FileDialogRequest &) { return std::optional<QString>(answer); });
    TFEditClass form(*proxy_);
    ASSERT_TRUE(form.ClientDataSet1.locate(QStringLiteral("FID"), 203));
    // The export is triggered through its QAction, the way the menu does it, and not through the
    // click handler.
    answer = dir.filePath(QStringLiteral("sales.XVK"));
    form.findChild<QAction *>(QStringLiteral("XML1"))->trigger();
    QFile exported(answer);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    zelvo::shell::XvkContent content;
    QString error;
    // The export is parsed back into its class packet and its field packet so one column can be
    // changed on purpose.
    ASSERT_TRUE(zelvo::shell::ParseXvk(exported.readAll(), &content, &error)) << error.toStdString();
    exported.close();

    // A field row's index made a text, as another program might write it.
    const int index = content.fields.fieldIndex(QStringLiteral("FIndex"));
    // The field packet must have an FIndex column, and at least two rows, because the second row
    // is the one damaged.
    ASSERT_GE(index, 0);
    ASSERT_GE(content.fields.rows.size(), 2);
    // The column is redeclared as wide text of length 20, as a file written by another program
    // might have it.
    content.fields.fields[index] = vk::FieldDef(QStringLiteral("FIndex"), vk::FieldType::WideString, 20);
    // Every row's index becomes its text form. The first row stays readable as a number, so the
    // refusal below does not depend on it.
    for (vk::PacketRow &row : content.fields.rows)
        row.values[index] = vk::Variant(row.values[index].toString());
    // Only the second row holds text that cannot become the integer index column.
    content.fields.rows[1].values[index] = vk::Variant(QStringLiteral("第二"));
    const QString hostile = dir.filePath(QStringLiteral("hostile.XVK"));
    QFile file(hostile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The damaged packets are written back with the same framing an export uses.
    file.write(zelvo::shell::XvkText(vk::writeXmlPacket(content.classes), vk::writeXmlPacket(content.fields)));
    file.close();

    answer = hostile;
    messages_.clear();
    const int rows = form.ClientDataSet2.recordCount();
    form.findChild<QAction *>(QStringLiteral("XML2"))->trigger();
    // One box, naming both the file and the column whose values did not fit.
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_TRUE(messages_.first().contains(hostile)) << messages_.first().toStdString();
    EXPECT_TRUE(messages_.first().contains(QStringLiteral("FIndex"))) << messages_.first().toStdString();
    // Nothing was applied, not even the first row whose index still reads as a number.
    EXPECT_EQ(form.ClientDataSet1.changeCount(), 0);
    EXPECT_EQ(form.ClientDataSet2.changeCount(), 0);
    EXPECT_EQ(form.ClientDataSet2.recordCount(), rows);
}

TEST_F(Designer, CopyRenumberAndDuplicateRows)
{
    TFEditClass form(*proxy_);
    // Class 105 is the source; it is expected to have four field rows.
    ASSERT_TRUE(form.ClientDataSet1.locate(QStringLiteral("FID"), 105));
    // A pending edit of the source's field rows is posted, not taken over by the copy.
    form.ClientDataSet2.edit();
    form.ClientDataSet2.fieldByName(QStringLiteral("FFiledDesc")).setValue(QStringLiteral("改"));
    // ActCopy makes a new class with FID 0 and the source's number, and copies its field rows.
    form.ActCopyExecute();
    EXPECT_EQ(form.ClientDataSet1.fieldByName(QStringLiteral("FID")).asInteger(), 0);
    EXPECT_EQ(form.ClientDataSet1.fieldByName(QStringLiteral("FNumber")).asString(), QStringLiteral("Zelvo0105"));
    // Four rows are copied; the source's pending edit does not become a fifth.
    EXPECT_EQ(form.ClientDataSet2.recordCount(), 4);
    ASSERT_TRUE(form.ActSaveExecute());
    // After saving, the copy and the source each hold four field rows, so the source keeps its
    // rows.
    EXPECT_EQ(Count(DBNAME, QStringLiteral("select count(*) from DTClassBillEntry where FID=0")), 4);
    EXPECT_EQ(Count(DBNAME, QStringLiteral("select count(*) from DTClassBillEntry where FID=105")), 4);

    // Ctrl+F11 asks for the number; a free one moves the class, a taken one changes nothing.
    QString number = QStringLiteral("150");
    // This hook answers only the input dialog, with whatever number holds at that moment; it
    // returns no answer for any other form.
    vk::ScopedModalHook ask([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        auto *dialog = qobject_cast<QInputDialog *>(r.form);
        if (!dialog)
            return std::nullopt;
        dialog->setTextValue(number);
        return vk::ModalResult::Ok;
    });
    // The copy, still FID 0, must be current for the renumbering key.
    ASSERT_TRUE(form.ClientDataSet1.locate(QStringLiteral("FID"), 0));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F11, Qt::ControlModifier);
    // Ctrl+F11 is sent to the class grid and opens the number prompt.
    QApplication::sendEvent(form.DBGridEh1, &press);
    // The free number 150 moves the class row and its four field rows together; FID 0 no longer
    // exists.
    EXPECT_EQ(Count(DBNAME, QStringLiteral("select count(*) from DTClassBillEntry where FID=150")), 4);
    EXPECT_EQ(Count(DBNAME, QStringLiteral("select count(*) from DTClassBill where FID=0")), 0);
    EXPECT_EQ(form.ClientDataSet1.fieldByName(QStringLiteral("FID")).asInteger(), 150);
    // 101 already belongs to another class, so the second press has to leave the class at 150.
    number = QStringLiteral("101");
    QApplication::sendEvent(form.DBGridEh1, &press);
    EXPECT_EQ(Count(DBNAME, QStringLiteral("select count(*) from DTClassBill where FID=150")), 1);
    // A number that is not numeric is refused by the renumbering method itself.
    EXPECT_FALSE(form.RenumberClass(QStringLiteral("x1")));

    // Ctrl+F2 copies the current field row into a new one left for editing.
    const int rows = form.ClientDataSet2.recordCount();
    // Ctrl+F2 goes to the field grid and duplicates the current field row.
    QKeyEvent duplicate(QEvent::KeyPress, Qt::Key_F2, Qt::ControlModifier);
    QApplication::sendEvent(form.DBGridEh2, &duplicate);
    // The copy is left in insert state, not posted, so the user can still edit it.
    EXPECT_EQ(form.ClientDataSet2.state(), vk::DataSetState::Insert);
    // The duplicate is given its own index before posting.
    form.ClientDataSet2.fieldByName(QStringLiteral("FIndex")).setValue(40);
    form.ClientDataSet2.post();
    EXPECT_EQ(form.ClientDataSet2.recordCount(), rows + 1);
}

namespace {

// Looks up an editor by object name. A missing editor is reported as a test failure, and whatever
// was found is returned.
QPlainTextEdit *Memo(const TFEditClass &form, const char *name)
{
    auto *memo = form.findChild<QPlainTextEdit *>(QString::fromLatin1(name));
    EXPECT_NE(memo, nullptr) << name;
    return memo;
}

// As a user types: the whole text replaced; leaving the editor writes it.
void Type(QPlainTextEdit *memo, const QString &text, bool leave = true)
{
    // Selecting everything first makes the insert replace the editor's text, not add to it.
    memo->selectAll();
    memo->insertPlainText(text);
    // With leave false the text stays typed but is never written out by focus loss, so only the
    // save can pick it up.
    if (!leave)
        return;
    // The focus-out event is the moment the editor writes its text into the dataset.
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(memo, &out);
}

} // namespace

TEST_F(Designer, PageTextsAreSavedWithTheClassAndFollowTheCursor)
{
    {
        // The form is kept in its own scope so it is destroyed before the database is read below.
        TFEditClass form(*proxy_);
        // The demo's class table has no FCdssName column: its editor stays hidden.
        auto *extra = form.findChild<QWidget *>(QStringLiteral("CostFCdssName"));
        ASSERT_NE(extra, nullptr);
        EXPECT_TRUE(extra->isHidden());
        ASSERT_TRUE(form.ClientDataSet1.locate(QStringLiteral("FID"), 102));
        ASSERT_TRUE(form.ClientDataSet2.locate(QStringLiteral("FFiled"), QStringLiteral("FModel")));
        // The class-level event text is typed with a "\r\n" line end, which is stored as typed.
        Type(Memo(form, "EventBeforeSave"), QStringLiteral("CheckField(Field:FNumber,);\r\n"));
        Type(Memo(form, "EventEntryDBLookupComboboxEhUpdateData"), QStringLiteral("SetLookupFiled();"));
        // The SQL text is not left: the save must fetch it from the editor itself.
        Type(Memo(form, "TabSqlMRPSQL"), QStringLiteral("select 1 as MRP"), false);
        // Saved from the tool bar while the typed texts are still in their editors.
        ASSERT_TRUE(form.ActSaveExecute()) << messages_.join(QLatin1Char('\n')).toStdString();
    }
    // The stored text keeps the "\r\n" exactly as typed.
    EXPECT_EQ(proxy_->GetVarDB(DBNAME, QStringLiteral("select BeforeSave from DTClassBill where FID=102")).toString(),
              QStringLiteral("CheckField(Field:FNumber,);\r\n"));
    // The field-level event text is stored on the FModel field row, because that row was current
    // when it was typed.
    EXPECT_EQ(Count(DBNAME, QStringLiteral("select count(*) from DTClassBillEntry where FID=102 and FFiled='FModel' "
                                           "and DBLookupComboboxEhUpdateData='SetLookupFiled();'")),
              1);

    TFEditClass again(*proxy_);
    ASSERT_TRUE(again.ClientDataSet1.locate(QStringLiteral("FID"), 102));
    // The same text reads back with "\n", the line end the plain text editor shows.
    EXPECT_EQ(Memo(again, "EventBeforeSave")->toPlainText(), QStringLiteral("CheckField(Field:FNumber,);\n"));
    EXPECT_EQ(Memo(again, "TabSqlMRPSQL")->toPlainText(), QStringLiteral("select 1 as MRP"));
    // The field-level editor shows its text only once its field row is current.
    ASSERT_TRUE(again.ClientDataSet2.locate(QStringLiteral("FFiled"), QStringLiteral("FModel")));
    EXPECT_EQ(Memo(again, "EventEntryDBLookupComboboxEhUpdateData")->toPlainText(),
              QStringLiteral("SetLookupFiled();"));
    // Another class shows its own texts; nothing typed, nothing to save.
    ASSERT_TRUE(again.ClientDataSet1.locate(QStringLiteral("FID"), 103));
    // Class 103 shows its own stored rule text, not text left over from class 102.
    EXPECT_EQ(Memo(again, "EventBeforeSave")->toPlainText(),
              QStringLiteral("CheckRepeat(Fileds:FNumber);\nCheckRepeat(Fileds:FName);\nCheckItemDel();"));
    // Moving between classes and showing their texts marks nothing as changed.
    EXPECT_EQ(again.ClientDataSet1.changeCount(), 0);
}

TEST_F(Designer, BatchFormatChangeTouchesTheMatchingRowsOnlyUntilSaved)
{
    // FQty of class 204 is given format 0.0, so it does not match the searched old format and must
    // stay as it is.
    Exec(DBNAME, QStringLiteral("update DTClassBillEntry set FFormatStr='0.0' where FID=204 and FFiled='FQty'"));
    TFEditClass form(*proxy_);
    // A new format without "." does nothing.
    EXPECT_FALSE(form.ChangeDisplayFormats(QStringLiteral("Qty"), QStringLiteral("0.00"), QStringLiteral("0")));
    EXPECT_EQ(form.ClientDataSet2.changeCount(), 0);

    // Answers to the three prompts: field name, old format and new format. "qty" in lower case is
    // expected to find FQty below.
    QStringList answers{QStringLiteral("qty"), QStringLiteral("0.00"), QStringLiteral("0.000")};
    QStringList prompts;
    vk::ScopedModalHook ask([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        auto *dialog = qobject_cast<QInputDialog *>(r.form);
        // Once the three answers are used up, further input dialogs get no answer from this hook.
        if (!dialog || answers.isEmpty())
            return std::nullopt;
        // Each prompt is recorded as its window title followed by its label, to check the wording
        // and the order.
        prompts << dialog->windowTitle() + dialog->labelText();
        dialog->setTextValue(answers.takeFirst());
        return vk::ModalResult::Ok;
    });
    // ToolButton11 runs the bulk change through the prompts.
    form.ToolButton11Click();
    EXPECT_EQ(prompts, (QStringList{QStringLiteral("更新显示数位请输入查找字段名:"),
                                    QStringLiteral("更新显示数位请输入查找原格式:"),
                                    QStringLiteral("更新显示数位请输入新格式:")}));
    struct Case {
        int fid;
        const char *field;
        const char *format;
    };
    // FQty rows with 0.00 in classes 201, 203 and 301 become 0.000. FQty of 204 keeps 0.0 because
    // its old format differs. FAmount of 201 keeps 0.00 because its name does not match "qty".
    for (const Case &c : {Case{201, "FQty", "0.000"}, Case{203, "FQty", "0.000"}, Case{301, "FQty", "0.000"},
                          Case{204, "FQty", "0.0"}, Case{201, "FAmount", "0.00"}}) {
        ASSERT_TRUE(form.ClientDataSet1.locate(QStringLiteral("FID"), c.fid));
        ASSERT_TRUE(form.ClientDataSet2.locate(QStringLiteral("FFiled"), QString::fromLatin1(c.field)));
        EXPECT_EQ(form.ClientDataSet2.fieldByName(QStringLiteral("FFormatStr")).asString(),
                  QString::fromLatin1(c.format))
            << c.fid << c.field;
    }
    // Every class was generated again: the quantity column now has three decimals.
    ASSERT_TRUE(form.ClientDataSet1.locate(QStringLiteral("FID"), 201));
    // The change also generates the classes again, and the three decimals of the format become the
    // scale of Decimal(18,3).
    EXPECT_TRUE(form.ClientDataSet1.fieldByName(QStringLiteral("FCdssSQL"))
                    .asString()
                    .contains(QStringLiteral("[FQty] [Decimal](18,3)")));
    // Until the save nothing with the new format reaches the database; the change exists only in
    // the grid.
    EXPECT_EQ(Count(DBNAME, QStringLiteral("select count(*) from DTClassBillEntry where FFormatStr='0.000'")), 0);
    ASSERT_TRUE(form.ActSaveExecute());
    // every class's quantity columns: 9, the FIFO layers' 5, 领料单's 6, the MRP classes' 15, 到货预报's 1, 物料用量's 1,
    // 物料申请单's 1, 采购订单's deliveries' 1
    EXPECT_EQ(Count(DBNAME, QStringLiteral("select count(*) from DTClassBillEntry where FFormatStr='0.000'")), 39);
}

TEST_F(Designer, PublishingEmptiesTheDefinitionCaches)
{
    // A fresh cache set is put into place so that this test's entry is the only one present.
    Caches = std::make_shared<ShellCaches>();
    // A stale list definition is put under the class's module key; publishing is expected to empty
    // it.
    Caches->ListDefCache.PutKeyData(QStringLiteral("Zelvo0102"), vk::Variant(QStringLiteral("old")),
                                    QStringLiteral("q"));
    // Before the change, class 102 has no table for FCdss4, so the lookup returns nothing.
    EXPECT_TRUE(GetModuleTableName(*proxy_, QStringLiteral("Zelvo0102"), QStringLiteral("FCdss4")).isEmpty());

    TFEditClass form(*proxy_);
    ASSERT_TRUE(form.ClientDataSet1.locate(QStringLiteral("FID"), 102));
    form.ClientDataSet1.edit();
    // The class gets an FCdss4 table name, and the field row below puts a column in that table.
    form.ClientDataSet1.fieldByName(QStringLiteral("FCdss4")).setValue(QStringLiteral("ItemCost"));
    form.ClientDataSet2.append();
    for (const auto &[name, value] : {std::pair<const char *, vk::Variant>{"FIndex", 1},
                                      {"FTableType", "FCdss4"},
                                      {"FFiled", "FCost"},
                                      {"FDataType", "String"},
                                      {"FLong", 20}})
        form.ClientDataSet2.fieldByName(QString::fromLatin1(name)).setValue(value);
    // Generation and publishing run without a separate save.
    form.ActCOMPExecute();
    form.ActionenewExecute();
    EXPECT_TRUE(form.LastRefusals().isEmpty());
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(QLatin1Char('\n')).toStdString();

    // After publishing, the module lookup finds the new table name. A cached lookup result would
    // still be empty.
    EXPECT_EQ(GetModuleTableName(*proxy_, QStringLiteral("Zelvo0102"), QStringLiteral("FCdss4")),
              QStringLiteral("ItemCost"));
    QString sql;
    vk::Variant data;
    // The stale entry's data is gone after publishing.
    Caches->ListDefCache.GetKeyData(QStringLiteral("Zelvo0102"), sql, data);
    EXPECT_TRUE(data.isNullOrUnassigned());
    // The cache set is dropped so later tests in the same process do not see it.
    Caches.reset();
}

TEST_F(Designer, DefaultFontGoesToTheProjectRowTheMainWindowReads)
{
    // SettingFont is global; it is saved here and restored at the end.
    const SettingFontSpec before = SettingFont;
    // Picks a 24-point font in the font dialog, which is beyond the largest size offered.
    vk::ScopedModalHook choose([](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        auto *dialog = qobject_cast<QFontDialog *>(r.form);
        if (!dialog)
            return std::nullopt;
        QFont font(QStringLiteral("黑体"));
        font.setPointSize(24);
        dialog->setCurrentFont(font);
        return vk::ModalResult::Ok;
    });
    TFEditClass form(*proxy_);
    // The chosen font is applied and written to the project row.
    form.ActfontExecute();
    // Sizes beyond the offered 9 to 18 are not taken.
    EXPECT_EQ(SettingFont.size, 18);
    // The project row holds the font in the same text form FontToString gives for the global
    // setting.
    EXPECT_EQ(
        proxy_->GetVarDB(DBNAME, QStringLiteral("select Project_Setting_s from project where project_id_s='Zelvo'"))
            .toString(),
        FontToString(SettingFont));
    EXPECT_TRUE(messages_.isEmpty());
    // The global font is restored so later tests start from the demo's setting.
    SettingFont = before;
}

// A second account on the same server, and a third listed whose system database is gone.
class DesignerTwoAccounts : public Designer {
protected:
    // Adds accounts to the test server before it starts.
    void PrepareServer(appserver::testing::TestAppServer &server) override
    {
        // The step runs with the server's data directory; any error thrown from it stops the
        // preparation.
        server.AddInitStep([](const QString &dir) {
            // The second account is the demo's databases under other names: loading the demo
            // again would cost the test most of its time and adds nothing the copy checks.
            QString message;
            // The second account's databases are copies of the demo's system and data databases
            // under new names.
            if (!appserver::testing::CopyDemoDatabase(dir, QStringLiteral("DEMOSYS"), QStringLiteral("SECONDSYS"),
                                                      &message) ||
                !appserver::testing::CopyDemoDatabase(dir, QStringLiteral("DEMODATA"), QStringLiteral("SECONDDATA"),
                                                      &message))
                throw std::runtime_error(message.toStdString());
            appserver::tsql::Session vk(dir, QStringLiteral("VK"));
            // Account 2 points at the copied databases. Account 3 points at databases that were
            // never created, so it is listed but cannot be reached.
            const auto r = vk.execute(
                QStringLiteral("INSERT INTO VKREP (VKID, VKREPNAME) VALUES (2, 'SECONDSYS')\n"
                               "INSERT INTO VKDATA (VKID, VKDATABASE, REPID) VALUES (2, 'SECONDDATA', 2)\n"
                               "INSERT INTO VKDATADESC (DATALGID, LGID, NDESC) VALUES (2, 1, N'第二账套')\n"
                               "INSERT INTO VKREP (VKID, VKREPNAME) VALUES (3, 'GONESYS')\n"
                               "INSERT INTO VKDATA (VKID, VKDATABASE, REPID) VALUES (3, 'GONEDATA', 3)\n"
                               "INSERT INTO VKDATADESC (DATALGID, LGID, NDESC) VALUES (3, 1, N'已删账套')\n"));
            // A failed registration throws, so the test never runs against a half-made account
            // list.
            if (!r.ok)
                throw std::runtime_error(r.error.text().toStdString());
        });
    }
};

TEST_F(DesignerTwoAccounts, ClassGoesToAnotherAccountOnceAndARefusalIsShown)
{
    // Class 150 is made directly in the database. The doubled quote in the SQL stores a single
    // quote in its name, which the copy must carry over.
    Exec(DBNAME, QStringLiteral("insert into DTClassBill (FID, FNumber, FName, FTableName, BeforeSave) "
                                "values (150, 'Zelvo0150', N'转到''试', 'MoveTest', N'规则')\r\n"
                                "insert into DTClassBillEntry (FID, FIndex, FTableType, FFiled, FDataType) "
                                "values (150, 1, 'FTableName', 'FCode', 'String')\r\n"
                                "insert into DTClassBillEntry (FID, FIndex, FTableType, FFiled, FDataType) "
                                "values (150, 2, 'FTableName', 'FName', 'String')"));
    TFEditClass form(*proxy_);
    // The other accounts are offered, never the current one.
    QStringList offered;
    // Every entry of the account picker is collected and sorted, so the check does not depend on
    // the order shown.
    for (int i = 0; i < form.DBLookupComboboxEh1->count(); ++i)
        offered << form.DBLookupComboboxEh1->itemText(i);
    offered.sort();
    // The current account is left out, and the unreachable account is still offered.
    EXPECT_EQ(offered, (QStringList{QStringLiteral("GONESYS"), QStringLiteral("SECONDSYS")}));

    ASSERT_TRUE(form.ClientDataSet1.locate(QStringLiteral("FID"), 150));
    form.DBLookupComboboxEh1->setCurrentIndex(form.DBLookupComboboxEh1->findText(QStringLiteral("SECONDSYS")));
    auto *button = form.findChild<QToolButton *>(QStringLiteral("ToolButton10"));
    ASSERT_NE(button, nullptr);
    // ToolButton10 copies the current class to the chosen account.
    button->click();
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(QLatin1Char('\n')).toStdString();
    // The name arrives with its single quote intact.
    EXPECT_EQ(
        proxy_->GetVarDB(QStringLiteral("SECONDSYS"), QStringLiteral("select FName from DTClassBill where FID=150"))
            .toString(),
        QStringLiteral("转到'试"));
    // Both field rows of class 150 reach the target.
    EXPECT_EQ(Count(QStringLiteral("SECONDSYS"), QStringLiteral("select count(*) from DTClassBillEntry where FID=150")),
              2);
    // The target keeps a class it has: a second copy adds nothing, and its live tables are untouched.
    button->click();
    // A second copy keeps the target's existing class and adds no rows.
    EXPECT_EQ(Count(QStringLiteral("SECONDSYS"), QStringLiteral("select count(*) from DTClassBillEntry where FID=150")),
              2);
    // Copying does not publish: the target's live class table has no row for 150.
    EXPECT_EQ(Count(QStringLiteral("SECONDSYS"), QStringLiteral("select count(*) from TClassBill where FID=150")), 0);

    // An account whose database the server cannot reach: the refusal is told.
    form.DBLookupComboboxEh1->setCurrentIndex(form.DBLookupComboboxEh1->findText(QStringLiteral("GONESYS")));
    // The copy to the account whose databases do not exist must fail with a message.
    button->click();
    ASSERT_EQ(messages_.size(), 1);
    // The message names the account, so the user knows which target was refused.
    EXPECT_TRUE(messages_.first().contains(QStringLiteral("GONESYS"))) << messages_.first().toStdString();
}

namespace {

// Finds the display position of a class by scanning the rows. It returns -1 when no row has that
// FID.
int RowOfClass(const TFEditClass &form, int fid)
{
    const vk::DataSet &classes = form.ClientDataSet1;
    const int at = classes.fieldByName(QStringLiteral("FID")).index();
    for (int p = 0; p < classes.recordCount(); ++p)
        if (classes.valueAt(classes.rowAt(p), at).toInt() == fid)
            return p;
    return -1;
}

void ClickCell(QAbstractItemView *view, int row, int column)
{
    // Scrolling comes first so the cell's visual rectangle lies inside the viewport and the click
    // lands on it.
    const QModelIndex index = view->model()->index(row, column);
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
}

// Presses an action through its tool bar button, as a user would. Missing actions and actions with
// no button are test failures.
void ClickAction(TFEditClass &form, const char *name)
{
    auto *action = form.findChild<QAction *>(QString::fromLatin1(name));
    ASSERT_NE(action, nullptr) << name;
    // Every tool bar of the form is searched, and the first button bound to the action is clicked.
    for (QToolBar *bar : form.findChildren<QToolBar *>())
        if (QWidget *button = bar->widgetForAction(action)) {
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    FAIL() << "no button for " << name;
}

QString Title(const vk::DataGrid *grid, const char *field)
{
    // Reads the header text of the grid column bound to the named field.
    return grid->model()
        ->headerData(grid->columns().indexOfField(QString::fromLatin1(field)), Qt::Horizontal)
        .toString();
}

} // namespace

// A class picked in the class grid, a field caption typed in the field grid,
// "运转" and "保存" from the tool bar: the creation texts hold that class's
// fields only and the class stays current; "更新" publishes the ticked class.
TEST_F(Designer, ClassIsEditedGeneratedSavedAndPublishedThroughTheWidgets)
{
    TFEditClass form(*proxy_);
    // The size keeps enough columns and rows in view for the clicks below.
    form.resize(1600, 1000);
    form.show();
    QApplication::setActiveWindow(&form);
    // Key clicks need the form to be the active window; otherwise they could go nowhere.
    ASSERT_TRUE(WaitForActiveWindow(&form));

    const int fid = 203;
    const int row = RowOfClass(form, fid);
    ASSERT_GT(row, 0); // not the first class: the cursor must stay on it
    // Clicking a cell in column 1 of the class's row makes that class current.
    ClickCell(form.DBGridEh1, row, 1);
    ASSERT_EQ(form.ClientDataSet1.fieldByName(QStringLiteral("FID")).asInteger(), fid);

    // The field grid's titles, and the master link's column out of sight.
    vk::DataGrid *fields = form.DBGridEh2;
    // The FID column links field rows to their class and stays hidden in the field grid.
    EXPECT_TRUE(fields->isColumnHidden(fields->columns().indexOfField(QStringLiteral("FID"))));
    EXPECT_EQ(Title(fields, "FDataType"), QStringLiteral("数据类型"));
    EXPECT_EQ(Title(fields, "FLong"), QStringLiteral("数据长度"));
    EXPECT_EQ(Title(fields, "FFormatStr"), QStringLiteral("显示格式"));
    EXPECT_EQ(Title(fields, "FDataLong"), QStringLiteral("长度"));
    EXPECT_EQ(Title(fields, "FRequired"), QStringLiteral("必录"));
    EXPECT_EQ(Title(fields, "FIsSetFiled"), QStringLiteral("主键"));
    EXPECT_EQ(Title(fields, "FVFieldName"), QStringLiteral("视图列名"));
    // FFiled keeps its field name as its title.
    EXPECT_EQ(Title(fields, "FFiled"), QStringLiteral("FFiled"));

    // A caption typed into the first field row.
    const int desc = fields->columns().indexOfField(QStringLiteral("FFiledDesc"));
    // The caption cell of the first field row is clicked, making that row current.
    ClickCell(fields, 0, desc);
    // The field's name is read so it can be checked in the database and in the creation texts.
    const QString field = form.ClientDataSet2.fieldByName(QStringLiteral("FFiled")).asString();
    // F2 opens the cell editor, which takes the focus from the grid.
    QTest::keyClick(fields, Qt::Key_F2);
    QWidget *editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor, fields);
    // Ctrl+A selects the old caption so the typed text replaces it.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("DescTyped"));
    // Return commits the editor's text to the field row.
    QTest::keyClick(editor, Qt::Key_Return);

    // Generation runs before the save, so the saved class holds the new creation texts.
    ClickAction(form, "ActCOMP");
    ClickAction(form, "ActSave");
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(QLatin1Char('\n')).toStdString();
    // The class picked in the grid stays current through generating and saving.
    EXPECT_EQ(form.ClientDataSet1.fieldByName(QStringLiteral("FID")).asInteger(), fid);
    EXPECT_EQ(
        proxy_
            ->GetVarDB(DBNAME, QStringLiteral("select FFiledDesc from DTClassBillEntry where FID=%1 and FFiled='%2'")
                                   .arg(fid)
                                   .arg(field))
            .toString(),
        QStringLiteral("DescTyped"));

    // The stored creation texts name no field that only other classes have.
    const vk::Variant others = proxy_->OpenDataDB(
        DBNAME, QStringLiteral("select distinct FFiled from DTClassBillEntry where FID<>%1 and FFiled not in "
                               "(select FFiled from DTClassBillEntry where FID=%1)")
                    .arg(fid));
    ASSERT_TRUE(others.isBytes());
    const vk::Packet foreign = vk::readPacket(others.toBytes());
    // The list must not be empty, otherwise the check below would prove nothing.
    ASSERT_FALSE(foreign.rows.isEmpty());
    QString texts;
    // The five creation texts of the class are joined and searched together.
    for (const char *column : {"FTableNameSQL", "FCdssSQL", "FCdss2SQL", "FCdss3SQL", "ViewSQL"})
        texts +=
            proxy_
                ->GetVarDB(
                    DBNAME,
                    QStringLiteral("select %1 from DTClassBill where FID=%2").arg(QString::fromLatin1(column)).arg(fid))
                .toString();
    // The class's own field appears in brackets, as the generated text writes column names.
    EXPECT_TRUE(texts.contains(QStringLiteral("[") + field + QStringLiteral("]")));
    for (const vk::PacketRow &r : foreign.rows)
        EXPECT_FALSE(texts.contains(QStringLiteral("[") + r.values.value(0).toString() + QStringLiteral("]")))
            << r.values.value(0).toString().toStdString();

    // "更新" without a ticked class says so; with the class ticked it publishes it.
    ClickAction(form, "ActReNew");
    // With no class ticked, publishing stops with a single message.
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_EQ(messages_.first(), QStringLiteral("请先在类别表格中勾选要更新的类别！"));
    // Classes to publish are ticked in the class grid's row header, which must be visible to be
    // clicked.
    vk::RowHeader *ticks = form.DBGridEh1->rowHeader();
    ASSERT_TRUE(ticks->isVisible());
    // The tick box of the class's own row is clicked, found again by its FID.
    QTest::mouseClick(ticks->viewport(), Qt::LeftButton, {}, ticks->checkBoxRect(RowOfClass(form, fid)).center());
    ASSERT_EQ(form.DBGridEh1->checkedRecords().size(), 1);
    ClickAction(form, "ActReNew");
    EXPECT_TRUE(form.LastRefusals().isEmpty());
    // The live definition table now carries the typed caption, so the ticked class was published.
    EXPECT_EQ(
        proxy_
            ->GetVarDB(DBNAME, QStringLiteral("select FFiledDesc from TClassBillEntry where FID=%1 and FFiled='%2'")
                                   .arg(fid)
                                   .arg(field))
            .toString(),
        QStringLiteral("DescTyped"));
}
