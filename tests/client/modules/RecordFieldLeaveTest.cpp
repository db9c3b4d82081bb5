// A field of the record window typed into and left the ways a user leaves it,
// the window opened by 修改 from the module list: what the window shows after
// the field is left, and what the database holds after 保存 (or after 退出);
// and every field reachable in the accessibility tree by its caption.
#include "ModuleFixture.h"

#include "edit/UEdit.h"
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "support/AccessibleWalk.h"
#include "support/ActiveWindow.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

// Caption by which OpenList finds the 物料 list; the first test edits the row of LeftItem in it.
const QString ItemList = QStringLiteral(u"Zelvo0102 物料;基本资料");
// Number of the item every case edits; Stored reads its column back by this number.
const QString LeftItem = QStringLiteral("I0005");

// The last two leave the field by a toolbar click that closes the window, so for them the test
// cannot read the window afterwards and checks only the database.
enum class Leave { Enter, Tab, BackTab, ClickField, ClickSave, Close };

// One editor under test; opened is the text left by the UPDATE at the start of each case (FModel
// 'old', FPrice 1 shown as 1.00).
struct FieldCase {
    const char *editor; // the field's editor
    const char *other;  // a field clicked to leave it
    // Column of Item read both from the window's dataset and by Stored, so it must be the column
    // the editor shows.
    const char *column;
    const char *opened; // what the editor shows when the window opens
    // Typed after selectAll, so it replaces the opened text instead of adding to it.
    const char *typed;
    const char *shown; // what the editor shows once left
    // Expected in the window's dataset after leaving and in the database after 保存; for 单价 it
    // differs from shown: typed 12.5, shown 12.50, stored 12.5.
    const char *stored;
};

// Each case runs once with each of the six ways in LeaveWays, twelve runs in all.
const FieldCase LeftFields[] = {
    {"TE4", "TE3", "FModel", "old", "M-77", "M-77", "M-77"},   // 规格型号, a text field
    {"TE7", "TE4", "FPrice", "1.00", "12.5", "12.50", "12.5"}, // 单价, a number in its format "0.00"
};

// The names go into SCOPED_TRACE so a failure tells which way was used.
const std::pair<Leave, const char *> LeaveWays[] = {
    {Leave::Enter, "Enter"},
    {Leave::Tab, "Tab"},
    {Leave::BackTab, "Shift+Tab"},
    {Leave::ClickField, "a click on another field"},
    {Leave::ClickSave, "a click on 保存"},
    {Leave::Close, "退出"},
};

class RecordFieldLeave : public ModuleServer {
protected:
    // Reads the database through the proxy, not the window, so it sees only what a save stored;
    // column is pasted into the SQL text, so only the fixed names of LeftFields are passed.
    QString Stored(TKQW *proxy, const char *column)
    {
        return proxy
            ->GetVarDB(COMPANIES, QStringLiteral("select ") + QString::fromLatin1(column) +
                                      QStringLiteral(" from Item where FNumber = '") + LeftItem + QLatin1Char('\''))
            .toString();
    }
};

// Returns the toolbar's widget for the action so it is clicked as a user would; qobject_cast gives
// null if that widget is not a QToolButton.
QToolButton *ToolButton(TFEdit &edit, QAction *action)
{
    return qobject_cast<QToolButton *>(edit.ToolBar1->widgetForAction(action));
}

} // namespace

