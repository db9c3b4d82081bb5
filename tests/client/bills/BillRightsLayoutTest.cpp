// The demo's 采购订单 through the bill window's widgets: prices hidden from a
// user without the price right (and from the list's export), the display
// settings of a detail grid kept across openings and written all or nothing,
// editors locked by the module's flags, and the item class picked from a tree.
#include "ModuleFixture.h"

#include "bills/UBill.h"
#include "connection/LoginContext.h"
#include "dataset/Field.h"
#include "exchange/WorkbookReader.h"
#include "engine/GridExchange.h"
#include "grid/DataGrid.h"
#include "grid/GridColumns.h"
#include "grid/GridModel.h"
#include "grid/editors/LookupTreeEditor.h"
#include "grid/editors/TextEditors.h"
#include "windowparts/UDisplaySeting.h"
#include "support/ActiveWindow.h"

#include <QAction>
#include <QApplication>
#include <algorithm>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QFile>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

namespace {

// The list caption that OpenList uses to find the purchase-order list in every test below.
const QString Orders = QStringLiteral(u"Zelvo0201 采购订单;标准单据");
// The box expected when the grid settings could not be written. The tests count it to tell a
// failed write from a good one.
const QString NotStored = QStringLiteral(u"表格显示设定没有保存到服务器，下次打开时不再有效。");

// A module-server fixture whose modal hook answers every box and window, so a test can drive bill
// windows and the settings dialog from inside the hook.
class BillRightsLayout : public ModuleServer {
protected:
    // A new desktop with the test's answers to boxes and windows.
    Desktop Start()
    {
        Desktop d = NewDesktop();
        // The hook checks boxes first and records their text, answering Yes to YesNo boxes and Ok
        // to the rest. The colour dialog gets red. The settings dialog is driven by onSettings, or
        // cancelled when none is set. A bill window runs inside and is then closed by ActClose,
        // returning its own result. FDialog gets Ok and everything else Cancel.
        watch = std::make_unique<vk::ScopedModalHook>([this](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
            if (r.box) {
                boxes.push_back(r.box->text);
                return r.box->buttons == vk::MsgButtons::YesNo ? vk::ModalResult::Yes : vk::ModalResult::Ok;
            }
            if (auto *colours = qobject_cast<QColorDialog *>(r.form)) {
                colours->setCurrentColor(Qt::red);
                return vk::ModalResult::Ok;
            }
            if (auto *dialog = qobject_cast<TFDisplaySeting *>(r.form)) {
                ++dialogs;
                return onSettings ? onSettings(*dialog) : vk::ModalResult::Cancel;
            }
            if (auto *bill = qobject_cast<TFBILL *>(r.form)) {
                ++bills;
                if (inside)
                    inside(*bill);
                // The bill is closed from within the hook, so the click that opened it returns
                // only after the window's work is done.
                QTest::mouseClick(Button(*bill, "ActClose"), Qt::LeftButton);
                return bill->modalResult();
            }
            if (r.form && r.form->objectName() == QLatin1String("FDialog"))
                return vk::ModalResult::Ok;
            return vk::ModalResult::Cancel;
        });
        return d;
    }
    void TearDown() override
    {
        // The hook goes before the base teardown, so it answers nothing while the server and
        // desktops shut down.
        watch.reset();
        ModuleServer::TearDown();
    }

