/*
 * Reads the user list, checks a typed name and password against the chosen user, and slows down
 * repeated refusals.
 */
#include "session/Login.h"

#include "data/Database.h"
#include "data/Passwords.h"

#include <QSqlQuery>

#include <algorithm>

namespace login {

QList<UserRecord> loadUsers(const Database& db)
{
    QList<UserRecord> users;
    QSqlQuery q = db.exec(QStringLiteral("SELECT uid, 用户, 密码, 权限, 职务 FROM usertable ORDER BY uid"));
    while (q.next()) {
        UserRecord u;
        u.uid = q.value(0).toInt();
        u.name = q.value(1).toString();
        u.password = q.value(2);
        u.right = q.value(3).toString();
        u.job = q.value(4).toString();
        users << u;
    }
    return users;
}

QString foldName(const QString& name)
{
    QString out = name.trimmed();
    // Only ASCII a–z are upper-cased, so names match regardless of case for Latin letters alone.
    for (QChar& c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return out;
}

Result check(const UserRecord& selected, const QString& typedName, const QString& typedPassword)
{
    if (typedName.isEmpty())
        return Result::EmptyName;
    // A NULL password means the user has none. Only an empty typed password passes, and the name
    // is not compared.
    if (selected.password.isNull())
        return typedPassword.isEmpty() ? Result::Success : Result::Refused;
    if (foldName(selected.name) != foldName(typedName))
        return Result::Refused;
    return passwords::matches(selected.password.toString(), typedPassword) ? Result::Success : Result::Refused;
}

int Throttle::waitSeconds(const QDateTime& now) const
{
    constexpr int kFreeAttempts = 3;
    constexpr int kLongestWait = 60;
    if (m_refusals < kFreeAttempts)
        return 0;
    // The wait doubles from the third refusal on: 3→2 s, 4→4 s, 5→8 s, 6→16 s, 7→32 s, and from 8
    // on 64 s, capped at 60.
    const int wait = std::min(kLongestWait, 1 << std::min(m_refusals - kFreeAttempts + 1, 6));
    const qint64 passed = m_last.msecsTo(now);
    // Rounds up to whole seconds: a 2 s wait with 500 ms passed gives (2000−500+999)/1000 = 2.
    return passed >= wait * 1000 ? 0 : int((wait * 1000 - passed + 999) / 1000);
}

void Throttle::refused(const QDateTime& now)
{
    ++m_refusals;
    m_last = now;
}

} // namespace login
