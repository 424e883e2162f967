/*
 * Reads and writes invoice headers (title), their lines (detail), the buyer list and the payment
 * work tables. Every value passes through the dialect on the way in and comes back as a plain Qt
 * type on the way out. bindValue and readValue are the two converters every write and read passes
 * through. Writes go through save, which writes the header and then the lines in one transaction
 * inside withRetries. The fixed column lists also set the order of the SELECT columns and of the
 * :vN placeholders, so rows are read by position.
 */
#include "data/InvoiceTables.h"

#include "data/CompanyTable.h"
#include "data/Database.h"
#include "data/Money.h"

#include <QSqlRecord>

namespace {

const QStringList& headerDataColumns()
{
    static const QStringList c{
        QStringLiteral("发票号码"),         QStringLiteral("开票日期"),         QStringLiteral("购货单位名称"),
        QStringLiteral("购货纳税人识别号"), QStringLiteral("购货单位地址"),     QStringLiteral("购货单位银行"),
        QStringLiteral("销货单位名称"),     QStringLiteral("销货纳税人识别号"), QStringLiteral("销货单位地址"),
        QStringLiteral("销货单位银行"),     QStringLiteral("小写金额"),         QStringLiteral("大写金额"),
        QStringLiteral("是否收款"),         QStringLiteral("收款人"),           QStringLiteral("备注")};
    return c;
}

const QStringList& lineDataColumns()
{
    static const QStringList c{QStringLiteral("货物应税名称"), QStringLiteral("规格型号"), QStringLiteral("单位"),
                               QStringLiteral("数量"),         QStringLiteral("单价"),     QStringLiteral("金额"),
                               QStringLiteral("税率"),         QStringLiteral("税额"),     QStringLiteral("其它1"),
                               QStringLiteral("其它2"),        QStringLiteral("其它3"),    QStringLiteral("其它4"),
                               QStringLiteral("其它5"),        QStringLiteral("其它6")};
    return c;
}

// Columns bound and read as numbers; 其它1 to 其它3 stay text, while 其它4 to 其它6 are numbers.
bool isNumberColumn(const QString& c)
{
    static const QStringList numbers{QStringLiteral("发票号码"), QStringLiteral("小写金额"), QStringLiteral("数量"),
                                     QStringLiteral("单价"),     QStringLiteral("金额"),     QStringLiteral("税率"),
                                     QStringLiteral("税额"),     QStringLiteral("其它4"),    QStringLiteral("其它5"),
                                     QStringLiteral("其它6")};
    return numbers.contains(c);
}

// Null, invalid and blank-only strings all count as empty, so a field of spaces is stored as NULL.
bool isEmptyValue(const QVariant& v)
{
    return !v.isValid() || v.isNull() || (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty());
}

// The value bound for a column: empty values as NULL, numbers as numbers
// (money in whole cents), dates and yes/no as the dialect stores them.
QVariant bindValue(const Dialect& d, const QString& column, const QVariant& v)
{
    // The flag is handled first and is always bound as a boolean: an empty value becomes false
    // through toBool.
    if (column == QStringLiteral("是否收款"))
        return d.toSqlBool(v.toBool());
    if (column == QStringLiteral("开票日期")) {
        // An invalid date binds an untyped NULL; a valid one is stored at midnight.
        const QDate date = v.toDate();
        return date.isValid() ? d.toSqlDateTime(QDateTime(date, QTime(0, 0))) : QVariant();
    }
    if (isEmptyValue(v))
        return isNumberColumn(column) ? QVariant(QMetaType::fromType<double>()) : QVariant();
    if (isNumberColumn(column)) {
        if (column == QStringLiteral("发票号码"))
            return d.toSqlNumber(v.toLongLong());
        const double x = v.toDouble();
        // Money columns, and 小写金额 besides, go through roundCents before binding; other numbers are
        // bound as given.
        return d.toSqlNumber(money::isCentsColumn(column) || column == QStringLiteral("小写金额") ? money::roundCents(x)
                                                                                                  : x);
    }
    return v.toString();
}

// A value as read: empty values invalid, numbers as doubles (the server
// hands decimals over as text), dates as QDate.
QVariant readValue(const Dialect& d, const QString& column, const QVariant& v)
{
    // The flag is converted before the null test, so a NULL flag also goes through fromSqlBool.
    if (column == QStringLiteral("是否收款"))
        return Dialect::fromSqlBool(v);
    if (v.isNull())
        return {};
    if (column == QStringLiteral("开票日期")) {
        // Stored at midnight: the date is all there is.
        const QDate date = d.fromSqlDate(v);
        return date.isValid() ? QVariant(date) : QVariant();
    }
    // The keys and the invoice number come back as integers, other number columns as doubles.
    if (column == QStringLiteral("cid") || column == QStringLiteral("id") || column == QStringLiteral("发票号码"))
        return v.toLongLong();
    if (isNumberColumn(column))
        return v.toDouble();
    return v.toString();
}

// Takes values by position, so the query must select exactly `columns`, in the same order.
QList<QVariantMap> readRows(const Dialect& d, QSqlQuery& q, const QStringList& columns)
{
    QList<QVariantMap> rows;
    while (q.next()) {
        QVariantMap row;
        for (int i = 0; i < columns.size(); ++i)
            row.insert(columns.at(i), readValue(d, columns.at(i), q.value(i)));
        rows << row;
    }
    return rows;
}

// Placeholders :v0, :v1, ... follow the index in a column list, so one list yields both the column
// names and their marks.
QString placeholder(int i)
{
    return QStringLiteral(":v%1").arg(i);
}

} // namespace