    static QToolButton *Button(TFBILL &bill, const char *action)
    {
        // This returns null when the action has no widget on ToolBar1 or the widget is not a tool
        // button.
        return qobject_cast<QToolButton *>(bill.ToolBar1->widgetForAction(bill.Action(QString::fromLatin1(action))));
    }
    // Opens the list's current order by its button and works the window with `work`.
    void Open(TFChild &orders, const QString &button, const std::function<void(TFBILL &)> &work)
    {
        // Counting the bills before and after the click proves exactly one window opened. On
        // failure, the last box usually says why.
        const int before = bills;
        inside = work;
        QToolButton *b = ListButton(orders, button);
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
        inside = {};
        ASSERT_EQ(bills, before + 1) << (boxes.empty() ? std::string() : boxes.back().toStdString());
    }
    // The settings of the grid the user clicked into, driven by `drive`.
    void Settings(TFBILL &bill, vk::DataGrid &grid, const std::function<vk::ModalResult(TFDisplaySeting &)> &drive)
    {
        // The first cell is clicked so this grid is the one the settings action works on. The grid
        // therefore needs at least one row.
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(grid.model()->index(0, 0)).center());
        onSettings = drive;
        QTest::mouseClick(Button(bill, "ActSeting"), Qt::LeftButton);
        onSettings = {};
    }
    static QStringList Offered(TFDisplaySeting &dialog)
    {
        QStringList out;
        // The walk leaves the cursor on the first row again, so later locate calls start from a
        // known place.
        for (dialog.Ds()->first(); !dialog.Ds()->eof(); dialog.Ds()->next())
            out << dialog.Ds()->fieldByName(QStringLiteral("FieldName")).asString();
        dialog.Ds()->first();
        return out;
    }
    static void SetRow(TFDisplaySeting &dialog, const QString &field, const char *name, const vk::Variant &value)
    {
        // The edit is posted at once, so each call is a separate committed change to the dialog's
        // rows.
        ASSERT_TRUE(dialog.Ds()->locate(QStringLiteral("FieldName"), vk::Variant(field)));
        dialog.Ds()->edit();
        dialog.Ds()->fieldByName(QLatin1String(name)).setValue(value);
        dialog.Ds()->post();
    }
    static QStringList Order(vk::DataGrid &grid)
    {
        QStringList out;
        for (const vk::GridColumn &c : grid.columns().all())
            out << c.fieldName;
        return out;
    }
    // Counts the stored settings rows of the administrator for this module, across all of the
    // module's grids.
    int StoredRows(TKQW &proxy)
    {
        return proxy
            .GetVarDB(COMPANIES, QStringLiteral("select count(*) from GridSeting where UserID='AD' and "
                                                "Moduleid='Zelvo0201'"))
            .toInt();
    }

    std::unique_ptr<vk::ScopedModalHook> watch;
    std::function<void(TFBILL &)> inside;
    std::function<vk::ModalResult(TFDisplaySeting &)> onSettings;
    int dialogs = 0, bills = 0;
};

} // namespace

TEST_F(BillRightsLayout, WithoutThePriceRightNoPriceShowsInTheBillItsSettingsOrTheListsExport)
{
    // The item drop-down offers the item's price too.
    Sql(QStringLiteral("DEMOSYS"), QStringLiteral("UPDATE TClassBillEntry SET FLookUpFileds = 'FNumber;FName;FPrice' "
                                                  "WHERE FID = 201 AND FTableType = 'FCdss' AND FFiled = 'FItem'"));
    const QStringList prices = {QStringLiteral(u"单价"), QStringLiteral(u"金额"), QStringLiteral(u"合计金额")};
    // U01 lacks the price right and AD has it. Each pass builds its own desktop and checks every
    // place a price could show.
    for (const QString &user : {QStringLiteral("U01"), QStringLiteral("AD")}) {
        SCOPED_TRACE(user.toStdString());
        const bool may = user == QLatin1String("AD");
        Desktop d = Start();
        VkUser = user;
        TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
        main.show();
        TFChild *orders = OpenList(main, Orders);
        ASSERT_NE(orders, nullptr);

        // The list's export writes what the user may see.
        QString written;
        // The opener is replaced so the export file is captured instead of shown. The old opener
        // is restored right after the click.
        const vk::DocumentOpener old = vk::setDocumentOpener([&](const QString &f) {
            written = f;
            return true;
        });
        QTest::mouseClick(ListButton(*orders, QStringLiteral(u"导出")), Qt::LeftButton);
        vk::setDocumentOpener(old);
        ASSERT_FALSE(written.isEmpty());
        const vk::SheetData sheet = vk::readWorkbookFile(written);
        QFile::remove(written);
        QStringList titles;
        // Sheet cells are 1-based, and row 1 holds the column titles.
        for (int c = 1; c <= sheet.columnCount(); ++c)
            titles << sheet.text(1, c);
        for (const QString &p : prices)
            EXPECT_EQ(titles.contains(p), may) << p.toStdString() << " in " << titles.join(',').toStdString();

        Open(*orders, QStringLiteral(u"修改"), [&](TFBILL &bill) {
            // The packet carries the total; the editor does not show it.
            EXPECT_FALSE(bill.Cds1().fieldByName(QStringLiteral("FAllAmount")).isNull());
            auto *total = bill.findChild<vk::DbNumberEdit *>(QStringLiteral("TE1000"));
            ASSERT_NE(total, nullptr);
            EXPECT_EQ(total->text().isEmpty(), !may);
            EXPECT_EQ(total->isEnabled(), false); // not enabled by the module either
            vk::DataGrid &grid = *bill.FCdss;
            ASSERT_FALSE(grid.dataSet()->fieldByName(QStringLiteral("FPrice")).isNull());
            for (const char *field : {"FPrice", "FAmount"}) {
                const int at = grid.columns().indexOfField(QLatin1String(field));
                ASSERT_GE(at, 0);
                EXPECT_EQ(grid.isColumnHidden(at), !may) << field;
                if (QLatin1String(field) == QLatin1String("FAmount")) {
                    // The amount column's sum footer also follows the right, since a total would
                    // reveal the hidden amounts.
                    EXPECT_EQ(grid.columns().at(at).footer == vk::FooterKind::Sum, may);
                }
            }
            const int item = grid.columns().indexOfField(QStringLiteral("FItem"));
            QStringList dropDown;
            for (const vk::DropDownColumn &c : grid.columns().at(item).lookup.dropDownColumns)
                dropDown << c.field;
            EXPECT_EQ(dropDown.contains(QStringLiteral("FPrice")), may);
            // The settings offer only what the user may see.
            Settings(bill, grid, [&](TFDisplaySeting &dialog) -> vk::ModalResult {
                const QStringList offered = Offered(dialog);
                // The settings list names carry a suffix, as in FPrice6, so they are matched
                // whole.
                EXPECT_EQ(offered.contains(QStringLiteral("FPrice6")), may) << offered.join(',').toStdString();
                EXPECT_EQ(offered.contains(QStringLiteral("FAmount7")), may);
                EXPECT_TRUE(offered.contains(QStringLiteral("FQty5")));
                return vk::ModalResult::Cancel;
            });
        });
    }
    // One settings dialog per user pass.
    EXPECT_EQ(dialogs, 2);
}

