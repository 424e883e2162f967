/*
 * Issues an approval form. Inside one write transaction it takes a number and checks the node has
 * lines to issue. It then records the issue on the order, optionally lowers stock, inserts the shd
 * header and its text index, copies working lines into shdsp, advances the counter and resets the
 * working order. store() runs this through withRetries and turns a DbError whose number turns out
 * to be stored into NumberTaken. The two column tables below fix which columns are copied and the
 * order of the INSERT columns.
 */
#include "forms/FormIssuer.h"

#include "data/Clock.h"
#include "data/Database.h"
#include "data/FormTextIndex.h"
#include "data/Money.h"
#include "data/Numbering.h"
#include "data/RowVersions.h"
#include "forms/FormTexts.h"

#include <QSqlQuery>

namespace {

// How a header value is converted before it is stored: as text, as the dialect's boolean, or as an
// integer count.
enum class Kind { Text, YesNo, Count };

struct HeaderColumn {
    const char* name;
    Kind kind;
};

// The header columns an issued form copies from the working order, in the
// order they are written.
const HeaderColumn kHeaderColumns[] = {
    {"审批单号", Kind::Text},  {"项目编号", Kind::Text},   {"工程编号", Kind::Text},  {"工程阶段", Kind::Text},
    {"开单人员", Kind::Text},  {"工程名称", Kind::Text},   {"委托单位", Kind::Text},  {"专业分类", Kind::Text},
    {"出版批次", Kind::Text},  {"出版性质", Kind::Text},   {"初稿", Kind::YesNo},     {"分批", Kind::YesNo},
    {"最终", Kind::YesNo},     {"原因单", Kind::Text},     {"校审单", Kind::Text},    {"计算书", Kind::Text},
    {"新出", Kind::YesNo},     {"修改", Kind::YesNo},      {"追回", Kind::YesNo},     {"翻印", Kind::YesNo},
    {"出版号", Kind::Text},    {"发货方式", Kind::Text},   {"对外份数", Kind::Count}, {"设计份数", Kind::Count},
    {"归档份数", Kind::Count}, {"资料领用人", Kind::Text}, {"快递单号", Kind::Text},  {"部门", Kind::Text},
    {"项目经理", Kind::Text},  {"经办人", Kind::Text},     {"接单人", Kind::Text},    {"装订要求", Kind::Text},
    {"证书要求", Kind::Text},  {"封面颜色", Kind::Text},   {"内封要求", Kind::Text},  {"备注", Kind::Text},
};

// The line columns copied from a working line into a form line.
const char* const kCopiedLineColumns[] = {
    "id",   "类型",     "制作方式", "份数",     "商品编号", "名称",     "规格型号", "产地", "单位",
    "数量", "售价",     "折扣",     "金额",     "备注",     "散数",     "散数单价", "税率", "含税单价",
    "税额", "单位数量", "散数单位", "采购单号", "单双面",   "客户名称", "类别",
};

// The condition is parenthesised so it can be ANDed into a WHERE clause. Quantity accepts only 数量
// > 0; the other rule also accepts lines with only 散数 > 0.
QString issuableCondition(IssuableLines rule)
{
    return rule == IssuableLines::Quantity ? QStringLiteral("(数量 > 0)")
                                           : QStringLiteral("((数量 > 0) OR (散数 > 0))");
}

QVariant nullInt()
{
    // A null value that carries the int type, so the count column is bound as an integer NULL.
    return QVariant(QMetaType(QMetaType::Int));
}

// The text of a number field as the integer the form keeps; empty stays empty.
QVariant countValue(const QString& column, const QVariant& shown)
{
    // Null and blank text both store NULL; whitespace around a number is ignored.
    if (shown.isNull())
        return nullInt();
    const QString t = shown.toString().trimmed();
    if (t.isEmpty())
        return nullInt();
    bool ok = false;
    const qlonglong n = t.toLongLong(&ok);
    if (ok)
        return n;
    // Text that parses as a whole-valued double is accepted too: "3.0" gives 3 and "3e2" gives
    // 300. "2.5" fails the equality and throws.
    const double d = t.toDouble(&ok);
    if (ok && d == static_cast<double>(static_cast<qlonglong>(d)))
        return static_cast<qlonglong>(d);
    // Anything else, such as letters, throws IssueError naming the column and the text as shown.
    throw IssueError(QStringLiteral("“%1”必须是整数，现在是“%2”。").arg(column, shown.toString()));
}

QVariant textValue(const QVariant& shown)
{
    // Null stays a typed string NULL. A non-null value whose text is a null QString becomes an
    // empty string, so the column gets '' rather than NULL.
    if (shown.isNull())
        return QVariant(QMetaType(QMetaType::QString));
    QString s = shown.toString();
    if (s.isNull())
        s = QLatin1String("");
    return s;
}

} // namespace

