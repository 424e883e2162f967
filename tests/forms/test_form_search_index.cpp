#include "common/FormsFixture.h"

#include "data/FormTextIndex.h"
#include "data/PickLists.h"
#include "data/Schema.h"
#include "forms/FormRecordsQuery.h"

#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace formsfixture;

namespace {

// Characters of the random forms and terms: Chinese, Latin letters of both
// cases, digits, a space and the two wildcards.
const QString kAlphabet = u"红大桥楼工程院设计aAbBzZ0125 %_"_s;

QString randomText(QRandomGenerator& rnd, int minLength, int maxLength)
{
    const int n = minLength + rnd.bounded(maxLength - minLength + 1);
    QString s;
    for (int i = 0; i < n; ++i)
        s += kAlphabet[rnd.bounded(kAlphabet.size())];
    return s;
}

// A value of a free-text column: mostly short texts, sometimes empty or NULL.
QVariant randomValue(QRandomGenerator& rnd)
{
    const int k = rnd.bounded(10);
    if (k == 0)
        return QVariant(QMetaType(QMetaType::QString));
    if (k == 1)
        return QString();
    return randomText(rnd, 1, 8);
}

QVariantMap randomForm(QRandomGenerator& rnd, int i)
{
    QVariantMap v;
    v.insert(u"送货单号"_s, u"N%1"_s.arg(i, 5, 10, QLatin1Char('0')));
    const QDate day = QDate(2024, 1, 1).addDays(rnd.bounded(366));
    v.insert(u"日期2"_s, day);
    v.insert(u"日期"_s, rnd.bounded(5) ? QVariant(day.toString(u"yyyy年MM月dd日"_s)) : randomValue(rnd));
    for (const QString& c : formtextindex::columns())
        if (c != u"日期"_s && c != u"送货单号"_s)
            v.insert(c, randomValue(rnd));
    v.insert(u"总金额"_s, rnd.bounded(100000) / 100.0);
    return v;
}

RecordsFilter randomFilter(QRandomGenerator& rnd)
{
    RecordsFilter f;
    f.freeText = randomText(rnd, 1, 6);
    if (rnd.bounded(4) == 0) {
        const QDate from = QDate(2024, 1, 1).addDays(rnd.bounded(366));
        f.startDate = from.toString(u"yyyy/M/d"_s);
        f.endDate = from.addDays(rnd.bounded(120)).toString(u"yyyy/M/d"_s);
    }
    QString* picks[] = {&f.projectName, &f.clientUnit, &f.state, &f.signedBackBy, &f.issuedBy};
    for (QString* p : picks)
        if (rnd.bounded(6) == 0)
            *p = randomText(rnd, 1, 2);
    return f;
}

QStringList numbers(const Database& db, const FormRecordsQuery& q)
{
    QStringList out;
    for (const QVariantMap& r : q.page(db, 1000000, 0, {u"送货单号"_s}))
        out << r.value(u"送货单号"_s).toString();
    return out;
}

// Writes of forms as the program makes them: each inside a transaction with
// the index kept.
void changeForm(TestEnv& env, const QString& number, const QVariantMap& values)
{
    Transaction tx(env.db());
    const formtextindex::FormIndexWrite index(env.db(), number);
    QStringList sets;
    SqlParams params{{u":sno"_s, number}};
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        sets << u"%1 = :c%2"_s.arg(it.key()).arg(sets.size());
        params.emplace_back(u":c%1"_s.arg(sets.size() - 1), it.value());
    }
    env.db().exec(u"UPDATE shd SET %1 WHERE 送货单号 = :sno"_s.arg(sets.join(u", "_s)), params);
    index.apply();
    tx.commit();
}

void deleteForm(TestEnv& env, const QString& number)
{
    Transaction tx(env.db());
    const formtextindex::FormIndexWrite index(env.db(), number);
    env.db().exec(u"DELETE FROM shd WHERE 送货单号 = :sno"_s, {{u":sno"_s, number}});
    index.apply();
    tx.commit();
}

// What the index holds once built anew from the forms.
QStringList rebuiltIndexRows(TestEnv& env)
{
    Transaction tx(env.db());
    formtextindex::rebuild(env.db());
    tx.commit();
    return indexRows(env.db());
}

} // namespace

