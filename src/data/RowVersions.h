#pragma once

#include "data/Database.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

// The rows that several workstations edit together carry a version (版本)
// with who changed them last (修改人员) and when (修改时间). Every save moves
// the version on inside its own transaction; a save that rests on an older
// version than the stored one is refused, so that no workstation silently
// writes over what another one saved in between.
enum class VersionedRow {
    Order,    // the working order of a node: its cust row stands for its header and its lines
    Form,     // an issued form: its shd row stands for its header and its lines
    Material, // a material (sp row)
};

// Who makes a change and when.
struct ChangeAuthor {
    QString user;
    QDateTime time;
};

// The stored version of a row with its last change.
struct RowStamp {
    qint64 version = 0;
    QString user;
    QDateTime time; // invalid when the row was never changed through a versioned save
};

// A save refused because another workstation changed the row after it was
// read (or deleted it). Nothing of the save was written; the text says who
// changed the row and when.
class StaleRowError : public DbError {
public:
    StaleRowError(const QString& text, std::optional<RowStamp> stored) : DbError(text), m_stored(std::move(stored)) {}
    // The row as it is stored now; empty when it was deleted.
    const std::optional<RowStamp>& stored() const { return m_stored; }

private:
    std::optional<RowStamp> m_stored;
};

class RowVersions {
public:
    RowVersions(const Database& db, VersionedRow kind) : m_db(db), m_kind(kind) {}

    // The stored version of a row (keyed by psid, 送货单号 or 编号); empty
    // when there is no such row.
    std::optional<RowStamp> read(const QVariant& key) const;

    // Inside an open write transaction: takes the row for a save that rests
    // on version `shown`. Moves the version on and records the author; returns
    // the new version. Throws StaleRowError when the stored version is not
    // `shown` (nothing is changed then).
    qint64 claim(const QVariant& key, qint64 shown, const ChangeAuthor& by) const;
    // Inside an open write transaction: moves the version on for a change that
    // does not rest on what a window showed. A missing row is left alone.
    void bump(const QVariant& key, const ChangeAuthor& by) const;

    // A save of the row in one transaction: claim(), then `work`, then commit.
    // Returns the new version. Throws DbError (StaleRowError) and rolls back.
    qint64 save(const QVariant& key, qint64 shown, const ChangeAuthor& by, const std::function<void()>& work) const;

    // The refusal text for a row stored as `stored` (empty: deleted): who
    // changed it and when, then what was not done (by default that the
    // user's change was not saved).
    static QString refusalText(VersionedRow kind, const std::optional<RowStamp>& stored,
                               const QString& notDone = QString());

    // The counter of changes of all forms: it moves on with every versioned
    // change of a form and with every issue. Reads one row.
    static qint64 formChanges(const Database& db);

    // Inside the issuing transaction: the node's working order was issued
    // (its lines reset, maybe its header cleared) and a form was added.
    static void recordIssue(const Database& db, int psid, const ChangeAuthor& by);

private:
    QString table() const;
    QString keyColumn() const;
    void countFormChange() const;

    const Database& m_db;
    VersionedRow m_kind;
};
