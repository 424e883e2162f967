/*
 * Tests the report expression language: expandText replaces each bracketed expression in a text
 * with its value, evaluate computes a single expression, and formatValue renders a value with a
 * format pattern. FakeContext answers every field, variable and aggregate lookup with fixed
 * values, so each expected string can be worked out by hand. The expand rows cover formats written
 * after | inside the bracket, a format given for the whole object, arithmetic, aggregates and the
 * cases where the bracket is left as typed. The nesting rows check that depth is limited while
 * long flat expressions still work.
 */
#include "printing/Expression.h"

#include <QDate>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace report;

namespace {

class FakeContext final : public ExpressionContext {
public:
    // Only dataset sdbst is answered, in any letter case. Every other dataset and any unknown
    // column gives an invalid QVariant.
    QVariant field(const QString& dataset, const QString& column) const override
    {
        if (dataset.compare(u"sdbst"_s, Qt::CaseInsensitive) != 0)
            return {};
        if (column == QStringLiteral("金额"))
            return 1234.5;
        if (column == QStringLiteral("数量"))
            return 3.0;
        if (column == QStringLiteral("售价"))
            return QStringLiteral("2.5"); // text numbers count as numbers
        if (column == QStringLiteral("日期2"))
            return QStringLiteral("2024-05-03");
        if (column == QStringLiteral("规格型号"))
            return QStringLiteral("A3");
        // A null QVariant of type double, so the row "empty value with format" formats to nothing
        // and gives "<>".
        if (column == QStringLiteral("空"))
            return QVariant(QMetaType(QMetaType::Double));
        return {};
    }
    QVariant variable(const QString& name) const override
    {
        if (name.compare(u"PAGE"_s, Qt::CaseInsensitive) == 0)
            return 2;
        if (name == QStringLiteral("shrq"))
            return QStringLiteral("2024年05月03日");
        return {};
    }
    // The dataset and column are ignored: the page scope gives 10 and any other scope gives
    // 1010.5. So SUM without a scope is 1010.5, which the capitals row then spells out.
    double sum(const QString&, const QString& column, AggregateScope scope) const override
    {
        return scope == AggregateScope::Page ? 10.0 : 1010.5;
    }
    // Always 7, whatever the dataset or scope.
    int count(const QString&, AggregateScope) const override { return 7; }
};

} // namespace