TEST_F(RecordFieldLeave, ATypedFieldIsKeptHoweverItIsLeft)
{
    Desktop d = NewDesktop();
    ServerProxy = d.proxy;
    // The guard's destructor clears ServerProxy on every way out of the test, including an
    // ASSERT's early return.
    struct Reset {
        ~Reset() { ServerProxy = nullptr; }
    } reset;
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *list = OpenList(main, ItemList);
    ASSERT_NE(list, nullptr);
    QToolButton *modify = ListButton(*list, QStringLiteral(u"修改"));
    ASSERT_NE(modify, nullptr);

    for (const FieldCase &c : LeftFields) {
        for (const auto &[way, wayName] : LeaveWays) {
            SCOPED_TRACE(std::string(c.column) + " left by " + wayName);
            // An earlier case's 保存 changed these values, so they are put back first; the list is
            // then requeried and the row located so 修改 opens this item.
            Sql("DEMODATA", QStringLiteral("UPDATE Item SET FModel = N'old', FPrice = 1 WHERE FNumber = '") + LeftItem +
                                QLatin1Char('\''));
            list->RequeryList();
            // Without this wait 修改 could open whatever row was current before the requery.
            ASSERT_TRUE(WaitFor([&] {
                return list->Cds1.active() && list->Cds1.locate(QStringLiteral("FNumber"), vk::Variant(LeftItem));
            }));
            // Kept for 退出, which must leave the column as it was.
            const QString before = Stored(d.proxy, c.column);
            QString atOpen, shown, inRecord;
            int opened = 0;
            // Answers each modal the 修改 click raises: a message box is recorded and confirmed, a
            // TFEdit is driven through the case, anything else is cancelled.
            vk::ScopedModalHook answer([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
                if (r.box) {
                    boxes.push_back(r.box->text);
                    return vk::ModalResult::Ok;
                }
                auto *edit = qobject_cast<TFEdit *>(r.form);
                if (!edit)
                    return vk::ModalResult::Cancel;
                ++opened;
                edit->show();
                edit->activateWindow();
                EXPECT_TRUE(WaitForActiveWindow(edit));
                auto *field = edit->findChild<QLineEdit *>(QString::fromLatin1(c.editor));
                auto *other = edit->findChild<QLineEdit *>(QString::fromLatin1(c.other));
                EXPECT_TRUE(field && other);
                if (!field || !other)
                    return vk::ModalResult::Cancel;
                atOpen = field->text();
                // The click gives the field focus the way a user's typing would; the wait confirms
                // it before selectAll and the typed keys.
                QTest::mouseClick(field, Qt::LeftButton);
                EXPECT_TRUE(WaitFor([&] { return QApplication::focusWidget() == field; }));
                field->selectAll();
                QTest::keyClicks(field, QString::fromLatin1(c.typed));
                switch (way) {
                case Leave::Enter: QTest::keyClick(field, Qt::Key_Return); break;
                case Leave::Tab: QTest::keyClick(field, Qt::Key_Tab); break;
                case Leave::BackTab: QTest::keyClick(field, Qt::Key_Backtab, Qt::ShiftModifier); break;
                case Leave::ClickField: QTest::mouseClick(other, Qt::LeftButton); break;
                case Leave::ClickSave: QTest::mouseClick(ToolButton(*edit, edit->ActSave), Qt::LeftButton); break;
                case Leave::Close: QTest::mouseClick(ToolButton(*edit, edit->ActClose), Qt::LeftButton); break;
                }
                QCoreApplication::processEvents(); // Enter moves the focus on once the editor has taken it
                // The toolbar ways close the window, so its text and record are read only for the
                // other four ways, which then click 保存 to store.
                if (way != Leave::ClickSave && way != Leave::Close) {
                    EXPECT_NE(QApplication::focusWidget(), field);
                    shown = field->text();
                    // The dataset's value shows the field was written to the record when it was
                    // left, not only on save.
                    inRecord = edit->Cds1().fieldByName(QString::fromLatin1(c.column)).asString();
                    QTest::mouseClick(ToolButton(*edit, edit->ActSave), Qt::LeftButton);
                }
                return edit->modalResult();
            });
            QTest::mouseClick(modify, Qt::LeftButton);
            // The wait ends only after exactly one edit window was handled and BeginBusy returns
            // false; EndBusy follows it.
            ASSERT_TRUE(WaitFor([&] { return opened == 1 && !list->BeginBusy(); }));
            list->EndBusy();
            // The message after << is evaluated only when the expectation fails, that is when
            // boxes is not empty, so front() is not read on an empty vector.
            EXPECT_TRUE(boxes.empty()) << boxes.front().toStdString();
            // Cleared so one case's boxes don't fail the next case.
            boxes.clear();
            EXPECT_EQ(atOpen, QString::fromLatin1(c.opened));
            // For 退出 only the unchanged database is checked; nothing was shown or saved.
            if (way == Leave::Close) {
                EXPECT_EQ(Stored(d.proxy, c.column), before);
                continue;
            }
            // For 保存 the window had closed before its text could be read, so only the stored value
            // is checked.
            if (way != Leave::ClickSave) {
                EXPECT_EQ(shown, QString::fromLatin1(c.shown));
                EXPECT_EQ(inRecord, QString::fromLatin1(c.stored));
            }
            EXPECT_EQ(Stored(d.proxy, c.column), QString::fromLatin1(c.stored));
        }
    }
}

