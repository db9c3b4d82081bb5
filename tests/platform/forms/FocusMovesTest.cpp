// Focus moves made without their repaints, each checked against the widgets' own way on a window
// built alike, over the ways a focus can sit: hiding parts of a window (and showing them again),
// and a header group given the focus. A case fails if the fast way lands elsewhere or an editor
// that lost the focus (and so gave its value up) keeps it.
#include "forms/FocusMoves.h"

#include "TestApp.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QPaintEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A bill-like window: a button that takes no focus, a header group of editors (one disabled,
// one with a focus proxy), pages with a grid and an editor, and with `tail` an editor after them.
struct Window {
    QWidget top;
    QGroupBox *header;
    QTabWidget *pages;
    QLineEdit *firstEdit, *disabledEdit, *pageEdit, *tailEdit = nullptr;
    QSpinBox *spin;
    QComboBox *combo;
    QTableWidget *grid;
    int firstFocusOuts = 0;
    qint64 headerPainted = 0; // pixels

    // `radio` adds a checked radio button at the header's end; `firstOff` disables its first editor.
    explicit Window(bool tail, bool radio = false, bool firstOff = false)
    {
        auto *rows = new QVBoxLayout(&top);
        auto *button = new QPushButton(QStringLiteral("save"), &top);
        button->setFocusPolicy(Qt::NoFocus);
        rows->addWidget(button);
        header = new QGroupBox(&top);
        header->setObjectName(QStringLiteral("header"));
        auto *fields = new QVBoxLayout(header);
        firstEdit = Named<QLineEdit>(header, "firstEdit");
        disabledEdit = Named<QLineEdit>(header, "disabledEdit");
        disabledEdit->setEnabled(false);
        spin = Named<QSpinBox>(header, "spin");
        combo = Named<QComboBox>(header, "combo");
        combo->setEditable(true);
        for (QWidget *w : std::initializer_list<QWidget *>{firstEdit, disabledEdit, spin, combo})
            fields->addWidget(w);
        if (radio) {
            auto *r = Named<QRadioButton>(header, "radio");
            r->setChecked(true);
            fields->addWidget(r);
        }
        firstEdit->setEnabled(!firstOff);
        rows->addWidget(header);
        pages = Named<QTabWidget>(&top, "pages");
        auto *page = new QWidget;
        auto *pageRows = new QVBoxLayout(page);
        grid = Named<QTableWidget>(page, "grid");
        grid->setRowCount(3);
        grid->setColumnCount(2);
        pageEdit = Named<QLineEdit>(page, "pageEdit");
        pageRows->addWidget(grid);
        pageRows->addWidget(pageEdit);
        pages->addTab(page, QStringLiteral("lines"));
        rows->addWidget(pages);
        if (tail) {
            tailEdit = Named<QLineEdit>(&top, "tailEdit");
            rows->addWidget(tailEdit);
        }
        firstEdit->installEventFilter(&counter);
        header->installEventFilter(&counter);
        counter.onFocusOut = [this] { ++firstFocusOuts; };
        counter.onPaint = [this](const QRegion &r) {
            for (const QRect &rect : r)
                headerPainted += qint64(rect.width()) * rect.height();
        };
        top.resize(300, 400);
        top.show();
        top.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&top));
    }

    template <class W>
    static W *Named(QWidget *parent, const char *name)
    {
        auto *w = new W(parent);
        w->setObjectName(QString::fromLatin1(name));
        return w;
    }

    struct Counter : QObject {
        std::function<void()> onFocusOut;
        std::function<void(const QRegion &)> onPaint;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            if (e->type() == QEvent::FocusOut && onFocusOut && o->objectName() == QLatin1String("firstEdit"))
                onFocusOut();
            if (e->type() == QEvent::Paint && onPaint && o->objectName() == QLatin1String("header"))
                onPaint(static_cast<QPaintEvent *>(e)->region());
            return false;
        }
    } counter;
};

QString FocusName()
{
    const QWidget *w = QApplication::focusWidget();
    if (!w)
        return QStringLiteral("none");
    // A proxy's inner editor is named by Qt alike in both windows; its owner tells which it is.
    return w->parentWidget() ? w->parentWidget()->objectName() + QLatin1Char('/') + w->objectName() : w->objectName();
}

struct Case {
    const char *name;
    bool tail;
    std::function<QWidget *(Window &)> focus;
    bool hideHeader, hidePages;
};

std::vector<QWidget *> Parts(Window &w, const Case &c)
{
    std::vector<QWidget *> parts;
    if (c.hideHeader)
        parts.push_back(w.header);
    if (c.hidePages)
        parts.push_back(w.pages);
    return parts;
}

} // namespace

