// The source-row picker: a list window inside a modal form.
#include "modules/SourcePicker.h"

#include "modules/ChildForm.h"
#include "modules/UChild.h"

#include "rules/SourcePick.h"

#include "forms/Form.h"

#include <QVBoxLayout>

void InstallSourcePicker()
{
    SetSourcePicker([](IKQW &proxy, const SourcePickerRequest &request, const SourceRowsTaker &take) {
        // No parent: the form lives on this stack, whatever becomes of the bill meanwhile.
        vk::Form form;
        form.setWindowTitle(request.caption);
        auto *layout = new QVBoxLayout(&form);
        layout->setContentsMargins(0, 0, 0, 0);
        // Not an MDI child: the picker never touches the main window's busy mark.
        auto *list = new TFChild(proxy, nullptr, &form);
        list->setAttribute(Qt::WA_DeleteOnClose, false);
        list->setWindowTitle(request.caption);
        list->FInFilterField = request.inFilterField;
        layout->addWidget(list);
        InitChildForm(*list, proxy, request.mode, request.where);
        PlaceModalList(form);
        list->ApplyData();
        if (form.showModal() != vk::ModalResult::Ok || !list->Cds1.active())
            return;
        QList<vk::Bookmark> picked;
        for (const vk::Bookmark b : list->PickedRows())
            if (list->Cds1.bookmarkValid(b))
                picked << b;
        if (!picked.isEmpty())
            take(list->Cds1, picked);
    });
}
