#pragma once

#include <QString>
#include <QVariant>

#include <exception>

// Expressions inside template texts. A text is literal except for parts in
// square brackets, each an expression with an optional format after "|":
//
//   [sdbst.金额|#,##0.00]       a column of a dataset (the printing row inside
//                               its data band, the current row elsewhere)
//   [SUM(sdbst.金额)|0.00]      sum over the band's scope: the page in page
//                               headers and footers, the group in group bands,
//                               the whole report elsewhere
//   [SUM(sdbst.金额, PAGE)]     scope given: PAGE, GROUP or REPORT
//   [COUNT(sdbst)]              number of rows, same scopes
//   [PAGE] [PAGES]              page number and page count
//   [LINE]                      number of the row in its data band, from 1
//   [CAPITALS(SUM(sdbst.金额))] amount in Chinese capitals
//   [sdbst.数量 * sdbst.售价]   + - * / and parentheses on numbers
//   [shrq]                      a value set by the program by name
//
// A bracketed part that is not a valid expression is printed as it stands.
// Formats: numbers "0", "0.00", "#,##0.00", "0.##", with literal text around
// them ("¥#,##0.00元"); dates "yyyy年MM月dd日" and other QDate patterns.
namespace report {

// Expressions nested deeper than this (brackets, signs, function calls) are
// refused: a template from elsewhere must not be able to exhaust the stack.
constexpr int kMaxExpressionDepth = 200;

// Thrown by evaluate() and expandText() for an expression nested deeper than
// kMaxExpressionDepth.
class ExpressionTooDeep : public std::exception {
public:
    const char* what() const noexcept override { return "expression nested too deeply"; }
};

enum class AggregateScope { Default, Page, Group, Report };

class ExpressionContext {
public:
    virtual ~ExpressionContext() = default;
    virtual QVariant field(const QString& dataset, const QString& column) const = 0;
    // An invalid QVariant for an unknown name.
    virtual QVariant variable(const QString& name) const = 0;
    virtual double sum(const QString& dataset, const QString& column, AggregateScope scope) const = 0;
    virtual int count(const QString& dataset, AggregateScope scope) const = 0;
};

// Evaluates one expression (without brackets and format); false when it is not valid.
bool evaluate(const QString& expression, const ExpressionContext& ctx, QVariant* result);

// Replaces every bracketed expression of text by its formatted value.
QString expandText(const QString& text, const QString& defaultFormat, const ExpressionContext& ctx);

// A value as text, in the given format (empty: the value's plain form).
QString formatValue(const QVariant& value, const QString& format);

// Whether a text contains a bracketed reference to the page count.
bool mentionsPageCount(const QString& text);

} // namespace report