TEST_F(BillRightsLayout, ALayoutConfirmedInTheSettingsSurvivesReopeningAndCancelRewritesNothingTwice)
{
    Desktop d = Start();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *orders = OpenList(main, Orders);
    ASSERT_NE(orders, nullptr);
    // defined is the column order the class gives the lines' grid. moved is the same order with
    // FNote placed before FAmount by the dialog's up button.
    const QStringList defined = {"FEntryID", "FItem", "FQty", "FPrice", "FAmount", "FNote"};
    const QStringList moved = {"FEntryID", "FItem", "FQty", "FPrice", "FNote", "FAmount"};
    auto check = [&](TFBILL &bill) {
        vk::DataGrid &grid = *bill.FCdss;
        EXPECT_EQ(Order(grid), moved);
        const int qty = grid.columns().indexOfField(QStringLiteral("FQty"));
        // 150 is the width set for FQty5 in the dialog below.
        EXPECT_EQ(grid.columns().at(qty).width, 150);
        EXPECT_TRUE(grid.isColumnHidden(grid.columns().indexOfField(QStringLiteral("FPrice"))));
        // Every line has a positive quantity: the rule paints it red.
        EXPECT_EQ(grid.gridModel()->cellColors(0, qty).background, QColor(Qt::red));
        EXPECT_FALSE(
            grid.gridModel()->cellColors(0, grid.columns().indexOfField(QStringLiteral("FItem"))).background.isValid());
    };
    Open(*orders, QStringLiteral(u"修改"), [&](TFBILL &bill) {
        EXPECT_EQ(Order(*bill.FCdss), defined);
        Settings(bill, *bill.FCdss, [&](TFDisplaySeting &dialog) -> vk::ModalResult {
            EXPECT_EQ(Offered(dialog), QStringList({"FEntryID3", "FItem4", "FQty5", "FPrice6", "FAmount7", "FNote8"}));
            EXPECT_TRUE(dialog.Ds()->locate(QStringLiteral("FieldName"), vk::Variant(QStringLiteral("FNote8"))));
            dialog.ToolButton1->click(); // up, before 金额
            SetRow(dialog, QStringLiteral("FQty5"), "FWidth", 150);
            SetRow(dialog, QStringLiteral("FPrice6"), "FDisplay", false);
            EXPECT_TRUE(dialog.Ds()->locate(QStringLiteral("FieldName"), vk::Variant(QStringLiteral("FQty5"))));
            // A colour rule "如果 FQty 大于 0" is built. The colour dialog the hook answers sets red,
            // and check() expects red on the quantity cell only.
            dialog.Cmd->setCurrentText(QStringLiteral(u"如果"));
            dialog.ComboBox1->setCurrentText(QStringLiteral(u"大于"));
            dialog.Edit1->setText(QStringLiteral("0"));
            dialog.Button3->click();
            dialog.Button4->click(); // the colour dialog answers red
            dialog.Button5->click();
            dialog.Button1->click();
            // The dialog's own result is returned, so the hook reports whatever Button1 closed it
            // with.
            return dialog.modalResult();
        });
        check(bill);
    });
    EXPECT_EQ(StoredRows(*d.proxy), 9); // the lines' 6 columns, the deliveries' 3
    // Opened again: the stored layout; the settings cancelled rewrite the rows once, as they are.
    Open(*orders, QStringLiteral(u"修改"), [&](TFBILL &bill) {
        check(bill);
        // Cancelling still rewrites the rows once, and the count at 645 shows the rewrite neither
        // adds nor loses rows.
        Settings(bill, *bill.FCdss, [&](TFDisplaySeting &) { return vk::ModalResult::Cancel; });
        check(bill);
    });
    EXPECT_EQ(StoredRows(*d.proxy), 9);
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), NotStored), 0);
}

