/*
 * Wraps one named Qt SQL connection per Database, over SQLite or PostgreSQL, with a Dialect
 * choosing engine-specific SQL, connection setup and the reading of native error codes. Opening
 * registers the connection under a unique name, opens it, installs an SQLite busy handler and runs
 * the dialect's setup statements. close() and the destructor drop kept statements before the
 * connection goes. Statements run through exec, run, scalar and eachRow, the last three reusing
 * prepared queries cached by their text in m_kept. Every failure becomes a DbError whose kind
 * comes from the dialect; the file also parses server addresses and makes raw libpq connections,
 * cancellers and transactions.
 */
#include "data/Database.h"
#include "data/Libpq.h"

#include <QAtomicInt>
#include <QRandomGenerator>
#include <QSqlDriver>
#include <QSqlError>
#include <QThread>
#include <QUrl>

#include <sqlite3.h>

#include <chrono>
#include <thread>

namespace {

// QSqlDatabase registers connections process-wide by name, so each open takes a fresh number to
// keep names from colliding.
QAtomicInt g_connectionCounter;

// steady_clock only moves forward, so the busy wait measures elapsed time even if the system time
// is changed.
qint64 monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

QString Database::errorText(const QSqlError& e)
{
    // Prefers the database's own message and falls back to Qt's text. The driver text is prefixed
    // only when it is not already contained: database text "x" with driver text "Unable to
    // execute" gives "Unable to execute: x".
    QString t = e.databaseText();
    if (t.isEmpty())
        t = e.text();
    if (!e.driverText().isEmpty() && !t.contains(e.driverText()))
        t = e.driverText() + QStringLiteral(": ") + t;
    return t;
}

namespace {

// After a failed connection: whether the server asked for a password that
// libpq did not have, or refused the one it had (typed, PGPASSWORD or
// ~/.pgpass). The driver hides its failed connection, so this tries again
// through libpq, which can tell; its messages may be in any language.
bool refusedForPassword(const ServerAddress& server)
{
    // The 10-second connect timeout matches the one the driver is given in openPostgres.
    PGconn* conn = connectLibpq(server, 10);
    const bool refused =
        PQstatus(conn) != CONNECTION_OK && (PQconnectionNeedsPassword(conn) || PQconnectionUsedPassword(conn));
    PQfinish(conn);
    return refused;
}

} // namespace

bool ServerAddress::isServerUri(const QString& text)
{
    return text.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           text.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

ServerAddress ServerAddress::parse(const QString& uri)
{
    // The text itself is not repeated: it may hold a password.
    const auto bad = [](const QString& why) { return DbError(QStringLiteral("数据库地址无效：%1").arg(why)); };
    if (!isServerUri(uri))
        throw bad(QStringLiteral("应以 postgresql:// 开头"));
    // After "://", the pieces are cut off in turn: the database after the first slash, then the
    // user before the last @, then a port after the last colon.
    QString rest = uri.mid(uri.indexOf(QLatin1String("://")) + 3);
    if (rest.contains(QLatin1Char('?')))
        throw bad(QStringLiteral("不支持 ? 后的参数"));
    ServerAddress a;
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    if (slash >= 0) {
        a.database = QUrl::fromPercentEncoding(rest.mid(slash + 1).toUtf8());
        rest.truncate(slash);
    }
    const qsizetype at = rest.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        const QString userInfo = rest.left(at);
        // A colon in the user part means user:password, which is refused with its own message
        // rather than the generic one.
        if (userInfo.contains(QLatin1Char(':')))
            throw DbError(QStringLiteral("数据库地址中不能写密码；密码请放在 ~/.pgpass 或环境变量 PGPASSWORD 中"));
        a.user = QUrl::fromPercentEncoding(userInfo.toUtf8());
        rest = rest.mid(at + 1);
    }
    // A bracketed IPv6 address keeps its colons.
    const qsizetype colon = rest.lastIndexOf(QLatin1Char(':'));
    // For "[::1]:5433" the last colon follows the last ']', so 5433 becomes the port; for "[::1]"
    // the last colon lies before ']', so no port is taken and the brackets are stripped below.
    if (colon >= 0 && colon > rest.lastIndexOf(QLatin1Char(']'))) {
        bool ok = false;
        a.port = rest.mid(colon + 1).toInt(&ok);
        // A non-number, 0, a negative value or anything above 65535 is rejected.
        if (!ok || a.port <= 0 || a.port > 65535)
            throw bad(QStringLiteral("端口号不对"));
        rest.truncate(colon);
    }
    if (rest.startsWith(QLatin1Char('[')) && rest.endsWith(QLatin1Char(']')))
        rest = rest.mid(1, rest.size() - 2);
    a.host = QUrl::fromPercentEncoding(rest.toUtf8());
    return a;
}

QString ServerAddress::uri() const
{
    const auto enc = [](const QString& s) { return QString::fromLatin1(QUrl::toPercentEncoding(s)); };
    QString out = QStringLiteral("postgresql://");
    if (!user.isEmpty())
        out += enc(user) + QLatin1Char('@');
    // A host holding a colon (IPv6) is bracketed and left unencoded, so that parse() finds a port
    // only after the ']'.
    out += host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : enc(host);
    if (port > 0)
        out += QLatin1Char(':') + QString::number(port);
    if (!database.isEmpty())
        out += QLatin1Char('/') + enc(database);
    return out;
}

QString ServerAddress::where() const
{
    const QString h = host.isEmpty() ? QStringLiteral("localhost") : host;
    return port > 0 ? h + QLatin1Char(':') + QString::number(port) : h;
}

void pauseBeforeRetry(int attempt)
{
    // Sleeps from base up to just under twice base: attempt 1 sleeps 20–39 ms, attempt 4 sleeps
    // 80–159 ms.
    const int base = 20 * attempt;
    QThread::msleep(static_cast<unsigned long>(base + QRandomGenerator::global()->bounded(base)));
}

QString storageFaultText(StorageFault fault, const QString& engineText)
{
    // The engine's words go on a new line in full-width parentheses, and only when there are any.
    const QString engine = engineText.isEmpty() ? QString() : QStringLiteral("\n（%1）").arg(engineText);
    switch (fault) {
    case StorageFault::None:
        return {};
    case StorageFault::DiskFull:
        return QStringLiteral("磁盘已满：没有保存，数据库保持原样。请腾出磁盘空间后再试。") + engine;
    case StorageFault::DiskError:
        return QStringLiteral("磁盘读写出错：这一步没有完成，数据库保持原样。请检查磁盘。") + engine;
    case StorageFault::ReadOnly:
        return QStringLiteral("数据库以只读方式打开：修改没有保存。") + engine;
    case StorageFault::NotDatabase:
        return QStringLiteral("数据库文件已损坏，或不是数据库文件。") + engine;
    case StorageFault::Locked:
        return QStringLiteral("数据库被另一个程序锁住，等候多时仍未放开：这一步没有完成，数据库保持原样。"
                              "请稍后再试，或关闭占用它的程序。") +
               engine;
    }
    return {};
}

DbError::Kind kindOf(StorageFault fault)
{
    switch (fault) {
    case StorageFault::DiskFull:
        return DbError::Kind::DiskFull;
    case StorageFault::DiskError:
        return DbError::Kind::DiskError;
    case StorageFault::ReadOnly:
        return DbError::Kind::ReadOnly;
    case StorageFault::NotDatabase:
        return DbError::Kind::NotDatabase;
    case StorageFault::Locked:
        return DbError::Kind::Busy;
    case StorageFault::None:
        break;
    }
    // None, and any value not listed above, maps to a plain statement error.
    return DbError::Kind::Statement;
}

DbError Database::errorOf(const QSqlError& e) const
{
    // Storage faults are checked first, so a code the dialect maps to a fault is never classified
    // as LostRace.
    const StorageFault fault = m_dialect->storageFault(e.nativeErrorCode());
    if (fault != StorageFault::None)
        return DbError(storageFaultText(fault, errorText(e)), kindOf(fault));
    return DbError(errorText(e), m_dialect->isTransientError(e.nativeErrorCode()) ? DbError::Kind::LostRace
                                                                                  : DbError::Kind::Statement);
}

Database::Database(std::unique_ptr<Dialect> dialect, QString connectionName, QString file)
    : m_dialect(std::move(dialect)), m_connectionName(std::move(connectionName)), m_file(std::move(file))
{
}

std::unique_ptr<Database> Database::openSqlite(const QString& file, Access access, int busyWaitMs)
{
    // The name is fixed before the Database exists because the destructor later removes the
    // connection by this name.
    const QString name = QStringLiteral("chengyan-%1").arg(g_connectionCounter.fetchAndAddRelaxed(1));
    std::unique_ptr<Database> db(new Database(std::make_unique<SqliteDialect>(), name, file));
    db->m_access = access;
    db->m_busyWait.waitMs = busyWaitMs;
    {
        QSqlDatabase c = QSqlDatabase::addDatabase(db->m_dialect->qtDriver(), name);
        if (!c.isValid())
            throw DbError(QStringLiteral("数据库驱动 %1 不可用").arg(db->m_dialect->qtDriver()));
        QString options;
        // Both ReadOnly and ReadOnlyUnshared open read-only; only ReadOnlyUnshared adds
        // immutable=1 through a file URI, which needs QSQLITE_OPEN_URI appended to the options.
        if (access != Access::ReadWrite)
            options += QStringLiteral("QSQLITE_OPEN_READONLY");
        if (access == Access::ReadOnlyUnshared) {
            c.setDatabaseName(QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded) + QStringLiteral("?immutable=1"));
            options += QStringLiteral(";QSQLITE_OPEN_URI");
        } else {
            c.setDatabaseName(file);
        }
        c.setConnectOptions(options);
    }
    // If open() throws, the unique_ptr deletes db, and its destructor removes the connection that
    // was just registered.
    db->open();
    return db;
}

