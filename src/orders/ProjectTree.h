#pragma once

#include <QList>
#include <QString>

class Database;

// One node of the project tree: a cust row.
struct TreeNodeRow {
    int psid = 0;
    int fatherId = 0;
    QString name;
};

// The project tree's operations on the database. Every statement goes
// through the node's psid and binds the name as a parameter.
class ProjectTree {
public:
    explicit ProjectTree(const Database& db) : m_db(db) {}

    enum class DeleteCheck { Allowed, HasChildren, HasLines };

    // A typed name cut to 255 GBK bytes, then trimmed; empty means "do nothing".
    static QString cleanName(const QString& typed);

    // All nodes, children of one parent in the order of creation. Read in one
    // query; the caller builds the tree depth first from parent id 0.
    QList<TreeNodeRow> allNodes() const;
    // The children of one parent, in the order of creation.
    QList<TreeNodeRow> children(int fatherId) const;

    // Inserts a node under the parent (0 = top level) and returns its psid.
    int addNode(int fatherId, const QString& name) const;
    // Renames the node and carries its lines to the new name; issued forms keep theirs.
    void rename(int psid, const QString& name) const;
    // Children are tested before lines.
    DeleteCheck canDelete(int psid) const;
    void remove(int psid) const;
    // Makes the node a child of newFatherId (0 = top level).
    void move(int psid, int newFatherId) const;

private:
    const Database& m_db;
};
