/*
 * Tests LazyQueryModel against the forms table that FormsDatabase fills once in initTestCase.
 * Every test builds its own model and sets the key column and, where needed, aggregates, page
 * size, cache size or background counting before setting a query. It then reads rows through
 * value(). Expected row orders come from groupOf, which repeats the SQL grp expression, so sorting
 * ids by group and then id gives the full order. Background-count tests wait with QTRY_ macros for
 * countKnown and watch modelReset, rowsInserted, countReady and fetchFailed with signal spies.
 */
#include "LazyFormsTable.h"
#include "data/Database.h"
#include "models/GridColumn.h"
#include "models/LazyQueryModel.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

using lazyfixture::groupOf;
using lazyfixture::kRows;

class TestLazyQueryModel : public QObject {
    Q_OBJECT
private:
    // One table for the whole test case; no test writes to it, so tests can share it.
    lazyfixture::FormsDatabase m_forms;

    static LazyQueryModel::Query listQuery() { return lazyfixture::listQuery(); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_forms.open()); }

    void countsAndReadsOnePage()
    {
        LazyQueryModel m(*m_forms.db);
        m.setKeyColumn(QStringLiteral("id"));
        m.setQuery(listQuery());
        // Without background counting, setQuery knows the full count at once yet has read only one
        // page.
        QCOMPARE(m.rowCount(), kRows);
        QCOMPARE(m.pagesFetched(), 1);
        QCOMPARE(m.fieldNames(), (QStringList{u"id"_s, u"单号"_s, u"grp"_s, u"金额"_s, u"名称"_s}));
        QCOMPARE(m.headerData(1, Qt::Horizontal, FieldNameRole).toString(), QStringLiteral("单号"));
        // Row 0 is in group 0: groupOf(1000) = 7919000 % 1000 = 0, and since 7919 shares no factor
        // with 1000, only multiples of 1000 land in group 0.
        QCOMPARE(m.value(0, QStringLiteral("grp")).toInt(), 0);
        // By default one page of 200 rows is cached.
        QCOMPARE(m.cachedRows(), 200);
        // SUM(金额) over x / 100 for x = 1..100000 is 100000 × 100001 / 2 / 100 = 50000500. It is
        // read on demand because no aggregates were named.
        QCOMPARE(m.aggregate(QStringLiteral("SUM(金额)")).toDouble(), (double(kRows) * (kRows + 1) / 2) / 100.0);
    }

    // Aggregates named beforehand come with the count and follow a new filter;
    // others are still read on demand.
    void aggregatesComeWithTheCount()
    {
        LazyQueryModel m(*m_forms.db);
        m.setKeyColumn(QStringLiteral("id"));
        m.setAggregates({QStringLiteral("SUM(金额)"), QStringLiteral("MAX(grp)")});
        LazyQueryModel::Query q = listQuery();
        q.where = QStringLiteral("id <= :last");
        q.params = {{QStringLiteral(":last"), 200}};
        m.setQuery(q);
        QCOMPARE(m.rowCount(), 200);
        // Ids 1..200 sum to 20100, which divided by 100 is 201.
        QCOMPARE(m.aggregate(QStringLiteral("SUM(金额)")).toDouble(), 201.0);
        QCOMPARE(m.aggregate(QStringLiteral("MAX(grp)")).toInt(),
                 m_forms.db->scalar(QStringLiteral("SELECT MAX(grp) FROM forms WHERE id <= 200")).toInt());
        // MIN(id) was not named beforehand, yet it is still computed under the current filter.
        QCOMPARE(m.aggregate(QStringLiteral("MIN(id)")).toInt(), 1);
        q.params = {{QStringLiteral(":last"), 0}};
        m.setQuery(q);
        QCOMPARE(m.rowCount(), 0);
        // No row matches :last = 0, and SQL SUM over no rows is NULL, so the aggregate is a null
        // QVariant.
        QVERIFY(m.aggregate(QStringLiteral("SUM(金额)")).isNull());
        q.where = QStringLiteral("nonsense = 1");
        // An unknown column makes setQuery throw DbError, and a later aggregate call throws too.
        QVERIFY_THROWS_EXCEPTION(DbError, m.setQuery(q));
        QVERIFY_THROWS_EXCEPTION(DbError, m.aggregate(QStringLiteral("SUM(金额)")));
    }

    // Rows at page edges and around the middle, where reading switches to the
    // reversed order, are the rows a full ordered query gives.
    void pagesAgreeWithTheFullOrder()
    {
        // Sorting by groupOf and then id reproduces ORDER BY grp with the id key breaking ties;
        // ids[row] is the expected id at each row.
        std::vector<int> ids(kRows);
        for (int i = 0; i < kRows; ++i)
            ids[i] = i + 1;
        std::sort(ids.begin(), ids.end(),
                  [](int a, int b) { return groupOf(a) != groupOf(b) ? groupOf(a) < groupOf(b) : a < b; });
        LazyQueryModel m(*m_forms.db);
        m.setKeyColumn(QStringLiteral("id"));
        m.setPageSize(128);
        m.setCachePages(3);
        m.setQuery(listQuery());
        // With pages of 128, rows 127/128 straddle a page edge. Counted from the far end, 100000 −
        // 128 = 99872 starts the last page, so rows 99871/99872 straddle an edge there too.
        for (int row : {0, 127, 128, 49999, 50000, 50001, 50047, 99871, 99872, 99999, 12345, 77777}) {
            QCOMPARE(m.value(row, QStringLiteral("id")).toInt(), ids[row]);
        }
        // However widely the reads are spread, the cache holds at most three pages of 128 rows,
        // 384 rows.
        QVERIFY(m.cachedRows() <= 3 * 128);
        // Descending by a title, the same through the other end.
        m.sort(m.fieldIndex(QStringLiteral("grp")), Qt::DescendingOrder);
        // Descending order reverses the whole list, so ties within a group are ordered by id
        // descending as well.
        std::reverse(ids.begin(), ids.end());
        for (int row : {0, 1, 50000, 99999})
            QCOMPARE(m.value(row, QStringLiteral("id")).toInt(), ids[row]);
    }

    void filterWithBoundParameters_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("count");
        // Every thousandth name is O'Brien 5%, giving 100 rows. No other name has a percent sign,
        // so an escaped % matches only those.
        QTest::newRow("quote and percent taken literally") << "O'Brien 5%" << kRows / 1000;
        QTest::newRow("percent alone matches only itself") << "%" << kRows / 1000;
        // 设计院 names end in x % 10, so x % 10 = 3 gives 10000 rows. Multiples of 1000 end in 0, so
        // they never overlap with this set.
        QTest::newRow("chinese") << "设计院3" << kRows / 10;
        QTest::newRow("nothing") << "没有" << 0;
    }
    void filterWithBoundParameters()
    {
        QFETCH(QString, typed);
        QFETCH(int, count);
        LazyQueryModel m(*m_forms.db);
        m.setKeyColumn(QStringLiteral("id"));
        LazyQueryModel::Query q = listQuery();
        // The escape clause and containsPattern make LIKE treat % and quote literally, and the
        // text goes in as a bound parameter.
        q.where = QStringLiteral("名称 LIKE :mc") + Dialect::likeEscapeClause();
        q.params = {{QStringLiteral(":mc"), Dialect::containsPattern(typed)}};
        m.setQuery(q);
        QCOMPARE(m.rowCount(), count);
        if (count > 0)
            QVERIFY(m.value(count - 1, QStringLiteral("名称")).toString().contains(typed));
        // One row past the end returns an invalid QVariant.
        QCOMPARE(m.value(count, QStringLiteral("名称")), QVariant());
    }

    void findsRowsByKey()
    {
        LazyQueryModel m(*m_forms.db);
        m.setKeyColumn(QStringLiteral("id"));
        m.setQuery(listQuery());
        const int firstId = m.value(5, QStringLiteral("id")).toInt();
        // Row 5 lies in the page already read; id 54321 lies beyond it and must be located through
        // the database.
        QCOMPARE(m.findRow(firstId), 5); // from the cache
        const int farId = 54321;
        const int row = m.findRow(farId); // through the database
        QVERIFY(row > 200);
        QCOMPARE(m.value(row, QStringLiteral("id")).toInt(), farId);
        QCOMPARE(m.findRow(kRows + 1), -1);
    }

    void badQueryLeavesAnEmptyModel()
    {
        LazyQueryModel m(*m_forms.db);
        m.setQuery(listQuery());
        LazyQueryModel::Query q = listQuery();
        q.from = QStringLiteral("no_such_table");
        QVERIFY_THROWS_EXCEPTION(DbError, m.setQuery(q));
        // After a failed setQuery, the earlier good query does not remain: the model is empty.
        QCOMPARE(m.rowCount(), 0);
        QCOMPARE(m.data(m.index(0, 0)), QVariant());
    }

    // Counting in the background: the first page at once, then the other rows
    // are inserted (no reset) together with the aggregates.
    void backgroundCountInsertsTheRows()
    {
        LazyQueryModel m(*m_forms.db);
        m.setKeyColumn(QStringLiteral("id"));
        m.setBackgroundCount(true);
        m.setAggregates({QStringLiteral("SUM(金额)")});
        QSignalSpy resets(&m, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
        QSignalSpy ready(&m, &LazyQueryModel::countReady);
        m.setQuery(listQuery());
        // setQuery resets once. When the count arrives it only inserts rows, so this stays 1.
        QCOMPARE(resets.count(), 1);
        QVERIFY(!m.countKnown());
        QCOMPARE(m.rowCount(), 200);
        QCOMPARE(m.value(0, QStringLiteral("grp")).toInt(), 0);
        QCOMPARE(m.aggregate(QStringLiteral("SUM(金额)")), QVariant()); // not yet
        QTRY_VERIFY(m.countKnown());
        QCOMPARE(ready.count(), 1);
        QCOMPARE(resets.count(), 1);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted[0][1].toInt(), 200);
        // The inserted range runs from row 200, after the first page, to kRows − 1.
        QCOMPARE(inserted[0][2].toInt(), kRows - 1);
        QCOMPARE(m.rowCount(), kRows);
        QCOMPARE(m.aggregate(QStringLiteral("SUM(金额)")).toDouble(), (double(kRows) * (kRows + 1) / 2) / 100.0);
        QCOMPARE(m.pagesFetched(), 1);
        // The rows past the first page come in the full order, the last from the other end.
        QCOMPARE(m.value(kRows - 1, QStringLiteral("grp")).toInt(), 999);
        // Each group holds 100000 / 1000 = 100 rows, so rows 200..299 are group 2.
        QCOMPARE(m.value(250, QStringLiteral("grp")).toInt(), 2);
    }

    // While counting, the view reaching the end of the known rows lists the next page.
    void scrollingOnWhileCounting()
    {
        LazyQueryModel m(*m_forms.db);
        m.setKeyColumn(QStringLiteral("id"));
        m.setBackgroundCount(true);
        QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
        m.setQuery(listQuery());
        // While the count is unknown, each fetchMore lists one more page of 200: 200, then 400,
        // then 600.
        QVERIFY(m.canFetchMore({}));
        m.fetchMore({});
        m.fetchMore({});
        QCOMPARE(m.rowCount(), 600);
        QCOMPARE(inserted.count(), 2);
        QTRY_VERIFY(m.countKnown());
        QVERIFY(!m.canFetchMore({}));
        QCOMPARE(m.rowCount(), kRows);
        QCOMPARE(inserted.count(), 3);
        // The arriving count adds the remaining rows after the 600 already listed, in one further
        // insertion.
        QCOMPARE(inserted.last()[1].toInt(), 600);
        // A model with no background counting serves as the reference for rows on both sides of
        // the fetched page edges.
        LazyQueryModel all(*m_forms.db);
        all.setKeyColumn(QStringLiteral("id"));
        all.setQuery(listQuery());
        for (int row : {199, 200, 450, 599, 600})
            QCOMPARE(m.value(row, QStringLiteral("id")), all.value(row, QStringLiteral("id")));
    }

    void newerQueryDropsTheOlderCount()
    {
        LazyQueryModel m(*m_forms.db);
        m.setBackgroundCount(true);
        QSignalSpy ready(&m, &LazyQueryModel::countReady);
        m.setQuery(listQuery());
        LazyQueryModel::Query q = listQuery();
        q.where = QStringLiteral("grp < :g");
        q.params = {{QStringLiteral(":g"), 10}};
        // The second query replaces the first before its count arrives. grp < 10 covers 10 groups
        // × 100 = 1000 rows.
        m.setQuery(q);
        QTRY_VERIFY(m.countKnown());
        QCOMPARE(m.rowCount(), kRows / 100);
        // Waits long enough for a stale count to arrive; countReady must still be 1.
        QTest::qWait(100);
        QCOMPARE(ready.count(), 1);
        QCOMPARE(m.rowCount(), kRows / 100);
        // A title sort orders the same rows: their count stays.
        m.sort(m.fieldIndex(QStringLiteral("grp")), Qt::DescendingOrder);
        QVERIFY(m.countKnown());
        QCOMPARE(m.rowCount(), kRows / 100);
        QCOMPARE(m.value(kRows / 100 - 1, QStringLiteral("grp")).toInt(), 0);
        // Sorted descending, the 1000 rows run from group 9 down to group 0.
        QCOMPARE(m.value(0, QStringLiteral("grp")).toInt(), 9);
        // Going away while counting.
        m.setQuery(listQuery());
        // A new query while counting clears the known count again.
        QVERIFY(!m.countKnown());
    }

    // Up to one page the count is known at once, and so are the aggregates.
    void smallResultHasTheCountAtOnce_data()
    {
        QTest::addColumn<int>("last");
        // Results of 0, 150 and 200 rows all fit in one page of 200, so reading that page already
        // gives the count.
        QTest::newRow("none") << 0;
        QTest::newRow("some") << 150;
        QTest::newRow("one full page") << 200;
    }
    void smallResultHasTheCountAtOnce()
    {
        QFETCH(int, last);
        LazyQueryModel m(*m_forms.db);
        m.setKeyColumn(QStringLiteral("id"));
        m.setBackgroundCount(true);
        m.setAggregates({QStringLiteral("SUM(金额)"), QStringLiteral("COUNT(名称)")});
        QSignalSpy ready(&m, &LazyQueryModel::countReady);
        LazyQueryModel::Query q = listQuery();
        q.where = QStringLiteral("id <= :last");
        q.params = {{QStringLiteral(":last"), last}};
        m.setQuery(q);
        QVERIFY(m.countKnown());
        QCOMPARE(m.rowCount(), last);
        QCOMPARE(m.aggregate(QStringLiteral("COUNT(名称)")).toInt(), last);
        // For 150 rows the sum is 150 × 151 / 2 / 100 = 113.25. COUNT(名称) equals last because
        // every name is set.
        QCOMPARE(m.aggregate(QStringLiteral("SUM(金额)")).toDouble(), (double(last) * (last + 1) / 2) / 100.0);
        // No countReady signal is sent when the count comes with the first page.
        QCOMPARE(ready.count(), 0);
    }

    void backgroundCountFailureIsReported()
    {
        LazyQueryModel m(*m_forms.db);
        m.setBackgroundCount(true);
        // An unknown function fails only in the background query that computes the count and
        // aggregates.
        m.setAggregates({QStringLiteral("no_such_function(金额)")});
        QSignalSpy failed(&m, &LazyQueryModel::fetchFailed);
        m.setQuery(listQuery());
        QCOMPARE(m.rowCount(), 200); // the first page does not need the aggregate
        QTRY_COMPARE(failed.count(), 1);
        QVERIFY(failed[0][0].toString().contains(QStringLiteral("no_such_function")));
        QVERIFY(m.countKnown());
        // After the failure the count is marked known, but no rows are added past the first page.
        QCOMPARE(m.rowCount(), 200);
    }

    // A record beyond the rows known so far: findRow counts at once.
    void findRowWhileCounting()
    {
        LazyQueryModel m(*m_forms.db);
        m.setKeyColumn(QStringLiteral("id"));
        m.setBackgroundCount(true);
        QSignalSpy ready(&m, &LazyQueryModel::countReady);
        m.setQuery(listQuery());
        // An id beyond the rows known so far makes findRow count at once and send countReady
        // itself.
        const int row = m.findRow(54321);
        QVERIFY(m.countKnown());
        QCOMPARE(m.rowCount(), kRows);
        QCOMPARE(m.value(row, QStringLiteral("id")).toInt(), 54321);
        QCOMPARE(ready.count(), 1);
        // The background count started by setQuery must not send a second countReady.
        QTest::qWait(50);
        QCOMPARE(ready.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestLazyQueryModel)
#include "test_lazyquerymodel.moc"
