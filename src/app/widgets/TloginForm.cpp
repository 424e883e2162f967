/*
 * Shows a modal login window that lists the users read from the session's database, checks the
 * chosen or typed name and the password with login::check, and on success stores a CurrentUser in
 * the session and accepts. Refusals are counted by m_throttle against the session clock; while it
 * asks for a wait, no check is made. The window can be closed only through its two buttons: Escape
 * is swallowed and a close request is ignored unless a button set m_closingByButton. Enter moves
 * from the user box to the password and from the password presses "&L 登录".
 */
#include "app/widgets/TloginForm.h"

#include "data/Clock.h"
#include "data/Database.h"
#include "session/DialogService.h"
#include "session/ErrorReporting.h"
#include "session/Session.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TloginForm::TloginForm(Session& session, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_session(session)
{
    setObjectName(QStringLiteral("TloginForm"));
    setWindowTitle(QStringLiteral("登录"));
    setModal(true);
    // White text on the window's own labels only: message boxes opened over it keep their colours.
    setStyleSheet(QStringLiteral(
        "TloginForm { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #1f4e79, stop:1 #2e75b6); }"
        "TloginForm > QLabel { color: white; }"));

    auto* title = new QLabel(QStringLiteral("澄砚出版印刷管理软件"), this);
    title->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: bold;"));
    auto* version = new QLabel(QStringLiteral(" V1.8"), this);
    auto* edition = new QLabel(QStringLiteral("专业版"), this);
    for (QLabel* l : {version, edition})
        l->setStyleSheet(QStringLiteral("color: yellow; font-weight: bold; font-style: italic; font-size: 16px;"));

    m_user = new QComboBox(this);
    m_user->setObjectName(QStringLiteral("userBox"));
    // Typed names are neither added to the list nor completed from it, so the text stays exactly
    // as the user typed it.
    m_user->setEditable(true);
    m_user->setInsertPolicy(QComboBox::NoInsert);
    m_user->setCompleter(nullptr);
    m_user->lineEdit()->setPlaceholderText(QStringLiteral("初始用户为： 管理 、开单"));
    m_user->setToolTip(QStringLiteral("初始用户为： 管理 、开单"));
    m_user->setMinimumWidth(200);
    // Keys reach the box itself or its line edit, depending on where the focus rests.
    m_user->installEventFilter(this);
    m_user->lineEdit()->installEventFilter(this);

    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("passwordBox"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setAccessibleName(QStringLiteral("密 码："));
    m_password->installEventFilter(this);

    auto* userLabel = new QLabel(QStringLiteral("用 户："), this);
    userLabel->setBuddy(m_user);
    auto* passwordLabel = new QLabel(QStringLiteral("密 码："), this);
    passwordLabel->setBuddy(m_password);
    auto* note = new QLabel(QStringLiteral("(用户请选择，初始密码为 空)"), this);
    note->setStyleSheet(QStringLiteral("color: #ff6060;"));

    m_login = new QPushButton(QStringLiteral("&L 登录"), this);
    m_login->setObjectName(QStringLiteral("BitBtn1"));
    m_exit = new QPushButton(QStringLiteral("&X 退出"), this);
    m_exit->setObjectName(QStringLiteral("BitBtn2"));
    // "&L 登录" is the auto-default button, so Enter on the window presses it; "&X 退出" never is.
    m_login->setAutoDefault(true);
    m_exit->setAutoDefault(false);

    auto* form = new QFormLayout;
    form->addRow(userLabel, m_user);
    form->addRow(passwordLabel, m_password);
    form->addRow(QString(), note);

    auto* head = new QHBoxLayout;
    head->addWidget(title);
    head->addWidget(version);
    head->addWidget(edition);
    head->addStretch();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_login);
    buttons->addWidget(m_exit);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 24, 30, 24);
    layout->addLayout(head);
    layout->addSpacing(16);
    layout->addLayout(form);
    layout->addSpacing(8);
    layout->addLayout(buttons);

    // activated fires only for a choice made from the list, which updates m_selected; typing alone
    // does not.
    connect(m_user, &QComboBox::activated, this, &TloginForm::chooseUser);
    connect(m_login, &QPushButton::clicked, this, &TloginForm::logIn);
    connect(m_exit, &QPushButton::clicked, this, [this] {
        // The flag is set before reject so that closeEvent lets this exit through.
        m_closingByButton = true;
        reject();
    });
}

