// Preparation, check and post-login steps of the login window.
#include "connection/Urilologin.h"

#include "common/Captions.h"
#include "connection/LoginContext.h"
#include "connection/PasswordRule.h"
#include "connection/ServerWait.h"
#include "connection/StartupConfig.h"
#include "connection/UPasswordChange.h"
#include "forms/Controls.h"
#include "forms/FontScale.h"
#include "forms/MessageBox.h"
#include "protocol/CallText.h"
#include "protocol/PasswordHash.h"
#include "protocol/SqlQuote.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString AccountListSql = QStringLiteral(
    "SELECT D.VKID, D.VKDATABASE, L.NNAME, P.VKREPNAME, G.NDESC  FROM VKREP AS P INNER JOIN  VKDATA AS D ON "
    "P.VKID = D.REPID INNER JOIN  VKDATADESC AS G ON D.VKID = G.DATALGID INNER JOIN  VKLG AS L ON G.LGID = "
    "L.LGID and L.LGID=1");
// Without languages and server filter; "账套" stands for the missing description.
const QString FallbackAccountSql = QStringLiteral(
    u"SELECT D.VKID, D.VKDATABASE, P.VKREPNAME, N'账套' AS NDESC FROM VKREP AS P INNER JOIN VKDATA AS D ON "
    u"P.VKID = D.REPID");

// Shows text as a warning box with only an OK button. Every failed check in this window reports
// through it.
void warn(const QString &text)
{
    vk::messageBox(text, vk::CaptionHint, vk::MsgButtons::Ok, vk::MsgIcon::Warning);
}

// Looks the column up by name in this packet. It gives an empty string when the packet lacks the
// column, as the fallback query lacks NNAME, so callers need no check.
QString fieldText(const vk::Packet &p, const vk::PacketRow &row, const char *name)
{
    const int i = p.fieldIndex(QLatin1String(name));
    return i < 0 ? QString() : row.values.value(i).toString();
}

} // namespace

