// The record-edit window built from the demo's definitions: its one-column
// layout, editors, defaults and enabled rule, the next free code, its save
// with the BeforeSave check, the password reset, pictures, the lookup reload
// on notices and the field-script commands.
#include "RecordEditFixture.h"

#include "common/MessageNumbers.h"
#include "protocol/PasswordHash.h"

#include "forms/Messages.h"

#include "forms/FileDialogs.h"
#include "runtime/ShellCaches.h"
#include "grid/editors/ChoiceEditors.h"
#include "grid/editors/DateEditors.h"
#include "grid/editors/LookupTreeEditor.h"
#include "grid/editors/TextEditors.h"

#include <QAction>
#include <QBuffer>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QScrollArea>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <QTest>

namespace {

template <class T>
T *Child(TFEdit &edit, const QString &name)
{
    return edit.findChild<T *>(name);
}

} // namespace

TEST_F(RecordEdit, LayoutIsOneColumnSizedToTheFont)
{
    // A date field whose format is longer than 11 characters edits date and time.
    Sql("DEMOSYS",
        "UPDATE TClassBillEntry SET FFormatStr = 'yyyy-mm-dd hh:nn' WHERE FID = 107 AND FFiled = 'FBirthday'");
    auto emp = Open(QStringLiteral("Zelvo0107"));
    ASSERT_EQ(emp->FontRatio, 100);
    // Four Chinese characters: 64 pixels; "编码" required: "编码*" is 5 bytes, 40 pixels.
    struct LabelCase {
        const char *name;
        int width;
    } labels[] = {{"L45", 64}, {"L2", 40}, {"L41", 32}};
    int widest = 0;
    for (QLabel *l : emp->P().findChildren<QLabel *>())
        if (l->objectName().startsWith(QLatin1Char('L')))
            widest = std::max(widest, l->width());
    for (const LabelCase &c : labels) {
        QLabel *l = Child<QLabel>(*emp, QString::fromLatin1(c.name));
        ASSERT_NE(l, nullptr) << c.name;
        EXPECT_EQ(l->width(), c.width) << c.name;
        EXPECT_EQ(l->x(), 18);
    }
    EXPECT_EQ(Child<QLabel>(*emp, "L2")->text(), QStringLiteral(u"编码*"));
    EXPECT_EQ(Child<QLabel>(*emp, "L3")->y() - Child<QLabel>(*emp, "L2")->y(), 23);
    // Editors stand 22 pixels right of the widest label, beside their labels.
    QWidget *address = Child<QWidget>(*emp, "TE44");
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(address->x(), widest + 22);
    EXPECT_EQ(address->y(), Child<QLabel>(*emp, "L44")->y());
    EXPECT_EQ(address->width(), 300);
    // The label column ends below 470: the window is 570 high and the panel scrolls.
    EXPECT_EQ(emp->height(), 570);
    EXPECT_GT(emp->P().height(), emp->W->viewport()->height());

    struct EditorCase {
        const char *name;
        const char *kind;
    } editors[] = {{"TE43", "vk::DbDateTimeEdit"}, {"TE50", "vk::DbDateEdit"}, {"TE41", "vk::DbComboBox"},
                   {"TE4", "vk::DbLookupCombo"},   {"TE48", "vk::DbTextEdit"}, {"DTE53", "vk::DbImage"}};
    for (const EditorCase &c : editors) {
        QWidget *e = Child<QWidget>(*emp, QString::fromLatin1(c.name));
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_STREQ(e->metaObject()->className(), c.kind) << c.name;
    }
    EXPECT_EQ(qobject_cast<vk::DbDateEdit *>(Child<QWidget>(*emp, "TE43")), nullptr);
    // The password shows a mask and cannot be typed into; the check box has no name.
    auto *password = Child<vk::DbTextEdit>(*emp, "TE48");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(password->isReadOnly());
    EXPECT_EQ(emp->P().findChildren<vk::DbCheckBox *>().size(), 1);
    // The ID card action is offered by VKI's script.
    EXPECT_TRUE(emp->ActReadIDCard().isVisible());
    EXPECT_TRUE(emp->ActReadIDCard().toolTip().contains(QLatin1String("OnGetCVR(")));

    // A short form: Top + 108 high.
    auto fee = Open(QStringLiteral("Zelvo0125"));
    EXPECT_EQ(fee->height(), 8 + 2 * 23 + 108);
    // A number format "0.00" gives two decimal places.
    auto stock = Open(QStringLiteral("Zelvo0108"));
    auto *qty = Child<vk::DbNumberEdit>(*stock, "TE5");
    ASSERT_NE(qty, nullptr);
    EXPECT_EQ(qty->property("DecimalPlaces").toInt(), 2);
}

