// "字体": the application's default font, stored in the project row the main
// window reads it from.
#include "shell/UFEditClass.h"

#include "connection/LoginContext.h"
#include "definitions/DefRow.h"
#include "forms/ModalHook.h"
#include "serverapi/IKQW.h"
#include "runtime/FontText.h"
#include "protocol/SqlQuote.h"

#include <QFontDialog>

void TFEditClass::ActfontExecute()
{
    QFontDialog dialog(SettingFont.toQFont(), this);
    dialog.setObjectName(QStringLiteral("FontDialog1"));
    QFont own(QStringLiteral("宋体"));
    own.setPixelSize(15);
    dialog.setFont(own);
    if (vk::execModal(&dialog) != vk::ModalResult::Ok)
        return;
    QFont chosen = dialog.currentFont();
    // The dialog offers sizes 9 to 18.
    chosen.setPointSize(qBound(9, chosen.pointSize() > 0 ? chosen.pointSize() : 9, 18));
    SettingFont.assign(chosen);
    // The main window reads the default font from the system database's project row.
    if (!proxy_.ExecSQL(QStringLiteral("Update ") + BracketName(DBNAME) +
                        QStringLiteral(".dbo.project Set Project_Setting_s=") + QuotedSql(FontToString(SettingFont)) +
                        QStringLiteral(" WHERE (project_id_s = ") + QuotedSql(AppName) + QStringLiteral(")")))
        showProblem(QStringLiteral("字体保存失败"));
}