TEST_F(BillRightsLayout, AFailedWriteOfTheSettingsKeepsTheOldRowsAndSaysSo)
{
    // One row per user and grid at most: the batch's second new row fails.
    Sql(QStringLiteral("DEMODATA"),
        QStringLiteral("DROP TABLE GridSeting\r"
                       "CREATE TABLE GridSeting (UserID nvarchar(20) NOT NULL, Moduleid nvarchar(20) NOT NULL, "
                       "FromType nvarchar(20) NOT NULL, GridName nvarchar(50) NOT NULL, FieldName nvarchar(50) NOT "
                       "NULL, DisplayName nvarchar(50) NULL, FIndex int NOT NULL, FWidth int NOT NULL, ColIndex int "
                       "NOT NULL, UserRight bit NULL, FDisplay bit NULL, FSetDisplayColor nvarchar(200) NULL, "
                       "CONSTRAINT UQ_OneRow UNIQUE (UserID, GridName))"));
    // The single stored row puts FNote first (ColIndex 0) with width 210, so the opening below can
    // prove it was read.
    Sql(QStringLiteral("DEMODATA"),
        QStringLiteral("INSERT INTO GridSeting (UserID, Moduleid, FromType, GridName, FieldName, DisplayName, FIndex, "
                       "FWidth, ColIndex, UserRight, FDisplay) VALUES ('AD', 'Zelvo0201', N'单据Bill', 'FCdss', "
                       "'FNote8', N'备注', 8, 210, 0, 1, 1)"));
    Desktop d = Start();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *orders = OpenList(main, Orders);
    ASSERT_NE(orders, nullptr);
    Open(*orders, QStringLiteral(u"修改"), [&](TFBILL &bill) {
        EXPECT_EQ(Order(*bill.FCdss).first(), QStringLiteral("FNote"));
        // Even a cancelled dialog rewrites every row. Here that batch hits the unique constraint
        // on its second row.
        Settings(bill, *bill.FCdss, [&](TFDisplaySeting &) { return vk::ModalResult::Cancel; });
    });
    // The old row, still with width 210, shows the failed batch wrote nothing, and the NotStored
    // box is shown exactly once.
    EXPECT_EQ(StoredRows(*d.proxy), 1);
    EXPECT_EQ(d.proxy->GetVarDB(COMPANIES, QStringLiteral("select FWidth from GridSeting where UserID='AD'")).toInt(),
              210);
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), NotStored), 1);
}

