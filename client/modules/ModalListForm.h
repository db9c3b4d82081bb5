// A module list shown modally on its own: the query windows a list opens
// (drill-downs, a bill's query analysis).
#pragma once

#include "modules/ChildForm.h"
#include "modules/UChild.h"

#include "forms/Form.h"

#include <QVBoxLayout>

// A list window shown modally, sized to the screen; it applies its rows or
// runs its query when the form shows (also when a hook answers the form).
class ModalListForm : public vk::Form {
public:
    ModalListForm(IKQW &proxy, const QString &caption)
    {
        setWindowTitle(caption);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // Not an MDI child: the window never touches the main window's busy mark.
        list = new TFChild(proxy, nullptr, this);
        list->setAttribute(Qt::WA_DeleteOnClose, false);
        list->setWindowTitle(caption);
        layout->addWidget(list);
        PlaceModalList(*this);
    }
    TFChild *list;

protected:
    void formShow() override { list->FormShow(); }
};