TEST_F(RecordEdit, DefaultsOfANewRecordAndTheEnabledRule)
{
    auto emp = Open(QStringLiteral("Zelvo0107"));
    EXPECT_FALSE(Text(*emp, "VKI").isEmpty());
    EXPECT_EQ(Text(*emp, "FCreator"), UserName);
    EXPECT_TRUE(emp->Cds1().fieldByName("FActive").value().toBool());
    const QDate today = QDate(1899, 12, 30).addDays(static_cast<qint64>(proxy->GetServerDate()));
    EXPECT_EQ(emp->Cds1().fieldByName("FJoinDate").value().toDateTime().date(), today);
    EXPECT_TRUE(Child<QWidget>(*emp, "TE50")->isEnabled());  // new record: FEnabled counts
    EXPECT_FALSE(Child<QWidget>(*emp, "TE51")->isEnabled()); // FEnabled not set

    // An existing record: a field without FIsEdit is locked.
    auto old = Open(QStringLiteral("Zelvo0107"), QStringLiteral("FNumber = 'E01'"));
    EXPECT_EQ(Text(*old, "FName"), QStringLiteral(u"职员1"));
    EXPECT_FALSE(Child<QWidget>(*old, "TE50")->isEnabled());
    EXPECT_TRUE(Child<QWidget>(*old, "TE3")->isEnabled());
    EXPECT_TRUE(Text(*old, "FCreator").isEmpty()); // no defaults on an existing record

    // Without the price right the price has neither label nor editor, and the rows below move up.
    auto item = Open(QStringLiteral("Zelvo0102"));
    const int noteTop = Child<QLabel>(*item, "L9")->y();
    VkUser = QStringLiteral("U01");
    auto cheap = Open(QStringLiteral("Zelvo0102"));
    EXPECT_EQ(Child<QLabel>(*cheap, "L7"), nullptr);
    EXPECT_EQ(Child<QWidget>(*cheap, "TE7"), nullptr);
    EXPECT_EQ(Child<QLabel>(*cheap, "L9")->y(), noteTop - 23);
}

TEST_F(RecordEdit, NextFreeCodeUnderTheParentCode)
{
    Sql("DEMODATA", "CREATE TABLE CodeTry (CODE nvarchar(20) NULL)\nINSERT INTO CodeTry (CODE) VALUES ('0101')\n"
                    "INSERT INTO CodeTry (CODE) VALUES ('0102')");
    EXPECT_EQ(
        proxy->GetVarDB(COMPANIES, NextFreeCodeSql(QStringLiteral("CodeTry"), QStringLiteral("0101"), 3)).toString(),
        QStringLiteral("0103"));
    // The demo's 费用项目 proposes its code below the list row's code; a quote stays data.
    auto fee = Open(QStringLiteral("Zelvo0125"), QString(), QStringLiteral("0101"));
    EXPECT_EQ(Text(*fee, "CODE"), QStringLiteral("0103"));
    EXPECT_EQ(fee->ParentCode, QStringLiteral("FindUPTOP"));
    auto odd = Open(QStringLiteral("Zelvo0125"), QString(), QStringLiteral("0'1"));
    EXPECT_EQ(odd->ParentCode, QStringLiteral("FindUPTOP"));
}