FormIssuer::FormIssuer(const Database& db, const Clock& clock) : m_db(db), m_clock(clock) {}

bool FormIssuer::hasIssuableLines(const QString& nodeName, IssuableLines rule) const
{
    const QVariant n = m_db.scalar(
        QStringLiteral("SELECT COUNT(*) FROM cust_sp WHERE %1 AND (客户名称 = :kmc)").arg(issuableCondition(rule)),
        {{QStringLiteral(":kmc"), nodeName}});
    return n.toLongLong() > 0;
}

double FormIssuer::stockDeduction(const QVariant& quantity, const QVariant& loose, const QVariant& perUnit)
{
    const bool hasLoose = !loose.isNull();
    // A zero count of pieces per unit cannot divide; it counts as empty.
    const bool hasPerUnit = !perUnit.isNull() && perUnit.toDouble() != 0.0;
    // Example: 散数 5 with 单位数量 4 gives 1.25, so 数量 2 deducts 3.25. With 单位数量 3 the fraction 1.666…
    // rounds to 1.67.
    const double fraction = hasLoose && hasPerUnit ? money::roundTo(loose.toDouble() / perUnit.toDouble(), 2) : 0.0;
    // An empty 数量 leaves only the fraction, so a line with only 散数 still deducts stock.
    if (!quantity.isNull())
        return quantity.toDouble() + fraction;
    return fraction;
}

QStringList FormIssuer::copiedHeaderColumns()
{
    QStringList columns;
    for (const HeaderColumn& c : kHeaderColumns)
        columns << QString::fromUtf8(c.name);
    return columns;
}

QStringList FormIssuer::copiedLineColumns()
{
    QStringList columns;
    for (const char* c : kCopiedLineColumns)
        columns << QString::fromUtf8(c);
    return columns;
}

QVariantMap FormIssuer::headerValues(const OrderSnapshot& order) const
{
    const QStringList columns = copiedHeaderColumns();
    QVariantMap values;
    // The stored cust row supplies every copied column first; with no row for the psid the map
    // starts empty.
    m_db.eachRow(QStringLiteral("SELECT %1 FROM cust WHERE psid = :p").arg(columns.join(QStringLiteral(", "))),
                 {{QStringLiteral(":p"), order.psid}}, [&](const QSqlQuery& q) {
                     for (int i = 0; i < columns.size(); ++i)
                         values.insert(columns[i], q.value(i));
                 });
    // Values the order tab shows then replace the stored ones column by column. Shown keys that
    // are not copied columns stay in the map, but insertHeader() reads only kHeaderColumns.
    for (auto it = order.header.cbegin(); it != order.header.cend(); ++it)
        values.insert(it.key(), it.value());
    return values;
}

