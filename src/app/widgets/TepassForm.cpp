/*
 * Edits user accounts through a UserAccounts object that a dialog keeps open over the session's
 * database. Each showing reloads the rows for the logged-in user, fills the grid and selects the
 * first row. Selecting a grid row copies that row into the fields. The user's edits of name, job,
 * right and password go straight into the row at m_current, and the matching grid row is redrawn.
 * Nothing reaches the database until "&S保存" calls save(), except a deletion, which remove()
 * carries out at once after a confirmation. Administrators see the job and right fields, their
 * grid columns and the add and delete buttons; other users do not.
 */
#include "app/widgets/TepassForm.h"

#include "data/Database.h"
#include "session/DialogService.h"
#include "session/ErrorReporting.h"
#include "session/Session.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Shown (masked) in the password box for a user who has a password; the
// stored hash itself is never shown.
const QString kPlaceholder(8, QChar(0x25CF));

} // namespace

TepassForm::TepassForm(Session& session, QWidget* parent)
    : QDialog(parent), m_session(session), m_accounts(session.db())
{
    setObjectName(QStringLiteral("epassForm"));
    setWindowTitle(QStringLiteral("增加用户、设置权限、密码"));
    setModal(true);
    setMinimumSize(520, 420);

    // Auto-default is off, so pressing Enter in a field presses none of these buttons.
    auto makeButton = [this](const QString& caption, const QString& name) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        return b;
    };
    m_add = makeButton(QStringLiteral("&A增加"), QStringLiteral("addButton"));
    m_edit = makeButton(QStringLiteral("&E修改"), QStringLiteral("editButton"));
    m_save = makeButton(QStringLiteral("&S保存"), QStringLiteral("saveButton"));
    m_delete = makeButton(QStringLiteral("&D删除"), QStringLiteral("deleteButton"));
    m_close = makeButton(QStringLiteral("&X关闭"), QStringLiteral("closeButton"));
    auto* bar = new QHBoxLayout;
    for (QPushButton* b : {m_add, m_edit, m_save, m_delete, m_close})
        bar->addWidget(b);
    bar->addStretch();

    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("userEdit"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("passwordEdit"));
    m_password->setEchoMode(QLineEdit::Password);
    // The filter catches the password box's focus-in, so that a masked stored password can be
    // selected whole (see eventFilter).
    m_password->installEventFilter(this);
    m_job = new QLineEdit(this);
    m_job->setObjectName(QStringLiteral("jobEdit"));
    m_right = new QComboBox(this);
    m_right->setObjectName(QStringLiteral("rightBox"));
    // The box is editable but NoInsert keeps typed text out of the list; the empty fourth item
    // lets a row without a right show an empty box.
    m_right->setEditable(true);
    m_right->setInsertPolicy(QComboBox::NoInsert);
    m_right->addItems({QStringLiteral("管理"), QStringLiteral("财务"), QStringLiteral("操作"), QString()});

    auto* nameLabel = new QLabel(QStringLiteral("用户："), this);
    nameLabel->setBuddy(m_name);
    auto* passwordLabel = new QLabel(QStringLiteral("密码"), this);
    passwordLabel->setBuddy(m_password);
    m_jobLabel = new QLabel(QStringLiteral("职务："), this);
    m_jobLabel->setBuddy(m_job);
    m_rightLabel = new QLabel(QStringLiteral("权限："), this);
    m_rightLabel->setBuddy(m_right);
    m_rightNote = new QLabel(QStringLiteral("(管理权限可以操作所有功能)"), this);
    m_rightNote->setStyleSheet(QStringLiteral("color: red;"));

    auto* fields = new QGridLayout;
    fields->addWidget(nameLabel, 0, 0);
    fields->addWidget(m_name, 0, 1);
    fields->addWidget(passwordLabel, 1, 0);
    fields->addWidget(m_password, 1, 1);
    fields->addWidget(m_jobLabel, 2, 0);
    fields->addWidget(m_job, 2, 1);
    fields->addWidget(m_rightLabel, 3, 0);
    fields->addWidget(m_right, 3, 1);
    fields->addWidget(m_rightNote, 3, 2);
    fields->setColumnStretch(1, 1);

    // The grid has three read-only columns (name, job, right), starts with no rows and allows one
    // selected row at a time; its current row decides which account the fields edit.
    m_grid = new QTableWidget(0, 3, this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setAccessibleName(QStringLiteral("用户列表"));
    m_grid->setHorizontalHeaderLabels({QStringLiteral("用户"), QStringLiteral("职务"), QStringLiteral("权限")});
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addLayout(fields);
    layout->addWidget(m_grid, 1);

    connect(m_add, &QPushButton::clicked, this, &TepassForm::addClick);
    connect(m_edit, &QPushButton::clicked, this, &TepassForm::editClick);
    connect(m_save, &QPushButton::clicked, this, &TepassForm::saveClick);
    connect(m_delete, &QPushButton::clicked, this, &TepassForm::deleteClick);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    // Every change of the current row, including one made by setCurrentCell, reaches showRow with
    // the new row.
    connect(m_grid, &QTableWidget::currentCellChanged, this, [this](int row) { showRow(row); });

    // textEdited fires only for the user's typing, not for setText in showRow, so the name and job
    // need no m_showing guard.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_accounts.setName(m_current, text);
        updateGridRow(m_current);
    });
    connect(m_job, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_accounts.setJob(m_current, text);
        updateGridRow(m_current);
    });
    // currentTextChanged also fires for setCurrentText in showRow; m_showing stops that filling
    // from being written back as an edit.
    connect(m_right, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        if (m_showing)
            return;
        m_accounts.setRight(m_current, text);
        updateGridRow(m_current);
    });
    connect(m_password, &QLineEdit::textEdited, this, &TepassForm::passwordEdited);
}

void TepassForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Reading on every showing means the list always reflects the database when the dialog opens.
    reload();
}

void TepassForm::reload()
{
    // Which fields and buttons a user gets follows the right of the login.
    const bool admin = m_session.user().isAdmin();
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_jobLabel, m_job, m_rightLabel, m_right, m_rightNote, m_add, m_delete})
        w->setVisible(admin);
    m_grid->setColumnHidden(1, !admin);
    m_grid->setColumnHidden(2, !admin);
    // The result of reportingErrors is ignored here: the grid is filled from whatever the accounts
    // hold even if the load failed.
    reportingErrors(m_session.dialogs(), [&] { m_accounts.load(m_session.user()); });
    fillGrid();
    // With no rows, -1 clears and disables the fields.
    selectRow(m_accounts.count() > 0 ? 0 : -1);
}

void TepassForm::fillGrid()
{
    // setRowCount reuses the existing items and drops the surplus ones, so updateGridRow only
    // creates items for new rows.
    m_grid->setRowCount(m_accounts.count());
    for (int i = 0; i < m_accounts.count(); ++i)
        updateGridRow(i);
}

void TepassForm::updateGridRow(int row)
{
    // Out-of-range rows are ignored, so the edit handlers do nothing to the grid while m_current
    // is -1.
    if (row < 0 || row >= m_accounts.count())
        return;
    const UserRow& r = m_accounts.rows()[row];
    const QStringList values{r.name, r.job, r.right};
    for (int c = 0; c < 3; ++c) {
        QTableWidgetItem* item = m_grid->item(row, c);
        if (!item) {
            item = new QTableWidgetItem;
            m_grid->setItem(row, c, item);
        }
        item->setText(values[c]);
    }
}

void TepassForm::selectRow(int row)
{
    // setCurrentCell emits no signal when the row is already current, and -1 sets no cell, so
    // showRow is called directly as well; a second call with the same row only refills the fields.
    if (row >= 0)
        m_grid->setCurrentCell(row, 0);
    showRow(row);
}