const QStringList& InvoiceTables::headerColumns()
{
    // cid goes ahead of the data columns; the save binds only the data columns and handles cid on
    // its own.
    static const QStringList c = QStringList{QStringLiteral("cid")} + headerDataColumns();
    return c;
}

const QStringList& InvoiceTables::lineColumns()
{
    static const QStringList c = QStringList{QStringLiteral("id"), QStringLiteral("cid")} + lineDataColumns();
    return c;
}

const QStringList& InvoiceTables::listColumns()
{
    static const QStringList c{QStringLiteral("cid"),          QStringLiteral("发票号码"), QStringLiteral("开票日期"),
                               QStringLiteral("购货单位名称"), QStringLiteral("小写金额"), QStringLiteral("收款人"),
                               QStringLiteral("是否收款")};
    return c;
}

QSqlQuery InvoiceTables::search(const QStringList& columns, const QString& text) const
{
    const Dialect& d = m_db.dialect();
    const QString like = d.likeOperator();
    const QString esc = Dialect::likeEscapeClause();
    // The number is compared through its text form, so the LIKE pattern can match part of it.
    QStringList terms{d.numberAsText(QStringLiteral("发票号码")) + QLatin1Char(' ') + like + QStringLiteral(" :p0") +
                      esc};
    const QStringList textColumns{QStringLiteral("购货单位名称"), QStringLiteral("购货单位银行"),
                                  QStringLiteral("购货单位地址"), QStringLiteral("购货纳税人识别号"),
                                  QStringLiteral("收款人"),       QStringLiteral("备注")};
    for (int i = 0; i < textColumns.size(); ++i)
        terms << QStringLiteral("%1 %2 :p%3").arg(textColumns.at(i), like).arg(i + 1) + esc;
    SqlParams p;
    const QString pattern = Dialect::containsPattern(text);
    // Seven parameters, :p0 for the number and :p1 to :p6 for the text columns, all carrying the
    // same pattern.
    for (int i = 0; i <= textColumns.size(); ++i)
        p.emplace_back(QStringLiteral(":p%1").arg(i), pattern);
    // An empty text lists every invoice, also those whose columns are all empty.
    const QString where = text.isEmpty() ? QString() : QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" OR "));
    // With no WHERE clause the statement has no placeholders, so no parameters are bound.
    return m_db.exec(
        QStringLiteral("SELECT %1 FROM title%2 ORDER BY cid DESC").arg(columns.join(QStringLiteral(", ")), where),
        text.isEmpty() ? SqlParams{} : p);
}

QList<QVariantMap> InvoiceTables::searchHeaders(const QString& text) const
{
    QSqlQuery q = search(headerColumns(), text);
    return readRows(m_db.dialect(), q, headerColumns());
}

