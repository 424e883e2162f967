#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// Runs chengyan-admin (its path comes from the test target's CHENGYAN_ADMIN)
// and waits for it: the admin tool as a shop's script runs it.
namespace admintool {

struct Result {
    int code = -1; // -1 when it crashed or did not end within a minute
    QString out;
    QString err;
};

inline Result admin(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(CHENGYAN_ADMIN), args);
    if (!p.waitForFinished(60000))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

} // namespace admintool
