#pragma once

#include "data/RowVersions.h"

#include <QObject>
#include <QVariant>

#include <functional>

class Session;

// The version of a row that several workstations edit together (a node's
// working order, an issued form), as one window shows it. The panels that
// show parts of the row share one: every save of theirs rests on it and
// moves it on. A save over a newer version is refused and shown with who
// changed the row and when; the window then reads the row again (moved()).
class ShownRow : public QObject {
    Q_OBJECT
public:
    ShownRow(Session& session, VersionedRow kind, QObject* parent = nullptr);

    VersionedRow kind() const { return m_kind; }
    const QVariant& key() const { return m_key; }
    qint64 version() const { return m_version; }

    // The window shows the row at this version (read together with its data).
    void show(const QVariant& key, qint64 version);
    // Reads the stored version of the row, before a window reads the row's
    // parts without the versioned row itself. A missing row shows version 0.
    // Throws DbError.
    void follow(const QVariant& key);

    // Who saves now: the session's user at the clock's time.
    ChangeAuthor author() const;

    // A save resting on the shown version: `work` runs in one transaction
    // that first claims the row. Moves the shown version on. Throws DbError;
    // when another workstation changed the row (StaleRowError) the window is
    // told to read it again (moved(), once control is back in the event loop).
    void save(const std::function<void()>& work);
    // save() with a failure shown in the error box; false on failure.
    bool saveReporting(const std::function<void()>& work);

    // Whether the stored version differs from the shown one: one read of one
    // row. False when nothing is shown or the read fails.
    bool hasMoved() const;
    // When the stored version moved, the window reads the row again now
    // (moved()). True then.
    bool reloadIfMoved();
    // Before a command that rests on the whole row as shown (issuing from an
    // order): when the stored version moved, tells who changed the row and
    // when and that `notDone`, and the window reads the row again. True then.
    bool refuseIfMoved(const QString& notDone);

Q_SIGNALS:
    // Another workstation changed the shown row: the window reads it again.
    void moved();

private:
    void scheduleReload();

    Session& m_session;
    VersionedRow m_kind;
    QVariant m_key;
    qint64 m_version = 0;
    bool m_reloadScheduled = false;
};