TEST_F(BillRightsLayout, TheModulesFlagsLockEditorsAndColumnsAndFieldRightsFollowTheInsertState)
{
    // 备注 may not be changed in this module, 数量 not in the lines; 物料类别 only while the bill is new.
    Sql(QStringLiteral("DEMOSYS"),
        QStringLiteral("UPDATE TClassBillEntry SET FEnabled = 0 WHERE FID = 201 AND ((FTableType = 'FTableName' AND "
                       "FFiled = 'FNote') OR (FTableType = 'FCdss' AND FFiled = 'FQty'))\r"
                       "UPDATE TClassBillEntry SET FIsEdit = 0 WHERE FID = 201 AND FTableType = 'FTableName' AND "
                       "FFiled = 'FItemClass'"));
    Desktop d = Start();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *orders = OpenList(main, Orders);
    ASSERT_NE(orders, nullptr);
    Open(*orders, QStringLiteral(u"修改"), [&](TFBILL &bill) {
        auto *note = bill.findChild<vk::DbTextEdit *>(QStringLiteral("TE9"));
        ASSERT_NE(note, nullptr);
        EXPECT_FALSE(note->isEnabled());
        auto *tree = bill.findChild<vk::DbLookupTree *>(QStringLiteral("TE11"));
        ASSERT_NE(tree, nullptr);
        // FItemClass is set to FIsEdit = 0, and a stored bill is not new, so the tree is read-only
        // instead of disabled.
        EXPECT_TRUE(tree->isReadOnly());
        vk::DataGrid &grid = *bill.FCdss;
        const int qty = grid.columns().indexOfField(QStringLiteral("FQty"));
        EXPECT_TRUE(grid.columns().at(qty).readOnly);
        EXPECT_FALSE(grid.columns().at(grid.columns().indexOfField(QStringLiteral("FNote"))).readOnly);
        // Typing into the locked cell changes nothing.
        const QString before = grid.dataSet()->fieldByName(QStringLiteral("FQty")).asString();
        grid.setFocus();
        grid.setCurrentIndex(grid.model()->index(0, qty));
        // Return commits an edit if one opened, so an unchanged value proves the read-only column
        // accepted no typing.
        QTest::keyClicks(&grid, QStringLiteral("77"));
        QTest::keyClick(&grid, Qt::Key_Return);
        EXPECT_EQ(grid.dataSet()->fieldByName(QStringLiteral("FQty")).asString(), before);
        // The rights again after a mode change: the same, and the definitions' cursor stays
        // where the window had it.
        vk::DataSet &cds = *bill.FindDataSet(QStringLiteral("CDS"));
        // The definitions cursor is moved to the second-to-last row, so that an unchanged recNo
        // after ApplyFieldRights is not just the default first row.
        cds.last();
        cds.prior();
        const int at = cds.recNo();
        bill.ApplyFieldRights();
        EXPECT_EQ(cds.recNo(), at);
        EXPECT_FALSE(note->isEnabled());
        EXPECT_TRUE(tree->isReadOnly());
        EXPECT_TRUE(grid.columns().at(qty).readOnly);
        // Rows a filter on the definitions hides, and a definition being edited, are read as stored.
        cds.setFilter(QStringLiteral("FIndex = -1"));
        cds.setFiltered(true);
        ASSERT_TRUE(cds.isEmpty());
        note->setEnabled(true);
        bill.ApplyFieldRights();
        EXPECT_FALSE(note->isEnabled());
        cds.setFiltered(false);
        const auto isNote = [&] {
            return cds.fieldByName(QStringLiteral("FIndex")).asString() == QStringLiteral("9") &&
                   cds.fieldByName(QStringLiteral("FTableType")).asString() == QStringLiteral("FTableName");
        };
        for (cds.first(); !cds.eof() && !isNote();)
            cds.next();
        ASSERT_FALSE(cds.eof());
        // An unposted FEnabled = 1 must neither unlock the note nor be posted or cancelled by the
        // apply, so the state stays Edit.
        cds.edit();
        cds.fieldByName(QStringLiteral("FEnabled")).setAsString(QStringLiteral("1"));
        bill.ApplyFieldRights();
        EXPECT_EQ(cds.state(), vk::DataSetState::Edit);
        EXPECT_FALSE(note->isEnabled());
        EXPECT_TRUE(grid.columns().at(qty).readOnly);
        cds.cancel();
        // Applied again within one action (a save or an audit applies them up to three times), the
        // rights follow the definitions as stored at each time.
        ASSERT_FALSE(bill.TryBeginBusy());
        bill.ApplyFieldRights();
        EXPECT_FALSE(note->isEnabled());
        const auto setNoteEnabled = [&](const char *flag, bool post) {
            for (cds.first(); !cds.eof() && !isNote();)
                cds.next();
            ASSERT_FALSE(cds.eof());
            cds.edit();
            cds.fieldByName(QStringLiteral("FEnabled")).setAsString(QString::fromLatin1(flag));
            if (post)
                cds.post();
        };
        // A posted 1 enables the note, while the unposted 0 that follows leaves it enabled.
        // Posting that 0 disables it, and applying again keeps it disabled.
        setNoteEnabled("1", true);
        bill.ApplyFieldRights();
        EXPECT_TRUE(note->isEnabled());
        setNoteEnabled("0", false); // in an edit: the stored "1" holds
        bill.ApplyFieldRights();
        EXPECT_TRUE(note->isEnabled());
        cds.post();
        bill.ApplyFieldRights();
        EXPECT_FALSE(note->isEnabled());
        bill.ApplyFieldRights();
        EXPECT_FALSE(note->isEnabled());
        // Another cursor's post over the same rows.
        vk::DataSet other;
        // The clone shares the definitions' rows, so a post through it must be seen by the next
        // apply just like one through cds.
        other.cloneCursor(cds);
        for (other.first(); !other.eof(); other.next())
            if (other.fieldByName(QStringLiteral("FIndex")).asString() == QStringLiteral("9") &&
                other.fieldByName(QStringLiteral("FTableType")).asString() == QStringLiteral("FTableName"))
                break;
        ASSERT_FALSE(other.eof());
        other.edit();
        other.fieldByName(QStringLiteral("FEnabled")).setAsString(QStringLiteral("1"));
        other.post();
        bill.ApplyFieldRights();
        EXPECT_TRUE(note->isEnabled());
        // The mark taken at 745 is released, ending the action.
        bill.EndBusy();
    });
    Open(*orders, QStringLiteral(u"添加"), [&](TFBILL &bill) {
        auto *tree = bill.findChild<vk::DbLookupTree *>(QStringLiteral("TE11"));
        ASSERT_NE(tree, nullptr);
        // On a new bill the class may still be set, so FIsEdit = 0 does not yet lock the tree.
        EXPECT_FALSE(tree->isReadOnly()); // a new bill sets its class
        bill.ApplyFieldRights();
        EXPECT_FALSE(tree->isReadOnly());
        // Once the new header is posted (as a save leaves it), the class is fixed.
        bill.Cds1().fieldByName(QStringLiteral("FSupplier")).setAsString(QStringLiteral("S001"));
        // The header is posted with a supplier and a fixed VKI, as a save leaves it. The next
        // apply must then treat the bill as stored and lock the class.
        bill.Cds1()
            .fieldByName(QStringLiteral("VKI"))
            .setAsString(QStringLiteral("{5E1F0C2A-7B3D-4C8E-9A6F-1D2B3C4E5F60}"));
        ASSERT_NO_THROW(bill.Cds1().post());
        bill.ApplyFieldRights();
        EXPECT_TRUE(tree->isReadOnly());
        // The note stays disabled, because its FEnabled = 0 holds whatever the insert state.
        EXPECT_FALSE(bill.findChild<QWidget *>(QStringLiteral("TE9"))->isEnabled());
    });
}