TFrilologin::TFrilologin(IKQW *proxy, const QString &address, QWidget *parent)
    : vk::Form(parent)
    , proxy_(proxy)
    , address_(address)
{
    // Both are set before Prepare runs, since Prepare keys the remembered account and user on
    // ComputerName and CheckLogin derives AppName from ExecutableName.
    ExecutableName = CurrentAppName();
    ComputerName = GetComputerNameStr();

    setObjectName(QStringLiteral("Frilologin"));
    setWindowTitle(QStringLiteral(u"登　录"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFont(vk::designFont(21));

    // Names the widget and hands the same pointer back with its own type, so each child is
    // created, named and stored in one expression.
    auto make = [](auto *w, const char *name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };
    pnl3 = make(new QFrame(this), "pnl3");
    pnl3->setAutoFillBackground(true);
    QPalette band = pnl3->palette();
    band.setColor(QPalette::Window, QColor(0, 84, 147));
    band.setColor(QPalette::WindowText, Qt::white);
    pnl3->setPalette(band);
    img1 = make(new QLabel(pnl3), "img1");
    auto *title = new QLabel(QStringLiteral(u"Zelvo 企业管理平台"), pnl3);
    title->setFont(vk::designFont(26));
    auto *bandLayout = new QHBoxLayout(pnl3);
    bandLayout->addWidget(img1);
    bandLayout->addWidget(title, 1);

    pnl1 = make(new QFrame(this), "pnl1");
    pnl1->setAutoFillBackground(true);
    QPalette grey = pnl1->palette();
    grey.setColor(QPalette::Window, QColor(240, 240, 240));
    pnl1->setPalette(grey);
    Label4 = make(new QLabel(QStringLiteral(u"账套编号："), pnl1), "Label4");
    ComboBox1 = make(new QComboBox(pnl1), "ComboBox1");
    ComboBox1->setEditable(false);
    lbl1 = make(new QLabel(QStringLiteral(u"用户ＩＤ："), pnl1), "lbl1");
    edt1 = make(new QLineEdit(pnl1), "edt1");
    edt1->setAttribute(Qt::WA_InputMethodEnabled, false);
    lbl2 = make(new QLabel(QStringLiteral(u"用户密码："), pnl1), "lbl2");
    edt2 = make(new QLineEdit(pnl1), "edt2");
    edt2->setEchoMode(QLineEdit::Password);
    btn_OK = make(new QPushButton(QStringLiteral(u"确　定"), pnl1), "btn_OK");
    btn_OK->setDefault(true);
    btn_cancel = make(new QPushButton(QStringLiteral(u"取　消"), pnl1), "btn_cancel");

    auto *grid = new QGridLayout(pnl1);
    grid->addWidget(Label4, 0, 0);
    grid->addWidget(ComboBox1, 0, 1);
    grid->addWidget(lbl1, 1, 0);
    grid->addWidget(edt1, 1, 1);
    grid->addWidget(lbl2, 2, 0);
    grid->addWidget(edt2, 2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn_OK);
    buttons->addWidget(btn_cancel);
    grid->addLayout(buttons, 3, 0, 1, 2);
    ComboBox1->setMinimumWidth(320);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnl3);
    layout->addWidget(pnl1);

    connect(btn_OK, &QPushButton::clicked, this, &TFrilologin::btn_OKClick);
    connect(btn_cancel, &QPushButton::clicked, this, &TFrilologin::btn_cancelClick);
    // Keeps 取消 clickable while 确定 waits for the server, so reject can call CancelServerWaits and
    // end that wait.
    MarkUsableWhileWaiting(btn_cancel);
}

// Reads the account packet into Database. It returns false when the reply is not bytes, and in
// that case Database is left as it was; exceptions from the proxy reach the caller.
bool TFrilologin::LoadAccounts(const QString &sql)
{
    const vk::Variant packet = proxy_->OpenDataDB(QStringLiteral("VK"), sql);
    if (!packet.isBytes())
        return false;
    Database = vk::readPacket(packet.toBytes());
    return true;
}

void TFrilologin::Prepare()
{
    // The account list; only this server's accounts when the address names a ".CN" host.
    QString sql = AccountListSql;
    // The match ignores case. Only the host part before the colon goes into the filter,
    // upper-cased, so "srv.abc.cn:211" filters on 'SRV.ABC.CN'.
    if (address_.toUpper().contains(QLatin1String(".CN")))
        sql += " and Upper(D.ServerName)=" + QuotedSql(address_.section(QLatin1Char(':'), 0, 0).toUpper());
    bool loaded = false;
    try {
        loaded = LoadAccounts(sql);
    } catch (const std::exception &) {
    }
    // A throw or a non-byte reply from the filtered query both land here. Database is emptied
    // first, so a fallback that returns no bytes leaves an empty list rather than stale rows.
    if (!loaded) {
        Database = vk::Packet();
        try {
            LoadAccounts(FallbackAccountSql);
        } catch (const std::exception &) {
            Database = vk::Packet();
        }
    }
    // One line per account: the number as four digits, a blank, the description.
    ComboBox1->clear();
    // The number is left-padded with zeros and cut to its last four characters: VKID "7" gives
    // "0007", so the line reads "0007 " followed by the NDESC text. CheckLogin reads those four
    // characters back.
    for (const auto &row : Database.rows)
        ComboBox1->addItem(("0000" + fieldText(Database, row, "VKID")).right(4) + " " +
                           fieldText(Database, row, "NDESC"));

    // The remembered account; a missing row is created, a failed read creates nothing.
    const QString computer = QuotedSql(ComputerName);
    int index = 0;
    try {
        const vk::Variant v = proxy_->GetVarDB(QStringLiteral("VK"),
                                               "select Indexs from [VK].dbo.LoginCa where ComputerName=" + computer);
        // NULL means no row exists for this computer, so a row with Indexs 0 is inserted. An
        // unassigned or empty value keeps index 0.
        if (v.isNull())
            proxy_->ExecSQLDB(QStringLiteral("VK"),
                              "insert into [VK].dbo.LoginCa(ComputerName,Indexs) values(" + computer + ",0)");
        else if (!v.isUnassigned() && !v.toString().isEmpty())
            index = int(v.toInt());
    } catch (const std::exception &) {
        index = 0;
    }
    // A stored index from a longer list, or a negative one, falls back to the first line. An empty
    // list selects nothing (-1), which CheckLogin refuses.
    if (index < 0 || index >= ComboBox1->count())
        index = 0;
    ComboBox1->setCurrentIndex(ComboBox1->count() > 0 ? index : -1);

    // The remembered user.
    try {
        edt1->setText(
            proxy_->GetVarDB(QStringLiteral("VK"), "select UserId from [VK].dbo.LoginCa where ComputerName=" + computer)
                .toString());
    } catch (const std::exception &) {
        edt1->clear();
    }
}

void TFrilologin::formShow()
{
    // When a user was remembered, focus goes straight to the password.
    if (!edt1->text().isEmpty())
        edt2->setFocus();
    vk::bringToFront(this);
}

void TFrilologin::btn_OKClick()
{
    if (edt1->text().trimmed().isEmpty()) {
        warn(QStringLiteral(u"请输入用户ＩＤ！"));
        edt1->setFocus();
        return;
    }
    if (edt2->text().trimmed().isEmpty()) {
        warn(QStringLiteral(u"请输入用户密码！"));
        edt2->setFocus();
        return;
    }
    // A TWaitCancelled returns before anything else happens. Any other exception is shown, ok
    // stays false, and the password field is cleared as after a refused login.
    bool ok = false;
    try {
        ok = CheckLogin(edt1->text(), edt2->text());
    } catch (const TWaitCancelled &) {
        return; // the window was closed while it waited for the server
    } catch (const std::exception &e) {
        vk::showException(e);
    }
    if (ok)
        setModalResult(vk::ModalResult::Ok);
    else
        edt2->clear();
}

void TFrilologin::btn_cancelClick()
{
    reject();
}

// The server waits are cancelled before the form closes, so a wait inside CheckLogin throws
// TWaitCancelled and btn_OKClick returns quietly.
void TFrilologin::reject()
{
    // Also while 确定 waits for the server: that wait gives up.
    CancelServerWaits();
    vk::Form::reject();
}

// Fills the login globals SDBNAME, COMPANIES, DBNAME, UseCOMPANIES, UserName and VkUser. The
// transport's DesktopIdentity defaults to SDBNAME and VkUser, and PostLogin relies on DBNAME,
// AppName and VkUser, so it must run first.
bool TFrilologin::CheckLogin(const QString &userId, const QString &password)
{
    // The application.
    AppName = AppNameFromPath(ExecutableName);

    // The account of the selected line.
    const int line = ComboBox1->currentIndex();
    if (line < 0) {
        warn(QStringLiteral(u"请选择账套！"));
        return false;
    }
    // The first four characters of the line are compared as numbers: "0007 ..." matches a VKID of
    // 7. With no break in the loop, the last matching row wins.
    const QString number = ComboBox1->itemText(line).left(4);
    const vk::PacketRow *account = nullptr;
    for (const auto &row : Database.rows)
        if (fieldText(Database, row, "VKID").toInt() == number.toInt())
            account = &row;
    if (!account) {
        warn(QStringLiteral(u"请选择账套！"));
        return false;
    }
    SDBNAME = number;
    COMPANIES = fieldText(Database, *account, "VKDATABASE");
    DBNAME = fieldText(Database, *account, "VKREPNAME");
    // With the application RILO the repository name is used; otherwise the company database is
    // used.
    UseCOMPANIES = AppName == QLatin1String("RILO") ? DBNAME : COMPANIES;

    // The user with this password.
    const QString id = QuotedSql(userId.trimmed());
    // The hash is built from the trimmed ID and the trimmed password. It is compared as a binary
    // literal (0x followed by the hex digits), so the password itself never goes into the query.
    const QString hex = PasswordHashHex(userId.trimmed(), password.trimmed());
    const vk::Variant name = proxy_->GetVarDB(COMPANIES, "select user_name_s from sysuser where user_id_s =" + id +
                                                             "and user_password_s=0x" + hex);
    if (name.isNullOrUnassigned() || name.toString().isEmpty()) {
        warn(QStringLiteral(u"用户ＩＤ与用户密码有误！请正确输入！"));
        return false;
    }
    // Not disabled (no flag counts as enabled).
    UserName = name.toString();
    // A true user_enable_bl refuses the login, whatever the column name suggests. NULL lets the
    // user in.
    const vk::Variant disabled = proxy_->GetVarDB(
        COMPANIES, "select user_enable_bl from sysuser where user_id_s =" + id + "and user_password_s = 0x" + hex);
    if (!disabled.isNullOrUnassigned() && disabled.toBool()) {
        warn(QStringLiteral(u"用户已被禁用！"));
        return false;
    }
    // The rule, on the password as it is stored.
    QString message;
    if (CheckPasswordRule(password.trimmed(), message)) {
        // VkUser is re-read from sysuser, so it carries the stored form of the ID rather than the
        // typed text.
        VkUser = proxy_->GetVarDB(COMPANIES, "select user_id_s from sysuser where user_id_s =" + id).toString();
        return true;
    }
    // A weak password: offer to change it; the user logs in again afterwards.
    if (vk::messageBox(message + QStringLiteral(u"\r是否更改?"), vk::CaptionExit, vk::MsgButtons::YesNo,
                       vk::MsgIcon::Question, vk::ModalResult::No) == vk::ModalResult::Yes) {
        // The change dialog gets the typed ID. The login fails in every case here, so the user
        // must press 确定 again with the new password.
        TFormlogin change(proxy_);
        change.Edit2->setText(userId);
        change.showModal();
    }
    return false;
}

// AccName keeps the whole selected line, number and description. A failed company lookup only
// empties AcctName.
void TFrilologin::PostLogin()
{
    AccName = ComboBox1->currentText();
    try {
        const vk::Variant company = proxy_->GetVarDB(
            DBNAME, "SELECT project_company_s FROM project WHERE (project_id_s = " + QuotedSql(AppName) + ")");
        AcctName = company.isNullOrUnassigned() ? QString() : company.toString();
    } catch (const std::exception &) {
        AcctName.clear();
    }
    // Stores the selected line and user for this computer, which Prepare reads back on the next
    // start. This statement has no try, so its exceptions reach the caller.
    proxy_->ExecSQLDB(DBNAME, "update [VK].dbo.LoginCa set Indexs=" + QString::number(ComboBox1->currentIndex()) +
                                  ",UserId=" + QuotedSql(VkUser) + " where ComputerName=" + QuotedSql(ComputerName));
}