TEST_F(RecordEdit, SaveChecksTheRecordAndRunsTheBeforeSaveRules)
{
    // Required fields: the caption in the message, the window stays open.
    auto fee = Open(QStringLiteral("Zelvo0125"));
    fee->ActSave->trigger();
    EXPECT_EQ(fee->modalResult(), vk::ModalResult::None);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), QStringLiteral(u"\"名称\" 不可以为空值!"));

    // A table without VKI closes at once, without the rules.
    auto plain = std::make_unique<TFEdit>(proxy);
    plain->Cds1().setData(proxy->OpenData(QStringLiteral("select CODE, FName from FeeItem where 1=2")).toBytes());
    plain->Cds1().append();
    InitEditForm(*plain, *proxy, QStringLiteral("Zelvo0125"), nullptr);
    plain->Cds1().fieldByName("FName").setAsString(QStringLiteral(u"会议费"));
    vk::DataSet *cds = plain->FindDataSet(QStringLiteral("CDS"));
    auto refuse = [](vk::DataSet &defs) {
        defs.first();
        defs.edit();
        defs.fieldByName("BeforeSave").setAsString(QStringLiteral("OnCheckFIFO(TableType:Cds1,KeyField:FName);"));
        defs.post();
    };
    refuse(*cds);
    boxes.clear();
    plain->setWindowTitle(QStringLiteral(u"添加"));
    plain->ActSave->trigger();
    EXPECT_EQ(plain->modalResult(), vk::ModalResult::Ok);
    EXPECT_TRUE(boxes.empty());

    // With VKI the rules decide, and a copy is checked as an addition (the
    // check applies to "添加" and "修改", never to "复制").
    for (const char *caption : {"复制", "修改"}) {
        auto copy = Open(QStringLiteral("Zelvo0125"));
        copy->Cds1().fieldByName("FName").setAsString(QStringLiteral("{ffffffff-ffff-ffff-ffff-ffffffffffff}"));
        refuse(*copy->FindDataSet(QStringLiteral("CDS")));
        copy->setWindowTitle(QString::fromUtf8(caption));
        boxes.clear();
        copy->ActSave->trigger();
        EXPECT_EQ(copy->modalResult(), vk::ModalResult::None) << caption;
        EXPECT_EQ(boxes, std::vector<QString>{QStringLiteral(u"本单据存在不合法仓库项不能保存！")}) << caption;
    }
}

// 客户's BeforeSave: a name another customer has is refused; its own name passes.
TEST_F(RecordEdit, ACustomersNameIsGivenOnce)
{
    auto added = Open(QStringLiteral("Zelvo0103"));
    added->Cds1().fieldByName("FNumber").setAsString(QStringLiteral("C901"));
    added->Cds1().fieldByName("FName").setAsString(QStringLiteral(u"客户1号公司"));
    added->setWindowTitle(QStringLiteral(u"添加"));
    boxes.clear();
    added->ActSave->trigger();
    EXPECT_EQ(added->modalResult(), vk::ModalResult::None);
    EXPECT_EQ(boxes, std::vector<QString>{QStringLiteral(u" 名称 重复不能保存！")});
    added->Cds1().fieldByName("FName").setAsString(QStringLiteral(u"客户901号公司"));
    boxes.clear();
    added->ActSave->trigger();
    EXPECT_EQ(added->modalResult(), vk::ModalResult::Ok) << (boxes.empty() ? "" : boxes.back().toStdString());

    auto own = Open(QStringLiteral("Zelvo0103"), QStringLiteral("FNumber = 'C002'"));
    own->Cds1().fieldByName("FPhone").setAsString(QStringLiteral("0571-1"));
    own->setWindowTitle(QStringLiteral(u"修改"));
    boxes.clear();
    own->ActSave->trigger();
    EXPECT_EQ(own->modalResult(), vk::ModalResult::Ok) << (boxes.empty() ? "" : boxes.back().toStdString());
}