std::unique_ptr<Database> Database::openPostgres(const ServerAddress& server)
{
    const QString name = QStringLiteral("chengyan-%1").arg(g_connectionCounter.fetchAndAddRelaxed(1));
    std::unique_ptr<Database> db(new Database(std::make_unique<PostgresDialect>(), name, QString()));
    db->m_server = server;
    {
        QSqlDatabase c = QSqlDatabase::addDatabase(db->m_dialect->qtDriver(), name);
        if (!c.isValid())
            throw DbError(QStringLiteral("数据库驱动 %1 不可用").arg(db->m_dialect->qtDriver()));
        c.setHostName(server.host);
        if (server.port > 0)
            c.setPort(server.port);
        c.setUserName(server.user);
        c.setDatabaseName(server.database);
        // A password is set only when one was typed; otherwise libpq looks for it itself.
        if (!server.password.isEmpty())
            c.setPassword(server.password);
        // Give up on an unreachable server after a while instead of hanging.
        c.setConnectOptions(QStringLiteral("connect_timeout=10;application_name=chengyan"));
    }
    try {
        db->open();
    } catch (const DbError& e) {
        const QString which =
            server.database.isEmpty() ? QString() : QStringLiteral(" 上的数据库 %1").arg(server.database);
        throw DbError(QStringLiteral("无法连接数据库服务器 %1%2：%3").arg(server.where(), which, e.text()),
                      refusedForPassword(server) ? DbError::Kind::Password : DbError::Kind::Statement);
    }
    return db;
}