namespace {

// Every interface of the accessibility tree under a window: its object and its name.
void Walk(QAccessibleInterface *iface, QHash<QObject *, QString> &named, int depth = 0)
{
    // The depth limit of 12 stops the recursion on a very deep tree; an interface without an
    // object is not recorded but its children are still walked.
    if (!iface || depth > 12)
        return;
    if (iface->object())
        named.insert(iface->object(), iface->text(QAccessible::Name));
    for (int i = 0; i < iface->childCount(); ++i)
        Walk(iface->child(i), named, depth + 1);
}

} // namespace

TEST_F(RecordFieldLeave, EveryFieldIsInTheAccessibilityTreeByItsCaption)
{
    Desktop d = NewDesktop();
    TFMain main(QStringLiteral(u"演示公司"), ShellLink{d.proxy, d.tcp.get()});
    main.show();
    TFChild *list = OpenList(main, ItemList);
    ASSERT_NE(list, nullptr);
    QStringList missing;
    int fields = 0;
    // The edit window is inspected and then cancelled, so nothing is stored.
    vk::ScopedModalHook answer([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        auto *edit = qobject_cast<TFEdit *>(r.form);
        if (!edit)
            return r.box ? vk::ModalResult::Ok : vk::ModalResult::Cancel;
        edit->show();
        QHash<QObject *, QString> named;
        Walk(QAccessible::queryAccessibleInterface(edit), named);
        // Each label names the field beside it ("*" marks a required one).
        for (QLabel *label : edit->findChildren<QLabel *>()) {
            // Labels pair with editors by name, label "L" plus a suffix with editor "TE" plus the
            // same suffix, e.g. L4 with TE4; a label with no such editor is not counted.
            if (!label->objectName().startsWith(QLatin1Char('L')))
                continue;
            QWidget *editor = edit->findChild<QWidget *>(QStringLiteral("TE") + label->objectName().mid(1));
            if (!editor)
                continue;
            ++fields;
            QString caption = label->text();
            // The required marker is dropped before comparing, e.g. "单价*" is compared as "单价".
            if (caption.endsWith(QLatin1Char('*')))
                caption.chop(1);
            // On Linux a drop-down list is named by its value and labelled through its label.
            bool labelled = false;
            if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(editor))
                for (const auto &relation : iface->relations(QAccessible::Label))
                    labelled = labelled || (relation.first && relation.first->object() == label);
            const bool tree = named.contains(editor);
            // A field fails when it is not in the tree, or is named other than its caption, unless
            // it is a combo box whose Label relation points to this label.
            if (!tree || (named.value(editor) != caption && !(qobject_cast<QComboBox *>(editor) && labelled)))
                missing << caption + QStringLiteral(": ") + named.value(editor, QStringLiteral("(not in the tree)"));
        }
        // And no other editor it shows goes without a caption.
        missing << vk::test::UnnamedEditors(edit);
        return vk::ModalResult::Cancel;
    });
    QTest::mouseClick(ListButton(*list, QStringLiteral(u"修改")), Qt::LeftButton);
    // At least five pairs must be matched, so a window where no pairs were found cannot pass with
    // an empty missing list.
    EXPECT_GE(fields, 5);
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QStringLiteral(" | ")).toStdString();
}
