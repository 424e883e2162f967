/*
 * Tests the form-record search against a fixture database of four forms: the eight filter boxes,
 * wildcards, date bounds, paging, sorting, the column table and pick lists. Each test makes a
 * fresh TestEnv and fills it with addForms. It then builds a FormRecordsQuery with search, node or
 * all. Rows come from page and sums from totals, with the database passed in on each call. Checks
 * on where() show that typed text stays out of the statement text.
 */
#include "common/FormsFixture.h"

#include "data/PickLists.h"
#include "forms/FormRecordsQuery.h"

#include <QTest>

using namespace Qt::StringLiterals;

using namespace formsfixture;

namespace {

// Builds one form row from extra fields. The number and both date fields always overwrite any
// value given in more. For example, 2024-05-01 becomes the text 2024年05月01日, which free-text
// searches for 05 and 3_ can then hit.
QVariantMap form(const QString& number, const QDate& day, const QVariantMap& more)
{
    QVariantMap v = more;
    v.insert(QStringLiteral("送货单号"), number);
    v.insert(QStringLiteral("日期2"), day);
    v.insert(QStringLiteral("日期"), day.toString(QStringLiteral("yyyy年MM月dd日")));
    // The default 客户名称 is 出版类, so node("出版类") finds every form that does not set its own value;
    // form b uses 出图类.
    if (!v.contains(QStringLiteral("客户名称")))
        v.insert(QStringLiteral("客户名称"), QStringLiteral("出版类"));
    return v;
}

void addForms(TestEnv& env)
{
    addForm(env, form(u"20240500001"_s, QDate(2024, 5, 1),
                      {{u"工程名称"_s, u"大楼"_s},
                       {u"委托单位"_s, u"设计院"_s},
                       {u"状态"_s, u"未打印"_s},
                       {u"开单人员"_s, u"张三"_s},
                       {u"总金额"_s, 10.0}}));
    // The project name holds a literal % and _, which the wildcard rows match against.
    addForm(env, form(u"20240500002"_s, QDate(2024, 5, 31),
                      {{u"工程名称"_s, u"100%_完成"_s},
                       {u"委托单位"_s, u"规划局"_s},
                       {u"状态"_s, u"已打印"_s},
                       {u"开单人员"_s, u"李四"_s},
                       {u"签回人员"_s, u"王五"_s},
                       {u"总金额"_s, 20.5},
                       {u"客户名称"_s, u"出图类"_s}}));
    addForm(env, form(u"20240600001"_s, QDate(2024, 6, 1),
                      {{u"工程名称"_s, u"桥梁"_s},
                       {u"委托单位"_s, u"设计院"_s},
                       {u"状态"_s, u"已签回"_s},
                       {u"备注"_s, u"05号"_s},
                       {u"总金额"_s, 5.0}}));
    // A form whose twelve free-text columns are all empty.
    addForm(env, {{u"客户名称"_s, u"出版类"_s}, {u"总金额"_s, 1.0}, {u"日期2"_s, QDate(2024, 4, 30)}});
}

// A form without a number yields an empty string, which is how the fourth form shows up in the
// sorting checks.
QStringList numbers(const std::vector<QVariantMap>& rows)
{
    QStringList out;
    for (const QVariantMap& r : rows)
        out << r.value(QStringLiteral("送货单号")).toString();
    return out;
}

} // namespace

class TestFormRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void search_data()
    {
        // The eight boxes stay in this order because search() passes them by position into
        // RecordsFilter.
        QTest::addColumn<QStringList>("boxes"); // free, from, to, project, client, state, signed, issued
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<double>("total");
        QTest::addColumn<bool>("dateProblem");
        const QString a = QStringLiteral("20240500001"), b = QStringLiteral("20240500002"),
                      c = QStringLiteral("20240600001");
        auto boxes = [](std::initializer_list<std::pair<int, const char*>> set) {
            // The list starts as eight empty strings, so any box not set in a row stays empty.
            QStringList l(8);
            for (const auto& [i, t] : set)
                l[i] = QString::fromUtf8(t);
            return l;
        };
        // Even with nothing typed, the expected result leaves out the all-empty fourth form, so
        // the count is 3 and the total is 35.5 rather than 36.5.
        QTest::newRow("nothing typed") << boxes({}) << QStringList{c, b, a} << 35.5 << false;
        QTest::newRow("05 in date, number or remark") << boxes({{0, "05"}}) << QStringList{c, b, a} << 35.5 << false;
        QTest::newRow("project name") << boxes({{0, "大楼"}}) << QStringList{a} << 10.0 << false;
        QTest::newRow("signed back by") << boxes({{0, "王五"}}) << QStringList{b} << 20.5 << false;
        // Form a has 大楼 in one column and 设计院 in another, yet 楼%设 is expected to find nothing.
        QTest::newRow("typed % is a wildcard") << boxes({{0, "楼%设"}}) << QStringList{} << 0.0 << false;
        QTest::newRow("free text % spans") << boxes({{0, "100%完成"}}) << QStringList{b} << 20.5 << false;
        QTest::newRow("free text _ is one character") << boxes({{0, "05月3_日"}}) << QStringList{b} << 20.5 << false;
        QTest::newRow("% alone lists every form with text")
            << boxes({{0, "%"}}) << QStringList{c, b, a} << 35.5 << false;
        QTest::newRow("project box %") << boxes({{3, "1%成"}}) << QStringList{b} << 20.5 << false;
        QTest::newRow("client box _") << boxes({{4, "设_院"}}) << QStringList{c, a} << 15.0 << false;
        QTest::newRow("state box %") << boxes({{5, "已%回"}}) << QStringList{c} << 5.0 << false;
        QTest::newRow("signed-back box _") << boxes({{6, "_五"}}) << QStringList{b} << 20.5 << false;
        QTest::newRow("issuer box _") << boxes({{7, "张_"}}) << QStringList{a} << 10.0 << false;
        // If the backslash escaped %, 0\% would match the 0% inside b's 100%_完成; finding nothing
        // shows the backslash is literal.
        QTest::newRow("backslash is a backslash") << boxes({{0, "0\\%"}}) << QStringList{} << 0.0 << false;
        QTest::newRow("date bounds inclusive")
            << boxes({{1, "2024/5/1"}, {2, "2024-05-31"}}) << QStringList{b, a} << 30.5 << false;
        QTest::newRow("approval-date text")
            << boxes({{1, "2024年05月31日"}, {2, "20240601"}}) << QStringList{c, b} << 25.5 << false;
        QTest::newRow("start date only") << boxes({{1, "2024/5/1"}}) << QStringList{c, b, a} << 35.5 << false;
        // Month 13 cannot be read, so a date problem is reported. The readable end date is then
        // ignored as well, which is why c on 06-01 is still listed.
        QTest::newRow("not a date") << boxes({{1, "2024/13/1"}, {2, "2024/5/31"}}) << QStringList{c, b, a} << 35.5
                                    << true;
        // Boxes match by containment: 打印 hits both 未打印 and 已打印.
        QTest::newRow("state contains") << boxes({{5, "打印"}}) << QStringList{b, a} << 30.5 << false;
        QTest::newRow("state exact") << boxes({{5, "未打印"}}) << QStringList{a} << 10.0 << false;
        QTest::newRow("client and state") << boxes({{4, "设计院"}, {5, "已签回"}}) << QStringList{c} << 5.0 << false;
        QTest::newRow("dates, client and issuer")
            << boxes({{1, "2024/5/1"}, {2, "2024/6/30"}, {4, "设计"}, {7, "张"}}) << QStringList{a} << 10.0 << false;
        QTest::newRow("project box") << boxes({{3, "桥"}}) << QStringList{c} << 5.0 << false;
        QTest::newRow("signed-back box") << boxes({{6, "王"}}) << QStringList{b} << 20.5 << false;
        QTest::newRow("nothing matches") << boxes({{0, "大楼"}, {5, "已打印"}}) << QStringList{} << 0.0 << false;
    }
    void search()
    {
        QFETCH(QStringList, boxes);
        QFETCH(QStringList, expected);
        QFETCH(double, total);
        QFETCH(bool, dateProblem);
        TestEnv env;
        addForms(env);
        const RecordsFilter f{boxes[0], boxes[1], boxes[2], boxes[3], boxes[4], boxes[5], boxes[6], boxes[7]};
        const FormRecordsQuery q = FormRecordsQuery::search(env.db().dialect(), f);
        QCOMPARE(numbers(q.page(env.db(), 100, 0)), expected);
        const auto t = q.totals(env.db());
        // Count and sum must agree with the rows page returned; the limit of 100 is above the
        // number of forms.
        QCOMPARE(t.count, qlonglong(expected.size()));
        QCOMPARE(t.total, total);
        QCOMPARE(!q.dateProblem().isEmpty(), dateProblem);
        // Nothing typed by a user reaches the statement's text.
        for (const QString& box : boxes)
            if (!box.isEmpty())
                QVERIFY(!q.where().contains(box));
    }

    // Quotes, statement separators, comment marks and NUL typed into any box
    // are text to look for, never part of the statement.
    void hostileInputIsOnlyText()
    {
        TestEnv env;
        addForms(env);
        // The row count taken before the loop is compared at the end to show that no input changed
        // the table.
        const int stored = env.scalar(u"SELECT COUNT(*) FROM shd"_s).toInt();
        const QStringList inputs = {
            u"'"_s, u"\""_s, u"'; DROP TABLE shd; --"_s, u"%' OR '1'='1"_s, u"a"_s + QChar(0) + u"b"_s, u"_;"_s};
        for (int box = 0; box < 8; ++box) {
            for (const QString& input : inputs) {
                QStringList boxes(8);
                boxes[box] = input;
                const RecordsFilter f{boxes[0], boxes[1], boxes[2], boxes[3], boxes[4], boxes[5], boxes[6], boxes[7]};
                const FormRecordsQuery q = FormRecordsQuery::search(env.db().dialect(), f);
                const auto rows = q.page(env.db(), 100, 0);
                const bool dateBox = box == 1 || box == 2;
                // A date box that cannot read the text ignores it; every other box finds nothing.
                QCOMPARE(int(rows.size()), dateBox ? 3 : 0);
                QCOMPARE(q.totals(env.db()).count, qlonglong(rows.size()));
                // One- and two-character inputs such as ' or _; can appear in the statement text
                // anyway, so only longer ones are checked.
                if (input.size() > 2)
                    QVERIFY(!q.where().contains(input));
            }
        }
        QCOMPARE(env.scalar(u"SELECT COUNT(*) FROM shd"_s).toInt(), stored);
    }

    void nodeListAndSorting()
    {
        TestEnv env;
        addForms(env);
        const Dialect& d = env.db().dialect();
        FormRecordsQuery q = FormRecordsQuery::node(d, QStringLiteral("出版类"));
        // Newest approval date first; a form without a date text comes last.
        QCOMPARE(numbers(q.page(env.db(), 100, 0)), (QStringList{u"20240600001"_s, u"20240500001"_s, u""_s}));
        // The sum is 16.0 = c 5 + a 10 + the 1.0 form, since all three default to 出版类.
        QCOMPARE(q.totals(env.db()).total, 16.0);

        FormRecordsQuery all = FormRecordsQuery::all(d);
        QVERIFY(all.sortBy(QStringLiteral("总金额"), Qt::DescendingOrder));
        QCOMPARE(numbers(all.page(env.db(), 100, 0)),
                 (QStringList{u"20240500002"_s, u"20240500001"_s, u"20240600001"_s, u""_s}));
        QVERIFY(all.sortBy(QStringLiteral("总金额"), Qt::AscendingOrder));
        // Ascending order is 1, 5, 10, 20.5. Limit 2 from offset 1 skips the 1.0 form and gives c
        // then a.
        QCOMPARE(numbers(all.page(env.db(), 2, 1)), (QStringList{u"20240600001"_s, u"20240500001"_s}));
        QVERIFY(!all.sortBy(QStringLiteral("出版批次"), Qt::AscendingOrder));
        QVERIFY(!all.sortBy(QStringLiteral("1; DROP TABLE shd"), Qt::AscendingOrder));
        // Rejected sort requests leave the earlier valid sort in place.
        QCOMPARE(all.sortField(), QStringLiteral("总金额"));
        all.clearSort();
        // With no sort set, the default order is newest date first, so c comes first.
        QCOMPARE(numbers(all.page(env.db(), 1, 0)), QStringList{u"20240600001"_s});
    }

    void columnsAndPickLists()
    {
        const auto& cols = FormRecordsQuery::columns();
        QCOMPARE(cols.front().field, QStringLiteral("日期"));
        QCOMPARE(cols[2].title, QStringLiteral("出版类别"));
        int visible = 0;
        for (const RecordColumn& c : cols)
            visible += c.visible ? 1 : 0;
        // Some column entries are hidden; the test fixes 38 of 45 as visible.
        QCOMPARE(visible, 38);
        QCOMPARE(int(cols.size()), 45);

        TestEnv env;
        addForms(env);
        PickLists lists(env.db());
        // 设计院 is on two forms but is listed once, and it follows 规划局 although it was inserted
        // first.
        QCOMPARE(lists.formValues(QStringLiteral("委托单位")), (QStringList{u"规划局"_s, u"设计院"_s}));
        // Only form b fills 签回人员, so the forms without it add no entry.
        QCOMPARE(lists.formValues(QStringLiteral("签回人员")), QStringList{u"王五"_s});
    }
};

QTEST_GUILESS_MAIN(TestFormRecords)
#include "test_form_records.moc"
