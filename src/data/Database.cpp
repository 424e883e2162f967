#include "data/Database.h"

#include <QAtomicInt>
#include <QSqlDriver>
#include <QSqlError>

#include <sqlite3.h>

namespace {

QAtomicInt g_connectionCounter;

QString errorText(const QSqlError& e)
{
    QString t = e.databaseText();
    if (t.isEmpty())
        t = e.text();
    if (!e.driverText().isEmpty() && !t.contains(e.driverText()))
        t = e.driverText() + QStringLiteral(": ") + t;
    return t;
}

} // namespace

Database::Database(std::unique_ptr<Dialect> dialect, QString connectionName, QString file)
    : m_dialect(std::move(dialect)), m_connectionName(std::move(connectionName)), m_file(std::move(file))
{
}

std::unique_ptr<Database> Database::openSqlite(const QString& file)
{
    const QString name = QStringLiteral("chengyan-%1").arg(g_connectionCounter.fetchAndAddRelaxed(1));
    std::unique_ptr<Database> db(new Database(std::make_unique<SqliteDialect>(), name, file));
    {
        QSqlDatabase c = QSqlDatabase::addDatabase(db->m_dialect->qtDriver(), name);
        if (!c.isValid())
            throw DbError(QStringLiteral("数据库驱动 %1 不可用").arg(db->m_dialect->qtDriver()));
        c.setDatabaseName(file);
        // Wait for other writers instead of failing at once.
        c.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=15000"));
    }
    db->open();
    return db;
}

Database::~Database()
{
    {
        QSqlDatabase c = QSqlDatabase::database(m_connectionName, false);
        if (c.isOpen())
            c.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

void Database::open()
{
    QSqlDatabase c = QSqlDatabase::database(m_connectionName, false);
    if (!c.open())
        throw DbError(errorText(c.lastError()));
    for (const QString& s : m_dialect->connectionSetup())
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
    QSqlDatabase c = connection();
    if (c.isOpen())
        c.close();
}

void Database::reopen()
{
    close();
    open();
}

QSqlQuery Database::exec(const QString& sql, const SqlParams& params) const
{
    QSqlQuery q(connection());
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw DbError(errorText(q.lastError()));
    for (const auto& [name, value] : params)
        q.bindValue(name, value);
    if (!q.exec())
        throw DbError(errorText(q.lastError()));
    return q;
}

QVariant Database::scalar(const QString& sql, const SqlParams& params) const
{
    QSqlQuery q = exec(sql, params);
    if (q.next())
        return q.value(0);
    return {};
}

void Database::execRaw(const QString& sql) const
{
    QSqlQuery q(connection());
    if (!q.exec(sql))
        throw DbError(errorText(q.lastError()));
}

bool Database::hasTable(const QString& name) const
{
    const QSqlDatabase c = connection();
    return c.tables(QSql::AllTables).contains(name, Qt::CaseInsensitive) ||
           c.tables(QSql::Views).contains(name, Qt::CaseInsensitive);
}

void* Database::sqliteHandle() const
{
    if (m_dialect->name() != QLatin1String("sqlite"))
        return nullptr;
    const QVariant v = connection().driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<void* const*>(v.data());
}

Transaction::Transaction(const Database& db) : m_db(db)
{
    m_db.execRaw(m_db.dialect().beginWrite());
}

Transaction::~Transaction()
{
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