void FormIssuer::insertHeader(const IssueRequest& request, const QString& number, const QVariantMap& header) const
{
    const Dialect& d = m_db.dialect();
    const OrderSnapshot& o = request.order;
    QStringList columns{QStringLiteral("送货单号"), QStringLiteral("客户名称")};
    // 送货单号 and 客户名称 are :c0 and :c1. add() numbers each next placeholder from the column count, so
    // columns and params stay aligned.
    SqlParams params{{QStringLiteral(":c0"), number}, {QStringLiteral(":c1"), o.nodeName}};
    auto add = [&](const QString& column, const QVariant& value) {
        const QString p = QStringLiteral(":c%1").arg(columns.size());
        columns << column;
        params.emplace_back(p, value);
    };
    for (const HeaderColumn& c : kHeaderColumns) {
        const QString name = QString::fromUtf8(c.name);
        const QVariant shown = header.value(name);
        switch (c.kind) {
        case Kind::Text:
            add(name, textValue(shown));
            break;
        case Kind::YesNo:
            // A yes/no value is normalised through fromSqlBool and then written in the dialect's
            // boolean form.
            add(name, d.toSqlBool(Dialect::fromSqlBool(shown)));
            break;
        case Kind::Count:
            add(name, countValue(name, shown));
            break;
        }
    }
    // The total covers all of the node's working lines, not only the 数量 > 0 lines copyLines()
    // copies. No lines, or only null amounts, give SQL NULL, which stores 0.
    const QVariant total = m_db.scalar(QStringLiteral("SELECT SUM(金额) FROM cust_sp WHERE 客户名称 = :kmc"),
                                       {{QStringLiteral(":kmc"), o.nodeName}});
    add(QStringLiteral("录入人员"), request.userName);
    add(QStringLiteral("录入时间"), formtext::stamp(m_clock.now()));
    add(QStringLiteral("日期2"), d.toSqlDate(o.date));
    add(QStringLiteral("总金额"), total.isNull() ? 0.0 : money::roundCents(total.toDouble()));
    add(QStringLiteral("状态"), request.printed ? QStringLiteral("已打印") : QStringLiteral("未打印"));
    add(QStringLiteral("大写金额"), textValue(o.capitalsText));
    add(QStringLiteral("日期"), textValue(o.dateText));

    // The placeholders are taken from params in order, so they match the columns list one for one.
    QStringList placeholders;
    for (const auto& p : params)
        placeholders << p.first;
    m_db.run(QStringLiteral("INSERT INTO shd (%1) VALUES (%2)")
                 .arg(columns.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", "))),
             params);
}

void FormIssuer::copyLines(const QString& nodeName, const QString& number) const
{
    const QString list = copiedLineColumns().join(QStringLiteral(", "));
    // Only lines with 数量 > 0 are copied, whatever the request's rule. Each keeps its id and gets
    // the new form's number.
    m_db.run(QStringLiteral("INSERT INTO shdsp (%1, 送货单号) SELECT %1, :sno FROM cust_sp "
                            "WHERE (数量 > 0) AND (客户名称 = :kmc) ORDER BY id")
                 .arg(list),
             {{QStringLiteral(":sno"), number}, {QStringLiteral(":kmc"), nodeName}});
}

void FormIssuer::deductStock(const QString& nodeName) const
{
    struct Deduction {
        QVariant code;
        double quantity;
    };
    // The deductions are all collected, and the query closed at the end of the block, before any
    // UPDATE runs on sp.
    std::vector<Deduction> deductions;
    {
        // Lines with 数量 or 散数 above zero are read, so a line with only loose pieces still lowers
        // stock.
        QSqlQuery q = m_db.exec(QStringLiteral("SELECT 商品编号, 数量, 散数, 单位数量 FROM cust_sp WHERE %1 AND "
                                               "(客户名称 = :kmc) ORDER BY id")
                                    .arg(issuableCondition(IssuableLines::QuantityOrLoose)),
                                {{QStringLiteral(":kmc"), nodeName}});
        while (q.next())
            deductions.push_back({q.value(0), stockDeduction(q.value(1), q.value(2), q.value(3))});
    }
    for (const Deduction& x : deductions)
        m_db.run(QStringLiteral("UPDATE sp SET 库存 = COALESCE(库存, 0) - (:sl) WHERE 商品编号 = :spbh"),
                 {{QStringLiteral(":sl"), x.quantity}, {QStringLiteral(":spbh"), x.code}});
}

