#pragma once

// A shop's tree of project categories at scale, for the benchmarks: ten
// top-level categories and the other nodes spread over three levels below
// them, named 项目类别1, 项目类别2, ...

#include "data/Database.h"

#include <QSqlQuery>
#include <QString>

namespace treedata {

constexpr int kShopNodes = 10000;

// Adds `count` nodes after the highest psid in use, in one transaction, and
// returns the psid of 项目类别1. Node i has the psid first + i - 1.
inline int addTree(const Database& db, int count = kShopNodes)
{
    Transaction tx(db);
    const int first = db.scalar(QStringLiteral("SELECT COALESCE(MAX(psid), 0) + 1 FROM cust")).toInt();
    QSqlQuery node(db.connection());
    node.prepare(QStringLiteral("INSERT INTO cust (psid, fatherId, 客户名称, 工程名称) VALUES (:p, :f, :n, :g)"));
    for (int i = 1; i <= count; ++i) {
        const int father = i <= 10 ? 0 : first - 1 + (i <= 1000 ? (i % 10) + 1 : (i % 990) + 11);
        node.bindValue(QStringLiteral(":p"), first - 1 + i);
        node.bindValue(QStringLiteral(":f"), father);
        node.bindValue(QStringLiteral(":n"), QStringLiteral("项目类别%1").arg(i));
        node.bindValue(QStringLiteral(":g"), QStringLiteral("某设计院综合楼工程%1").arg(i));
        node.exec();
    }
    tx.commit();
    return first;
}

// Adds the tree unless the database holds it already.
inline void ensureTree(const Database& db, int count = kShopNodes)
{
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM cust WHERE 客户名称 LIKE '项目类别%'")).toInt() < count)
        addTree(db, count);
}

} // namespace treedata
