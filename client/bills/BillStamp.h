// The stamp panel of a bill window's header: the picture of an audited bill, kept at the header's
// top right in the room the header's layout leaves free beside it.
#pragma once

#include <QWidget>

class BillStamp : public QWidget {
public:
    // Hidden at first; `header` is the group box that holds the header's editors.
    explicit BillStamp(QWidget &header);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
};
