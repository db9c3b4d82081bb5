// Two clerks on one server for a business day drawn at random from a seed: desktop A connects
// directly, desktop B through a relay that now and then loses the reply of a bill batch (asked
// again) or the batch on its way up (sent again). Boxes are noted and answered (a question by Yes),
// bill windows go to onBill, a source picker to onPicker. The helpers type as a clerk types.
#pragma once

#include "BatchSpread.h"
#include "BillSaveFixture.h"
#include "ReceiptPickRoad.h"

#include "CuttingRelay.h"
#include "TcpTestKit.h"

#include "bills/UBill.h"
#include "connection/LoginContext.h"
#include "connection/UnitTCPClient.h"
#include "dataset/Field.h"
#include "grid/GridColumns.h"
#include "modules/UChild.h"
#include "rules/LockThread.h"
#include "runtime/ReviewSwitch.h"
#include "shell/UMain.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <random>

namespace business_day {

using namespace receipt_pick_road;

// A desktop whose next bill batch loses its reply (asked again) or its upload (sent again).
class LosingKQW : public TKQW {
public:
    bool UpDataBill(const QString &DBName, const vk::Variant &ExecType, const vk::Variant &SQLSTR,
                    const vk::Variant &Delta, QString &ErrorStr) override
    {
        if (loseNext)
            std::exchange(loseNext, {})();
        return TKQW::UpDataBill(DBName, ExecType, SQLSTR, Delta, ErrorStr);
    }
    std::function<void()> loseNext;
};

class DayOfTwoDesktops : public BillListServer, public ::testing::WithParamInterface<unsigned> {
protected:
    void SetUp() override
    {
        BillListServer::SetUp();
        relay = std::make_unique<tcptest::CuttingRelay>(server->Port(), 0, tcptest::CuttingRelay::Limits{}, GetParam());
        a = NewDesktop();
        b.tcp = std::make_unique<TVKTCPClient>(tcptest::FastIntervals());
        losing = new LosingKQW;
        losing->AddRef(); // released with the fixture's proxies
        losing->Address = QStringLiteral("127.0.0.1:%1").arg(relay->Port());
        losing->DataContext = b.tcp->AddDataConnection(QStringLiteral("127.0.0.1"), relay->Port());
        losing->ReplyTimeLimitMs = 60000;
        proxies.push_back(losing);
        b.proxy = losing;
        ServerProxy = a.proxy;
        TcpClient = a.tcp.get();
        mainA = std::make_unique<TFMain>(QStringLiteral("A"), ShellLink{a.proxy, a.tcp.get()});
        mainB = std::make_unique<TFMain>(QStringLiteral("B"), ShellLink{b.proxy, b.tcp.get()});
        mainA->show();
        mainB->show();
        approvals = ReviewedEnabled;
        watch = std::make_unique<vk::ScopedModalHook>([this](vk::ModalRequest &r) -> std::optional<vk::ModalResult> {
            if (r.box) {
                boxes.push_back(r.box->text);
                return r.box->buttons == vk::MsgButtons::YesNo ? vk::ModalResult::Yes : vk::ModalResult::Ok;
            }
            if (auto *bill = qobject_cast<TFBILL *>(r.form); bill && onBill) {
                const QPointer<TFBILL> alive(bill);
                onBill(*bill);
                return alive ? alive->modalResult() : vk::ModalResult::Cancel;
            }
            if (auto *picker = r.form ? r.form->findChild<TFChild *>() : nullptr; picker && onPicker) {
                const QPointer<QWidget> form(r.form);
                onPicker(*picker);
                auto *f = qobject_cast<vk::Form *>(form.data());
                return f ? f->modalResult() : vk::ModalResult::Cancel;
            }
            if (r.form && r.form->objectName() == QLatin1String("FDialog"))
                return vk::ModalResult::Ok;
            return vk::ModalResult::Cancel;
        });
    }
    void TearDown() override
    {
        EXPECT_TRUE(VKLockThread::WaitAllEnded(30000)) << "a pick's lock thread is still at work";
        mainA.reset();
        mainB.reset();
        ReviewedEnabled = approvals;
        ServerProxy = nullptr;
        TcpClient = nullptr;
        BillListServer::TearDown();
        relay.reset();
    }

    struct Side {
        const char *name;
        TFMain *main;
        bool losing;
    };
    Side SideOf(bool second) { return second ? Side{"B", mainB.get(), true} : Side{"A", mainA.get(), false}; }