TEST_F(RecordEdit, PasswordResetAsksTwiceAndStoresTheHash)
{
    auto emp = Open(QStringLiteral("Zelvo0107"));
    emp->show();
    std::vector<QString> answers;
    vk::ScopedModalHook hook([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        if (r.box) {
            boxes.push_back(r.box->text);
            return vk::ModalResult::Ok;
        }
        auto *input = qobject_cast<QInputDialog *>(r.form);
        if (!input || answers.empty())
            return vk::ModalResult::Cancel;
        EXPECT_EQ(input->windowTitle(), QStringLiteral(u"重置密码"));
        input->setTextValue(answers.front());
        answers.erase(answers.begin());
        return vk::ModalResult::Ok;
    });
    QWidget *password = Child<QWidget>(*emp, "TE48");
    answers = {QStringLiteral("abc"), QStringLiteral("abd")};
    QTest::mouseDClick(password, Qt::LeftButton);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), QStringLiteral(u"两次密码不同！"));
    EXPECT_TRUE(emp->Cds1().fieldByName("FPassword").isNull());
    EXPECT_TRUE(qobject_cast<QLineEdit *>(password)->text().isEmpty());
    answers = {QString()};
    QTest::mouseDClick(password, Qt::LeftButton);
    EXPECT_EQ(boxes.back(), QStringLiteral(u"密码不能为空！"));

    answers = {QStringLiteral(" abc "), QStringLiteral(" abc ")};
    QTest::mouseDClick(password, Qt::LeftButton);
    EXPECT_EQ(boxes.back(), QStringLiteral(u" 密码设置成功！"));
    EXPECT_EQ(qobject_cast<QLineEdit *>(password)->text(), QStringLiteral("********"));
    // Salted with the record's first key field, VKI here.
    EXPECT_EQ(emp->Cds1().fieldByName("FPassword").asBytes().toHex().toUpper(),
              PasswordHashHex(Text(*emp, "VKI"), QStringLiteral("abc")).toLatin1());
}

