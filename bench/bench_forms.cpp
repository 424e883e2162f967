// Approval forms at shop scale and beyond: the records tab over 100,000 and
// 1,000,000 issued forms (three lines each), and issuing one form of 50 lines.
// Each figure stands beside the same statement run raw on SQLite in the same run.
//
//   bench_forms [FORMS...]       default: 100000 1000000
// The databases are generated once under the temp folder and reused.

#include "BenchSupport.h"
#include "FormsData.h"

#include "data/Clock.h"
#include "data/CompanyTable.h"
#include "data/Database.h"
#include "data/FormTextIndex.h"
#include "data/Numbering.h"
#include "data/PickLists.h"
#include "data/Schema.h"
#include "forms/FormIssuer.h"
#include "forms/FormRecordsQuery.h"
#include "forms/widgets/FormRecordsPanel.h"
#include "models/LazyQueryModel.h"
#include "session/DataFolder.h"
#include "session/Session.h"
#include "session/SilentDialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QSqlQuery>
#include <QThread>

#include <sqlite3.h>

#include <cstdio>

namespace {

using formsdata::rawExec;
using formsdata::rawRun;

// Rows of one page, used as the LIMIT both for the program's page calls and for the raw page SQL,
// so that both sides read the same number of rows.
const int kPage = 60; // rows of one screen

// Reads the resident set size from /proc/self/status: a line such as "VmRSS:   123456 kB" loses
// its first six characters, is trimmed and split on spaces, and the first token gives 123456.
// Returns 0 when the file cannot be opened or has no such line, which the memory ratio at the end
// guards against.
long rssKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& l : f.readAll().split('\n'))
        if (l.startsWith("VmRSS:"))
            return l.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// The first screen of a list: its footer (count and sum) and one page.
double firstScreen(const Database& db, const FormRecordsQuery& q, int runs)
{
    // One run asks for the footer totals and then the first page at offset 0, in that order, as
    // the records tab does on opening.
    return bench::medianMs(runs, [&] {
        q.totals(db);
        q.page(db, kPage, 0);
    });
}

// Runs the SQL text that the same query object builds (its count SQL, and its select SQL with the
// dialect's LIMIT/OFFSET for one page) straight on the sqlite3 handle. Only the layer above SQLite
// differs between this figure and firstScreen.
double rawFirstScreen(sqlite3* h, const FormRecordsQuery& q, const Dialect& d, int runs)
{
    return bench::medianMs(runs, [&] {
        rawRun(h, q.countSql(), q.params());
        rawRun(h, q.selectSql() + d.limitOffset(kPage, 0), q.params());
    });
}

// Removes the forms that the raw baseline of issuing wrote past the program.
void removeRawForms(const Database& db)
{
    // Deletes lines (shdsp) before headers (shd) inside one transaction, so both deletions commit
    // together. Only form numbers starting with "RAW" are touched, the prefix the raw issuing
    // baseline gives its forms.
    Transaction tx(db);
    db.exec(QStringLiteral("DELETE FROM shdsp WHERE 送货单号 LIKE 'RAW%'"));
    db.exec(QStringLiteral("DELETE FROM shd WHERE 送货单号 LIKE 'RAW%'"));
    tx.commit();
}

