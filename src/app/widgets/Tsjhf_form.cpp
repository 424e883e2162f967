#include "app/widgets/Tsjhf_form.h"

#include "session/DialogService.h"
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
        m_fbkEdit->setText(QDir(last.path).filePath(QStringLiteral("trfp.mdb")));
}

void Tsjhf_form::chooseFile()
{
    const QString start = m_fbkEdit->text().isEmpty() ? m_session.dataDir() : QFileInfo(m_fbkEdit->text()).path();
    // Cancel empties the box.
    m_fbkEdit->setText(m_session.dialogs().openFile(QStringLiteral("打开"), start, QString()));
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
    const backup::Progress progress = startProgress(QFileInfo(file).size());
    const backup::Outcome out = backup::restore(m_session, file, progress);
    switch (out.kind) {
    case backup::Outcome::Kind::Done:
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