TEST_F(BillRightsLayout, AnEditorTheRightsLockStaysLockedWhenTheServerRefusesTheSave)
{
    // 合同文件 may not be changed in this module.
    Sql(QStringLiteral("DEMOSYS"), QStringLiteral("UPDATE TClassBillEntry SET FEnabled = 0 WHERE FID = 201 AND "
                                                  "FTableType = 'FTableName' AND FFiled = 'FContract'"));
    Desktop d = Start();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *orders = OpenList(main, Orders);
    ASSERT_NE(orders, nullptr);
    QString key;
    auto stored = [&](const char *field) {
        const vk::Variant v =
            d.proxy->GetVarDB(COMPANIES, QStringLiteral("select ") + QLatin1String(field) +
                                             QStringLiteral(" from POOrder where VKI='") + key + QLatin1Char('\''));
        // A null or unassigned value gives an empty string, so a field that was never stored
        // compares equal before and after.
        return v.isNullOrUnassigned() ? QString() : v.toString();
    };
    Open(*orders, QStringLiteral(u"修改"), [&](TFBILL &bill) {
        key = bill.Cds1().fieldByName(QStringLiteral("VKI")).asString();
        auto *contract = bill.findChild<vk::DbTextEdit *>(QStringLiteral("TE12"));
        auto *note = bill.findChild<vk::DbTextEdit *>(QStringLiteral("TE9"));
        ASSERT_NE(contract, nullptr);
        ASSERT_NE(note, nullptr);
        ASSERT_FALSE(contract->isEnabled());
        // The window is shown and activated so that the keystrokes below reach its editors.
        bill.show();
        bill.activateWindow();
        ASSERT_TRUE(WaitForActiveWindow(&bill));
        const QString contractBefore = stored("FContract"), noteBefore = stored("FNote");
        // The user changes the note and a line's note; the lines' table is gone meanwhile, so the
        // server refuses the whole batch after the header was posted.
        note->setFocus();
        note->selectAll();
        QTest::keyClicks(note, QStringLiteral("refused"));
        QTest::keyClick(note, Qt::Key_Tab);
        vk::DataGrid &grid = *bill.FCdss;
        grid.setFocus();
        grid.setCurrentIndex(grid.model()->index(0, grid.columns().indexOfField(QStringLiteral("FNote"))));
        QTest::keyClicks(&grid, QStringLiteral("line"));
        QTest::keyClick(&grid, Qt::Key_Tab);
        // Dropping the lines' table makes the whole save batch fail after the header was posted.
        Sql(QStringLiteral("DEMODATA"), QStringLiteral("DROP TABLE POOrderEntry"));
        boxes.clear();
        QTest::mouseClick(Button(bill, "ActSave"), Qt::LeftButton);
        ASSERT_FALSE(boxes.empty());
        EXPECT_TRUE(boxes.front().startsWith(QStringLiteral(u"本单据不能修改\r"))) << boxes.front().toStdString();
        // The window stays in 修改 mode after the refusal.
        EXPECT_EQ(bill.windowTitle(), QStringLiteral(u"修改"));
        // The locked editor still takes no typing.
        EXPECT_FALSE(contract->isEnabled());
        const QString shown = bill.Cds1().fieldByName(QStringLiteral("FContract")).asString();
        contract->setFocus();
        QTest::keyClicks(contract, QStringLiteral("x.doc"));
        QTest::keyClick(contract, Qt::Key_Tab);
        EXPECT_EQ(bill.Cds1().fieldByName(QStringLiteral("FContract")).asString(), shown);
        // The typed note remains in the window's data but not in the database, so the refused save
        // stored neither field.
        EXPECT_EQ(bill.Cds1().fieldByName(QStringLiteral("FNote")).asString(), QStringLiteral("refused"));
        EXPECT_EQ(stored("FContract"), contractBefore);
        EXPECT_EQ(stored("FNote"), noteBefore);
    });
    EXPECT_FALSE(key.isEmpty());
}