void FormIssuer::resetWorkingOrder(const OrderSnapshot& order, bool clearAll) const
{
    const SqlParams byName{{QStringLiteral(":kfmc"), order.nodeName}};
    // The working lines always lose their quantities and amounts; their other columns stay.
    m_db.run(QStringLiteral("UPDATE cust_sp SET 数量 = NULL, 散数 = NULL, 税额 = NULL, 金额 = NULL "
                            "WHERE 客户名称 = :kfmc"),
             byName);
    // Without clearAll the header and the lines themselves are kept.
    if (!clearAll)
        return;
    const Dialect& d = m_db.dialect();
    // The boolean columns are reset with the dialect's literal for false, placed into the SQL text
    // as %1.
    const QString no = d.boolLiteral(false);
    // Everything of the header but 资料领用人, which stays for the next job.
    m_db.run(QStringLiteral("UPDATE cust SET 审批单号 = '', 项目编号 = '', 工程编号 = '', 工程阶段 = '', "
                            "开单人员 = '', 工程名称 = '', 委托单位 = '', 专业分类 = '', "
                            "初稿 = %1, 分批 = %1, 最终 = %1, 新出 = %1, 修改 = %1, 追回 = %1, 翻印 = %1, "
                            "原因单 = '', 校审单 = '', 计算书 = '', 出版批次 = '', 出版性质 = '', 完成日期 = NULL, "
                            "出版号 = '', 发货方式 = '', 对外份数 = NULL, 设计份数 = NULL, 归档份数 = NULL, "
                            "快递单号 = '', 部门 = '', 项目经理 = '', 经办人 = '', 接单人 = '', 装订要求 = '', "
                            "证书要求 = '', 封面颜色 = '', 内封要求 = '', 备注 = '' WHERE psid = :p")
                 .arg(no),
             {{QStringLiteral(":p"), order.psid}});
    // With clearAll the node's working lines are then deleted outright.
    m_db.run(QStringLiteral("DELETE FROM cust_sp WHERE 客户名称 = :kfmc"), byName);
}

IssueResult FormIssuer::store(const IssueRequest& request) const
{
    // Declared outside the retry so the catch can see the last number storeOnce() handed out.
    QString number;
    try {
        // A transaction that lost a race with another workstation's is
        // rolled back whole and simply run again.
        return withRetries([&] { return storeOnce(request, number); });
    } catch (const DbError&) {
        // The transaction is rolled back by now. A number that is stored
        // after all was taken by another workstation: a fresh number solves it.
        if (!number.isEmpty() && isStored(number))
            return {IssueResult::Status::NumberTaken, number};
        // Otherwise, including when no number was taken yet, the DbError goes on to the caller.
        throw;
    }
}

bool FormIssuer::isStored(const QString& number) const
{
    return m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM shd WHERE 送货单号 = :sno"),
                       {{QStringLiteral(":sno"), number}})
               .toLongLong() > 0;
}

IssueResult FormIssuer::storeOnce(const IssueRequest& request, QString& number) const
{
    const OrderSnapshot& o = request.order;
    Transaction tx(m_db);
    DocumentNumbering numbering(m_db, m_clock, DocumentNumbering::Series::ApprovalForm);
    // The counter is read inside the write transaction: no other workstation
    // can take the same number before this one commits.
    number = numbering.numberToStore(o.shownNumber);
    if (!hasIssuableLines(o.nodeName, request.rule))
        return {IssueResult::Status::NoQuantity, QString()};
    // The order is taken before its lines, as every save of the order does.
    RowVersions::recordIssue(m_db, o.psid, {request.userName, m_clock.now()});
    // Stock is lowered before the reset, because deductStock() reads the quantities that
    // resetWorkingOrder() clears.
    if (request.deductStock)
        deductStock(o.nodeName);
    // The index writer is made for the number before the header is inserted, and applied only once
    // the shd row exists.
    const formtextindex::FormIndexWrite index(m_db, number);
    insertHeader(request, number, headerValues(o));
    index.apply();
    // The lines are copied before resetWorkingOrder() clears or deletes them.
    copyLines(o.nodeName, number);
    // The counter advances only after everything under the number is written, inside the same
    // transaction.
    numbering.advance();
    resetWorkingOrder(o, request.clearAfterIssue);
    tx.commit();
    return {IssueResult::Status::Stored, number};
}
