#pragma once

#include "session/Rights.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

class Database;

// One usertable row as the user management edits it.
struct UserRow {
    int uid = 0;             // 0 for a row added and not stored yet
    QString name;            // 用户
    QString job;             // 职务
    QString right;           // 权限
    QVariant storedPassword; // 密码 as stored: null, "" or a hash; never shown
    // A password typed in the window; replaces the stored value when saved.
    // "" saves an empty password. nullopt keeps the stored value.
    std::optional<QString> newPassword;
    bool changed = false;

    bool isNew() const { return uid == 0; }
    // Whether the user needs a password to log in.
    bool hasPassword() const { return !storedPassword.isNull() && !storedPassword.toString().isEmpty(); }
};

// The list behind "增加用户、设置权限、密码". An administrator sees and keeps
// every user; anybody else sees only the own row (found by the name typed at
// login, compared as the login compares it) and may change only its name and
// password. Changes stay in the list
// until save() writes them all; a deletion is written at once.
class UserAccounts {
public:
    static constexpr int kMaxUsers = 10;

    explicit UserAccounts(const Database& db);

    // Refills the list for the given user. Throws DbError.
    void load(const CurrentUser& user);

    const QList<UserRow>& rows() const { return m_rows; }
    int count() const { return static_cast<int>(m_rows.size()); }
    bool isAdmin() const { return m_admin; }

    // Adding is refused for non-administrators and once the list holds ten rows.
    bool canAdd() const { return m_admin && count() < kMaxUsers; }
    // Appends an empty row; returns its index, or -1 when adding is refused.
    int add();

    void setName(int row, const QString& name);
    void setJob(int row, const QString& job);     // administrators only
    void setRight(int row, const QString& right); // administrators only
    void setPassword(int row, const QString& typed);

    bool hasChanges() const;

    // Writes every added or changed row in one transaction; passwords are
    // stored as hashes. On failure the list keeps its changes. Throws DbError.
    void save();

    // Deletes a row (administrators only); a stored row is deleted from
    // usertable at once. Throws DbError.
    void remove(int row);

private:
    bool valid(int row) const { return row >= 0 && row < count(); }

    const Database& m_db;
    bool m_admin = false;
    QList<UserRow> m_rows;
};