class TestFormSearchIndex : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Random forms and random searches: the search through the index lists
    // exactly the rows, count and sum of the plain LIKE search, also after
    // forms were changed and deleted; and the index kept by the writes is the
    // one built anew from the forms.
    void indexedSearchEqualsPlainSearch()
    {
        TestEnv env;
        QRandomGenerator rnd(20240517);
        const int forms = env.db().dialect().name() == u"sqlite"_s ? 2000 : 500;
        {
            Transaction tx(env.db());
            for (int i = 0; i < forms; ++i)
                addForm(env, randomForm(rnd, i));
            tx.commit();
        }
        for (int i = 0; i < forms / 10; ++i) {
            const QString number = u"N%1"_s.arg(rnd.bounded(forms), 5, 10, QLatin1Char('0'));
            if (rnd.bounded(5) == 0) {
                deleteForm(env, number);
                continue;
            }
            QVariantMap v = randomForm(rnd, 0);
            v.remove(u"送货单号"_s);
            changeForm(env, number, v);
        }
        int served = 0;
        const int searches = env.db().dialect().name() == u"sqlite"_s ? 1000 : 300;
        for (int i = 0; i < searches; ++i) {
            const RecordsFilter f = randomFilter(rnd);
            const FormRecordsQuery plain = FormRecordsQuery::search(env.db().dialect(), f);
            const FormRecordsQuery indexed = FormRecordsQuery::search(env.db(), f);
            served += indexed.where().contains(u"shd_gram"_s);
            const auto a = plain.totals(env.db());
            const auto b = indexed.totals(env.db());
            QVERIFY2(a.count == b.count && qFuzzyCompare(1.0 + a.total, 1.0 + b.total),
                     qPrintable(u"“%1”: %2 forms, %3 by the index"_s.arg(f.freeText).arg(a.count).arg(b.count)));
            if (i % 5 == 0)
                QCOMPARE(numbers(env.db(), indexed), numbers(env.db(), plain));
        }
        // Most terms are served by the index (the others hold only wildcards).
        QVERIFY(served > searches / 2);

        const QStringList kept = formsfixture::indexRows(env.db());
        QCOMPARE(kept, rebuiltIndexRows(env));
    }

    // Terms the index cannot serve fall back to the comparison alone.
    void termsTheIndexCannotServe_data()
    {
        QTest::addColumn<QString>("term");
        QTest::newRow("wildcards only") << u"%_"_s;
        QTest::newRow("letter with cases beyond ASCII") << u"É"_s;
    }
    void termsTheIndexCannotServe()
    {
        QFETCH(QString, term);
        TestEnv env;
        QVERIFY(!formtextindex::condition(env.db(), term));
    }

    // The pick lists of the records filters come from the kept lists, in
    // the order and with the values of a DISTINCT over the forms.
    void pickListsAreTheDistinctValues()
    {
        TestEnv env;
        QRandomGenerator rnd(7);
        for (int i = 0; i < 200; ++i)
            addForm(env, randomForm(rnd, i));
        for (int i = 0; i < 50; ++i)
            deleteForm(env, u"N%1"_s.arg(rnd.bounded(200), 5, 10, QLatin1Char('0')));
        for (const QString& c : formtextindex::pickColumns()) {
            QStringList distinct;
            QSqlQuery q =
                env.db().exec(u"SELECT DISTINCT %1 FROM shd WHERE %1 IS NOT NULL AND %1 <> '' ORDER BY %1"_s.arg(c));
            while (q.next())
                distinct << q.value(0).toString();
            QCOMPARE(PickLists(env.db()).formValues(c), distinct);
        }
    }

    // A database with forms from before the index: the migration builds it in
    // committed batches; one stopped after its first batch goes on from there
    // and ends with the index a build in one go gives.
    void migrationBuildsTheIndexAndResumes()
    {
        TestEnv env;
        env.db().execRaw(
            u"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 4500) "
            "INSERT INTO shd (送货单号, 客户名称, 工程名称, 状态, 总金额) "
            "SELECT 'M' || CAST(100000 + x AS VARCHAR(10)), '出版类', '大楼' || CAST(x % 97 AS VARCHAR(10)), "
            "'未打印', 2.0 FROM c"_s);
        for (const QString& t : {u"shd_gram_bits"_s, u"shd_gram_byte"_s, u"shd_gram_bit"_s, u"shd_gram_form"_s,
                                 u"shd_pick"_s, u"shd_gram_total"_s, u"shd_gram_build"_s})
            env.db().execRaw(u"DROP TABLE %1"_s.arg(t));
        env.db().execRaw(u"DELETE FROM schema_version WHERE version >= 4"_s);
        QCOMPARE(schema::storedVersion(env.db()), 3);

        struct Stopped {};
        std::vector<qint64> seen;
        try {
            schema::migrate(env.db(), [&](int version, qint64 done, qint64 total) {
                QCOMPARE(version, 4);
                QCOMPARE(total, 4500);
                seen.push_back(done);
                throw Stopped{};
            });
            QFAIL("the migration was not stopped");
        } catch (const Stopped&) {
        }
        QCOMPARE(seen, std::vector<qint64>{formtextindex::kBuildBatch});
        QCOMPARE(schema::storedVersion(env.db()), 3);

        seen.clear();
        schema::migrate(env.db(), [&](int, qint64 done, qint64) { seen.push_back(done); });
        QCOMPARE(seen, (std::vector<qint64>{2 * formtextindex::kBuildBatch, 4500, 4500}));
        QCOMPARE(schema::storedVersion(env.db()), schema::currentVersion());
        QVERIFY(schema::check(env.db()).isEmpty());

        const QStringList built = formsfixture::indexRows(env.db());
        QCOMPARE(built, rebuiltIndexRows(env));
        RecordsFilter f;
        f.freeText = u"楼9"_s;
        QCOMPARE(FormRecordsQuery::search(env.db(), f).totals(env.db()).count,
                 FormRecordsQuery::search(env.db().dialect(), f).totals(env.db()).count);
    }

    // A database whose index has the earlier layout, a row per piece and
    // form, gets the bitmaps built anew when it is opened.
    void migrationReplacesTheEarlierLayout()
    {
        TestEnv env;
        env.db().execRaw(
            u"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 300) "
            "INSERT INTO shd (送货单号, 客户名称, 工程名称, 状态, 总金额) "
            "SELECT 'M' || CAST(100000 + x AS VARCHAR(10)), '出版类', '大楼' || CAST(x % 97 AS VARCHAR(10)), "
            "'未打印', 2.0 FROM c"_s);
        for (const QString& t :
             {u"shd_gram_bits"_s, u"shd_gram_byte"_s, u"shd_gram_bit"_s, u"shd_gram_form"_s, u"shd_gram_total"_s})
            env.db().execRaw(u"DROP TABLE %1"_s.arg(t));
        env.db().execRaw(u"CREATE TABLE shd_gram (gram VARCHAR(8) NOT NULL, 送货单号 VARCHAR(50) NOT NULL, "
                         "PRIMARY KEY (gram, 送货单号))"_s);
        env.db().execRaw(u"CREATE TABLE shd_gram_total (gram VARCHAR(8) NOT NULL PRIMARY KEY, forms BIGINT NOT NULL, "
                         "amounts BIGINT NOT NULL, cents BIGINT NOT NULL)"_s);
        env.db().execRaw(u"INSERT INTO shd_gram (gram, 送货单号) VALUES ('楼', 'M100001')"_s);
        env.db().execRaw(u"DELETE FROM schema_version WHERE version >= 6"_s);
        QCOMPARE(schema::storedVersion(env.db()), 5);

        std::vector<std::pair<int, qint64>> seen;
        schema::migrate(env.db(), [&](int version, qint64 done, qint64) { seen.emplace_back(version, done); });
        QCOMPARE(seen, (std::vector<std::pair<int, qint64>>{{6, 300}, {6, 300}}));
        QVERIFY(!env.db().connection().tables().contains(u"shd_gram"_s));
        QVERIFY(schema::check(env.db()).isEmpty());
        const QStringList built = formsfixture::indexRows(env.db());
        QCOMPARE(built, rebuiltIndexRows(env));
        QVERIFY(built.contains(u"楼|M100300"_s));
    }
};

QTEST_GUILESS_MAIN(TestFormSearchIndex)
#include "test_form_search_index.moc"