Database::~Database()
{
    // Kept queries belong to this connection, so they are released before it is closed and
    // removed.
    m_kept.clear();
    {
        QSqlDatabase c = QSqlDatabase::database(m_connectionName, false);
        if (c.isOpen())
            c.close();
    }
    // removeDatabase runs after the scoped copy above has gone.
    QSqlDatabase::removeDatabase(m_connectionName);
}

void Database::open()
{
    QSqlDatabase c = QSqlDatabase::database(m_connectionName, false);
    if (!c.open())
        throw errorOf(c.lastError());
    // The busy handler is installed before the setup statements run, so those statements already
    // wait on a busy file.
    installBusyWait();
    for (const QString& s : m_dialect->connectionSetup(isReadOnly()))
        execRaw(s);
}

QSqlDatabase Database::connection() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

bool Database::isOpen() const
{
    return connection().isOpen();
}

void Database::close()
{
    // The cache is dropped because its statements were prepared on the closed connection; kept()
    // prepares them again after reopen().
    m_kept.clear();
    QSqlDatabase c = connection();
    if (c.isOpen())
        c.close();
}

void Database::reopen()
{
    close();
    open();
}

namespace {

// A text never holds NUL: PostgreSQL cannot store one and no keyboard types
// one. It is dropped from every bound text, so that both backends see the same
// value (a pasted NUL in a search box then finds what the rest of it finds).
QVariant boundValue(const QVariant& value)
{
    // Only QString values are examined; other types, and texts without a NUL, are returned
    // unchanged.
    if (value.typeId() != QMetaType::QString)
        return value;
    QString text = value.toString();
    if (!text.contains(QChar(0)))
        return value;
    text.remove(QChar(0));
    return text;
}

// Kept statements at most; texts made for one use only then go.
constexpr qsizetype kKeptStatements = 200;

} // namespace

QSqlQuery& Database::kept(const QString& sql) const
{
    const auto found = m_kept.find(sql);
    if (found != m_kept.end())
        return *found;
    // The cache is emptied as a whole at 200 texts rather than trimmed, so a reference from kept()
    // is good only until the next call that can clear it.
    if (m_kept.size() >= kKeptStatements)
        m_kept.clear();
    return *m_kept.emplace(sql, prepare(sql));
}