void measure(int forms)
{
    const QString dir = formsdata::sqliteFolder(forms);
    // Opened with openSqlite, which runs no migration, to see whether the stored schema is older
    // than the current one. If it is, the form count is kept for the migration report; otherwise
    // -1 means no migration is pending. The plain handle goes out of scope when the lambda
    // returns, before datafolder::open opens the same file.
    const qint64 formsBefore = [&] {
        auto plain = Database::openSqlite(datafolder::databaseFile(dir));
        return schema::storedVersion(*plain) < schema::currentVersion()
                   ? plain->scalar(QStringLiteral("SELECT COUNT(*) FROM shd")).toLongLong()
                   : qint64(-1);
    }();
    // Started before datafolder::open, so the elapsed time printed below includes any migration it
    // runs.
    QElapsedTimer migration;
    migration.start();
    auto db = datafolder::open(dir); // runs any new schema migration
    removeRawForms(*db);             // left by a run before
    if (formsBefore >= 0)
        std::printf("# migration to the current version: %lld forms indexed in %.1f s\n", formsBefore,
                    migration.elapsed() / 1000.0);
    // The raw baseline uses the handle of the same connection, so both sides read the same file
    // through the same SQLite connection.
    sqlite3* h = static_cast<sqlite3*>(db->sqliteHandle());
    const Dialect& d = db->dialect();
    const QByteArray tag = QByteArray::number(forms);
    auto name = [&](const char* what) { return QByteArray(what) + "@" + tag; };
    // Fewer runs for the larger databases: 100000 forms gives 9 runs and 1000000 gives 5.
    const int runs = forms > 200000 ? 5 : 9;

    // Taken before any list query is built, so the difference after the panel block covers the
    // queries, the panel and its model.
    const long rssBefore = rssKb();
    const FormRecordsQuery node = FormRecordsQuery::node(d, QStringLiteral("出版类"));
    bench::report(name("records_tab_open_node").constData(), firstScreen(*db, node, runs), "ms",
                  rawFirstScreen(h, node, d, runs), "same count+page SQL raw on SQLite");
    const FormRecordsQuery all = FormRecordsQuery::all(d);
    bench::report(name("records_tab_open_all").constData(), firstScreen(*db, all, runs), "ms",
                  rawFirstScreen(h, all, d, runs), "same count+page SQL raw on SQLite");

    RecordsFilter typed;
    typed.freeText = QStringLiteral("12号");
    const FormRecordsQuery text = FormRecordsQuery::search(d, typed);
    bench::report(name("search_keystroke_free_text").constData(), firstScreen(*db, text, runs), "ms",
                  rawFirstScreen(h, text, d, runs), "same count+page SQL raw on SQLite");

    RecordsFilter rare;
    rare.freeText = QStringLiteral("SF1234567");
    const FormRecordsQuery rareText = FormRecordsQuery::search(d, rare);
    bench::report(name("search_keystroke_rare_text").constData(), firstScreen(*db, rareText, runs), "ms",
                  rawFirstScreen(h, rareText, d, runs), "same count+page SQL raw on SQLite");

    // Combines a date range, a state and a client unit, so the query filters on several columns at
    // once instead of on free text.
    RecordsFilter ranged;
    ranged.startDate = QStringLiteral("2020/3/1");
    ranged.endDate = QStringLiteral("2020/5/31");
    ranged.state = QStringLiteral("已打印");
    ranged.clientUnit = QStringLiteral("第1");
    const FormRecordsQuery range = FormRecordsQuery::search(d, ranged);
    bench::report(name("search_dates_and_filters").constData(), firstScreen(*db, range, runs), "ms",
                  rawFirstScreen(h, range, d, runs), "same count+page SQL raw on SQLite");

    // The free-text search through the substring index, beside the plain LIKE
    // query of the same terms: terms of one, two and five characters, common
    // and rare.
    for (const auto& [termText, label] : formsdata::kSearchTerms) {
        RecordsFilter f;
        f.freeText = QString::fromUtf8(termText);
        // The same filter built twice: from the dialect alone, and from the database. The loop
        // compares the two, and the comment above calls them the plain LIKE query and the one
        // through the substring index.
        const FormRecordsQuery plain = FormRecordsQuery::search(d, f);
        const FormRecordsQuery indexed = FormRecordsQuery::search(*db, f);
        // The indexed query is built inside the timed lambda, so any database work done while
        // building it is counted in the program's figure.
        bench::report(name((QByteArray("search_index_first_page_") + label).constData()).constData(),
                      bench::medianMs(runs, [&] { FormRecordsQuery::search(*db, f).page(*db, kPage, 0); }), "ms",
                      bench::medianMs(runs, [&] { rawRun(h, plain.pageSql(kPage, 0), plain.params()); }),
                      "first page of the plain LIKE query raw on SQLite");
        bench::report(name((QByteArray("search_index_count_sum_") + label).constData()).constData(),
                      bench::medianMs(runs, [&] { FormRecordsQuery::search(*db, f).totals(*db); }), "ms",
                      bench::medianMs(runs, [&] { rawRun(h, plain.countSql(), plain.params()); }),
                      "count and sum of the plain LIKE query raw on SQLite");
        // The index must list exactly as many forms as the plain query for the same term.
        // Otherwise the run stops through qFatal, so a faster but wrong result cannot be reported.
        if (indexed.totals(*db).count != plain.totals(*db).count)
            qFatal("the index lists other forms than the plain query for %s", termText);
    }
    {
        // Counts the pages in SQLite's dbstat virtual table whose rows match the given WHERE
        // clause.
        const auto pages = [&](const char* where) {
            return db->scalar(QStringLiteral("SELECT COUNT(*) FROM dbstat WHERE %1").arg(QString::fromUtf8(where)))
                .toDouble();
        };
        // The dbstat table exists only in SQLite builds that include it; when it is missing,
        // scalar throws DbError and the size line is replaced by a note.
        try {
            // The index pages are those of the shd_gram* and shd_pick tables together with their
            // automatic indexes.
            const double index = pages("name LIKE 'shd_gram%' OR name LIKE 'sqlite_autoindex_shd_gram%' "
                                       "OR name = 'shd_pick' OR name LIKE 'sqlite_autoindex_shd_pick%'");
            const double all = pages("1 = 1");
            const double pageKb = db->scalar(QStringLiteral("PRAGMA page_size")).toDouble() / 1024.0;
            // Page counts become MiB as pages × page size in KiB / 1024; for example, 25600 pages
            // of 4 KiB give 100 MiB. The ratio divides index pages by all other pages, and
            // qMax(1.0, …) keeps the divisor above zero.
            std::printf("search_index_size@%s: %.0f MiB | baseline: %.0f MiB (the data without the index) | ratio: "
                        "%.2f\n",
                        tag.constData(), index * pageKb / 1024.0, (all - index) * pageKb / 1024.0,
                        index / qMax(1.0, all - index));
        } catch (const DbError& e) {
            std::printf("# no page statistics on this SQLite: %s\n", qPrintable(e.text()));
        }
    }
    // Not const, because sortBy changes the query before its page SQL is built.
    FormRecordsQuery sorted = FormRecordsQuery::node(d, QStringLiteral("出版类"));
    sorted.sortBy(QStringLiteral("总金额"), Qt::DescendingOrder);
    bench::report(name("sort_by_total_page").constData(), bench::medianMs(runs, [&] { sorted.page(*db, kPage, 0); }),
                  "ms", bench::medianMs(runs, [&] { rawRun(h, sorted.pageSql(kPage, 0), sorted.params()); }),
                  "same page SQL raw on SQLite");

    bench::report(name("footer_sums_node").constData(), bench::medianMs(runs, [&] { node.totals(*db); }), "ms",
                  bench::medianMs(runs, [&] { rawRun(h, node.countSql(), node.params()); }),
                  "same COUNT/SUM raw on SQLite");

    // Each of the three runs makes a new PickLists, so no object is reused from one run to the
    // next. The baseline runs one DISTINCT … ORDER BY per filter column.
    bench::report(name("pick_lists_five").constData(),
                  bench::medianMs(3,
                                  [&] {
                                      PickLists lists(*db);
                                      for (const QString& f : FormRecordsQuery::filterColumns())
                                          lists.formValues(f);
                                  }),
                  "ms",
                  bench::medianMs(3,
                                  [&] {
                                      for (const QString& f : FormRecordsQuery::filterColumns())
                                          rawRun(h, QStringLiteral("SELECT DISTINCT %1 FROM shd ORDER BY %1").arg(f),
                                                 {});
                                  }),
                  "plain DISTINCT ... ORDER BY raw on SQLite");

    // The real records tab: lazy model (count and first page), footer sum,
    // lines of the first form; a keystroke in "智能查询：" runs all of it.
    {
        // SilentDialogs stands in for the dialog service, so nothing waits for a user while the
        // panel runs.
        SystemClock sysClock;
        SilentDialogs dialogs;
        Session session(*db, dir, sysClock, dialogs);
        FormRecordsPanel panel(session);
        // A search delay of 0, so that setting the box's text below starts the search within the
        // timed call.
        panel.setSearchDelay(0);
        // The search box is looked up by its object name "searchEdit". That name must stay the
        // same in the panel, or box is null.
        auto* box = panel.findChild<QLineEdit*>(QStringLiteral("searchEdit"));
        bench::report(name("panel_open_node").constData(),
                      bench::medianMs(runs, [&] { panel.showNode(QStringLiteral("出版类")); }), "ms",
                      rawFirstScreen(h, node, d, runs), "count+page SQL raw on SQLite");
        // Typing 1, 12, 12号 ... : each keystroke lists the forms of the text so far.
        const QStringList keys = {QStringLiteral("1"), QStringLiteral("12"), QStringLiteral("12号"),
                                  QStringLiteral("12号住"), QStringLiteral("第12号")};
        // i drives the panel's texts and j the raw baseline's texts. Both cycle through the five
        // keys and keep counting across all the figures below, so consecutive runs always set a
        // different text.
        int i = 0;
        int j = 0;
        bench::report(name("panel_search_keystroke").constData(),
                      bench::medianMs(runs, [&] { box->setText(keys[i++ % keys.size()]); }), "ms",
                      bench::medianMs(runs,
                                      [&] {
                                          RecordsFilter f;
                                          f.freeText = keys[j++ % keys.size()];
                                          const FormRecordsQuery q = FormRecordsQuery::search(d, f);
                                          rawRun(h, q.countSql(), q.params());
                                          rawRun(h, q.selectSql() + d.limitOffset(kPage, 0), q.params());
                                      }),
                      "count+sum and first page of the same texts raw on SQLite");

        // Until the first page of a search is shown (the count and sum follow
        // from a worker), beside the same panel counting first, and until the
        // count has arrived.
        LazyQueryModel* model = panel.recordsModel();
        // Pumps the event loop, sleeping 1 ms between passes, until the model reports its count,
        // with a 60 s limit. Without processEvents, the result of the background count would not
        // reach the model.
        auto waitForCount = [&] {
            QElapsedTimer t;
            t.start();
            while (!model->countKnown() && t.elapsed() < 60000) {
                QCoreApplication::processEvents();
                QThread::msleep(1);
            }
        };
        // Each run first waits for any count still pending from the run before, so no background
        // count overlaps the timed keystroke. With untilCount the time runs until the count has
        // also arrived. The median is the middle of the sorted times: index 4 of 9 runs.
        auto typeAndTime = [&](bool untilCount) {
            std::vector<double> times;
            for (int r = 0; r < runs; ++r) {
                waitForCount();
                QElapsedTimer t;
                t.start();
                box->setText(keys[i++ % keys.size()]);
                if (untilCount)
                    waitForCount();
                times.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
            }
            std::sort(times.begin(), times.end());
            return times[times.size() / 2];
        };
        // The three panel figures in turn: with the background count up to the first page, then up
        // to the arrived count, then with the background count switched off, so the panel counts
        // before showing the first page. Switching it back on afterwards keeps the later showNode
        // on the default path.
        const double firstPage = typeAndTime(false);
        const double countArrived = typeAndTime(true);
        model->setBackgroundCount(false);
        const double countingFirst = typeAndTime(false);
        model->setBackgroundCount(true);
        bench::report(name("panel_search_first_screen").constData(), firstPage, "ms", countingFirst,
                      "the same panel counting before it shows the first page");
        bench::report(name("panel_search_first_screen_vs_raw").constData(), firstPage, "ms",
                      bench::medianMs(runs,
                                      [&] {
                                          RecordsFilter f;
                                          f.freeText = keys[j++ % keys.size()];
                                          const FormRecordsQuery q = FormRecordsQuery::search(d, f);
                                          rawRun(h, q.selectSql() + d.limitOffset(kPage, 0), q.params());
                                      }),
                      "first page of the same texts raw on SQLite");
        bench::report(name("panel_search_count_ready").constData(), countArrived, "ms",
                      bench::medianMs(runs,
                                      [&] {
                                          RecordsFilter f;
                                          f.freeText = keys[j++ % keys.size()];
                                          rawRun(h, FormRecordsQuery::search(d, f).countSql(),
                                                 FormRecordsQuery::search(d, f).params());
                                      }),
                      "count+sum of the same texts raw on SQLite");
        // Waits for the count so that rowCount is final before the share of rows held in the
        // model's cache is printed; qMax(1, …) guards an empty list.
        waitForCount();
        std::printf("panel_rows_cached@%s: %d rows | baseline: %d rows (forms listed) | ratio: %.4f\n", tag.constData(),
                    panel.recordsModel()->cachedRows(), panel.recordsModel()->rowCount(),
                    double(panel.recordsModel()->cachedRows()) / qMax(1, panel.recordsModel()->rowCount()));
        panel.showNode(QStringLiteral("出版类"));
        waitForCount();
        std::printf("panel_rows_cached_node@%s: %d rows | baseline: %d rows (forms listed) | ratio: %.4f\n",
                    tag.constData(), panel.recordsModel()->cachedRows(), panel.recordsModel()->rowCount(),
                    double(panel.recordsModel()->cachedRows()) / qMax(1, panel.recordsModel()->rowCount()));
    }
    // Taken after the block has ended, so the panel, session and model are already destroyed when
    // the RSS is measured again.
    const long rssAfterPanel = rssKb();
    std::printf("records_tab_memory@%s: %ld KiB | baseline: %ld KiB (RSS before opening the lists) | ratio: %.2f\n",
                tag.constData(), rssAfterPanel - rssBefore, rssBefore,
                rssBefore > 0 ? double(rssAfterPanel - rssBefore) / rssBefore : 0.0);

    // Issuing one form with 50 lines, and the same writes raw.
    FixedClock clock(QDate::currentDate());
    // Inserted only when no customer row with this name exists yet, so reruns on the reused
    // database keep one benchmark node.
    const QString nodeName = QStringLiteral("基准节点");
    db->exec(QStringLiteral("INSERT INTO cust (fatherId, 客户名称) SELECT 0, :k WHERE NOT EXISTS "
                            "(SELECT 1 FROM cust WHERE 客户名称 = :k)"),
             {{QStringLiteral(":k"), nodeName}});
    // Looked up after the insert, so it finds the row whether it was just added or left by an
    // earlier run.
    const int psid =
        db->scalar(QStringLiteral("SELECT psid FROM cust WHERE 客户名称 = :k"), {{QStringLiteral(":k"), nodeName}})
            .toInt();
    // Replaces the node's lines with 50 identical lines (quantity 2, one copy, price 3, amount 6),
    // so that every issue, program or raw, starts from the same lines.
    auto fillLines = [&] {
        db->exec(QStringLiteral("DELETE FROM cust_sp WHERE 客户名称 = :k"), {{QStringLiteral(":k"), nodeName}});
        for (int i = 0; i < 50; ++i)
            db->exec(QStringLiteral("INSERT INTO cust_sp (客户名称, psid, 类型, 数量, 份数, 售价, 金额) VALUES (:k, "
                                    ":p, '出图', 2, 1, 3, 6)"),
                     {{QStringLiteral(":k"), nodeName}, {QStringLiteral(":p"), psid}});
    };
    // A fixed clock keeps today's date the same for every issue in this run.
    FormIssuer issuer(*db, clock);
    const NumberingSettings settings = savedNumberingSettings(*db);
    std::vector<double> issueTimes;
    // Seven issues; only issuer.store is timed, while refilling the lines and drawing the next
    // number stay outside the timer. After sorting, index 3 is the median.
    for (int i = 0; i < 7; ++i) {
        fillLines();
        IssueRequest r;
        r.order.psid = psid;
        r.order.nodeName = nodeName;
        r.order.shownNumber = showNextNumber(*db, clock, DocumentNumbering::Series::ApprovalForm, settings);
        r.order.date = clock.today();
        r.userName = QStringLiteral("基准");
        QElapsedTimer t;
        t.start();
        issuer.store(r);
        issueTimes.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(issueTimes.begin(), issueTimes.end());
    std::vector<double> rawTimes;
    for (int i = 0; i < 7; ++i) {
        fillLines();
        // "RAW", then the current milliseconds, then the run index, gives each raw form its own
        // number. The "RAW" prefix is what removeRawForms deletes by.
        const QString number = QStringLiteral("RAW%1%2").arg(QDateTime::currentMSecsSinceEpoch()).arg(i);
        const SqlParams params{{QStringLiteral(":n"), number},
                               {QStringLiteral(":k"), nodeName},
                               {QStringLiteral(":p"), psid},
                               {QStringLiteral(":u"), QStringLiteral("基准")},
                               {QStringLiteral(":t"), QDateTime::currentDateTime().toString(Qt::ISODate)},
                               {QStringLiteral(":d"), d.toSqlDate(clock.today())}};
        QElapsedTimer t;
        t.start();
        // BEGIN IMMEDIATE takes the write lock at the start, and all the raw issue statements
        // commit as one transaction.
        rawExec(h, "BEGIN IMMEDIATE");
        for (const QString& sql : formsdata::rawIssueStatements(d))
            rawRun(h, sql, params);
        rawExec(h, "COMMIT");
        rawTimes.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(rawTimes.begin(), rawTimes.end());
    // The raw forms went past the program and its search index: they go again.
    removeRawForms(*db);
    bench::report(name("issue_form_50_lines").constData(), issueTimes[issueTimes.size() / 2], "ms",
                  rawTimes[rawTimes.size() / 2], "the same writes raw on SQLite, without the index");
    // The share of the search index in a write of a form: its upkeep for one
    // form (its pieces and values out and in again) in a transaction of its own.
    const QString kept = db->scalar(QStringLiteral("SELECT MAX(送货单号) FROM shd")).toString();
    bench::report(name("index_upkeep_one_form").constData(),
                  bench::medianMs(7,
                                  [&] {
                                      // Rewrites the index entries of that one form inside its own
                                      // transaction. The baseline beside it is the median time of
                                      // issuing a whole 50-line form.
                                      Transaction tx(*db);
                                      const formtextindex::FormIndexWrite w(*db, kept);
                                      w.apply();
                                      tx.commit();
                                  }),
                  "ms", issueTimes[issueTimes.size() / 2], "issuing a form of 50 lines by the program, index included");
}

} // namespace

int main(int argc, char** argv)
{
    bench::offscreenUnlessSet();
    QApplication app(argc, argv);
    // With no sizes given on the command line, the databases of 100000 and 1000000 forms are
    // measured in turn.
    const QList<int> sizes = bench::sizesFromArgs(argc, argv, {100000, 1000000});
    for (int n : sizes)
        measure(n);
    return 0;
}
