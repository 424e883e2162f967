/*
 * Keeps an editable copy of usertable rows for the user management. load() fills it: every row for
 * an administrator, otherwise only the rows whose folded name equals the folded login name. The
 * setters mark rows changed, and save() writes the changed rows in one transaction, then copies
 * the new ids and passwords into the list. remove() lies outside that cycle and deletes a stored
 * row at once.
 */
#include "session/UserAccounts.h"

#include "data/Database.h"
#include "data/Passwords.h"
#include "session/Login.h"

#include <QSqlQuery>

UserAccounts::UserAccounts(const Database& db) : m_db(db) {}

void UserAccounts::load(const CurrentUser& user)
{
    // m_admin is set before the query runs, so a load that throws still changes it while the old
    // rows stay.
    m_admin = user.isAdmin();
    // The column order here fixes the indexes read below; the rows come out sorted by name, then
    // by right.
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT uid, 用户, 职务, 权限, 密码 FROM usertable ORDER BY 用户, 权限"));
    // The own row is found the way the login compares names: blanks around
    // them dropped, the letters a-z in either case.
    const QString own = login::foldName(user.typedName);
    QList<UserRow> rows;
    while (q.next()) {
        // For a non-administrator every row whose folded name differs is skipped; rows whose names
        // fold to the same text are all kept.
        if (!m_admin && login::foldName(q.value(1).toString()) != own)
            continue;
        UserRow r;
        r.uid = q.value(0).toInt();
        r.name = q.value(1).toString();
        r.job = q.value(2).toString();
        r.right = q.value(3).toString();
        r.storedPassword = q.value(4);
        rows << r;
    }
    m_rows = rows;
}

int UserAccounts::add()
{
    if (!canAdd())
        return -1;
    UserRow r;
    // A new row keeps uid 0, so isNew() holds until save() has stored its insert id.
    r.changed = true;
    m_rows << r;
    return count() - 1;
}

void UserAccounts::setName(int row, const QString& name)
{
    // Setting the same name again does not mark the row changed.
    if (!valid(row) || m_rows[row].name == name)
        return;
    m_rows[row].name = name;
    m_rows[row].changed = true;
}

void UserAccounts::setJob(int row, const QString& job)
{
    // A non-administrator's call is silently ignored, so the job and right keep their loaded
    // values.
    if (!m_admin || !valid(row) || m_rows[row].job == job)
        return;
    m_rows[row].job = job;
    m_rows[row].changed = true;
}

void UserAccounts::setRight(int row, const QString& right)
{
    if (!m_admin || !valid(row) || m_rows[row].right == right)
        return;
    m_rows[row].right = right;
    m_rows[row].changed = true;
}

void UserAccounts::setPassword(int row, const QString& typed)
{
    if (!valid(row))
        return;
    // Any typed text, even "", counts as a new password; only save() hashes it.
    m_rows[row].newPassword = typed;
    m_rows[row].changed = true;
}

bool UserAccounts::hasChanges() const
{
    for (const UserRow& r : m_rows)
        if (r.changed)
            return true;
    return false;
}

void UserAccounts::save()
{
    // Hash first (it is slow on purpose), then write everything at once.
    QList<QVariant> passwords;
    // Hashing happens before the transaction opens, so the slow hash does not keep it open;
    // passwords holds one entry per row in row order and is indexed by i below.
    for (const UserRow& r : m_rows) {
        if (r.changed && r.newPassword)
            passwords << QVariant(passwords::hashForStorage(*r.newPassword));
        else
            passwords << r.storedPassword;
    }

    QList<int> newIds;
    {
        Transaction tx(m_db);
        for (int i = 0; i < count(); ++i) {
            const UserRow& r = m_rows[i];
            // newIds starts from the current uids, so unchanged and updated rows keep theirs.
            newIds << r.uid;
            if (!r.changed)
                continue;
            // Password null or "" must keep its meaning: bind the exact value.
            QVariant pw = passwords[i];
            // A typeless null is given the QString type so that it binds as a null text, kept
            // apart from an empty string.
            if (pw.isNull())
                pw = QVariant(QMetaType::fromType<QString>());
            if (r.isNew()) {
                // The limit is counted in the table inside this transaction, so rows inserted
                // earlier in the same save count too: with 9 stored users and 2 added, the first
                // insert sees 9 and goes in, the second sees 10 and throws before commit.
                if (m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM usertable")).toInt() >= kMaxUsers)
                    throw DbError(QStringLiteral("用户已超过10个，不能再增加"));
                QSqlQuery q = m_db.exec(QStringLiteral("INSERT INTO usertable (用户, 密码, 权限, 职务, 提示) "
                                                       "VALUES (:u, :p, :r, :j, :t)"),
                                        {{QStringLiteral(":u"), r.name},
                                         {QStringLiteral(":p"), pw},
                                         {QStringLiteral(":r"), r.right},
                                         {QStringLiteral(":j"), r.job},
                                         {QStringLiteral(":t"), m_db.dialect().toSqlBool(false)}});
                // The new id is kept aside, not put into the row, so a failure later in the loop
                // leaves the row new and changed.
                newIds[i] = q.lastInsertId().toInt();
            } else if (m_admin) {
                m_db.exec(
                    QStringLiteral("UPDATE usertable SET 用户 = :u, 密码 = :p, 权限 = :r, 职务 = :j WHERE uid = :id"),
                    {{QStringLiteral(":u"), r.name},
                     {QStringLiteral(":p"), pw},
                     {QStringLiteral(":r"), r.right},
                     {QStringLiteral(":j"), r.job},
                     {QStringLiteral(":id"), r.uid}});
            } else {
                // A non-administrator's update writes only name and password; job and right stay
                // as stored.
                m_db.exec(QStringLiteral("UPDATE usertable SET 用户 = :u, 密码 = :p WHERE uid = :id"),
                          {{QStringLiteral(":u"), r.name}, {QStringLiteral(":p"), pw}, {QStringLiteral(":id"), r.uid}});
            }
        }
        tx.commit();
    }
    // The list is brought up to date only after the commit, so a throw anywhere above leaves every
    // row as it was and save() can simply be called again.
    for (int i = 0; i < count(); ++i) {
        UserRow& r = m_rows[i];
        r.uid = newIds[i];
        r.storedPassword = passwords[i];
        r.newPassword.reset();
        r.changed = false;
    }
}

void UserAccounts::remove(int row)
{
    if (!m_admin || !valid(row))
        return;
    // A new row exists only in the list; a stored one is deleted at once, outside any transaction
    // and apart from any pending save().
    if (!m_rows[row].isNew())
        m_db.exec(QStringLiteral("DELETE FROM usertable WHERE uid = :id"), {{QStringLiteral(":id"), m_rows[row].uid}});
    m_rows.removeAt(row);
}