void TepassForm::showRow(int row)
{
    m_current = (row >= 0 && row < m_accounts.count()) ? row : -1;
    m_showing = true;
    // With no row the four fields are disabled and filled from an empty UserRow, which leaves them
    // blank.
    const bool any = m_current >= 0;
    for (QWidget* w : std::initializer_list<QWidget*>{m_name, m_password, m_job, m_right})
        w->setEnabled(any);
    const UserRow r = any ? m_accounts.rows()[m_current] : UserRow();
    m_name->setText(r.name);
    m_job->setText(r.job);
    m_right->setCurrentText(r.right);
    // A new password that has been typed but not yet saved is shown as typed; a stored one only as
    // the masked marker, because the hash is never shown.
    if (r.newPassword) {
        m_password->setText(*r.newPassword);
        m_passwordPlaceholder = false;
    } else {
        m_passwordPlaceholder = r.hasPassword();
        m_password->setText(m_passwordPlaceholder ? kPlaceholder : QString());
    }
    m_showing = false;
}

void TepassForm::passwordEdited(const QString& text)
{
    QString typed = text;
    // The first keystroke edits the marker text. Typing "a" after it gives the marker plus "a", so
    // "a" is kept. Backspace leaves seven marker characters, a prefix of the marker, so the
    // password becomes empty. Typing over the selected marker gives plain "a".
    if (m_passwordPlaceholder) {
        // Typing into the stand-in starts a new password.
        if (text.startsWith(kPlaceholder))
            typed = text.mid(kPlaceholder.size());
        else if (kPlaceholder.startsWith(text))
            typed.clear();
        m_passwordPlaceholder = false;
        // setText emits no textEdited, so replacing the box's text does not re-enter this handler.
        m_password->setText(typed);
    }
    // The result is recorded as the row's new password; it is written by save().
    m_accounts.setPassword(m_current, typed);
}

bool TepassForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_password && event->type() == QEvent::FocusIn && m_passwordPlaceholder)
        QTimer::singleShot(0, m_password, [this] {
            if (m_passwordPlaceholder)
                m_password->selectAll();
        });
    return QDialog::eventFilter(watched, event);
}

void TepassForm::addClick()
{
    // Once the count reaches UserAccounts::kMaxUsers, no row is added and the user is told why.
    if (m_accounts.count() >= UserAccounts::kMaxUsers) {
        m_session.dialogs().message(QStringLiteral("信息"), QStringLiteral("用户已超过10个，不能再增加"),
                                    DialogService::Icon::None);
        return;
    }
    const int row = m_accounts.add();
    // A negative index means add() created no row, so the grid and the selection stay unchanged.
    if (row < 0)
        return;
    fillGrid();
    selectRow(row);
    m_name->setFocus();
}

void TepassForm::editClick()
{
    // All edits are live already, so this button only moves the focus to the name when a row is
    // selected.
    if (m_current >= 0)
        m_name->setFocus();
}

void TepassForm::saveClick()
{
    // On a failed save, reportingErrors has reported the error and the rows are left unsaved and
    // shown as they are.
    if (!reportingErrors(m_session.dialogs(), [&] { m_accounts.save(); }))
        return;
    // The same row is selected again after the refill, so the fields show what was saved.
    const int row = m_current;
    fillGrid();
    selectRow(row);
    m_session.dialogs().message(QStringLiteral("信息"), QStringLiteral("资料已保存!"), DialogService::Icon::None);
}

void TepassForm::deleteClick()
{
    // Deleting needs a selected row and an administrator account, even though the button is hidden
    // from everybody else.
    if (m_current < 0 || !m_accounts.isAdmin())
        return;
    if (!m_session.dialogs().question(QStringLiteral("信息"), QStringLiteral("您是否真的要删除这笔用户记录吗?"),
                                      DialogService::Icon::Question))
        return;
    const int row = m_current;
    if (!reportingErrors(m_session.dialogs(), [&] { m_accounts.remove(row); }))
        return;
    fillGrid();
    // With three rows, deleting row 2 leaves two, and min(2, 1) selects row 1. Deleting the only
    // row gives min(0, -1) = -1, so nothing is selected and the fields are disabled.
    selectRow(std::min(row, m_accounts.count() - 1));
}