void Database::bindAndRun(QSqlQuery& q, const SqlParams& params) const
{
    for (const auto& [name, value] : params)
        q.bindValue(name, boundValue(value));
    if (!q.exec())
        throw errorOf(q.lastError());
}

QSqlQuery Database::exec(const QString& sql, const SqlParams& params) const
{
    QSqlQuery q(connection());
    q.setForwardOnly(true);
    // With no parameters, and a dialect that does not need every statement prepared, the text runs
    // directly without a separate prepare step.
    if (params.empty() && !m_dialect->preparesEveryStatement()) {
        if (!q.exec(sql))
            throw errorOf(q.lastError());
        return q;
    }
    if (!q.prepare(sql))
        throw errorOf(q.lastError());
    bindAndRun(q, params);
    return q;
}

QSqlQuery Database::prepare(const QString& sql) const
{
    QSqlQuery q(connection());
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw errorOf(q.lastError());
    return q;
}

void Database::execPrepared(QSqlQuery& q, const SqlParams& params) const
{
    bindAndRun(q, params);
}

void Database::execPrepared(QSqlQuery& q, const QVariantList& values) const
{
    // Binding is positional: the i-th value fills the i-th placeholder.
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, boundValue(values[i]));
    if (!q.exec())
        throw errorOf(q.lastError());
}

int Database::run(const QString& sql, const SqlParams& params) const
{
    QSqlQuery& q = kept(sql);
    bindAndRun(q, params);
    // The count is read before finish(), which releases the statement's result.
    const int changed = q.numRowsAffected();
    q.finish();
    return changed;
}

QVariant Database::scalar(const QString& sql, const SqlParams& params) const
{
    QSqlQuery& q = kept(sql);
    bindAndRun(q, params);
    // With no row the result is an invalid QVariant, which is distinct from a valid NULL in the
    // first column.
    QVariant value = q.next() ? q.value(0) : QVariant();
    // Lets go of the row, and of the read it holds open.
    q.finish();
    return value;
}

void Database::eachRow(const QString& sql, const SqlParams& params,
                       const std::function<void(const QSqlQuery&)>& row) const
{
    // Out of the kept ones while its rows are read: when `row` throws, the
    // statement goes with its open read instead of holding it.
    QSqlQuery q = m_kept.contains(sql) ? m_kept.take(sql) : prepare(sql);
    bindAndRun(q, params);
    while (q.next())
        row(q);
    q.finish();
    // The same 200-statement limit as kept() is applied before the statement is put back.
    if (m_kept.size() >= kKeptStatements)
        m_kept.clear();
    m_kept.insert(sql, std::move(q));
}

void Database::execRaw(const QString& sql) const
{
    QSqlQuery q(connection());
    if (!q.exec(sql))
        throw errorOf(q.lastError());
}

bool Database::hasTable(const QString& name) const
{
    const QSqlDatabase c = connection();
    // Tables and views are both searched case-insensitively, so "Foo" finds a table named foo.
    return c.tables(QSql::AllTables).contains(name, Qt::CaseInsensitive) ||
           c.tables(QSql::Views).contains(name, Qt::CaseInsensitive);
}

void* Database::sqliteHandle() const
{
    if (m_dialect->name() != QLatin1String("sqlite"))
        return nullptr;
    const QVariant v = connection().driver()->handle();
    // The handle is returned only when the dialect is sqlite and the driver reports exactly
    // "sqlite3*"; the pointer is read out of the QVariant's storage.
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<void* const*>(v.data());
}

// SQLite's own busy timeout sleeps up to 100 ms between its looks at a busy
// file, while a workstation that has just committed takes the lock again at
// once: with many desks writing, one desk could wait out the whole timeout
// behind the others. Looking again every few milliseconds, with jitter so that
// the waiting desks do not look in step, gives each of them a fair chance at
// every commit. The time limit is the wall clock's.
void Database::installBusyWait()
{
    auto* handle = static_cast<sqlite3*>(sqliteHandle());
    if (!handle)
        return;
    // The lambda captures nothing, so it converts to the plain function pointer that
    // sqlite3_busy_handler takes; its state argument is m_busyWait.
    const auto wait = [](void* state, int attempt) -> int {
        auto* w = static_cast<BusyWait*>(state);
        const qint64 now = monotonicNs();
        // SQLite counts attempts from 0 for each new busy wait, so attempt 0 starts the timer.
        if (attempt == 0)
            w->startedNs = now;
        // Returning 0 makes SQLite stop waiting and fail the statement as busy. With waitMs 15000,
        // that happens after 15,000,000,000 ns.
        if (now - w->startedNs >= qint64(w->waitMs) * 1000000)
            return 0;
        // 0.5 to 4 ms at first; a long wait looks a little less often.
        const int ceilingUs = attempt < 100 ? 4000 : 8000;
        // bounded(3500) gives sleeps of 500–3999 µs; from attempt 100 on, bounded(7500) gives
        // 500–7999 µs.
        std::this_thread::sleep_for(
            std::chrono::microseconds(500 + QRandomGenerator::global()->bounded(ceilingUs - 500)));
        return 1;
    };
    sqlite3_busy_handler(handle, wait, &m_busyWait);
}

