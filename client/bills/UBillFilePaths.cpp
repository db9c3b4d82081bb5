// Header editors of file-path fields: a click opens the path the editor shows (through the same
// rule as a file-path cell), a double click chooses a file whose name the field takes.
#include "bills/UBill.h"

#include "dataset/Field.h"
#include "forms/FileDialogs.h"
#include "grid/editors/TextEditors.h"

#include <QAction>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>

namespace {

class FilePathClicks : public QObject {
public:
    FilePathClicks(TFBILL &bill, QWidget *editor)
        : QObject(editor)
        , bill_(&bill)
    {
        editor->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *editor = qobject_cast<QWidget *>(watched);
        if (!bill_ || !editor || !editor->isEnabled())
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress: afterDouble_ = false; return false;
        case QEvent::MouseButtonDblClick:
            // The release that ends a double click opens nothing.
            afterDouble_ = true;
            bill_->DIRDblClick(editor);
            return true;
        case QEvent::MouseButtonRelease:
            if (afterDouble_)
                afterDouble_ = false;
            else
                bill_->DIRClick(editor);
            return false;
        default: return false;
        }
    }

private:
    QPointer<TFBILL> bill_;
    bool afterDouble_ = false;
};

} // namespace

void TFBILL::BindFilePathEditor(QWidget *editor)
{
    new FilePathClicks(*this, editor);
}

void TFBILL::DIRClick(QWidget *sender)
{
    if (auto *edit = qobject_cast<QLineEdit *>(sender))
        OpenFilePath(edit->text().trimmed());
}

void TFBILL::DIRDblClick(QWidget *sender)
{
    auto *data = dynamic_cast<vk::DataEditor *>(sender);
    QAction *save = Action(QStringLiteral("ActSave"));
    // A bill that cannot be saved takes no new path.
    if (!data || !save || !save->isEnabled())
        return;
    const QPointer<TFBILL> alive(this);
    const QString path = vk::getOpenFileName(this, QString());
    if (!alive || path.isEmpty())
        return;
    vk::DataSet *ds = data->dataSet();
    vk::Field *field = data->field();
    if (!ds || !field || !ds->active())
        return;
    try {
        if (ds->state() == vk::DataSetState::Browse)
            ds->edit();
        field->setAsString(path);
    } catch (const std::exception &) {
        // a header that refuses the edit keeps its path
    }
}
