// What the Lumeno tests share: an application object for the widgets, the
// package loaded from the build's program folder, and the print dialog of the
// next print answered as a user would (to a PDF file, or cancelled).
#pragma once

#include "print/FormClasses.h"

#include <QApplication>
#include <QLibrary>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace lumeno::testing {

inline void ensureApp()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "test_lumeno";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// The package as the client loads it; it stays loaded for the test program.
inline FormClassFactory loadPreviewPackage(QString *error)
{
    QLibrary package(QStringLiteral(BIN_DIR "/Lumeno.so"));
    if (!package.load()) {
        *error = package.errorString();
        return nullptr;
    }
    return FindFormClass(QStringLiteral("TFprint"));
}

// The print dialog that opens next prints to pdf, or is cancelled when pdf is empty.
inline void answerNextPrintDialog(const QString &pdf)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, pdf] {
        auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        timer->stop();
        timer->deleteLater();
        if (pdf.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->printer()->setOutputFormat(QPrinter::PdfFormat);
        dialog->printer()->setOutputFileName(pdf);
        dialog->done(QDialog::Accepted); // keeps the printer as set here
    });
    timer->start();
}

inline bool havePdfToText()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
}

// The text of each page of a PDF file (Poppler's pdftotext).
inline QStringList pdfPages(const QString &pdf)
{
    QProcess p;
    p.start(QStandardPaths::findExecutable(QStringLiteral("pdftotext")),
            {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
}

// The title a PDF file names (Poppler's pdfinfo); empty when there is none.
inline QString pdfTitle(const QString &pdf)
{
    QProcess p;
    p.start(QStandardPaths::findExecutable(QStringLiteral("pdfinfo")), {pdf});
    if (!p.waitForFinished(30000))
        return {};
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("Title:")))
            return line.mid(6).trimmed();
    return {};
}

} // namespace lumeno::testing
