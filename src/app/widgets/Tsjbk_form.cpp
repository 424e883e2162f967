/*
 * Backup window built on BackupWindowBase: the constructor adds a time row, a read-only box for
 * the last saved path and an editable target folder with a browse button. Each showing presets the
 * target to today's day folder under the data folder and refreshes the last backup's time and
 * path. runAction checks the folder and measures the database, then drives the base's progress
 * from startProgress to finishProgress around backup::backupTo and reports the outcome through the
 * session's dialogs.
 */
#include "app/widgets/Tsjbk_form.h"

#include "data/Clock.h"
#include "data/Database.h"
#include "session/DataFolder.h"
#include "session/DialogService.h"
#include "session/ErrorReporting.h"
#include "session/Session.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

Tsjbk_form::Tsjbk_form(Session& session, QWidget* parent)
    : BackupWindowBase(session, QStringLiteral("数据备份"), QStringLiteral("备份 F2"), parent)
{
    setObjectName(QStringLiteral("sjbk_form"));
    m_bkLab = addTimeRow(QStringLiteral("bk_lab"));

    auto* pathCaption = new QLabel(QStringLiteral("上次保存路径："), this);
    m_pthm = new QPlainTextEdit(this);
    m_pthm->setObjectName(QStringLiteral("pthm"));
    m_pthm->setReadOnly(true);
    m_pthm->setFixedHeight(48);
    m_pthm->setAccessibleName(QStringLiteral("上次保存路径"));
    pathCaption->setBuddy(m_pthm);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(pathCaption, 0, Qt::AlignTop);
    pathRow->addWidget(m_pthm, 1);
    body()->addLayout(pathRow);

    m_fpthEdit = addPathRow(QStringLiteral("数据备份保存路径:"), QStringLiteral("fpth_edit"),
                            QStringLiteral("SpeedButton3"), &m_speedButton3);
    connect(m_speedButton3, &QToolButton::clicked, this, &Tsjbk_form::chooseFolder);
}

void Tsjbk_form::showEvent(QShowEvent* event)
{
    BackupWindowBase::showEvent(event);
    // Recomputed from the session clock on every show, so a folder typed or chosen earlier is
    // replaced each time the window is shown.
    const QString day = datafolder::prepareDayFolder(m_session.dataDir(), m_session.clock().today());
    m_fpthEdit->setText(day);
    const backup::LastBackup last = showLastBackup(m_bkLab);
    // The path box keeps its old text when no earlier backup path is known.
    if (!last.path.isEmpty())
        m_pthm->setPlainText(last.path);
}

void Tsjbk_form::chooseFolder()
{
    // Cancel empties the box: it does not keep the previous folder.
    m_fpthEdit->setText(m_session.dialogs().chooseFolder(QStringLiteral("选择保存路径"), m_fpthEdit->text()));
}

void Tsjbk_form::runAction()
{
    DialogService& dialogs = m_session.dialogs();
    const QString folder = m_fpthEdit->text();
    if (folder.isEmpty()) {
        dialogs.message(QStringLiteral("信息"), QStringLiteral("数据备份保存路径不能为空!"),
                        DialogService::Icon::Exclamation);
        return;
    }
    Database& db = m_session.db();
    // The size sets the progress range; an empty result from reportingErrors stops here without
    // any further message from this method.
    const std::optional<qint64> bytes = reportingErrors(dialogs, [&] { return backup::sourceBytes(db); });
    if (!bytes)
        return;
    const backup::Progress progress = startProgress(*bytes);
    const backup::Outcome out = backup::backupTo(db, folder, m_session.clock().now(), progress);
    // On failure the progress is left unfinished and only the error is shown.
    if (!out.ok()) {
        dialogs.error(out.message);
        return;
    }
    finishProgress();
    // A copy made whose time could not be recorded says so.
    if (!out.warning.isEmpty()) {
        dialogs.message(QStringLiteral("信息"), out.warning, DialogService::Icon::Exclamation);
        return;
    }
    dialogs.message(QStringLiteral("信息"), QStringLiteral("数据备份完毕!"), DialogService::Icon::None);
}
