#include "session/PgTools.h"

#include "data/Database.h"

#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <functional>

namespace pgtools {

namespace {

QProcessEnvironment environmentFor(const ServerAddress& server)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A service file or a connection string of the environment must not
    // redirect the programs to another database.
    env.remove(QStringLiteral("PGSERVICE"));
    if (!server.host.isEmpty())
        env.insert(QStringLiteral("PGHOST"), server.host);
    if (server.port > 0)
        env.insert(QStringLiteral("PGPORT"), QString::number(server.port));
    if (!server.user.isEmpty())
        env.insert(QStringLiteral("PGUSER"), server.user);
    if (!server.database.isEmpty())
        env.insert(QStringLiteral("PGDATABASE"), server.database);
    // A password typed at start reaches the child through its environment
    // only, never its command line, which other users of the computer see.
    if (!server.password.isEmpty())
        env.insert(QStringLiteral("PGPASSWORD"), server.password);
    env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("10"));
    env.insert(QStringLiteral("PGAPPNAME"), QStringLiteral("chengyan-backup"));
    return env;
}

QString program(const char* name, QString* error)
{
    const QString exe = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (exe.isEmpty())
        *error = QStringLiteral("找不到 %1，请安装 PostgreSQL 客户端程序（postgresql-client）")
                     .arg(QString::fromLatin1(name));
    return exe;
}

// Runs the program to its end, calling `tick` now and then while it runs.
// False with `error` (its own message) when it cannot start or fails.
bool run(QProcess& p, const QString& exe, const QStringList& args, const std::function<void()>& tick, QString* error)
{
    p.setProgram(exe);
    p.setArguments(args);
    p.start();
    if (!p.waitForStarted(30000)) {
        *error = QStringLiteral("无法启动 %1：%2").arg(QFileInfo(exe).fileName(), p.errorString());
        return false;
    }
    p.closeWriteChannel();
    while (!p.waitForFinished(100)) {
        if (p.state() == QProcess::NotRunning)
            break;
        if (tick)
            tick();
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        QString text = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        if (text.isEmpty())
            text = QStringLiteral("%1 异常结束（代码 %2）").arg(QFileInfo(exe).fileName()).arg(p.exitCode());
        *error = text;
        return false;
    }
    return true;
}

// "dbname='NAME'": a name that looks like a connection string or an address
// stays a name.
QString conninfoDatabase(const QString& name)
{
    QString escaped = name;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QStringLiteral("dbname='%1'").arg(escaped);
}

} // namespace

bool dump(const ServerAddress& server, const QString& file, const sqlitecopy::Progress& progress, QString* error)
{
    const QString exe = program("pg_dump", error);
    if (exe.isEmpty())
        return false;
    QProcess p;
    p.setProcessEnvironment(environmentFor(server));
    p.setStandardOutputFile(QProcess::nullDevice());
    qint64 reported = 0;
    const auto tick = [&] {
        if (!progress)
            return;
        const qint64 written = QFileInfo(file).size();
        for (; reported + sqlitecopy::kStepBytes <= written; reported += sqlitecopy::kStepBytes)
            progress();
    };
    // --no-password: a missing password fails at once instead of waiting
    // for a terminal that is not there.
    if (!run(p, exe,
             {QStringLiteral("--format=custom"), QStringLiteral("--no-password"), QStringLiteral("--file"), file}, tick,
             error))
        return false;
    tick();
    return true;
}

std::optional<QStringList> contents(const QString& file, QString* error)
{
    const QString exe = program("pg_restore", error);
    if (exe.isEmpty())
        return std::nullopt;
    QProcess p;
    p.setProcessEnvironment(environmentFor(ServerAddress()));
    if (!run(p, exe, {QStringLiteral("--list"), file}, {}, error))
        return std::nullopt;
    QStringList entries;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty() && !line.startsWith(QLatin1Char(';')))
            entries << line.trimmed();
    }
    return entries;
}

bool restore(const ServerAddress& server, const QString& file, QString* error)
{
    const QString exe = program("pg_restore", error);
    if (exe.isEmpty())
        return false;
    QProcess p;
    p.setProcessEnvironment(environmentFor(server));
    p.setStandardOutputFile(QProcess::nullDevice());
    return run(p, exe,
               {QStringLiteral("--no-password"), QStringLiteral("--single-transaction"), QStringLiteral("--no-owner"),
                QStringLiteral("--dbname"), conninfoDatabase(server.database), file},
               {}, error);
}

} // namespace pgtools