TEST(FocusMoves, MovesTheFocusWhereHidingThePartsDoes)
{
    ensureApp();
    const std::vector<Case> cases = {
        {"header editor to the page tabs", false, [](Window &w) { return w.firstEdit; }, true, true},
        {"header editor with an editor after the pages", true, [](Window &w) { return w.firstEdit; }, true, true},
        {"spin box's inner editor", false, [](Window &w) { return w.spin; }, true, true},
        {"editable combo", true, [](Window &w) { return w.combo; }, true, true},
        {"the header group itself", false, [](Window &w) { return w.header; }, true, true},
        {"grid in the pages", true, [](Window &w) { return w.grid; }, true, true},
        {"grid, nowhere else to go", false, [](Window &w) { return w.grid; }, true, true},
        {"page tabs, the header staying", false, [](Window &w) { return w.pages->tabBar(); }, false, true},
        {"page editor wrapping round to the header", false, [](Window &w) { return w.pageEdit; }, false, true},
        {"focus outside the parts", true, [](Window &w) { return w.tailEdit; }, true, true},
        {"header only, focus in the pages", false, [](Window &w) { return w.grid; }, true, false},
    };
    for (const Case &c : cases) {
        QString hidden, moved;
        int hiddenOuts = 0, movedOuts = 0;
        {
            Window w(c.tail);
            c.focus(w)->setFocus();
            w.firstFocusOuts = 0;
            const std::vector<QWidget *> parts = Parts(w, c);
            for (QWidget *p : parts)
                p->hide();
            for (QWidget *p : parts)
                p->show();
            hidden = FocusName();
            hiddenOuts = w.firstFocusOuts;
        }
        {
            Window w(c.tail);
            c.focus(w)->setFocus();
            w.firstFocusOuts = 0;
            EXPECT_TRUE(vk::MoveFocusAsHidingWould(Parts(w, c))) << c.name;
            moved = FocusName();
            movedOuts = w.firstFocusOuts;
            EXPECT_TRUE(w.header->isVisible() && w.pages->isVisible()) << c.name;
        }
        EXPECT_EQ(moved.toStdString(), hidden.toStdString()) << c.name;
        EXPECT_EQ(movedOuts, hiddenOuts) << c.name << ": the first editor gives its value up alike";
    }
}

TEST(FocusMoves, LeavesPartsOfASubWindowAlone)
{
    ensureApp();
    QMdiArea area;
    auto *inner = new QWidget;
    auto *rows = new QVBoxLayout(inner);
    auto *edit = new QLineEdit(inner);
    auto *other = new QLineEdit(inner);
    rows->addWidget(edit);
    rows->addWidget(other);
    area.addSubWindow(inner);
    area.resize(300, 300);
    area.show();
    area.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&area));
    edit->setFocus();
    EXPECT_FALSE(vk::MoveFocusAsHidingWould({edit}));
    EXPECT_EQ(QApplication::focusWidget(), edit);
}

TEST(FocusMoves, FocusesAHeaderGroupAsItsSetFocusDoes)
{
    ensureApp();
    struct GroupCase {
        const char *name;
        bool radio, firstOff;
        std::function<QWidget *(Window &)> from;
        bool quiet; // no repaint of the whole group, only round the editors that change
    };
    const std::vector<GroupCase> cases = {
        {"from the pages to the first editor", false, false, [](Window &w) { return w.grid; }, true},
        {"from a later header editor", false, false, [](Window &w) { return w.spin; }, true},
        {"from the first editor itself, which gives its value up", false, false, [](Window &w) { return w.firstEdit; },
         false},
        {"a checked radio button first", true, false, [](Window &w) { return w.pageEdit; }, true},
        {"a disabled first editor keeps it on the group", false, true, [](Window &w) { return w.grid; }, false},
    };
    const auto settle = [] {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    };
    for (const GroupCase &c : cases) {
        QString plain, fast;
        int plainOuts = 0, fastOuts = 0;
        qint64 fastPainted = 0, boxArea = 0;
        {
            Window w(false, c.radio, c.firstOff);
            c.from(w)->setFocus();
            settle();
            w.firstFocusOuts = 0;
            w.header->setFocus();
            plain = FocusName();
            plainOuts = w.firstFocusOuts;
        }
        {
            Window w(false, c.radio, c.firstOff);
            c.from(w)->setFocus();
            settle();
            w.firstFocusOuts = 0;
            w.headerPainted = 0;
            vk::FocusGroupBox(*w.header);
            fast = FocusName();
            fastOuts = w.firstFocusOuts;
            settle();
            fastPainted = w.headerPainted;
            boxArea = qint64(w.header->width()) * w.header->height();
        }
        EXPECT_EQ(fast.toStdString(), plain.toStdString()) << c.name;
        EXPECT_EQ(fastOuts, plainOuts) << c.name;
        if (c.quiet) {
            EXPECT_LT(fastPainted, boxArea / 2) << c.name;
        }
    }
}
