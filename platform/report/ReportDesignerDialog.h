// The designer in a window of its own, shown modally by the print preview and the design tool.
// Closing it with unsaved changes asks whether to save them.
#pragma once

#include <QDialog>

namespace vk {

class ReportDesigner;

class ReportDesignerDialog : public QDialog {
    Q_OBJECT
public:
    explicit ReportDesignerDialog(QWidget *parent = nullptr);
    ReportDesigner *designer() const { return designer_; }

    // Asks about unsaved changes first: Yes saves (and stays open when saving fails), No drops
    // them, Cancel keeps the window open.
    void reject() override;

private:
    ReportDesigner *designer_;
};

} // namespace vk
