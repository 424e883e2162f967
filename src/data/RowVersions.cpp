/*
 * Applies version checks to rows that several workstations edit: each kind maps to one table and
 * key column. claim moves the version on only while the stored version still equals the one a
 * window showed, inside the caller's transaction. save wraps claim and the caller's work in one
 * transaction, and bump moves the version without the check. Each form change also moves the
 * single shd counter in rowversion, which formChanges reads so a window can tell whether its list
 * is stale.
 */
#include "data/RowVersions.h"

#include <QSqlQuery>

namespace {

// The same format writes 修改时间 and parses it back in read; stored text in any other form reads as
// an invalid time.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QString timeText(const QDateTime& t)
{
    return t.toString(kTimeFormat);
}

} // namespace

QString RowVersions::table() const
{
    switch (m_kind) {
    case VersionedRow::Order:
        return QStringLiteral("cust");
    case VersionedRow::Form:
        return QStringLiteral("shd");
    case VersionedRow::Material:
        return QStringLiteral("sp");
    }
    return {};
}

QString RowVersions::keyColumn() const
{
    switch (m_kind) {
    case VersionedRow::Order:
        return QStringLiteral("psid");
    case VersionedRow::Form:
        return QStringLiteral("送货单号");
    case VersionedRow::Material:
        return QStringLiteral("编号");
    }
    return {};
}

std::optional<RowStamp> RowVersions::read(const QVariant& key) const
{
    QSqlQuery q =
        m_db.exec(QStringLiteral("SELECT 版本, 修改人员, 修改时间 FROM %1 WHERE %2 = :k").arg(table(), keyColumn()),
                  {{QStringLiteral(":k"), key}});
    if (!q.next())
        return std::nullopt;
    RowStamp s;
    s.version = q.value(0).toLongLong();
    s.user = q.value(1).toString();
    s.time = QDateTime::fromString(q.value(2).toString(), kTimeFormat);
    return s;
}

qint64 RowVersions::claim(const QVariant& key, qint64 shown, const ChangeAuthor& by) const
{
    // One statement checks and moves the version: a server re-checks the
    // condition after waiting for a concurrent save of the row.
    const int changed = m_db.run(QStringLiteral("UPDATE %1 SET 版本 = 版本 + 1, 修改人员 = :u, 修改时间 = :t "
                                                "WHERE %2 = :k AND 版本 = :v")
                                     .arg(table(), keyColumn()),
                                 {{QStringLiteral(":u"), by.user},
                                  {QStringLiteral(":t"), timeText(by.time)},
                                  {QStringLiteral(":k"), key},
                                  {QStringLiteral(":v"), shown}});
    // No changed row means the key is gone or the version has moved on, and reading the row again
    // tells which. For example, shown 4 against a stored 5 gives a text naming the stored author.
    if (changed != 1) {
        const std::optional<RowStamp> stored = read(key);
        throw StaleRowError(refusalText(m_kind, stored), stored);
    }
    if (m_kind == VersionedRow::Form)
        countFormChange();
    // The statement raised the stored version from shown, so the new version is shown + 1 without
    // reading it back.
    return shown + 1;
}

void RowVersions::bump(const QVariant& key, const ChangeAuthor& by) const
{
    m_db.run(QStringLiteral("UPDATE %1 SET 版本 = 版本 + 1, 修改人员 = :u, 修改时间 = :t WHERE %2 = :k")
                 .arg(table(), keyColumn()),
             {{QStringLiteral(":u"), by.user}, {QStringLiteral(":t"), timeText(by.time)}, {QStringLiteral(":k"), key}});
    if (m_kind == VersionedRow::Form)
        countFormChange();
}

qint64 RowVersions::save(const QVariant& key, qint64 shown, const ChangeAuthor& by,
                         const std::function<void()>& work) const
{
    Transaction tx(m_db);
    const qint64 version = claim(key, shown, by);
    // If work throws, commit is skipped and the claim is rolled back together with anything work
    // wrote.
    work();
    tx.commit();
    return version;
}

QString RowVersions::refusalText(VersionedRow kind, const std::optional<RowStamp>& stored, const QString& notDone)
{
    const QString outcome = notDone.isEmpty() ? QStringLiteral("您的修改没有保存") : notDone;
    QString what;
    switch (kind) {
    case VersionedRow::Order:
        what = QStringLiteral("此工作单");
        break;
    case VersionedRow::Form:
        what = QStringLiteral("此审批单");
        break;
    case VersionedRow::Material:
        what = QStringLiteral("此材料");
        break;
    }
    if (!stored)
        return QStringLiteral("%1已被别的电脑删除，%2。").arg(what, outcome);
    // An empty author reads as another computer, and the time is left out when it is invalid, as
    // for a row never saved through a versioned change.
    const QString who = stored->user.isEmpty() ? QStringLiteral("别的电脑") : stored->user;
    const QString when = stored->time.isValid()
                             ? QStringLiteral(" 于 %1").arg(stored->time.toString(QStringLiteral("yyyy-MM-dd HH:mm")))
                             : QString();
    return QStringLiteral("%1已被 %2%3 修改，%4。已重新载入最新内容，请核对后再改。").arg(what, who, when, outcome);
}

qint64 RowVersions::formChanges(const Database& db)
{
    return db
        .scalar(QStringLiteral("SELECT 版本 FROM rowversion WHERE 表名 = :t"),
                {{QStringLiteral(":t"), QStringLiteral("shd")}})
        .toLongLong();
}

void RowVersions::countFormChange() const
{
    m_db.run(QStringLiteral("UPDATE rowversion SET 版本 = 版本 + 1 WHERE 表名 = :t"),
             {{QStringLiteral(":t"), QStringLiteral("shd")}});
}

void RowVersions::recordIssue(const Database& db, int psid, const ChangeAuthor& by)
{
    RowVersions(db, VersionedRow::Order).bump(psid, by);
    // Issuing counts as one form change even though no shd row is claimed here.
    RowVersions(db, VersionedRow::Form).countFormChange();
}
