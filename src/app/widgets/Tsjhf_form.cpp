/*
 * Restore window built on BackupWindowBase, with a time row and a backup-file path that has a
 * browse button. Each showing fills in the latest backup's time and proposes that backup's folder
 * joined with the database's backup file name. runAction asks for confirmation and lists the other
 * workstations connected to the database, asking again before it disconnects them. It then runs
 * backup::restore with progress sized by the file and shows one message for each outcome kind.
 */
#include "app/widgets/Tsjhf_form.h"

#include "data/Database.h"
#include "session/DialogService.h"
#include "session/ErrorReporting.h"
#include "session/Session.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

Tsjhf_form::Tsjhf_form(Session& session, QWidget* parent)
    : BackupWindowBase(session, QStringLiteral("数据恢复"), QStringLiteral("恢复 F2"), parent)
{
    setObjectName(QStringLiteral("sjhf_form"));
    m_lbkTime = addTimeRow(QStringLiteral("lbk_time"));
    m_fbkEdit = addPathRow(QStringLiteral("数据保存路径："), QStringLiteral("fbk_edit"), QStringLiteral("SpeedButton1"),
                           &m_speedButton1);
    connect(m_speedButton1, &QToolButton::clicked, this, &Tsjhf_form::chooseFile);
}

void Tsjhf_form::showEvent(QShowEvent* event)
{
    BackupWindowBase::showEvent(event);
    const backup::LastBackup last = showLastBackup(m_lbkTime);
    if (!last.path.isEmpty())
        m_fbkEdit->setText(QDir(last.path).filePath(backup::fileName(m_session.db())));
}

void Tsjhf_form::chooseFile()
{
    // Starts in the data folder when the box is empty, else in the folder of the file it names,
    // e.g. D:/bk/x.dump starts in D:/bk.
    const QString start = m_fbkEdit->text().isEmpty() ? m_session.dataDir() : QFileInfo(m_fbkEdit->text()).path();
    // Cancel empties the box. A server database is restored from a dump only.
    const QString filter =
        m_session.db().filePath().isEmpty() ? QStringLiteral("数据库备份 (*.dump);;所有文件 (*)") : QString();
    m_fbkEdit->setText(m_session.dialogs().openFile(QStringLiteral("打开"), start, filter));
}

void Tsjhf_form::runAction()
{
    DialogService& dialogs = m_session.dialogs();
    const QString file = m_fbkEdit->text();
    if (file.isEmpty()) {
        dialogs.message(QStringLiteral("提示信息"), QStringLiteral("数据保存路径不能为空!"),
                        DialogService::Icon::Exclamation);
        return;
    }
    if (!dialogs.question(QStringLiteral("提示信息"), QStringLiteral("您是否确定恢复备份资料吗?"),
                          DialogService::Icon::Exclamation))
        return;
    // On a server the other desks on the database are disconnected, when the
    // user agrees, so that the restored database can take its name.
    const auto others = reportingErrors(dialogs, [&] { return backup::otherDesks(m_session.db()); });
    if (!others)
        return;
    // Refuse stays the choice when no other workstation is connected, so restore is told not to
    // disconnect anyone.
    backup::OtherDesks desks = backup::OtherDesks::Refuse;
    if (!others->isEmpty()) {
        if (!dialogs.question(
                QStringLiteral("提示信息"),
                QStringLiteral("以下工作站正连接着数据库：\n%1\n恢复将断开它们的连接，它们未保存的修改会丢失，"
                               "这些工作站的程序须重新启动。是否继续恢复?")
                    .arg(others->join(QLatin1Char('\n'))),
                DialogService::Icon::Exclamation))
            return;
        desks = backup::OtherDesks::Disconnect;
    }
    // Progress is sized by the backup file's bytes; QFileInfo gives 0 for a file that does not
    // exist.
    const backup::Progress progress = startProgress(QFileInfo(file).size());
    const backup::Outcome out = backup::restore(m_session, file, progress, desks);
    switch (out.kind) {
    case backup::Outcome::Kind::Done:
        // Only a completed restore finishes the progress; Refused and Failed leave it as it
        // stands.
        finishProgress();
        dialogs.message(QStringLiteral("信息"), QStringLiteral("数据恢复完毕!"), DialogService::Icon::None);
        break;
    case backup::Outcome::Kind::Refused:
        dialogs.message(QStringLiteral("提示信息"), out.message, DialogService::Icon::Exclamation);
        break;
    case backup::Outcome::Kind::Failed:
        dialogs.error(out.message);
        break;
    }
}