TEST_F(RecordEdit, ABitmapIsStoredAsJpegInThePictureView)
{
    auto item = std::make_unique<TFEdit>(proxy);
    item->Cds1().setData(
        proxy->OpenData(QStringLiteral("select * from Item where FNumber = (select min(FNumber) from Item)"))
            .toBytes());
    item->ShowPictureView();
    item->Cds1().edit();
    item->show();
    EXPECT_FALSE(item->W->isVisible());
    QTemporaryDir dir;
    const QString bmp = dir.filePath(QStringLiteral("photo.bmp"));
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    ASSERT_TRUE(image.save(bmp, "BMP"));
    vk::ScopedFileDialogHook files([&](const vk::FileDialogRequest &) { return std::optional<QString>(bmp); });
    QTest::mouseDClick(item->Img, Qt::LeftButton);
    const QByteArray stored = item->Cds1().fieldByName("FPicture").asBytes();
    ASSERT_GE(stored.size(), 3);
    EXPECT_EQ(stored.left(3), QByteArray("\xFF\xD8\xFF"));
    EXPECT_FALSE(item->Img->pixmap().isNull());

    // A FIFO picked instead would block the window for good; it is refused by name.
    const QString fifo = dir.filePath(QStringLiteral("photo.jpg"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    vk::ScopedFileDialogHook fifoPick([&](const vk::FileDialogRequest &) { return std::optional<QString>(fifo); });
    boxes.clear();
    QTest::mouseDClick(item->Img, Qt::LeftButton);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes.back().contains(fifo));
    EXPECT_EQ(item->Cds1().fieldByName("FPicture").asBytes(), stored);
}

TEST_F(RecordEdit, ANoticeWithTwoLookupIdsReloadsBoth)
{
    // 仓库 (105) and 物料 (102) are the stock record's lookups.
    auto stock = Open(QStringLiteral("Zelvo0108"));
    vk::DataSet *stores = stock->FindDataSet(QStringLiteral("TC105"));
    vk::DataSet *items = stock->FindDataSet(QStringLiteral("TC102"));
    ASSERT_TRUE(stores && items);
    const int storeRows = stores->recordCount(), itemRows = items->recordCount();
    Sql("DEMODATA", "INSERT INTO Stock (VKI, FNumber, FName) VALUES (NEWID(), 'S99', N'新仓库')");
    Sql("DEMODATA", "INSERT INTO Item (VKI, FNumber, FName) VALUES (NEWID(), 'I9999', N'新物料')");
    // As the message thread tells it; only whole numbers count.
    vk::postMessage(stock.get(), vk::WM_DATACHANGED, 0, 0, QStringLiteral("105,102,x);drop table Item;--"));
    QCoreApplication::processEvents();
    EXPECT_EQ(stores->recordCount(), storeRows + 1);
    EXPECT_EQ(items->recordCount(), itemRows + 1);
}

TEST_F(RecordEdit, FieldScriptsProposeCodesAndFillFields)
{
    // A class with its own codes: A0001 first, then the number after the greatest.
    auto item = Open(QStringLiteral("Zelvo0102"));
    auto *tree = Child<vk::DbLookupTree>(*item, "TE5");
    ASSERT_NE(tree, nullptr);
    item->Cds1().fieldByName("FClass").setAsString(QStringLiteral("07"));
    item->FireUpdateData(tree);
    EXPECT_EQ(Text(*item, "FNumber"), QStringLiteral("A0001"));
    Sql("DEMODATA", "INSERT INTO Item (VKI, FNumber, FName, FClass) VALUES (NEWID(), 'A0001', N'自编1', '07')");
    auto next = Open(QStringLiteral("Zelvo0102"));
    next->Cds1().fieldByName("FClass").setAsString(QStringLiteral("07"));
    next->FireUpdateData(Child<QWidget>(*next, "TE5"));
    EXPECT_EQ(Text(*next, "FNumber"), QStringLiteral("A0002"));
    // A class without its own codes proposes nothing.
    auto plain = Open(QStringLiteral("Zelvo0102"));
    plain->Cds1().fieldByName("FClass").setAsString(QStringLiteral("02"));
    plain->FireUpdateData(Child<QWidget>(*plain, "TE5"));
    EXPECT_TRUE(Text(*plain, "FNumber").isEmpty());

    // The name typed gives the pinyin initials (through the server's dbo.fun_getPY).
    item->show();
    auto *name = Child<vk::DbTextEdit>(*item, "TE3");
    name->setFocus();
    name->insert(QStringLiteral(u"螺丝A")); // as an input method hands it over
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(Text(*item, "FName"), QStringLiteral(u"螺丝A"));
    EXPECT_EQ(Text(*item, "FHelpCode"), QStringLiteral("LSA"));

    // The department's name comes with the department picked.
    auto emp = Open(QStringLiteral("Zelvo0107"));
    emp->Cds1().fieldByName("FDept").setAsString(QStringLiteral("D01"));
    emp->FireUpdateData(Child<QWidget>(*emp, "TE4"));
    EXPECT_EQ(Text(*emp, "FDeptName"),
              proxy->GetVarDB(COMPANIES, QStringLiteral("select FName from Dept where FNumber = 'D01'")).toString());
}

TEST_F(RecordEdit, ACleanOpenAsksDefinitionAndLookupsInOneCallAndACachedOpenNone)
{
    struct Counting : TKQW {
        int single = 0, combined = 0;
        vk::Variant OpenData(const QString &sql) override { return ++single, TKQW::OpenData(sql); }
        vk::Variant OpenDataDB(const QString &db, const QString &sql) override
        {
            return ++single, TKQW::OpenDataDB(db, sql);
        }
        vk::Variant GetBillData(const QString &args, QString &list) override
        {
            return ++combined, TKQW::GetBillData(args, list);
        }
    };
    auto *counting = new Counting;
    counting->AddRef();
    counting->Address = proxy->Address;
    counting->DataContext = proxy->DataContext;
    counting->ReplyTimeLimitMs = proxy->ReplyTimeLimitMs;
    ShellCaches caches;
    const vk::Variant record = proxy->OpenData(QStringLiteral("select * from ") + Table(QStringLiteral("Zelvo0107")));
    for (int open = 1; open <= 2; ++open) {
        TFEdit edit(counting);
        edit.Cds1().setData(record.toBytes());
        counting->single = counting->combined = 0;
        InitEditForm(edit, *counting, QStringLiteral("Zelvo0107"), &caches);
        EXPECT_EQ(counting->combined, open == 1 ? 1 : 0) << open;
        EXPECT_EQ(counting->single, 0) << open;
        auto *dept = edit.findChild<vk::DbLookupCombo *>(QStringLiteral("TE4"));
        ASSERT_NE(dept, nullptr);
        ASSERT_NE(dept->lookup().list, nullptr) << open;
        EXPECT_GT(dept->lookup().list->recordCount(), 0) << open;
    }
    counting->Release();
}