void TloginForm::setVisible(bool visible)
{
    // Centred on the screen, not on the main window, which is still hidden.
    if (visible && !isVisible()) {
        // The size is settled first so that the centring uses the final size; this happens only
        // when a hidden window is shown.
        adjustSize();
        if (QScreen* s = screen()) {
            QRect r(QPoint(), size());
            r.moveCenter(s->availableGeometry().center());
            move(r.topLeft());
        }
    }
    QDialog::setVisible(visible);
}

void TloginForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The users are read again at each showing; the focus starts in the user box.
    loadUsers();
    m_user->setFocus();
}

void TloginForm::loadUsers()
{
    // The typed text is kept and put back after the list is rebuilt.
    const QString typed = m_user->currentText();
    if (!reportingErrors(m_session.dialogs(), [&] { m_users = login::loadUsers(m_session.db()); }))
        m_users.clear();
    // Signals are blocked so that clearing and refilling the box does not count as a choice.
    m_user->blockSignals(true);
    m_user->clear();
    for (const UserRecord& u : m_users)
        m_user->addItem(u.name);
    m_user->setCurrentIndex(-1);
    m_user->setEditText(typed);
    m_user->blockSignals(false);
    // Record 0 is the one passed to login::check when no entry has been chosen from the list.
    m_selected = 0;
}

void TloginForm::chooseUser(int index)
{
    if (index < 0 || index >= m_users.size())
        return;
    m_selected = index;
    m_user->setEditText(m_users[index].name);
}

void TloginForm::logIn()
{
    DialogService& dialogs = m_session.dialogs();
    // While the throttle asks for a wait, the attempt is rejected with the remaining seconds, and
    // neither the refusal count nor the password box is touched.
    if (const int wait = m_throttle.waitSeconds(m_session.clock().now())) {
        dialogs.message(QStringLiteral("信息"), QStringLiteral("密码错误次数过多，请 %1 秒后再试。").arg(wait),
                        DialogService::Icon::Exclamation);
        return;
    }
    const QString typedName = m_user->currentText();
    // With no users loaded, an empty name asks for a name; any other name is refused and counts
    // toward the throttle.
    if (m_users.isEmpty()) {
        if (typedName.isEmpty()) {
            dialogs.message(QStringLiteral("信息"), QStringLiteral("请先选择或者输入用户ID!"),
                            DialogService::Icon::Exclamation);
            m_user->setFocus();
        } else {
            refuse();
        }
        return;
    }
    const UserRecord& selected = m_users[m_selected];
    switch (login::check(selected, typedName, m_password->text())) {
    case login::Result::EmptyName:
        dialogs.message(QStringLiteral("信息"), QStringLiteral("请先选择或者输入用户ID!"),
                        DialogService::Icon::Exclamation);
        m_user->setFocus();
        return;
    case login::Result::Refused:
        refuse();
        return;
    case login::Result::Success:
        break;
    }
    // The user is built from the checked record, and the name is also kept exactly as it was
    // typed.
    CurrentUser user;
    user.uid = selected.uid;
    user.name = selected.name;
    user.right = selected.right;
    user.typedName = typedName;
    m_session.setUser(user);
    m_throttle.succeeded();
    // The flag lets accept pass closeEvent.
    m_closingByButton = true;
    accept();
}

void TloginForm::refuse()
{
    // The refusal is recorded at the session clock's current time, which the next waitSeconds call
    // measures from.
    m_throttle.refused(m_session.clock().now());
    // The refused password is cleared, so that the next one is typed afresh.
    m_password->clear();
    m_password->setFocus();
    m_session.dialogs().message(QStringLiteral("信息"), QStringLiteral("密码不正确,请重新输入!"),
                                DialogService::Icon::Exclamation);
}

bool TloginForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // The filter sits on both the box and its line edit, so Enter moves to the password
            // wherever the focus rests in the box.
            if (watched == m_user || watched == m_user->lineEdit()) {
                m_password->setFocus();
                return true;
            }
            if (watched == m_password) {
                // One Enter logs in: the focus moves to "&L 登录", which is pressed.
                m_login->setFocus();
                m_login->click();
                return true;
            }
        }
    }
    // Every other event reaches its widget as usual.
    return QDialog::eventFilter(watched, event);
}

void TloginForm::keyPressEvent(QKeyEvent* event)
{
    // The window is left only through its two buttons.
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}

void TloginForm::closeEvent(QCloseEvent* event)
{
    // A close from the title bar or the system is ignored, so the window stays open until one of
    // its buttons is pressed.
    if (!m_closingByButton)
        event->ignore();
    else
        QDialog::closeEvent(event);
}
