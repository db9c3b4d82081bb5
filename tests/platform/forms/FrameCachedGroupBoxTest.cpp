// A group box that copies its frame from a kept picture paints the pixels the style paints, whole
// and in damaged parts, and follows every change of its look and size.
#include "TestApp.h"

#include "forms/FrameCachedGroupBox.h"

#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPalette>
#include <QRegion>
#include <QStyleFactory>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

struct Window {
    std::unique_ptr<QWidget> top = std::make_unique<QWidget>();
    vk::FrameCachedGroupBox *box = new vk::FrameCachedGroupBox(top.get());
    QLineEdit *edit = new QLineEdit(QStringLiteral("abc"), box);
    QCheckBox *check = new QCheckBox(QStringLiteral("check"), box);

    Window()
    {
        static QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion"));
        top->setStyle(fusion);
        box->setStyle(fusion);
        edit->setStyle(fusion);
        check->setStyle(fusion);
        top->resize(420, 180);
        box->setGeometry(6, 6, 400, 150);
        edit->setGeometry(20, 30, 150, 22);
        check->setGeometry(200, 30, 80, 22);
    }
    // The window rendered within `region` (all of it when empty) over a colour no paint gives.
    QImage render(const QRegion &region = {}) const
    {
        QImage image(top->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(1, 2, 3));
        top->render(&image, QPoint(), region.isEmpty() ? QRegion(top->rect()) : region);
        return image;
    }
};

// Pixels of `a` and `b` that differ inside `region` (all of them when it is empty).
int Differing(const QImage &a, const QImage &b, const QRegion &region = {})
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((region.isEmpty() || region.contains(QPoint(x, y))) && a.pixel(x, y) != b.pixel(x, y))
                ++n;
    return n;
}

struct Change {
    const char *name;
    std::function<void(Window &)> apply;
    bool cached; // whether the box still copies its frame afterwards
};

} // namespace

TEST(FrameCachedGroupBox, PaintsWhatTheStylePaintsAfterEachChangeOfItsLook)
{
    ensureApp();
    const std::vector<Change> changes = {
        {"as built", [](Window &) {}, true},
        {"editor disabled", [](Window &w) { w.edit->setEnabled(false); }, true},
        {"box disabled", [](Window &w) { w.box->setEnabled(false); }, true},
        {"wider", [](Window &w) { w.box->resize(460, 150); }, true},
        {"shorter", [](Window &w) { w.box->resize(400, 90); }, true},
        {"flat", [](Window &w) { w.box->setFlat(true); }, true},
        {"palette",
         [](Window &w) {
             QPalette p = w.box->palette();
             p.setColor(QPalette::Window, QColor(200, 230, 200));
             p.setColor(QPalette::Dark, QColor(20, 120, 20));
             w.box->setPalette(p);
         },
         true},
        {"right to left", [](Window &w) { w.box->setLayoutDirection(Qt::RightToLeft); }, true},
        {"title", [](Window &w) { w.box->setTitle(QStringLiteral(u"标题")); }, false},
        {"checkable", [](Window &w) { w.box->setCheckable(true); }, false},
        {"style sheet",
         [](Window &w) { w.box->setStyleSheet(QStringLiteral("QGroupBox { border: 2px solid rgb(200, 30, 30); }")); },
         false},
    };
    for (const Change &c : changes) {
        SCOPED_TRACE(c.name);
        Window cached, plain;
        plain.box->setFrameCacheEnabled(false);
        // The kept frame is made from the look before the change.
        cached.render();
        c.apply(cached);
        c.apply(plain);
        EXPECT_EQ(cached.box->framesFromCache(), c.cached);
        const QImage expected = plain.render();
        EXPECT_EQ(Differing(cached.render(), expected), 0);
        // A repaint of a few damaged parts, as an editor's change of state asks for.
        const QRegion damaged =
            QRegion(20, 28, 160, 28) + QRegion(196, 26, 90, 30) + QRegion(0, 0, 420, 12) + QRegion(300, 100, 119, 79);
        EXPECT_EQ(Differing(cached.render(damaged), expected, damaged), 0);
    }
}