TEST_F(BillRightsLayout, RightsAppliedAgainFindTheEditorsTheWindowHoldsInThatAction)
{
    Desktop d = Start();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *orders = OpenList(main, Orders);
    ASSERT_NE(orders, nullptr);
    Open(*orders, QStringLiteral(u"修改"), [&](TFBILL &bill) {
        QWidget *note = bill.findChild<QWidget *>(QStringLiteral("TE9"));
        ASSERT_NE(note, nullptr);
        QAction *save = bill.Action(QStringLiteral("ActSave"));
        // One action applying the rights again and again (as an audit does), once after an
        // editor went away.
        ASSERT_FALSE(bill.TryBeginBusy());
        bill.ApplyFieldRights();
        EXPECT_TRUE(note->isEnabled());
        save->setEnabled(false);
        bill.ApplyFieldRights();
        EXPECT_FALSE(note->isEnabled());
        delete bill.findChild<QWidget *>(QStringLiteral("TE11"));
        save->setEnabled(true);
        bill.ApplyFieldRights();
        EXPECT_TRUE(note->isEnabled());
        bill.EndBusy();
        // The next action finds the widget that holds the name now.
        note->setObjectName(QStringLiteral("TE9old"));
        auto *stand = new QLineEdit(note->parentWidget());
        stand->setObjectName(QStringLiteral("TE9"));
        save->setEnabled(false);
        ASSERT_FALSE(bill.TryBeginBusy());
        bill.ApplyFieldRights();
        bill.EndBusy();
        EXPECT_FALSE(stand->isEnabled());
        EXPECT_TRUE(note->isEnabled());
    });
}

