#pragma once

#include <QString>

// The rights of usertable.权限. An empty right counts like "操作".
namespace rights {

inline const QString& admin()
{
    static const QString s = QStringLiteral("管理");
    return s;
}
inline const QString& finance()
{
    static const QString s = QStringLiteral("财务");
    return s;
}
inline const QString& operation()
{
    static const QString s = QStringLiteral("操作");
    return s;
}

inline bool isAdmin(const QString& right)
{
    return right == admin();
}

} // namespace rights

// The user chosen at login; stays the current user until the program ends.
struct CurrentUser {
    int uid = 0;
    QString name;      // 用户 of the record
    QString right;     // 权限 of the record
    QString typedName; // the text of the login window's user box
    bool isAdmin() const { return rights::isAdmin(right); }
    bool isFinance() const { return right == rights::finance(); }
};
