#include "session/Session.h"

#include <QDir>

Session::Session(Database& db, QString dataDir, Clock& clock, DialogService& dialogs, QObject* parent)
    : QObject(parent), m_db(db), m_dataDir(std::move(dataDir)), m_clock(clock), m_dialogs(dialogs), m_pickLists(db)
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
