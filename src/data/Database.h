#pragma once

#include "data/Dialect.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

// A failed database statement. Its text is the engine's own, so that the
// user sees what the database said; the action that raised it stops.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}
    QString text() const { return m_text; }

private:
    QString m_text;
};

// Named parameters of a statement: {":kh", value}. Names are ASCII.
using SqlParams = std::vector<std::pair<QString, QVariant>>;

// The one connection of the program to its database. All SQL goes through here.
class Database {
public:
    // Opens (and creates when missing) an SQLite database file. Throws DbError.
    static std::unique_ptr<Database> openSqlite(const QString& file);

    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const Dialect& dialect() const { return *m_dialect; }
    QSqlDatabase connection() const;
    QString connectionName() const { return m_connectionName; }
    // File of an SQLite database; empty for a server database.
    QString filePath() const { return m_file; }
    bool isOpen() const;

    // Closes the connection (for a restore) and opens it again.
    void close();
    void reopen();

    // Prepares, binds and runs a statement; throws DbError on failure.
    QSqlQuery exec(const QString& sql, const SqlParams& params = {}) const;
    // First column of the first row, or an invalid QVariant when there is none.
    QVariant scalar(const QString& sql, const SqlParams& params = {}) const;
    // Runs one statement without parameters (DDL, transaction control, pragmas).
    void execRaw(const QString& sql) const;

    // Whether a table (or view) exists.
    bool hasTable(const QString& name) const;

    // Native sqlite3* handle of an SQLite connection (nullptr otherwise).
    void* sqliteHandle() const;
    // Stops the statement running on the connection of an sqliteHandle() (it
    // then fails). Safe from any thread while that connection is open.
    static void interruptSqlite(void* handle);

private:
    Database(std::unique_ptr<Dialect> dialect, QString connectionName, QString file);
    void open();

    std::unique_ptr<Dialect> m_dialect;
    QString m_connectionName;
    QString m_file;
};

// A write transaction: BEGIN IMMEDIATE on SQLite. Rolls back in the destructor
// unless commit() was called. Not nestable.
class Transaction {
public:
    explicit Transaction(const Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    const Database& m_db;
    bool m_done = false;
};
