// make_demo_template <root>: makes the demo data folder the test servers copy (DemoTemplate.h).
#include "support/DemoTemplate.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demo_template <folder>\n");
        return 2;
    }
    QString error;
    if (!appserver::testing::MakeDemoTemplate(QString::fromLocal8Bit(argv[1]), &error)) {
        std::fprintf(stderr, "make_demo_template: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
