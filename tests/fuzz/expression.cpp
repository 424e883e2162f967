// The expression parser and evaluator. The input is UTF-8: the part before
// the first newline is a template text (and, on its own, an expression), the
// rest is a format. Expressions nested too deeply are refused with
// ExpressionTooDeep; that is an answer, not a fault.
#include "FuzzSupport.h"

#include "printing/Expression.h"

#include <QDate>
#include <QString>

#include <limits>

using namespace report;

namespace {

// A small set of values, among them the awkward ones: NaN, infinity, the
// largest double, an empty text, a date.
class FakeContext : public ExpressionContext {
public:
    QVariant field(const QString& dataset, const QString& column) const override
    {
        if (dataset.compare(QStringLiteral("sdbst"), Qt::CaseInsensitive) != 0)
            return {};
        return value(column);
    }
    QVariant variable(const QString& name) const override { return value(name); }
    double sum(const QString& dataset, const QString& column, AggregateScope) const override
    {
        const QVariant v = field(dataset, column);
        return v.canConvert<double>() ? v.toDouble() * 3 : 0.0;
    }
    int count(const QString& dataset, AggregateScope) const override
    {
        return dataset.compare(QStringLiteral("sdbst"), Qt::CaseInsensitive) == 0 ? 3 : 0;
    }

private:
    static QVariant value(const QString& name)
    {
        const QString n = name.toLower();
        if (n == QStringLiteral("金额") || n == QStringLiteral("n"))
            return 1234.56;
        if (n == QStringLiteral("数量"))
            return 7;
        if (n == QStringLiteral("nan"))
            return std::numeric_limits<double>::quiet_NaN();
        if (n == QStringLiteral("inf"))
            return std::numeric_limits<double>::infinity();
        if (n == QStringLiteral("huge"))
            return std::numeric_limits<double>::max();
        if (n == QStringLiteral("tiny"))
            return std::numeric_limits<double>::denorm_min();
        if (n == QStringLiteral("neg"))
            return -9876543210.987;
        if (n == QStringLiteral("shrq") || n == QStringLiteral("日期"))
            return QDate(2024, 2, 29);
        if (n == QStringLiteral("empty"))
            return QString();
        if (n == QStringLiteral("备注"))
            return QStringLiteral("加急 [不是表达式]");
        return {};
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::startApplication(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString input = QString::fromUtf8(fuzzing::bytes(data, size));
    const qsizetype newline = input.indexOf(QLatin1Char('\n'));
    const QString text = newline < 0 ? input : input.left(newline);
    const QString format = newline < 0 ? QString() : input.mid(newline + 1);
    const FakeContext ctx;
    try {
        QVariant result;
        if (evaluate(text, ctx, &result))
            (void)formatValue(result, format);
    } catch (const ExpressionTooDeep&) {
    }
    try {
        (void)expandText(text, format, ctx);
    } catch (const ExpressionTooDeep&) {
    }
    (void)mentionsPageCount(text);
    return 0;
}