    // A figure of up to four decimals as a clerk types it, in ten-thousandths.
    qint64 Figure(int low, int high)
    {
        const int places = std::uniform_int_distribution<int>(0, 4)(random);
        const int step = int(std::pow(10, 4 - places));
        const qint64 whole = std::uniform_int_distribution<int>(low, high)(random);
        return whole * 10000 + std::uniform_int_distribution<int>(0, 10000 / step - 1)(random) * step;
    }
    static QString Typed(qint64 tenThousandths)
    {
        QString text = QString::number(tenThousandths / 10000) + QLatin1Char('.') +
                       QStringLiteral("%1").arg(tenThousandths % 10000, 4, 10, QLatin1Char('0'));
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
        return text;
    }
    // What a column of two decimals keeps of a typed figure.
    static qint64 Kept(qint64 tenThousandths) { return (tenThousandths + 50) / 100; }
    // The line's amount as its formula leaves it when a figure is typed: the figure as typed (in
    // ten-thousandths) times the other as the line holds it (in hundredths), kept to two decimals.
    static qint64 AmountOf(qint64 typed, qint64 held) { return (typed * held + 5000) / 10000; }
    bool Chance(int percent) { return std::uniform_int_distribution<int>(1, 100)(random) <= percent; }
    template <class T>
    const T &Draw(const std::vector<T> &from)
    {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
    }

    // B's next bill batch: its reply lost once the server ran it (asked again), or its upload cut
    // before the server saw it whole (sent again).
    void MaybeLose(const Side &side)
    {
        if (!side.losing || !Chance(40))
            return;
        const bool reply = Chance(50);
        note << (reply ? "(reply lost)" : "(upload lost)");
        losing->loseNext = [this, reply] {
            if (reply)
                relay->RunAndCutWhenClientSends("IGETBUF:", [] {});
            else
                relay->CutWhenClientSends("VKBUFFOVER;", 1);
        };
    }

    TFChild *ListOf(const Side &side, const QString &entry)
    {
        auto &lists = side.losing ? listsB : listsA;
        TFChild *&list = lists[entry];
        if (!list)
            list = List(*side.main, entry);
        else {
            list->RequeryList();
            QCoreApplication::sendPostedEvents(list, vk::WM_DATACHANGED);
        }
        return list;
    }
    static void Settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    static void Activate(QWidget &w)
    {
        QWidget *window = w.window();
        WaitFor(
            [window] {
                if (QApplication::activeWindow() != window)
                    window->activateWindow();
                return QApplication::activeWindow() == window;
            },
            5000);
    }
    // Types into a cell and leaves it by Enter or Tab; in a lookup cell Enter takes the row the
    // text finds, and the lookup of an item waits for the item.
    void TypeCell(vk::DataGrid &grid, int row, const QString &field, const QString &text, bool pick = false)
    {
        Activate(grid);
        grid.setFocus();
        grid.setCurrentCell(row, grid.columns().indexOfField(field));
        QTest::keyClick(&grid, Qt::Key_F2);
        QWidget *editor = QApplication::focusWidget();
        ASSERT_TRUE(editor && editor != &grid) << field.toStdString();
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, pick || Chance(50) ? Qt::Key_Return : Qt::Key_Tab);
        if (pick)
            QTest::keyClick(editor, Qt::Key_Return);
        if (pick && field == QLatin1String("FItem"))
            WaitFor([&] { return grid.dataSet()->fieldByName(field).asString() == text; }, 5000);
        Settle();
    }
    // Opens the grid's line of the row (counted from 0) by Down from the line above it, standing
    // in the field's column, as a clerk goes on to a new line.
    static void NewLine(vk::DataGrid &grid, int row, const QString &field)
    {
        Activate(grid);
        grid.setFocus();
        if (row > 0)
            grid.setCurrentCell(row - 1, grid.columns().indexOfField(field));
        QTest::keyClick(&grid, Qt::Key_Down);
        Settle();
        ASSERT_EQ(grid.model()->rowCount(), row + 1);
    }
    // Clicks the list's row of the bill, scrolled into view first as the user would.
    static bool ClickRow(TFChild &list, const QString &key, Qt::KeyboardModifiers keys = {})
    {
        for (int r = 0; r < list.Cds1.recordCount(); ++r) {
            list.Cds1.setRecNo(r + 1);
            if (list.Cds1.fieldByName(QStringLiteral("VKI")).asString().compare(key, Qt::CaseInsensitive) != 0)
                continue;
            const QModelIndex cell = list.DBGridEh1->model()->index(r, 1);
            static_cast<QAbstractItemView *>(list.DBGridEh1)->scrollTo(cell);
            QTest::mouseClick(list.DBGridEh1->viewport(), Qt::LeftButton, keys,
                              list.DBGridEh1->visualRect(cell).center());
            return list.Cds1.fieldByName(QStringLiteral("VKI")).asString().compare(key, Qt::CaseInsensitive) == 0;
        }
        return false;
    }
    static void WaitIdle(TFBILL &bill)
    {
        WaitFor([&] {
            if (bill.TryBeginBusy())
                return false;
            bill.EndBusy();
            return true;
        });
    }
    bool Said(std::size_t from, const QString &text) const
    {
        return std::find(boxes.begin() + qsizetype(from), boxes.end(), text) != boxes.end();
    }
    QString SaidSince(std::size_t from) const
    {
        QStringList said;
        for (auto i = boxes.begin() + qsizetype(from); i != boxes.end(); ++i)
            said << *i;
        return said.join(QStringLiteral(" | "));
    }

