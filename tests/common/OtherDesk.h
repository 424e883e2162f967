#pragma once

#include "common/TestSupport.h"
#include "session/DataFolder.h"

#include <memory>

// A second workstation on the database of a TestEnv (the same SQLite file or
// the same server database): its own connection, clock, scripted dialogs and
// session, logged in as its own user.
class OtherDesk {
public:
    OtherDesk(TestEnv& env, const QString& user, const QDateTime& at)
        : m_clock(at), m_db(datafolder::open(env.dir())),
          m_session(std::make_unique<Session>(*m_db, env.dir(), m_clock, m_dialogs))
    {
        CurrentUser u;
        u.name = user;
        u.right = QStringLiteral("管理");
        u.typedName = user;
        m_session->setUser(u);
    }
    ~OtherDesk() { m_session.reset(); }

    Database& db() { return *m_db; }
    FixedClock& clock() { return m_clock; }
    ScriptedDialogs& dialogs() { return m_dialogs; }
    Session& session() { return *m_session; }

private:
    FixedClock m_clock;
    ScriptedDialogs m_dialogs;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<Session> m_session;
};