Transaction::Transaction(const Database& db) : m_db(db)
{
    // A failing BEGIN throws from the constructor, so no destructor runs and no ROLLBACK is sent.
    m_db.execRaw(m_db.dialect().beginWrite());
}

Transaction::~Transaction()
{
    // m_done is set only after COMMIT succeeds, so a failed commit is followed by a ROLLBACK
    // attempt here.
    if (!m_done) {
        try {
            m_db.execRaw(QStringLiteral("ROLLBACK"));
        } catch (const DbError&) {
            // Nothing more can be done; the engine drops the transaction with the connection.
        }
    }
}

void Transaction::commit()
{
    m_db.execRaw(QStringLiteral("COMMIT"));
    m_done = true;
}

void Database::interruptSqlite(void* handle)
{
    if (handle)
        sqlite3_interrupt(static_cast<sqlite3*>(handle));
}

std::unique_ptr<Database> Database::openAnother() const
{
    // A new connection of the same kind: the same file and access with the default busy wait, or
    // the same server address including any typed password.
    return m_dialect->name() == QLatin1String("sqlite") ? openSqlite(m_file, m_access) : openPostgres(m_server);
}

namespace {

class SqliteCanceller final : public Database::Canceller {
public:
    explicit SqliteCanceller(void* handle) : m_handle(handle) {}
    void cancel() override { Database::interruptSqlite(m_handle); }

private:
    void* m_handle;
};

// The server's cancel request: a separate short connection that asks the
// server to stop what the session runs now.
class PostgresCanceller final : public Database::Canceller {
public:
    // PQgetCancel can return null; cancel() then does nothing.
    explicit PostgresCanceller(PGconn* conn) : m_cancel(PQgetCancel(conn)) {}
    ~PostgresCanceller() override
    {
        if (m_cancel)
            PQfreeCancel(m_cancel);
    }
    void cancel() override
    {
        // libpq writes any failure message into this buffer; the message is not used.
        char error[256];
        if (m_cancel)
            PQcancel(m_cancel, error, sizeof error);
    }

private:
    PGcancel* m_cancel;
};

} // namespace

std::unique_ptr<Database::Canceller> Database::canceller() const
{
    // SQLite is tried first; a PostgreSQL handle is accepted under either type name, and nullptr
    // is returned when neither matches.
    if (void* h = sqliteHandle())
        return std::make_unique<SqliteCanceller>(h);
    const QVariant v = connection().driver()->handle();
    // The driver names the type by libpq's struct: "pg_conn*".
    if (v.isValid() && (qstrcmp(v.typeName(), "pg_conn*") == 0 || qstrcmp(v.typeName(), "PGconn*") == 0))
        if (auto* conn = *static_cast<PGconn* const*>(v.data()))
            return std::make_unique<PostgresCanceller>(conn);
    return nullptr;
}

PGconn* connectLibpq(const ServerAddress& server, int connectTimeoutSeconds)
{
    // dbname is always passed, even when empty; every other key is added only when it has a value.
    QList<QByteArray> keys{"dbname"};
    QList<QByteArray> values{server.database.toUtf8()};
    const auto add = [&](const char* key, const QString& value) {
        if (!value.isEmpty()) {
            keys.append(key);
            values.append(value.toUtf8());
        }
    };
    add("host", server.host);
    add("port", server.port > 0 ? QString::number(server.port) : QString());
    add("user", server.user);
    add("password", server.password);
    add("connect_timeout", connectTimeoutSeconds > 0 ? QString::number(connectTimeoutSeconds) : QString());
    // Both pointer arrays end with nullptr, as PQconnectdbParams requires; the bytes they point to
    // live in keys and values until the call returns.
    std::vector<const char*> k, v;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        k.push_back(keys[i].constData());
        v.push_back(values[i].constData());
    }
    k.push_back(nullptr);
    v.push_back(nullptr);
    // The caller owns the returned connection and finishes it with PQfinish even when the connect
    // failed, as refusedForPassword does.
    return PQconnectdbParams(k.data(), v.data(), 0);
}
