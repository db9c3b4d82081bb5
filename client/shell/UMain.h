// The main window: an MDI frame captioned with the account's company name, the
// home of every module window.
#pragma once

#include <QMainWindow>

class QMdiArea;

class TFMain : public QMainWindow {
  Q_OBJECT
public:
  // caption: the account's company name (the login-context AcctName).
  explicit TFMain(const QString &caption, QWidget *parent = nullptr);

  QMdiArea *MdiArea;
};

// The application's main window once it exists.
extern TFMain *FMain;