std::vector<QVariantList> InvoiceTables::searchList(const QString& text) const
{
    const QStringList& columns = listColumns();
    QSqlQuery q = search(columns, text);
    // The rows are read once, from first to last, which is the case forward-only reading serves.
    q.setForwardOnly(true);
    const Dialect& d = m_db.dialect();
    std::vector<QVariantList> rows;
    while (q.next()) {
        QVariantList row;
        row.reserve(columns.size());
        for (int i = 0; i < columns.size(); ++i)
            row << readValue(d, columns.at(i), q.value(i));
        rows.push_back(std::move(row));
    }
    return rows;
}

QVariantMap InvoiceTables::header(qint64 cid) const
{
    QSqlQuery q = m_db.exec(
        QStringLiteral("SELECT %1 FROM title WHERE cid = :cid").arg(headerColumns().join(QStringLiteral(", "))),
        {{QStringLiteral(":cid"), cid}});
    const QList<QVariantMap> rows = readRows(m_db.dialect(), q, headerColumns());
    return rows.isEmpty() ? QVariantMap() : rows.first();
}

QList<QVariantMap> InvoiceTables::lines(qint64 cid) const
{
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT %1 FROM detail WHERE cid = :cid ORDER BY id")
                                .arg(lineColumns().join(QStringLiteral(", "))),
                            {{QStringLiteral(":cid"), cid}});
    return readRows(m_db.dialect(), q, lineColumns());
}

qint64 InvoiceTables::save(const QVariantMap& header, const QList<QVariantMap>& lines,
                           const QList<qint64>& removedLineIds) const
{
    const Dialect& d = m_db.dialect();
    // Everything runs inside the lambda, so a retry starts over with a fresh transaction. It also
    // takes cid from the header again rather than from a rolled-back insert.
    return withRetries([&] {
        Transaction t(m_db);
        qint64 cid = header.value(QStringLiteral("cid")).toLongLong();
        SqlParams hp;
        const QStringList& hc = headerDataColumns();
        for (int i = 0; i < hc.size(); ++i)
            hp.emplace_back(placeholder(i), bindValue(d, hc.at(i), header.value(hc.at(i))));
        // A positive cid updates that header; 0, or no cid at all, inserts a new one.
        if (cid > 0) {
            QStringList sets;
            for (int i = 0; i < hc.size(); ++i)
                sets << hc.at(i) + QStringLiteral(" = ") + placeholder(i);
            hp.emplace_back(QStringLiteral(":cid"), cid);
            m_db.exec(QStringLiteral("UPDATE title SET %1 WHERE cid = :cid").arg(sets.join(QStringLiteral(", "))), hp);
        } else {
            QStringList marks;
            for (int i = 0; i < hc.size(); ++i)
                marks << placeholder(i);
            QSqlQuery q = m_db.exec(QStringLiteral("INSERT INTO title (%1) VALUES (%2)")
                                        .arg(hc.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                                    hp);
            // The new cid comes from the driver's last insert id. Without it the lines could not
            // be tied to the header, so the save throws and writes nothing.
            const QVariant id = q.lastInsertId();
            if (!id.isValid())
                throw DbError(QStringLiteral("新发票的编号无法读取"));
            cid = id.toLongLong();
        }
        // A removed line is deleted only when it also belongs to this cid, so an id from another
        // invoice deletes nothing.
        for (qint64 id : removedLineIds)
            m_db.exec(QStringLiteral("DELETE FROM detail WHERE id = :id AND cid = :cid"),
                      {{QStringLiteral(":id"), id}, {QStringLiteral(":cid"), cid}});
        const QStringList& lc = lineDataColumns();
        QStringList sets;
        QStringList marks;
        for (int i = 0; i < lc.size(); ++i) {
            sets << lc.at(i) + QStringLiteral(" = ") + placeholder(i);
            marks << placeholder(i);
        }
        // Both statements are built once and reused for every line. They bind the line columns as
        // :v0 onward, plus :cid and, for an update, :id.
        const QString update =
            QStringLiteral("UPDATE detail SET %1 WHERE id = :id AND cid = :cid").arg(sets.join(QStringLiteral(", ")));
        const QString insert = QStringLiteral("INSERT INTO detail (cid, %1) VALUES (:cid, %2)")
                                   .arg(lc.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        for (const QVariantMap& line : lines) {
            SqlParams lp;
            for (int i = 0; i < lc.size(); ++i)
                lp.emplace_back(placeholder(i), bindValue(d, lc.at(i), line.value(lc.at(i))));
            lp.emplace_back(QStringLiteral(":cid"), cid);
            const qint64 id = line.value(QStringLiteral("id")).toLongLong();
            // A line with a positive id is updated in place, matched on its cid too; any other
            // line is added under the header's cid, whether that header is new or old.
            if (id > 0) {
                lp.emplace_back(QStringLiteral(":id"), id);
                m_db.exec(update, lp);
            } else {
                m_db.exec(insert, lp);
            }
        }
        // The invoice print positions (fpdz) are edited by no window; the
        // save has nothing of them to write.
        t.commit();
        return cid;
    });
}

void InvoiceTables::remove(qint64 cid) const
{
    withRetries([&] {
        Transaction t(m_db);
        // Lines first, then the header, both in one transaction, so a failure or retry leaves the
        // invoice whole.
        m_db.exec(QStringLiteral("DELETE FROM detail WHERE cid = :cid"), {{QStringLiteral(":cid"), cid}});
        m_db.exec(QStringLiteral("DELETE FROM title WHERE cid = :cid"), {{QStringLiteral(":cid"), cid}});
        t.commit();
    });
}

qint64 InvoiceTables::largestCid() const
{
    // MAX over an empty table yields NULL, which toLongLong turns into 0.
    return m_db.scalar(QStringLiteral("SELECT MAX(cid) FROM title")).toLongLong();
}

QList<InvoiceTables::Buyer> InvoiceTables::buyers() const
{
    const Dialect& d = m_db.dialect();
    // Ties between equal names are broken by dwid, so the order is the same on every read.
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT dwid, 单位名称, 纳税人识别号, 地址电话, 开户行及帐号 FROM 购货单位 "
                                           "ORDER BY %1, dwid")
                                .arg(d.sortTerm(QStringLiteral("单位名称"), false)));
    QList<Buyer> out;
    while (q.next())
        out.push_back(
            {q.value(0), {q.value(1).toString(), q.value(2).toString(), q.value(3).toString(), q.value(4).toString()}});
    return out;
}