    // Audits the rows ticked in the list: in the window 修改 opens, or from the list itself.
    void PressAudit(TFChild &list, bool inWindow)
    {
        if (!inWindow) {
            Press(list, QStringLiteral(u"审核"));
            return;
        }
        onBill = [&](TFBILL &bill) {
            bill.show();
            const QPointer<TFBILL> alive(&bill);
            Click(bill, "ActA");
            Settle();
            if (alive)
                Click(*alive, "ActClose");
        };
        Press(list, QStringLiteral(u"修改"));
        onBill = nullptr;
    }
    // Ends a step: puts it on the road and fails at the first disagreement with the ledger.
    void EndStep(int step, const Side &side, std::size_t from, const QStringList &wrong)
    {
        losing->loseNext = nullptr;
        road << QStringLiteral("%1 %2: %3 [%4]")
                    .arg(step)
                    .arg(QLatin1String(side.name), note.join(QLatin1Char(' ')), SaidSince(from));
        ASSERT_TRUE(wrong.isEmpty() && !HasFatalFailure() && !HasFailure())
            << "seed " << GetParam() << ", step " << step << ":\n  " << wrong.join(QStringLiteral("\n  ")).toStdString()
            << "\nthe road:\n  " << road.join(QStringLiteral("\n  ")).toStdString();
    }

