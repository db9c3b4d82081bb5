// Favourites as a user chooses them in "我的常用功能", opened from the user
// box's menu, at two desktops of one user: what each desktop chose is what the
// table holds afterwards.
#include "ShellFixture.h"

#include "connection/LoginContext.h"
#include "dataset/Packet.h"
#include "shell/UFMYSeting.h"
#include "shell/UMain.h"
#include "shell/UMessage.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Scans the rows from the top and returns the first one whose Qt::UserRole data equals moduleId.
// It returns null when no row matches, and callers record that as a failed expectation and skip
// the id.
QListWidgetItem *itemOf(QListWidget *list, const QString &moduleId)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->data(Qt::UserRole).toString() == moduleId)
            return list->item(i);
    return nullptr;
}

// Right-click on the user's name, "常用功能设定", then "->" for each module to
// add and "X" for each to remove, and "确定".
void Choose(TFMain &main, const QStringList &add, const QStringList &remove)
{
    // The hook acts only on the TFMYSeting dialog and returns nullopt for any other form. It moves
    // each id to add out of DBGridEh1 with Button1 and each id to remove out of DBGridEh3 with
    // Button2. It then presses Button3 and returns the dialog's own modal result.
    vk::ScopedModalHook chooser([&](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
        auto *dialog = qobject_cast<TFMYSeting *>(r.form);
        if (!dialog)
            return std::nullopt;
        for (const QString &id : add) {
            QListWidgetItem *item = itemOf(dialog->DBGridEh1, id);
            EXPECT_NE(item, nullptr) << id.toStdString() << " is not offered";
            if (!item)
                continue;
            dialog->DBGridEh1->setCurrentItem(item);
            QTest::mouseClick(dialog->Button1, Qt::LeftButton);
        }
        for (const QString &id : remove) {
            QListWidgetItem *item = itemOf(dialog->DBGridEh3, id);
            EXPECT_NE(item, nullptr) << id.toStdString() << " is not chosen here";
            if (!item)
                continue;
            dialog->DBGridEh3->setCurrentItem(item);
            QTest::mouseClick(dialog->Button2, Qt::LeftButton);
        }
        QTest::mouseClick(dialog->Button3, Qt::LeftButton);
        return dialog->modalResult();
    });
    QLabel *name = main.Message()->Label1;
    // Queued with zero delay so that it runs from the event loop once the context menu is up. It
    // looks for the active popup and clicks the centre of the action titled 常用功能设定.
    QTimer::singleShot(0, [] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction *a : menu->actions())
            if (a->text() == QStringLiteral(u"常用功能设定"))
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
    });
    // The event gives the label's centre twice, in label coordinates and in global screen
    // coordinates.
    QContextMenuEvent click(QContextMenuEvent::Mouse, name->rect().center(), name->mapToGlobal(name->rect().center()));
    QApplication::sendEvent(name, &click);
}

// Sorting makes the comparison with the expected lists independent of the order the buttons come
// in.
QStringList ButtonIds(TFMain &main)
{
    QStringList ids;
    for (const FavouriteModule &f : main.Message()->Favourites())
        ids << f.moduleId;
    ids.sort();
    return ids;
}

} // namespace

TEST_F(ShellServer, FavouritesChosenAtTwoDesktopsOfOneUserKeepEachOthersChoices)
{
    // Adds module T9005 so a later step has a second module to add besides T9002. Its new-id
    // column takes the value from ModuleGuidOf.
    Sql("DEMOSYS", "INSERT INTO module (module_id_s, module_name_s, module_upid_s, module_Detail, module_Level,"
                   " module_Class, module_projectid_s, module_Display, module_Newid) VALUES ('T9005', N'测试五',"
                   " 'T90', 1, 1, N'标准单据', 'Zelvo', 1, '" +
                       ModuleGuidOf("T9005") + "')");
    for (const QString &m : {FixtureModule, QStringLiteral("T9002"), QStringLiteral("T9005")})
        Grant("AD", m, QStringLiteral(u"浏览"));
    // T9001 is AD's only stored favourite at the start, and both desktops must show just that
    // before any step runs.
    Sql("DEMODATA", "INSERT INTO MySeting (user_id_s, module_id_s) VALUES ('AD', 'T9001')");
    Desktop da = NewDesktop(), db = NewDesktop();
    TFMain a(QStringLiteral("A"), ShellLink{da.proxy, da.tcp.get()});
    TFMain b(QStringLiteral("B"), ShellLink{db.proxy, db.tcp.get()});
    a.show();
    b.show();
    ASSERT_TRUE(WaitFor([&] { return ButtonIds(a) == QStringList{"T9001"} && ButtonIds(b) == QStringList{"T9001"}; }));

    // Reads the table through desktop A's proxy, ordered by module_id_s, so the result lines up
    // with the sorted expected lists.
    const auto stored = [&] {
        QStringList ids;
        const vk::Variant rows = da.proxy->OpenDataDB(
            COMPANIES, "SELECT module_id_s FROM MySeting WHERE user_id_s = 'AD' ORDER BY module_id_s");
        for (const vk::PacketRow &r : vk::readPacket(rows.toBytes()).rows)
            ids << r.values.value(0).toString();
        return ids;
    };
    // Each desktop sees the other's choice only once it reads the favourites again.
    struct Step {
        const char *what;
        TFMain *at;
        // stored is the whole expected table after the step. For example, when A removes T9001
        // after B added T9002, the table must hold T9002 alone, so A's save keeps B's choice.
        QStringList add, remove, stored;
    } steps[] = {
        {"B adds", &b, {"T9002"}, {}, {"T9001", "T9002"}},
        {"A, not knowing of it, removes", &a, {}, {"T9001"}, {"T9002"}},
        {"B, not knowing of that, adds", &b, {"T9005"}, {}, {"T9002", "T9005"}},
        {"A adds what B added", &a, {"T9005"}, {}, {"T9002", "T9005"}},
        {"A removes every one", &a, {}, {"T9002", "T9005"}, {}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        Choose(*s.at, s.add, s.remove);
        // Joining with commas puts each list into one string, so a failure prints the full set.
        const std::string want = s.stored.join(',').toStdString();
        EXPECT_EQ(stored().join(',').toStdString(), want);
        // The desktop that chose shows what is stored.
        EXPECT_EQ(ButtonIds(*s.at).join(',').toStdString(), want);
    }
    // No message box text was collected over the whole run.
    EXPECT_TRUE(boxes.empty());
}
