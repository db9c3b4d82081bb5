// Dravik: the report template design tool, started by the client with a template and its
// sample data files.
#include "dravik/DravikStart.h"
#include "dravik/TFDesigner.h"
#include "print/UnitPub.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    int result = 0;
    if (auto form = vk::startDravik(QApplication::arguments())) {
        form->show();
        // Closing the window ends the program.
        QObject::connect(form.get(), &QDialog::finished, &app, &QApplication::quit);
        result = app.exec();
    }
    FinalizeUnitPub();
    return result;
}
