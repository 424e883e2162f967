#include "common/FormsFixture.h"
#include "common/TestSupport.h"
#include "data/Dialect.h"
#include "data/Passwords.h"
#include "data/Schema.h"
#include "session/DataFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

class TestSchema : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void newDatabaseHasEveryTableAndColumn()
    {
        TestEnv env;
        QVERIFY(schema::check(env.db()).isEmpty());
        const QSqlDatabase c = env.db().connection();
        for (const char* table : {"cust",     "cust_sp", "shd",   "shdsp",  "sp",    "djno",   "usertable", "销货单位",
                                  "购货单位", "bbmc",    "setlm", "bktime", "title", "detail", "fpdz",      "fpset1",
                                  "fpset2",   "fpset3",  "purm",  "purd",   "zp",    "qry1",   "qry3"})
            QVERIFY2(!c.record(QString::fromUtf8(table)).isEmpty(), table);
        // Spot checks of columns that the date filters and the line tables read.
        QVERIFY(c.record(QStringLiteral("shd")).indexOf(QStringLiteral("日期2")) >= 0);
        QVERIFY(c.record(QStringLiteral("shd")).indexOf(QStringLiteral("内封要求")) >= 0);
        QVERIFY(c.record(QStringLiteral("shdsp")).indexOf(QStringLiteral("送货单号")) >= 0);
        QVERIFY(c.record(QStringLiteral("cust_sp")).indexOf(QStringLiteral("散数单价")) >= 0);
        QCOMPARE(schema::storedVersion(env.db()), schema::currentVersion());
    }

    void seedRows()
    {
        TestEnv env;
        QSqlQuery q = env.db().exec(QStringLiteral("SELECT 用户, 密码, 权限 FROM usertable ORDER BY uid"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("管理"));
        QVERIFY(q.value(1).isNull());
        QCOMPARE(q.value(2).toString(), QStringLiteral("管理"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("开单"));
        QVERIFY(q.value(1).isNull());
        QVERIFY(!q.next());
        QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM setlm")).toInt(), 1);
        QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM 销货单位")).toInt(), 1);
        QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM bbmc")).toInt(), 2);
        // Tax-rate column hidden, amount column shown by default.
        QVERIFY(!Dialect::fromSqlBool(env.scalar(QStringLiteral("SELECT 税率 FROM setlm"))));
        QVERIFY(Dialect::fromSqlBool(env.scalar(QStringLiteral("SELECT 金额 FROM setlm"))));
    }

    void reopeningDoesNotSeedTwice()
    {
        QTemporaryDir dir;
        const QString server = testbackend::isPostgres() ? testbackend::createDatabase() : QString();
        datafolder::open(dir.path(), server);
        {
            auto db = datafolder::open(dir.path(), server);
            QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM usertable")).toInt(), 2);
            QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM schema_version")).toInt(),
                     schema::currentVersion());
        }
        if (!server.isEmpty())
            testbackend::dropDatabase(server);
    }

    // A data folder of the schema before (as a shop has it when it installs a
    // newer program) opens with every form, and a copy of it as it was is
    // kept first, once.
    void olderDatabaseIsUpgradedAfterACopy()
    {
        TestEnv env;
        for (int i = 1; i <= 3; ++i)
            formsfixture::storeSampleForm(env, QStringLiteral("2024050300%1").arg(i), i + 1);
        for (const char* table : {"cust", "shd", "sp"})
            for (const char* column : {"版本", "修改人员", "修改时间"})
                env.exec(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2")
                             .arg(QLatin1String(table), QString::fromUtf8(column)));
        env.exec(QStringLiteral("DROP TABLE rowversion"));
        env.exec(QStringLiteral("DELETE FROM schema_version WHERE version >= 3"));
        QCOMPARE(schema::storedVersion(env.db()), 2);
        const auto contents = [](const Database& db) {
            QStringList rows;
            QSqlQuery q = db.exec(QStringLiteral("SELECT 送货单号, 工程名称, 总金额 FROM shd ORDER BY 送货单号"));
            while (q.next())
                rows << QStringLiteral("%1 %2 %3")
                            .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString());
            rows << db.scalar(QStringLiteral("SELECT COUNT(*) FROM shdsp")).toString();
            return rows;
        };
        const QStringList before = contents(env.db());
        QCOMPARE(before.size(), 4);

        for (int start = 1; start <= 2; ++start) {
            auto db = datafolder::open(env.dir());
            QCOMPARE(schema::storedVersion(*db), schema::currentVersion());
            QCOMPARE(schema::check(*db), QStringList());
            QCOMPARE(contents(*db), before);
        }
        const QDir backups(datafolder::backupRoot(env.dir()));
        const QStringList copies = backups.entryList({QStringLiteral("升级前*")}, QDir::Dirs);
        QCOMPARE(copies.size(), 1);
        const QDir copy(backups.filePath(copies.first()));
        if (testbackend::isPostgres()) {
            QVERIFY(QFileInfo(copy.filePath(QStringLiteral("trfp.dump"))).size() > 0);
        } else {
            auto old = Database::openSqlite(copy.filePath(QStringLiteral("trfp.mdb")), Database::Access::ReadOnly);
            QCOMPARE(schema::storedVersion(*old), 2);
            QCOMPARE(contents(*old), before);
        }
    }

    // Our tables are never mixed into a database that holds another program's.
    void databaseWithOtherTablesIsRefused()
    {
        QTemporaryDir dir;
        const QString server = testbackend::isPostgres() ? testbackend::createDatabase() : QString();
        {
            auto other = server.isEmpty() ? Database::openSqlite(datafolder::databaseFile(dir.path()))
                                          : Database::openPostgres(ServerAddress::parse(server));
            other->execRaw(QStringLiteral("CREATE TABLE notes (t TEXT)"));
        }
        try {
            datafolder::open(dir.path(), server);
            QFAIL("took a database holding other tables");
        } catch (const DbError& e) {
            QVERIFY2(e.text().contains(QStringLiteral("其它数据表（notes）")), qPrintable(e.text()));
        }
        if (!server.isEmpty())
            testbackend::dropDatabase(server);
    }

    // A data folder whose settings name a server opens that database, and no
    // file of its own.
    void dataFolderNamesItsServer()
    {
        if (!testbackend::isPostgres())
            QSKIP("needs the PostgreSQL server");
        QTemporaryDir dir;
        const QString server = testbackend::createDatabase();
        {
            QSettings settings(datafolder::serverSettingsFile(dir.path()), QSettings::IniFormat);
            settings.setValue(QStringLiteral("server"), server);
        }
        {
            auto db = datafolder::open(dir.path());
            QCOMPARE(db->server().database, ServerAddress::parse(server).database);
            QCOMPARE(schema::storedVersion(*db), schema::currentVersion());
        }
        QVERIFY(!QFileInfo::exists(datafolder::databaseFile(dir.path())));
        testbackend::dropDatabase(server);
    }

    void passwordInTheSettingsIsRefused()
    {
        QTemporaryDir dir;
        {
            QSettings settings(datafolder::serverSettingsFile(dir.path()), QSettings::IniFormat);
            settings.setValue(QStringLiteral("server"), QStringLiteral("postgresql://desk:hunter2@127.0.0.1:1/trfp"));
        }
        try {
            datafolder::open(dir.path());
            QFAIL("opened with a password in the settings");
        } catch (const DbError& e) {
            QVERIFY2(e.text().contains(QStringLiteral("PGPASSWORD")) && !e.text().contains(QStringLiteral("hunter2")),
                     qPrintable(e.text()));
        }
        QVERIFY(!QFileInfo::exists(datafolder::databaseFile(dir.path())));
    }

    // Sums of cents stay exact in the database itself.
    void centsSumExactly()
    {
        if (!testbackend::isPostgres())
            QSKIP("SQLite keeps these columns as it always has");
        TestEnv env;
        for (int i = 1; i <= 10; ++i)
            env.exec(QStringLiteral("INSERT INTO shdsp (id, 送货单号, 金额, 税额) VALUES (:i, 'A', 0.1, 0.01)"),
                     {{QStringLiteral(":i"), i}});
        QCOMPARE(env.scalar(QStringLiteral("SELECT CAST(SUM(金额) AS TEXT) FROM shdsp")).toString(),
                 QStringLiteral("1.00"));
        QCOMPARE(env.scalar(QStringLiteral("SELECT CAST(SUM(税额) AS TEXT) FROM shdsp")).toString(),
                 QStringLiteral("0.10"));
    }

    void serverAddresses_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("database");
        QTest::newRow("everything") << "postgresql://前台@db.shop.lan:5433/trfp"
                                    << "前台"
                                    << "db.shop.lan" << 5433 << "trfp";
        QTest::newRow("short scheme, no port") << "postgres://acct@10.0.0.5/shop"
                                               << "acct"
                                               << "10.0.0.5" << -1 << "shop";
        QTest::newRow("socket folder") << "postgresql://pg@%2Fvar%2Frun%2Fpostgresql/trfp"
                                       << "pg"
                                       << "/var/run/postgresql" << -1 << "trfp";
        QTest::newRow("IPv6") << "postgresql://u@[::1]:5432/d"
                              << "u"
                              << "::1" << 5432 << "d";
        QTest::newRow("host only") << "postgresql://server"
                                   << ""
                                   << "server" << -1 << "";
    }
    void serverAddresses()
    {
        QFETCH(QString, uri);
        QFETCH(QString, user);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, database);
        const ServerAddress a = ServerAddress::parse(uri);
        QCOMPARE(a.user, user);
        QCOMPARE(a.host, host);
        QCOMPARE(a.port, port);
        QCOMPARE(a.database, database);
        // Written back, the address reads the same.
        const ServerAddress again = ServerAddress::parse(a.uri());
        QCOMPARE(again.user, user);
        QCOMPARE(again.host, host);
        QCOMPARE(again.port, port);
        QCOMPARE(again.database, database);
    }

    void badServerAddressesAreRefused_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::newRow("password") << "postgresql://u:secret@h/d";
        QTest::newRow("other scheme") << "mysql://u@h/d";
        QTest::newRow("bad port") << "postgresql://u@h:port/d";
        QTest::newRow("parameters") << "postgresql://u@h/d?password=secret";
    }
    void badServerAddressesAreRefused()
    {
        QFETCH(QString, uri);
        try {
            ServerAddress::parse(uri);
            QFAIL("accepted");
        } catch (const DbError& e) {
            QVERIFY2(!e.text().contains(QStringLiteral("secret")), qPrintable(e.text()));
        }
    }

    void classificationViewCarriesTheFormDate()
    {
        TestEnv env;
        const Dialect& d = env.db().dialect();
        env.exec(QStringLiteral(
                     "INSERT INTO shd (送货单号, 客户名称, 日期, 日期2) VALUES ('A1', '出版类', '2024年05月03日', :d)"),
                 {{QStringLiteral(":d"), d.toSqlDate(QDate(2024, 5, 3))}});
        env.exec(QStringLiteral(
            "INSERT INTO shdsp (id, 送货单号, 制作方式, 规格型号, 数量) VALUES (1, 'A1', '晒图', 'A1', 3)"));
        env.exec(QStringLiteral(
            "INSERT INTO shdsp (id, 送货单号, 制作方式, 规格型号, 数量) VALUES (1, 'B9', '晒图', 'A1', 5)"));
        QSqlQuery q = env.db().exec(
            QStringLiteral("SELECT 制作方式, 规格型号, 数量, 日期2 FROM fltjb WHERE 日期2 BETWEEN :a AND :b"),
            {{QStringLiteral(":a"), d.toSqlDate(QDate(2024, 5, 1))},
             {QStringLiteral(":b"), d.toSqlDate(QDate(2024, 5, 3))}});
        QVERIFY(q.next());
        QCOMPARE(q.value(2).toDouble(), 3.0);
        QCOMPARE(d.fromSqlDate(q.value(3)), QDate(2024, 5, 3));
        QVERIFY(!q.next()); // the line without a form has no date and is not counted
    }

    void formNumbersAreUnique()
    {
        TestEnv env;
        env.exec(QStringLiteral("INSERT INTO shd (送货单号) VALUES ('20240500001')"));
        QVERIFY_THROWS_EXCEPTION(DbError,
                                 env.db().exec(QStringLiteral("INSERT INTO shd (送货单号) VALUES ('20240500001')")));
    }

    void checkFindsProblems_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing table") << "DROP TABLE zp"
                                       << "缺少数据表 zp";
        QTest::newRow("missing column") << "ALTER TABLE cust DROP COLUMN 备注"
                                        << "数据表 cust 缺少栏目 备注";
        QTest::newRow("no version") << "DELETE FROM schema_version"
                                    << "不是本程序的数据库";
        QTest::newRow("newer version") << "INSERT INTO schema_version (version) VALUES (9999)"
                                       << "数据库版本 9999";
    }
    void checkFindsProblems()
    {
        QFETCH(QString, damage);
        QFETCH(QString, expected);
        TestEnv env;
        env.exec(damage);
        const QStringList problems = schema::check(env.db());
        QVERIFY2(!problems.isEmpty() && problems.join(QLatin1Char('\n')).contains(expected),
                 qPrintable(problems.join(QLatin1Char('\n'))));
    }

    void foreignFilesAreRefused()
    {
        QTemporaryDir dir;
        // Another program's SQLite file: opens, but is not ours.
        {
            auto other = Database::openSqlite(dir.filePath(QStringLiteral("other.db")));
            other->execRaw(QStringLiteral("CREATE TABLE notes (t TEXT)"));
            QVERIFY(!schema::check(*other).isEmpty());
        }
        // A file that is not a database at all does not even open.
        QFile text(dir.filePath(QStringLiteral("text.mdb")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write(QByteArray(5000, 'x'));
        text.close();
        QVERIFY_THROWS_EXCEPTION(DbError, Database::openSqlite(text.fileName()));
    }

    void badDataFoldersGiveClearMessages()
    {
        QTemporaryDir dir;
        // A folder that cannot be made (a file stands in its way).
        QFile blocker(dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        try {
            datafolder::open(dir.filePath(QStringLiteral("blocker/data")));
            QFAIL("opened a folder below a file");
        } catch (const DbError& e) {
            QVERIFY2(e.text().contains(QStringLiteral("无法创建数据文件夹")), qPrintable(e.text()));
        }
        // A trfp.mdb that is not a database.
        QDir().mkpath(dir.filePath(QStringLiteral("shop")));
        QFile junk(dir.filePath(QStringLiteral("shop/trfp.mdb")));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(4096, 'j'));
        junk.close();
        try {
            datafolder::open(dir.filePath(QStringLiteral("shop")));
            QFAIL("opened a file that is not a database");
        } catch (const DbError& e) {
            QVERIFY2(e.text().startsWith(QStringLiteral("无法打开数据库")), qPrintable(e.text()));
        }
    }

    void transactionRollsBackUnlessCommitted()
    {
        TestEnv env;
        {
            Transaction tx(env.db());
            env.exec(QStringLiteral("INSERT INTO cust (fatherId, 客户名称) VALUES (0, 'x')"));
        }
        QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM cust")).toInt(), 0);
        {
            Transaction tx(env.db());
            env.exec(QStringLiteral("INSERT INTO cust (fatherId, 客户名称) VALUES (0, 'x')"));
            tx.commit();
        }
        QCOMPARE(env.scalar(QStringLiteral("SELECT COUNT(*) FROM cust")).toInt(), 1);
    }

    void likePatternsTakeTypedTextLiterally()
    {
        TestEnv env;
        for (const char* n : {"100%完成", "100元", "a_b", "axb"})
            env.exec(QStringLiteral("INSERT INTO cust (fatherId, 客户名称) VALUES (0, :n)"),
                     {{QStringLiteral(":n"), QString::fromUtf8(n)}});
        auto count = [&](const QString& typed) {
            return env
                .scalar(QStringLiteral("SELECT COUNT(*) FROM cust WHERE 客户名称 LIKE :p") +
                            Dialect::likeEscapeClause(),
                        {{QStringLiteral(":p"), Dialect::containsPattern(typed)}})
                .toInt();
        };
        QCOMPARE(count(QStringLiteral("%")), 1);
        QCOMPARE(count(QStringLiteral("_")), 1);
        QCOMPARE(count(QStringLiteral("100")), 2);
        QCOMPARE(count(QString()), 4);
    }

    void passwordsAreHashed()
    {
        const QString stored = passwords::hashForStorage(QStringLiteral("  秘密abc "));
        QVERIFY(passwords::isHash(stored));
        QVERIFY(!stored.contains(QStringLiteral("秘密")));
        QVERIFY(passwords::matches(stored, QStringLiteral("秘密abc")));
        QVERIFY(passwords::matches(stored, QStringLiteral(" 秘密abc  ")));
        QVERIFY(!passwords::matches(stored, QStringLiteral("秘密ABC")));
        QCOMPARE(passwords::hashForStorage(QStringLiteral("   ")), QString());
        QVERIFY(passwords::matches(QString(), QStringLiteral(" ")));
        QVERIFY(!passwords::matches(QString(), QStringLiteral("x")));
        // A value in the clear is never accepted as a password.
        QVERIFY(!passwords::matches(QStringLiteral("abc"), QStringLiteral("abc")));
    }
};

QTEST_GUILESS_MAIN(TestSchema)
#include "test_schema.moc"
