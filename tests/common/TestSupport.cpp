#include "common/TestSupport.h"

#include "session/DataFolder.h"

#include <QTest>

TestEnv::TestEnv(const QDate& today) : m_clock(today)
{
    if (!m_dir.isValid())
        qFatal("cannot create a temporary folder");
    m_db = datafolder::open(m_dir.path());
    m_session = std::make_unique<Session>(*m_db, m_dir.path(), m_clock, m_dialogs);
}

void TestEnv::loginAs(const QString& name, const QString& right)
{
    CurrentUser u;
    u.name = name;
    u.right = right;
    u.typedName = name;
    m_session->setUser(u);
}

void TestEnv::exec(const QString& sql, const SqlParams& params)
{
    try {
        m_db->exec(sql, params);
    } catch (const DbError& e) {
        qFatal("SQL failed: %s\n%s", qPrintable(sql), qPrintable(e.text()));
    }
}

QVariant TestEnv::scalar(const QString& sql, const SqlParams& params)
{
    try {
        return m_db->scalar(sql, params);
    } catch (const DbError& e) {
        qFatal("SQL failed: %s\n%s", qPrintable(sql), qPrintable(e.text()));
    }
    return {};
}