TEST_F(BillRightsLayout, TheItemClassIsPickedFromATreeAndShownByName)
{
    Desktop d = Start();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *orders = OpenList(main, Orders);
    ASSERT_NE(orders, nullptr);
    // The current row's bill is given class 03, which the tree is expected to show as 电子件.
    Sql(QStringLiteral("DEMODATA"), QStringLiteral("UPDATE POOrder SET FItemClass = '03' WHERE FBillNo = '") +
                                        orders->Cds1.fieldByName(QStringLiteral("FBillNo")).asString() + "'");
    Open(*orders, QStringLiteral(u"修改"), [&](TFBILL &bill) {
        auto *tree = bill.findChild<vk::DbLookupTree *>(QStringLiteral("TE11"));
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(tree->text(), QStringLiteral(u"电子件"));
        // The classes under 原材料 hang below it.
        QTest::keyClick(tree, Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(tree->isDroppedDown());
        QAbstractItemModel *model = tree->tree()->model();
        // The tree may hide its code columns, so the first visible column is taken as the name
        // column.
        int shown = 0; // the one column the tree shows: the class name
        while (shown < model->columnCount() && tree->tree()->isColumnHidden(shown))
            ++shown;
        QStringList top;
        for (int r = 0; r < model->rowCount(); ++r)
            top << model->index(r, shown).data().toString();
        EXPECT_EQ(top, QStringList({QStringLiteral(u"原材料"), QStringLiteral(u"成品"), QStringLiteral(u"包装材料")}));
        const QModelIndex raw = model->index(0, 0);
        ASSERT_LT(shown, model->columnCount());
        // 原材料, the first top-level class, must have three children. One of them, 五金件, is picked by
        // a click, which must close the drop-down and store code 02.
        ASSERT_EQ(model->rowCount(raw), 3);
        tree->tree()->expand(raw);
        const QModelIndex hardware = model->index(0, shown, raw);
        EXPECT_EQ(hardware.data().toString(), QStringLiteral(u"五金件"));
        QTest::mouseClick(tree->tree()->viewport(), Qt::LeftButton, {}, tree->tree()->visualRect(hardware).center());
        EXPECT_FALSE(tree->isDroppedDown());
        EXPECT_EQ(tree->text(), QStringLiteral(u"五金件"));
        EXPECT_EQ(bill.Cds1().fieldByName(QStringLiteral("FItemClass")).asString(), QStringLiteral("02"));
        // The other new header fields: a check box, a file path, the memo and picture tabs.
        EXPECT_NE(bill.findChild<QCheckBox *>(QStringLiteral("TE10")), nullptr);
        EXPECT_NE(bill.findChild<vk::DbTextEdit *>(QStringLiteral("TE12")), nullptr);
        EXPECT_TRUE(bill.PageControl1().isTabVisible(
            bill.PageControl1().indexOf(bill.findChild<QWidget *>(QStringLiteral("TabMemo")))));
        EXPECT_TRUE(bill.PageControl1().isTabVisible(
            bill.PageControl1().indexOf(bill.findChild<QWidget *>(QStringLiteral("TabImage")))));
    });
}

TEST_F(BillRightsLayout, ReceiptsOfferRedBillsAndTheDemoHoldsARedOne)
{
    Desktop d = Start();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *receipts = OpenList(main, QStringLiteral(u"Zelvo0202 采购入库;标准单据"));
    ASSERT_NE(receipts, nullptr);
    // The demo data must hold exactly one receipt with a negative-quantity line, so the red-bill
    // case exists to work with.
    EXPECT_EQ(d.proxy
                  ->GetVarDB(COMPANIES, QStringLiteral("select count(*) from POInStock h where exists (select 1 from "
                                                       "POInStockEntry e where e.MASVKI = h.VKI and e.FQty < 0)"))
                  .toInt(),
              1);
    Open(*receipts, QStringLiteral(u"修改"), [&](TFBILL &bill) {
        EXPECT_TRUE(bill.Action(QStringLiteral("ActRedBlue"))->isVisible());
        // The first receipt's first line has a positive quantity, so the red-bill action is
        // offered even on a blue bill.
        EXPECT_GT(bill.FCdss->dataSet()->fieldByName(QStringLiteral("FQty")).asFloat(), 0); // the first is blue
    });
}
