/*
 * Tracks the version of a shared row that a window shows and compares it with the stored version,
 * through a RowVersions made afresh on each call from the session's database. save() hands the
 * shown version to RowVersions::save and keeps the version it returns. A refused stale save queues
 * moved(); reloadIfMoved and refuseIfMoved emit it at once, so the window reads the row again.
 */
#include "session/ShownRow.h"

#include "data/Clock.h"
#include "session/DialogService.h"
#include "session/ErrorReporting.h"
#include "session/Session.h"

ShownRow::ShownRow(Session& session, VersionedRow kind, QObject* parent)
    : QObject(parent), m_session(session), m_kind(kind)
{
}

void ShownRow::show(const QVariant& key, qint64 version)
{
    m_key = key;
    m_version = version;
}

void ShownRow::follow(const QVariant& key)
{
    const std::optional<RowStamp> stored = RowVersions(m_session.db(), m_kind).read(key);
    show(key, stored ? stored->version : 0);
}

ChangeAuthor ShownRow::author() const
{
    return {m_session.user().name, m_session.clock().now()};
}

void ShownRow::save(const std::function<void()>& work)
{
    try {
        // The returned version becomes the shown one, so the next save by any panel sharing this
        // object rests on it.
        m_version = RowVersions(m_session.db(), m_kind).save(m_key, m_version, author(), work);
    } catch (const StaleRowError&) {
        // The reload is only queued, and the error is rethrown, so the caller or saveReporting
        // still sees the refusal.
        scheduleReload();
        throw;
    }
}

bool ShownRow::saveReporting(const std::function<void()>& work)
{
    return reportingErrors(m_session.dialogs(), [&] { save(work); });
}

bool ShownRow::hasMoved() const
{
    // With no key shown (an invalid or null QVariant), nothing can have moved.
    if (!m_key.isValid() || m_key.isNull())
        return false;
    try {
        const std::optional<RowStamp> stored = RowVersions(m_session.db(), m_kind).read(m_key);
        // A row that is gone counts as moved, like one with any other version.
        return !stored || stored->version != m_version;
    } catch (const DbError&) {
        // A failed read counts as not moved, so this check never throws.
        return false;
    }
}

bool ShownRow::reloadIfMoved()
{
    if (!hasMoved())
        return false;
    Q_EMIT moved();
    return true;
}

bool ShownRow::refuseIfMoved(const QString& notDone)
{
    if (!m_key.isValid() || m_key.isNull())
        return false;
    // The outer optional is empty when the read failed, with its error already shown; the inner
    // one is empty when the row is gone.
    const std::optional<std::optional<RowStamp>> stored =
        reportingErrors(m_session.dialogs(), [&] { return RowVersions(m_session.db(), m_kind).read(m_key); });
    // A failed read or an unchanged version lets the command go on; a deleted row is refused like
    // a changed one.
    if (!stored || (*stored && (*stored)->version == m_version))
        return false;
    m_session.dialogs().message(QStringLiteral("信息"), RowVersions::refusalText(m_kind, *stored, notDone),
                                DialogService::Icon::Exclamation);
    Q_EMIT moved();
    return true;
}

void ShownRow::scheduleReload()
{
    // The window reads the row again after the code that tried to save has
    // finished (a grid may be in the middle of posting its rows).
    if (m_reloadScheduled)
        return;
    // Several stale saves before the event loop runs lead to one moved().
    m_reloadScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The flag is cleared before the signal, so a save made while the window rereads can
            // schedule again.
            m_reloadScheduled = false;
            Q_EMIT moved();
        },
        Qt::QueuedConnection);
}