QVariant InvoiceTables::saveBuyer(const Buyer& buyer) const
{
    const SqlParams p{{QStringLiteral(":n"), buyer.unit.name},
                      {QStringLiteral(":t"), buyer.unit.taxId},
                      {QStringLiteral(":a"), buyer.unit.address},
                      {QStringLiteral(":b"), buyer.unit.bank}};
    // Only a valid, non-null id updates. An id that matches no row updates nothing and is still
    // returned.
    if (buyer.id.isValid() && !buyer.id.isNull()) {
        SqlParams up = p;
        up.emplace_back(QStringLiteral(":id"), buyer.id);
        m_db.exec(QStringLiteral("UPDATE 购货单位 SET 单位名称 = :n, 纳税人识别号 = :t, 地址电话 = :a, "
                                 "开户行及帐号 = :b WHERE dwid = :id"),
                  up);
        return buyer.id;
    }
    QSqlQuery q = m_db.exec(
        QStringLiteral("INSERT INTO 购货单位 (单位名称, 纳税人识别号, 地址电话, 开户行及帐号) VALUES (:n, :t, :a, :b)"),
        p);
    const QVariant id = q.lastInsertId();
    if (!id.isValid())
        throw DbError(QStringLiteral("新单位的编号无法读取"));
    return id;
}

void InvoiceTables::removeBuyer(const QVariant& id) const
{
    m_db.exec(QStringLiteral("DELETE FROM 购货单位 WHERE dwid = :id"), {{QStringLiteral(":id"), id}});
}

QList<TaxUnit> InvoiceTables::sellers() const
{
    return CompanyTable(m_db).sellerDetails();
}

QStringList InvoiceTables::invoiceBuyerNames() const
{
    QSqlQuery q = m_db.exec(
        QStringLiteral("SELECT DISTINCT 购货单位名称 FROM title WHERE 购货单位名称 IS NOT NULL ORDER BY 购货单位名称"));
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    return names;
}

QSqlQuery InvoiceTables::goodsHeader(qint64 cid) const
{
    // The goods-list queries select every column and hand back the open query for the caller to
    // read.
    return m_db.exec(QStringLiteral("SELECT * FROM title WHERE cid = :pno"), {{QStringLiteral(":pno"), cid}});
}

