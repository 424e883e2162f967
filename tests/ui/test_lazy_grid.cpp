/*
 * Tests that a DataGrid over a LazyQueryModel reads rows page by page and sorts by asking the
 * database again. The first test shows the grid and checks that only one page is read. It then
 * jumps to the last row and checks that few pages are read, and scrolls through many rows to check
 * that the cache stays bounded. The second test clicks a column title twice, checks the ascending
 * and then descending order the model reads back, and checks that the grid's columns survive the
 * new query. Both tests only read the fixture database, which initTestCase opens once.
 */
#include "common/ScriptedDialogs.h"
#include "data/Database.h"
#include "models/LazyFormsTable.h"
#include "models/LazyQueryModel.h"
#include "ui/DataGrid.h"

#include <QHeaderView>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

using lazyfixture::kRows;

// The data grid over a lazy query model: it reads only the pages it shows and
// sorts through the database.
class TestLazyGrid : public QObject {
    Q_OBJECT
private:
    // Shared by both tests and opened once in initTestCase; neither test writes to it.
    lazyfixture::FormsDatabase m_forms;

    static LazyQueryModel::Query listQuery() { return lazyfixture::listQuery(); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_forms.open()); }

    void viewFetchesOnlyWhatIsVisible()
    {
        ScriptedDialogs dialogs;
        DataGrid grid(dialogs);
        LazyQueryModel m(*m_forms.db);
        m.setKeyColumn(QStringLiteral("id"));
        grid.setColumns({GridColumn::text(QStringLiteral("单号")), GridColumn::integer(QStringLiteral("grp")),
                         GridColumn::number(QStringLiteral("金额"), {}, 80, 2)});
        grid.setModel(&m);
        m.setQuery(listQuery());
        grid.resize(400, 300);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        // grab() forces a paint, which makes the view ask the model for the visible rows;
        // pagesFetched is only meaningful after it.
        grid.grab();
        // After the first paint, only the page holding the visible rows has been read, not the
        // whole result.
        QCOMPARE(m.pagesFetched(), 1);
        QCOMPARE(grid.visibleFields(), (QStringList{u"单号"_s, u"grp"_s, u"金额"_s}));

        grid.view()->scrollToBottom();
        grid.grab();
        // Jumping to the bottom reads the pages around the last row but none in between: at most
        // three pages, counting the first.
        QVERIFY(m.pagesFetched() <= 3);
        QCOMPARE(m.value(kRows - 1, QStringLiteral("grp")).toInt(), 999);
        grid.setCurrentCell(kRows - 1);
        QCOMPARE(grid.displayText(kRows - 1, QStringLiteral("grp")), QStringLiteral("999"));

        // Paging through a long stretch keeps the cache small.
        for (int row = 0; row < 20000; row += 500) {
            // Visits every 500th row up to 20000, which is 40 stops, painting at each so that
            // every stop may read a new page.
            grid.view()->scrollTo(m.index(row, 1));
            grid.grab();
        }
        // Bounds the cache at 8 pages of 200 rows, so pages left behind must be dropped rather
        // than kept.
        QVERIFY(m.cachedRows() <= 8 * 200);
    }

    void titleSortRequeries()
    {
        ScriptedDialogs dialogs;
        DataGrid grid(dialogs);
        LazyQueryModel m(*m_forms.db);
        m.setKeyColumn(QStringLiteral("id"));
        grid.setColumns({GridColumn::text(QStringLiteral("单号")), GridColumn::number(QStringLiteral("金额"))});
        grid.setModel(&m);
        m.setQuery(listQuery());
        grid.resize(400, 300);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QHeaderView* header = grid.view()->horizontalHeader();
        // The click point is 10 pixels inside the 金额 section's left edge, at half the header's
        // height, so it hits the title and not a section border.
        const int c = grid.modelColumn(QStringLiteral("金额"));
        const QPoint title(header->sectionViewportPosition(c) + 10, header->height() / 2);
        const int before = m.pagesFetched();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, title);
        // The first click sorts 金额 ascending, which puts id 1 first; the second click reverses it,
        // which puts id kRows first.
        QCOMPARE(m.value(0, QStringLiteral("id")).toInt(), 1);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, title);
        QCOMPARE(m.value(0, QStringLiteral("id")).toInt(), kRows);
        QCOMPARE(m.rowCount(), kRows);
        QVERIFY(m.pagesFetched() > before);
        QCOMPARE(grid.visibleFields(), (QStringList{u"单号"_s, u"金额"_s})); // columns survive the new query
        QCOMPARE(m.headerData(c, Qt::Horizontal).toString(), QStringLiteral("金额"));
        m.resetOrder();
        // resetOrder drops the header sort and returns the rows to the query's own order, whose
        // first row has grp 0.
        QCOMPARE(m.value(0, QStringLiteral("grp")).toInt(), 0);
    }
};

QTEST_MAIN(TestLazyGrid)
#include "test_lazy_grid.moc"
