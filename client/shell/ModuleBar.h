// The module bar beside the MDI area: headers that open and close on their
// own (several may be open at once), each with large buttons. The first header
// holds the "My Job" button.
#pragma once

#include "shell/ModuleRows.h"

#include <QScrollArea>
#include <QToolButton>

#include <functional>
#include <vector>

class QVBoxLayout;

class TModuleBar : public QScrollArea {
    Q_OBJECT
public:
    explicit TModuleBar(QWidget *parent = nullptr);

    // Replaces every header after the first by the groups given, and the
    // buttons beside "My Job" by firstHeader; a button click calls onClick with
    // the button's module text.
    void SetGroups(const std::vector<ModuleBarButton> &firstHeader, const std::vector<ModuleBarGroup> &groups,
                   std::function<void(const QString &)> onClick);
    // The height of every header (the bar's settings height).
    void SetHeaderHeight(int height);

    QToolButton *MyJobButton() const { return myJob_; }
    // The "My Job" button's picture by image index (25 to 27).
    int MyJobImage() const { return myJobImage_; }
    void SetMyJobImage(int index);
    int HeaderCount() const { return int(headers_.size()); }
    QToolButton *Header(int index) const { return headers_.at(index).header; }
    // The buttons of a header, in order.
    std::vector<QToolButton *> Buttons(int index) const;

private:
    struct HeaderPart {
        QToolButton *header = nullptr;
        QWidget *body = nullptr;
    };
    HeaderPart addHeader(const QString &caption);
    QToolButton *addButton(QWidget *body, const ModuleBarButton &button);

    QVBoxLayout *column_;
    QToolButton *myJob_;
    int myJobImage_ = 25;
    int headerHeight_ = 22;
    std::vector<HeaderPart> headers_;
    std::vector<QToolButton *> firstButtons_;
    std::function<void(const QString &)> onClick_;
};