QSqlQuery InvoiceTables::goodsLines(qint64 cid) const
{
    return m_db.exec(QStringLiteral("SELECT * FROM detail WHERE cid = :pno1 ORDER BY id"),
                     {{QStringLiteral(":pno1"), cid}});
}

QSqlQuery InvoiceTables::goodsTotals(qint64 cid) const
{
    // The sums come from detail alone; an invoice with no lines gives a row of NULLs.
    return m_db.exec(QStringLiteral("SELECT SUM(数量) AS zsl, SUM(金额) AS zje, SUM(税额) AS zse FROM detail "
                                    "WHERE cid = :pid"),
                     {{QStringLiteral(":pid"), cid}});
}

QString InvoiceTables::paymentTable(bool unpaidOnly)
{
    return unpaidOnly ? QStringLiteral("qry3") : QStringLiteral("qry1");
}

QList<QVariantMap> InvoiceTables::fillPaymentTable(const PaymentSelection& s) const
{
    const Dialect& d = m_db.dialect();
    const QString table = paymentTable(s.unpaidOnly);
    // Str() of a positive number starts with a blank; a missing number or
    // buyer leaves hcom empty, as the concatenation with a null did.
    const QString number = d.numberAsText(QStringLiteral("发票号码"));
    // If numberAsText gives "123" for 发票号码 123 and the buyer is A, the first branch gives " 123
    // A". For -5 the second gives "-5  A". A NULL number fails the test and takes the second
    // branch.
    const QString hcom =
        QStringLiteral("CASE WHEN 发票号码 >= 0 THEN %1 ELSE %2 END")
            .arg(d.concat({QStringLiteral("' '"), number, QStringLiteral("'  '"), QStringLiteral("购货单位名称")}),
                 d.concat({number, QStringLiteral("'  '"), QStringLiteral("购货单位名称")}));
    // WHERE 1 = 1 lets every filter below begin with AND.
    QString sql = QStringLiteral("INSERT INTO %1 (cid, hcom, tje) SELECT cid, %2, 小写金额 FROM title WHERE 1 = 1")
                      .arg(table, hcom);
    SqlParams p;
    if (s.unpaidOnly) {
        // A NULL flag counts as unpaid.
        sql += QStringLiteral(" AND (是否收款 IS NULL OR 是否收款 = :paid)");
        p.emplace_back(QStringLiteral(":paid"), d.toSqlBool(false));
    }
    if (s.from.isValid() && s.to.isValid()) {
        // Both ends are compared at midnight and both are included; since dates are stored at
        // midnight, invoices of the last day count.
        sql += QStringLiteral(" AND 开票日期 >= :fmd AND 开票日期 <= :tod");
        p.emplace_back(QStringLiteral(":fmd"), d.toSqlDateTime(QDateTime(s.from, QTime(0, 0))));
        p.emplace_back(QStringLiteral(":tod"), d.toSqlDateTime(QDateTime(s.to, QTime(0, 0))));
    }
    if (!s.buyer.isEmpty()) {
        sql += QStringLiteral(" AND 购货单位名称 = :pcm");
        p.emplace_back(QStringLiteral(":pcm"), s.buyer);
    }
    return withRetries([&] {
        Transaction t(m_db);
        // The dialect gives the lock statement, empty when it has none. It is taken before the
        // DELETE, so a concurrent print cannot mix its rows in until this transaction commits.
        const QString lock = d.tableLockForInsert(table);
        if (!lock.isEmpty())
            m_db.execRaw(lock);
        // The work table is emptied of any earlier selection, then filled and read back within the
        // same transaction.
        m_db.exec(QStringLiteral("DELETE FROM %1").arg(table));
        m_db.exec(sql, p);
        QSqlQuery q = m_db.exec(QStringLiteral("SELECT cid, hcom, tje FROM %1 ORDER BY hcom").arg(table));
        QList<QVariantMap> rows;
        while (q.next())
            rows << QVariantMap{
                {QStringLiteral("cid"), q.value(0).toLongLong()},
                {QStringLiteral("hcom"), q.value(1).toString()},
                {QStringLiteral("tje"), q.value(2).isNull() ? QVariant() : QVariant(q.value(2).toDouble())}};
        t.commit();
        return rows;
    });
}
