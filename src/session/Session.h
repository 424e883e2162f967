#pragma once

#include "data/PickLists.h"
#include "session/CompanyRecord.h"
#include "session/Rights.h"

#include <QObject>
#include <QString>

class Clock;
class Database;
class DialogService;

// What the main window owns and every window reads: the database, the data
// folder, the current user, the clock and the dialog service. Created once at
// start-up and passed to every window.
class Session : public QObject {
    Q_OBJECT
public:
    Session(Database& db, QString dataDir, Clock& clock, DialogService& dialogs, QObject* parent = nullptr);

    Database& db() const { return m_db; }
    const QString& dataDir() const { return m_dataDir; }
    Clock& clock() const { return m_clock; }
    DialogService& dialogs() const { return m_dialogs; }
    // The distinct-value lists, read once per run.
    PickLists& pickLists() { return m_pickLists; }
    // The company record: what the company window edits and printing,
    // numbering and issuing read, unsaved changes included.
    CompanyRecord& company() { return m_company; }
    const CompanyRecord& company() const { return m_company; }

    const CurrentUser& user() const { return m_user; }
    bool loggedIn() const { return m_loggedIn; }
    void setUser(const CurrentUser& user);

    // The day's backup folder, known once the main window has been shown
    // after the login; empty before.
    const QString& dayBackupFolder() const { return m_dayBackupFolder; }
    void setDayBackupFolder(const QString& folder) { m_dayBackupFolder = folder; }

    // Path of a file in the data folder (templates, help document).
    QString dataFile(const QString& name) const;
    // Where the database lies, as the status bar shows it: "数据文件夹：<folder>",
    // or "服务器：<host>/<database>" for a server database.
    QString dataLocation() const;

Q_SIGNALS:
    // The database was replaced under the program (a restore): every view re-reads.
    void databaseReplaced();

public:
    void notifyDatabaseReplaced()
    {
        m_pickLists.reset();
        m_company.forget();
        Q_EMIT databaseReplaced();
    }

private:
    Database& m_db;
    QString m_dataDir;
    Clock& m_clock;
    DialogService& m_dialogs;
    PickLists m_pickLists;
    CompanyRecord m_company;
    CurrentUser m_user;
    bool m_loggedIn = false;
    QString m_dayBackupFolder;
};
