/*
 * Builds the modal frame shared by the backup and restore windows. Subclasses add rows to a body
 * layout through addTimeRow and addPathRow, and that layout sits above the action button, the
 * close button and the progress bar. A click on the action button and the F2 key both call
 * runAction, which the subclass implements, while Esc and the close button reject the dialog.
 * showLastBackup reads the last backup and shows its time. startProgress sets the bar's range and
 * returns a callback that moves the bar one step during a copy, and finishProgress then fills the
 * bar.
 */
#include "app/widgets/BackupWindowBase.h"

#include "data/Database.h"
#include "session/DialogService.h"
#include "session/ErrorReporting.h"
#include "session/Session.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

BackupWindowBase::BackupWindowBase(Session& session, const QString& caption, const QString& actionCaption,
                                   QWidget* parent)
    : QDialog(parent), m_session(session)
{
    setWindowTitle(caption);
    setModal(true);
    setMinimumWidth(460);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 14, 16, 12);
    m_body = new QVBoxLayout;
    outer->addLayout(m_body);
    // The stretch sits between the body and the buttons, so rows added later to m_body stay at the
    // top and the buttons and bar stay at the bottom when the dialog grows.
    outer->addStretch(1);

    auto* buttons = new QHBoxLayout;
    m_action = new QPushButton(actionCaption, this);
    m_action->setObjectName(QStringLiteral("BitBtn1"));
    m_close = new QPushButton(QStringLiteral("关闭 Esc"), this);
    m_close->setObjectName(QStringLiteral("BitBtn2"));
    // Neither button is auto-default, so pressing Enter in a path box does not trigger the action;
    // only a click, F2 or Esc act.
    m_action->setAutoDefault(false);
    m_close->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(m_action);
    buttons->addWidget(m_close);
    outer->addLayout(buttons);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    m_progress->setAccessibleName(QStringLiteral("进度"));
    m_progress->setTextVisible(false);
    m_progress->setValue(0);
    outer->addWidget(m_progress);

    // runAction is pure virtual; connecting it here is allowed because it is only called on a
    // click, after the subclass is fully built.
    connect(m_action, &QPushButton::clicked, this, &BackupWindowBase::runAction);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
}

QLabel* BackupWindowBase::addTimeRow(const QString& objectName)
{
    auto* row = new QHBoxLayout;
    auto* caption = new QLabel(QStringLiteral("上次备份时间："), this);
    auto* value = new QLabel(this);
    value->setObjectName(objectName);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->setAccessibleName(QStringLiteral("上次备份时间"));
    value->setStyleSheet(QStringLiteral("color: #1f4e79; font-weight: bold;"));
    caption->setBuddy(value);
    row->addWidget(caption);
    row->addWidget(value, 1);
    m_body->addLayout(row);
    return value;
}

QLineEdit* BackupWindowBase::addPathRow(const QString& caption, const QString& editName, const QString& buttonName,
                                        QToolButton** button)
{
    auto* label = new QLabel(caption, this);
    auto* edit = new QLineEdit(this);
    edit->setObjectName(editName);
    edit->setReadOnly(true);
    label->setBuddy(edit);
    auto* browse = new QToolButton(this);
    browse->setObjectName(buttonName);
    browse->setText(QStringLiteral("…"));
    browse->setAccessibleName(caption);
    browse->setToolTip(QStringLiteral("浏览"));
    auto* row = new QHBoxLayout;
    row->addWidget(edit, 1);
    row->addWidget(browse);
    m_body->addSpacing(6);
    m_body->addWidget(label);
    m_body->addLayout(row);
    *button = browse;
    return edit;
}

backup::LastBackup BackupWindowBase::showLastBackup(QLabel* label)
{
    // reportingErrors shows any failure through the dialog service, and the window then gets a
    // default LastBackup.
    const auto read = reportingErrors(m_session.dialogs(), [&] { return backup::readLast(m_session.db()); });
    if (!read)
        return {};
    const backup::LastBackup& last = *read;
    // An empty time leaves the label unchanged; an unparseable one reports an error but the row is
    // still returned.
    if (!last.time.isEmpty()) {
        if (const std::optional<QString> text = backup::timeWithWeekday(last.time))
            label->setText(*text);
        else
            m_session.dialogs().error(QStringLiteral("“%1”不是有效的日期和时间").arg(last.time));
    }
    return last;
}

backup::Progress BackupWindowBase::startProgress(qint64 bytes)
{
    m_progress->setMaximum(backup::progressMaximum(bytes));
    // The value is reset so a second copy in the same window starts from zero.
    m_progress->setValue(0);
    // The callback captures only the bar pointer, which the dialog owns, so it must not be called
    // after the dialog is destroyed.
    return [bar = m_progress] {
        // The value is clamped at the maximum: with a maximum of 10, twelve calls leave the bar at
        // 10.
        bar->setValue(std::min(bar->value() + 1, bar->maximum()));
        // Repaint the bar; the window takes no input while it copies.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
}

void BackupWindowBase::finishProgress()
{
    // This fills the bar even when fewer steps were reported than the maximum.
    m_progress->setValue(m_progress->maximum());
}

void BackupWindowBase::keyPressEvent(QKeyEvent* event)
{
    // Only a plain F2 runs the action; Shift+F2 and other combinations are passed on to QDialog.
    if (event->key() == Qt::Key_F2 && event->modifiers() == Qt::NoModifier) {
        runAction();
        return;
    }
    QDialog::keyPressEvent(event); // Esc closes
}