    // Saves the bill by its button and, when asked and saved, audits it there; closes it. True when
    // saved; `key` is the saved bill's key.
    bool SaveAndAudit(TFBILL &bill, const Side &side, bool audit, QString &key)
    {
        const QPointer<TFBILL> alive(&bill);
        const std::size_t from = boxes.size();
        MaybeLose(side);
        WaitIdle(bill);
        Click(bill, "ActSave");
        Settle();
        const bool saved = Said(from, QStringLiteral(u"保存成功！"));
        if (!alive)
            return saved;
        key = bill.Cds1().fieldByName(QStringLiteral("VKI")).asString();
        if (saved && audit) {
            MaybeLose(side);
            WaitIdle(bill);
            Click(bill, "ActA");
            Settle();
        }
        if (alive)
            Click(*alive, "ActClose");
        return saved;
    }
    // Ticks the picker's rows of the keys (upper case) in its row header and presses "确定"; how
    // many it offered.
    static std::size_t TickRows(TFChild &picker, const std::vector<QString> &keys)
    {
        vk::DataGrid *grid = picker.DBGridEh1;
        grid->show();
        std::size_t ticked = 0;
        for (int i = 0; i < picker.Cds1.recordCount(); ++i) {
            picker.Cds1.setRecNo(i + 1);
            const QString row = picker.Cds1.fieldByName(QStringLiteral("VKI")).asString().toUpper();
            if (std::find(keys.begin(), keys.end(), row) == keys.end())
                continue;
            vk::RowHeader *rows = grid->rowHeader();
            QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->checkBoxRect(i).center());
            ++ticked;
        }
        QTest::mouseClick(picker.ToolBar1->widgetForAction(picker.ActOK), Qt::LeftButton);
        return ticked;
    }
    // Now and then lowers one picked line above 1 to a figure of up to four decimals, typed into
    // the grid; the line keeps what the column keeps.
    template <class Line>
    void LowerOneLine(vk::DataGrid &grid, std::vector<Line> &lines)
    {
        for (std::size_t row = 0; row < lines.size() && Chance(30); ++row) {
            Line &l = lines[row];
            if (l.qty <= 100)
                continue;
            qint64 part = std::uniform_int_distribution<qint64>(100, l.qty * 100 - 1)(random);
            part -= part % qint64(std::pow(10, std::uniform_int_distribution<int>(0, 4)(random)));
            part = std::max<qint64>(part, 100);
            note << "line " + QString::number(row + 1) + " lowered to " + Typed(part);
            TypeCell(grid, int(row), QStringLiteral("FQty"), Typed(part));
            l.qty = Kept(part);
            break;
        }
    }
    // True when the picker offered all the keys.
    static bool TickAll(TFChild &picker, const std::vector<QString> &keys)
    {
        return TickRows(picker, keys) == keys.size();
    }
    // An audited bill of the map (status 1) closed from its list, or a closed one (3) reopened.
    template <class Bill>
    void CloseOrReopen(const Side &side, std::map<QString, Bill> &bills, const QString &entry, const char *none)
    {
        std::vector<QString> candidates;
        for (const auto &[key, bill] : bills)
            if (bill.status == 1 || bill.status == 3)
                candidates.push_back(key);
        if (candidates.empty()) {
            note << none;
            return;
        }
        Bill &bill = bills[Draw(candidates)];
        note << QString::fromLatin1(bill.status == 1 ? "close " : "reopen ") + bill.key;
        TFChild *list = ListOf(side, entry);
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(WaitFor([&] { return ClickRow(*list, bill.key); }));
        const std::size_t from = boxes.size();
        Press(*list, QStringLiteral(u"关闭"));
        EXPECT_TRUE(Said(from, bill.status == 1 ? QStringLiteral(u"是否关闭?") : QStringLiteral(u"是否反关?")))
            << SaidSince(from).toStdString();
        bill.status = bill.status == 1 ? 3 : 1;
    }
    // A stored figure as the ledger compares it; hundredths as the columns keep them.
    static QString Fixed(double v) { return QString::number(std::abs(v) < 5e-9 ? 0.0 : v, 'f', 6); }
    static QString Fixed(qint64 hundredths) { return Fixed(double(hundredths) / 100); }
    // A bill line as the ledger compares it: its source line (upper case, no braces), item, batch
    // and quantity.
    static QString LineText(const QString &source, const QString &item, const QString &batch, const QString &qty)
    {
        QString line = source.toUpper();
        line.remove(QLatin1Char('{')).remove(QLatin1Char('}'));
        return line + QLatin1Char('|') + item + QLatin1Char('|') + batch + QLatin1Char('|') + qty;
    }
    // A bill's stored lines (in any order) and status against the ledger's; `what` names the bill,
    // `head` and `entries` its tables, `batch` the column of the line's batch.
    void CompareBill(QStringList &out, const QString &what, const QString &key, QStringList wanted, bool audited,
                     const QString &head, const QString &entries, const QString &batch)
    {
        QStringList stored;
        for (const QString &row : Rows("select ISNULL(CAST(FOrderInterID AS varchar(40)),''), FItem, ISNULL(" + batch +
                                       ",''), FQty from " + entries + " where MASVKI='" + key + "'")) {
            const QStringList f = row.split(QLatin1Char('|'));
            stored << LineText(f.value(0), f.value(1), f.value(2), Fixed(f.value(3).toDouble()));
        }
        wanted.sort();
        stored.sort();
        if (stored != wanted)
            out << QStringLiteral("%1 %2 lines: %3, ledger %4")
                       .arg(what, key, stored.join(QLatin1Char(' ')), wanted.join(QLatin1Char(' ')));
        const QString status = Rows("select FStatus from " + head + " where VKI='" + key + "'").value(0);
        if (status != QString::number(int(audited)))
            out << QStringLiteral("%1 %2: status %3, ledger %4").arg(what, key, status).arg(int(audited));
    }

    std::unique_ptr<tcptest::CuttingRelay> relay;
    LosingKQW *losing = nullptr;
    Desktop a, b;
    std::unique_ptr<TFMain> mainA, mainB;
    std::map<QString, TFChild *> listsA, listsB;
    std::function<void(TFChild &)> onPicker;
    std::mt19937 random{GetParam()};
    bool approvals = false;
    QStringList road; // the steps so far, printed on a mismatch
    QStringList note; // the current step's
};

} // namespace business_day