class TestExpressions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void expand_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        QTest::newRow("literal") << "送货单"
                                 << ""
                                 << "送货单";
        QTest::newRow("field") << "规格:[sdbst.规格型号]"
                               << ""
                               << "规格:A3";
        QTest::newRow("dataset name ignores case") << "[SDBST.规格型号]"
                                                   << ""
                                                   << "A3";
        QTest::newRow("plain number") << "[sdbst.金额]"
                                      << ""
                                      << "1234.5";
        QTest::newRow("inline format") << "[sdbst.金额|0.00]"
                                       << ""
                                       << "1234.50";
        QTest::newRow("thousands") << "[sdbst.金额|#,##0.00]"
                                   << ""
                                   << "1,234.50";
        QTest::newRow("object format") << "[sdbst.金额]元"
                                       << "#,##0.0"
                                       << "1,234.5元";
        // 0.## drops trailing zeros, so 3.0 prints as "3".
        QTest::newRow("optional decimals") << "[sdbst.数量|0.##]"
                                           << ""
                                           << "3";
        QTest::newRow("prefix and suffix") << "[sdbst.金额|¥0.00元]"
                                           << ""
                                           << "¥1234.50元";
        // 0.125 is exact in binary, so this is a true tie. Rounding half to even gives 0.12, not
        // 0.13.
        QTest::newRow("half to even") << "[0.125|0.00]"
                                      << ""
                                      << "0.12";
        // 售价 is the text "2.5" but counts as a number: 3 × 2.5 = 7.5, shown as "7.50".
        QTest::newRow("arithmetic on text numbers") << "[sdbst.数量 * sdbst.售价|0.00]"
                                                    << ""
                                                    << "7.50";
        // (3 + 1) × 2 = 8, so parentheses take precedence over multiplication.
        QTest::newRow("parentheses") << "[(sdbst.数量 + 1) * 2]"
                                     << ""
                                     << "8";
        QTest::newRow("date format") << "[sdbst.日期2|yyyy年MM月dd日]"
                                     << ""
                                     << "2024年05月03日";
        QTest::newRow("empty value with format") << "<[sdbst.空|0.00]>"
                                                 << ""
                                                 << "<>";
        QTest::newRow("sum default scope") << "[SUM(sdbst.金额)|0.00]"
                                           << ""
                                           << "1010.50";
        QTest::newRow("sum of page") << "[SUM(sdbst.金额, PAGE)]"
                                     << ""
                                     << "10";
        QTest::newRow("count") << "共 [COUNT(sdbst)] 行"
                               << ""
                               << "共 7 行";
        QTest::newRow("page") << "第 [PAGE] 页"
                              << ""
                              << "第 2 页";
        QTest::newRow("capitals") << "人民币[CAPITALS(SUM(sdbst.金额))]"
                                  << ""
                                  << "人民币壹仟零壹拾圆伍角整";
        QTest::newRow("named value") << "[shrq]"
                                     << ""
                                     << "2024年05月03日";
        // An unknown name, an unbalanced call, an unclosed bracket and an unknown scope all leave
        // the original text unchanged, brackets included.
        QTest::newRow("unknown name stays") << "[备注]"
                                            << ""
                                            << "[备注]";
        QTest::newRow("broken stays") << "[SUM(sdbst.金额]"
                                      << ""
                                      << "[SUM(sdbst.金额]";
        QTest::newRow("unclosed bracket") << "a [sdbst.金额"
                                          << ""
                                          << "a [sdbst.金额";
        QTest::newRow("unknown scope stays") << "[SUM(sdbst.金额, YEAR)]"
                                             << ""
                                             << "[SUM(sdbst.金额, YEAR)]";
    }
    void expand()
    {
        QFETCH(QString, text);
        QFETCH(QString, format);
        QFETCH(QString, expected);
        FakeContext ctx;
        // The object's format applies to a bracket that has none of its own, as in the "object
        // format" row, where the literal 元 after the bracket is kept.
        QCOMPARE(expandText(text, format, ctx), expected);
    }

    // Nesting deep enough to exhaust the stack is refused; nesting a template
    // really uses still works.
    void nestingDepth_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<bool>("refused");
        // nested("(", ")", 3) gives "(((1)))", that is n openings, the literal 1, then n closings.
        const auto nested = [](const QString& open, const QString& close, int n) {
            return open.repeated(n) + u"1"_s + close.repeated(n);
        };
        QTest::newRow("20000 brackets") << nested(u"("_s, u")"_s, 20000) << true;
        QTest::newRow("50000 minus signs") << u"-"_s.repeated(50000) + u"1"_s << true;
        QTest::newRow("20000 calls") << nested(u"CAPITALS("_s, u")"_s, 20000) << true;
        // Wrapping the literal in exactly kMaxExpressionDepth parentheses is refused, and one
        // fewer is accepted, which pins the boundary.
        QTest::newRow("one past the limit") << nested(u"("_s, u")"_s, kMaxExpressionDepth) << true;
        QTest::newRow("within the limit") << nested(u"("_s, u")"_s, kMaxExpressionDepth - 1) << false;
        // 50,001 ones joined by + are long but only shallow, so length alone must not count as
        // depth.
        QTest::newRow("long but flat") << u"1"_s + u"+1"_s.repeated(50000) << false;
    }
    void nestingDepth()
    {
        QFETCH(QString, expression);
        QFETCH(bool, refused);
        FakeContext ctx;
        const QString text = u"["_s + expression + u"]"_s;
        if (refused) {
            // Refused expressions must throw ExpressionTooDeep out of expandText, rather than
            // being left as text like the broken rows.
            QVERIFY_THROWS_EXCEPTION(ExpressionTooDeep, expandText(text, QString(), ctx));
        } else {
            QVariant v;
            // evaluate returns whether the expression could be computed and writes the result into
            // v.
            QVERIFY(evaluate(expression, ctx, &v));
        }
    }

    void formatValue_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        // A null value formats to an empty string even with a number format.
        QTest::newRow("null") << QVariant() << "0.00"
                              << "";
        QTest::newRow("negative") << QVariant(-1234.567) << "#,##0.00"
                                  << "-1,234.57";
        // -0.001 rounds to zero and must print without a minus sign.
        QTest::newRow("negative zero") << QVariant(-0.001) << "0.00"
                                       << "0.00";
        QTest::newRow("integer") << QVariant(42) << ""
                                 << "42";
        // Without a format, 0.1 + 0.2 prints as "0.3", not with the binary rounding digits.
        QTest::newRow("double without format") << QVariant(0.1 + 0.2) << ""
                                               << "0.3";
        // A value that is not a number is returned unchanged when the format is numeric.
        QTest::newRow("text with number format") << QVariant(QStringLiteral("abc")) << "0.00"
                                                 << "abc";
        QTest::newRow("date") << QVariant(QDate(2024, 1, 9)) << ""
                              << "2024-01-09";
        // A % in the format multiplies by 100: 0.17 gives "17%".
        QTest::newRow("percent") << QVariant(0.17) << "0%"
                                 << "17%";
        QTest::newRow("million") << QVariant(1234567.0) << "#,##0"
                                 << "1,234,567";
    }
    void formatValue()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, format);
        QFETCH(QString, expected);
        QCOMPARE(report::formatValue(value, format), expected);
    }
};

// The tests need no widgets, so they run under a QCoreApplication without a GUI.
QTEST_GUILESS_MAIN(TestExpressions)
#include "test_expressions.moc"
