#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

class Database;

// One usertable row as the login window and the user management see it.
struct UserRecord {
    int uid = 0;
    QString name;
    QVariant password; // null = no password; otherwise "" or a hash
    QString right;
    QString job;
};

namespace login {

enum class Result { EmptyName, Refused, Success };

// All users in database order ("select * from usertable").
QList<UserRecord> loadUsers(const Database& db);

// Trims and folds the ASCII letters a-z to upper case; other characters stay.
QString foldName(const QString& name);

// The check of "&L 登录" against the selected record.
Result check(const UserRecord& selected, const QString& typedName, const QString& typedPassword);

// Slows down guessing: after three refusals in a row, each further attempt
// waits 2, 4, 8, ... seconds (at most a minute) after the last refusal. A
// successful login starts afresh.
class Throttle {
public:
    // Whole seconds still to wait before an attempt at `now` is checked; 0 when
    // it may go.
    int waitSeconds(const QDateTime& now) const;
    void refused(const QDateTime& now);
    void succeeded() { m_refusals = 0; }

private:
    int m_refusals = 0;
    QDateTime m_last;
};

} // namespace login
