/*
 * Stores the user chosen at login and builds two texts from the session's data folder and
 * database: the path of a file in that folder, and the status bar's line saying where the data
 * lies.
 */
#include "session/Session.h"

#include "data/Database.h"

#include <QDir>
#include <QSqlDatabase>

Session::Session(Database& db, QString dataDir, Clock& clock, DialogService& dialogs, QObject* parent)
    : QObject(parent), m_db(db), m_dataDir(std::move(dataDir)), m_clock(clock), m_dialogs(dialogs), m_pickLists(db),
      m_company(db)
{
}

void Session::setUser(const CurrentUser& user)
{
    m_user = user;
    m_loggedIn = true;
}

QString Session::dataFile(const QString& name) const
{
    return QDir(m_dataDir).filePath(name);
}

QString Session::dataLocation() const
{
    // A database with a file path is named by its data folder; otherwise the open connection gives
    // host and database name.
    if (!m_db.filePath().isEmpty())
        return QStringLiteral("数据文件夹：%1").arg(QDir::toNativeSeparators(m_dataDir));
    const QSqlDatabase c = m_db.connection();
    return QStringLiteral("服务器：%1/%2").arg(c.hostName(), c.databaseName());
}
