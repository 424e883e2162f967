/*
 * Keeps the project tree in cust, where each row points at its parent by fatherId and 0 marks the
 * top level; a node's lines in cust_sp carry its psid and 客户名称. Renaming and removal each run in
 * one transaction, and canDelete is the check that reports children or lines.
 */
#include "orders/ProjectTree.h"

#include "data/Database.h"
#include "data/GbkText.h"

#include <QSqlQuery>

QString ProjectTree::cleanName(const QString& typed)
{
    // The cut comes before the trim, so spaces left at the end by the cut are removed too.
    return gbk::cutToBytes(typed, 255).trimmed();
}

QList<TreeNodeRow> ProjectTree::allNodes() const
{
    QList<TreeNodeRow> out;
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT psid, fatherId, 客户名称 FROM cust ORDER BY psid"));
    while (q.next())
        out.append({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString()});
    return out;
}

QList<TreeNodeRow> ProjectTree::children(int fatherId) const
{
    QList<TreeNodeRow> out;
    QSqlQuery q =
        m_db.exec(QStringLiteral("SELECT psid, fatherId, 客户名称 FROM cust WHERE fatherId = :f ORDER BY psid"),
                  {{QStringLiteral(":f"), fatherId}});
    while (q.next())
        out.append({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString()});
    return out;
}

int ProjectTree::addNode(int fatherId, const QString& name) const
{
    QSqlQuery q = m_db.exec(QStringLiteral("INSERT INTO cust (fatherId, 客户名称) VALUES (:f, :n)"),
                            {{QStringLiteral(":f"), fatherId}, {QStringLiteral(":n"), name}});
    const QVariant id = q.lastInsertId();
    // Without an insert id, the new row's psid cannot be known, so it is reported as a DbError.
    if (!id.isValid())
        throw DbError(QStringLiteral("新类别的编号无法读取"));
    return id.toInt();
}

void ProjectTree::rename(int psid, const QString& name) const
{
    Transaction tx(m_db);
    const SqlParams p = {{QStringLiteral(":n"), name}, {QStringLiteral(":id"), psid}};
    // Both tables change together because OrderLines finds a node's lines by 客户名称.
    m_db.exec(QStringLiteral("UPDATE cust SET 客户名称 = :n WHERE psid = :id"), p);
    m_db.exec(QStringLiteral("UPDATE cust_sp SET 客户名称 = :n WHERE psid = :id"), p);
    tx.commit();
}

ProjectTree::DeleteCheck ProjectTree::canDelete(int psid) const
{
    const SqlParams p = {{QStringLiteral(":id"), psid}};
    if (m_db.scalar(QStringLiteral("SELECT 1 FROM cust WHERE fatherId = :id LIMIT 1"), p).isValid())
        return DeleteCheck::HasChildren;
    if (m_db.scalar(QStringLiteral("SELECT 1 FROM cust_sp WHERE psid = :id LIMIT 1"), p).isValid())
        return DeleteCheck::HasLines;
    return DeleteCheck::Allowed;
}

void ProjectTree::remove(int psid) const
{
    Transaction tx(m_db);
    const SqlParams p = {{QStringLiteral(":id"), psid}};
    // Direct children go first, then the node itself; deeper levels and cust_sp lines are not
    // touched here.
    m_db.exec(QStringLiteral("DELETE FROM cust WHERE fatherId = :id"), p);
    m_db.exec(QStringLiteral("DELETE FROM cust WHERE psid = :id"), p);
    tx.commit();
}

void ProjectTree::move(int psid, int newFatherId) const
{
    m_db.exec(QStringLiteral("UPDATE cust SET fatherId = :f WHERE psid = :id"),
              {{QStringLiteral(":f"), newFatherId}, {QStringLiteral(":id"), psid}});
}
