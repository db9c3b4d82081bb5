// Running the query-condition dialog for a list and reading its answer.
#include "modules/CaseFilter.h"

#include "modules/FilterScheme.h"
#include "modules/FilterWhere.h"
#include "modules/UChild.h"
#include "modules/UDialog.h"

#include "common/Captions.h"
#include "connection/LoginContext.h"
#include "connection/UnitServer.h"
#include "forms/MessageBox.h"
#include "serverapi/IKQW.h"

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>
#include <memory>

namespace {

// The rows the dialog holds, in EntryID order, after the incomplete ones were
// deleted from its dataset (the last first).
std::vector<CaseRow> completeRows(vk::DataSet &ds)
{
    // An edit or insert still open is posted first, so the row the user was typing is checked and
    // read like the others.
    if (ds.state() == vk::DataSetState::Edit || ds.state() == vk::DataSetState::Insert)
        ds.post();
    const auto missing = [&ds](const char *f) { return ds.fieldByName(QString::fromLatin1(f)).asString().isEmpty(); };
    // Incomplete rows are only marked by bookmark while walking, because deleting during the walk
    // would move the cursor. They are deleted afterwards, from the last to the first.
    std::vector<vk::Bookmark> incomplete;
    for (ds.first(); !ds.eof(); ds.next())
        if (missing("Filed") || missing("Relations"))
            incomplete.push_back(ds.bookmark());
    for (auto it = incomplete.rbegin(); it != incomplete.rend(); ++it) {
        ds.gotoBookmark(*it);
        ds.deleteRecord();
    }
    // Each remaining row is paired with its EntryID, so the result follows EntryID and not the
    // dataset's row order.
    std::vector<std::pair<int, CaseRow>> numbered;
    for (ds.first(); !ds.eof(); ds.next()) {
        const auto text = [&ds](const char *f) { return ds.fieldByName(QString::fromLatin1(f)).asString(); };
        numbered.push_back(
            {ds.fieldByName(QStringLiteral("EntryID")).value().toInt(),
             {text("Logic"), text("LBrackets"), text("Filed"), text("Relations"), text("Value"), text("RBrackets")}});
    }
    // The stable sort keeps rows with equal EntryID in dataset order. For example, EntryIDs 3, 1,
    // 3 give the row numbered 1 first, then the two rows numbered 3 as they stood.
    std::stable_sort(numbered.begin(), numbered.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<CaseRow> rows;
    for (auto &[n, row] : numbered)
        rows.push_back(std::move(row));
    return rows;
}

} // namespace

// where is cleared first, so the Closed and Refused outcomes leave it empty.
CaseFilterResult BuildCaseFilter(IKQW &proxy, const QString &moduleNumber, TFChild *listWindow, bool allowCancel,
                                 QString &where)
{
    where.clear();
    auto dialog = std::make_unique<TFDialog>(proxy, QApplication::activeWindow());
    dialog->setWindowTitle(moduleNumber);
    dialog->Button2->setEnabled(allowCancel);
    dialog->SetSchemes(ReadSchemesMakingDefault(proxy, moduleNumber, VkUser));

    const std::vector<CaseField> fields = ReadCaseFields(proxy, moduleNumber);
    dialog->SetFields(fields);
    QStringList fieldTexts;
    for (const CaseField &f : fields) {
        fieldTexts << f.fieldText;
        if (f.fieldText == QLatin1String("ComboBox FTableName.FStatus"))
            dialog->FStatus->setEnabled(true);
        if (f.fieldText == QLatin1String("DateTime FTableName.SDATE"))
            dialog->SDATE->setEnabled(true);
    }
    // When ListView1 has rows, the first is selected and its click handler is run, as a user's
    // click would.
    if (dialog->ListView1->count() > 0) {
        dialog->ListView1->setCurrentRow(0);
        dialog->ListView1Click();
    }

    // The modal dialog must be usable: no wait cursor, no busy list.
    if (ServerProxy && ServerProxy->WaitDisplay)
        ServerProxy->WaitDisplay->HideWait();
    if (listWindow)
        listWindow->EndBusy();
    // Any result but Ok, a closed window included, ends with Closed.
    if (dialog->showModal() != vk::ModalResult::Ok)
        return CaseFilterResult::Closed;

    const QString period = dialog->SDATE->isEnabled() ? PeriodCondition(dialog->SDATE->currentText()) : QString();
    const QString status = dialog->FStatus->isEnabled() ? StatusCondition(dialog->FStatus->currentText()) : QString();
    vk::DataSet &rows = dialog->ClientDataSet1;
    QString error;
    // The WHERE part is built from the complete rows only. On failure the message is shown and
    // Refused is returned before any save is tried.
    if (!BuildCaseWhere(completeRows(rows), fieldTexts, CaseExtra(period, status), where, &error)) {
        vk::messageBox(QStringLiteral(u"查询条件有误：") + error, vk::CaptionHint, vk::MsgButtons::Ok,
                       vk::MsgIcon::Warning, vk::ModalResult::None, true, listWindow);
        return CaseFilterResult::Refused;
    }
    // The filter holds even when its rows could not be kept; the user is told.
    if (rows.changeCount() > 0 && !rows.deltaPacket().rows.isEmpty() &&
        proxy.UpdateDataDB(COMPANIES, SchemeRowsProbe, vk::Variant::fromBytes(rows.delta())) == 0)
        vk::messageBox(QStringLiteral(u"查询条件保存失败"), vk::CaptionHint, vk::MsgButtons::Ok, vk::MsgIcon::Warning,
                       vk::ModalResult::None, true, listWindow);
    // The save is tried only when the dataset has changes whose delta holds rows. A zero answer
    // from UpdateDataDB counts as the failure that brings the warning.
    return CaseFilterResult::Confirmed;
}
