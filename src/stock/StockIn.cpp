/*
 * Stock-in documents are kept as a header row in purm and line rows in purd, and posting raises
 * the 库存 of the matching items in sp. Each document is found by its 单据编号. Once its 状态 equals
 * postedState(), its header can no longer be saved and the document can no longer be deleted.
 * Posting adds each stored line's 数量 to its item once. The operations of several steps run inside
 * withRetries with a Transaction that commits at the end. Line columns always follow lineFields(),
 * in the same order for reading, writing and copying.
 */
#include "stock/StockIn.h"

#include "data/Clock.h"
#include "data/Money.h"
#include "data/Numbering.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace stock {

namespace {

// This turns the UTF-8 literals used as column names and SQL text into QString.
QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// Null, invalid and whitespace-only values all count as empty.
bool isEmptyValue(const QVariant& v)
{
    return v.isNull() || !v.isValid() || v.toString().trimmed().isEmpty();
}

} // namespace

// This is the 状态 text of a posted document, compared in each SQL guard below.
QString postedState()
{
    return QStringLiteral("已过账");
}

// The order here is the order of lines() values after ID and of saveLine's :c0 to :c10 parameters.
const QStringList& lineFields()
{
    static const QStringList fields = {s("商品编号"), s("名称"),     s("单位"), s("数量"), s("进价"), s("折扣"),
                                       s("金额"),     s("规格型号"), s("类别"), s("产地"), s("备注")};
    return fields;
}

// The amount is price × quantity, scaled by the discount as a percent when one is given, and
// handed to money::cents. For example, 3 × 12.50 at discount 80 gives 37.5 × 80 / 100 = 30. An
// empty quantity or price gives a null amount. The product is taken in long double.
QVariant lineAmount(const QVariant& quantity, const QVariant& price, const QVariant& discount)
{
    if (isEmptyValue(quantity) || isEmptyValue(price))
        return {};
    long double amount = static_cast<long double>(price.toDouble()) * quantity.toDouble();
    if (!isEmptyValue(discount))
        amount = amount * discount.toDouble() / 100;
    return money::cents(amount);
}

StockInHeader StockIn::headerOf(const QSqlQuery& q) const
{
    const QSqlRecord r = q.record();
    StockInHeader h;
    h.number = r.value(s("单据编号")).toString();
    h.date = m_db.dialect().fromSqlDate(r.value(s("日期")));
    h.supplier = r.value(s("供应商")).toString();
    h.warehouse = r.value(s("仓库名称")).toString();
    h.clerk = r.value(s("工号")).toString();
    h.state = r.value(s("状态")).toString();
    return h;
}

QList<StockInHeader> StockIn::headers(const QString& search) const
{
    QList<StockInHeader> out;
    QSqlQuery q;
    if (search.isEmpty()) {
        // With no search text, every header is returned in no set order.
        q = m_db.exec(s("SELECT * FROM purm"));
    } else {
        const QString like = m_db.dialect().likeOperator();
        // The date as the user reads it: 2024-05-03 on every engine.
        const QString date = m_db.dialect().numberAsText(s("purm.日期"));
        // The same %search% pattern is compared against each column, and any % or _ in the search
        // text acts as a wildcard.
        const QString pattern = QStringLiteral("%") + search + QStringLiteral("%");
        q = m_db.exec(
            s("SELECT * FROM purm WHERE %1 %2 :rq OR 单据编号 %2 :djbh OR 供应商 %2 :gys OR 仓库名称 %2 :ckmc "
              "OR 工号 %2 :gh OR 状态 %2 :zt ORDER BY 单据编号")
                .arg(date, like),
            {{s(":rq"), pattern},
             {s(":djbh"), pattern},
             {s(":gys"), pattern},
             {s(":ckmc"), pattern},
             {s(":gh"), pattern},
             {s(":zt"), pattern}});
    }
    while (q.next())
        out << headerOf(q);
    return out;
}

std::optional<StockInHeader> StockIn::header(const QString& number) const
{
    QSqlQuery q = m_db.exec(s("SELECT * FROM purm WHERE 单据编号 = :bh"), {{s(":bh"), number}});
    if (!q.next())
        return std::nullopt;
    return headerOf(q);
}

QList<QVariantMap> StockIn::lines(const QString& number) const
{
    QList<QVariantMap> out;
    // ID is selected first, so value 0 is ID and value i is lineFields()[i − 1]; that is why the
    // loop below runs up to size() inclusive.
    QSqlQuery q = m_db.exec(s("SELECT ID, %1 FROM purd WHERE 单据编号 = :bh ORDER BY ID").arg(lineFields().join(u',')),
                            {{s(":bh"), number}});
    while (q.next()) {
        QVariantMap line;
        for (int i = 0; i <= lineFields().size(); ++i) {
            const QVariant v = q.value(i);
            // Null column values become invalid QVariants.
            line.insert(i == 0 ? s("ID") : lineFields().at(i - 1), v.isNull() ? QVariant() : v);
        }
        out << line;
    }
    return out;
}

// Takes the next number of the StockIn series and inserts an open header dated today, with 状态 left
// unset. An empty supplier or warehouse is stored as a typed NULL, which keeps it out of
// warehouses() and suppliers(). Callers run this inside their own transaction, so the number and
// the insert commit together.
StockInHeader StockIn::insertHeader(const Clock& clock, const QString& clerk, const QString& warehouse,
                                    const QString& supplier) const
{
    DocumentNumbering numbering(m_db, clock, DocumentNumbering::Series::StockIn);
    numbering.advance();
    StockInHeader h;
    h.number = numbering.showNext({});
    h.date = clock.today();
    h.clerk = clerk;
    h.warehouse = warehouse;
    h.supplier = supplier;
    m_db.exec(s("INSERT INTO purm (单据编号, 日期, 供应商, 仓库名称, 工号) VALUES (:bh, :rq, :gys, :ck, :gh)"),
              {{s(":bh"), h.number},
               {s(":rq"), m_db.dialect().toSqlDate(h.date)},
               {s(":gys"), supplier.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(supplier)},
               {s(":ck"), warehouse.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(warehouse)},
               {s(":gh"), clerk}});
    return h;
}

StockInHeader StockIn::create(const Clock& clock, const QString& clerk) const
{
    return withRetries([&] {
        Transaction t(m_db);
        StockInHeader h = insertHeader(clock, clerk, {}, {});
        t.commit();
        return h;
    });
}

// For a posted document, the WHERE matches no row, so nothing changes and no error is raised.
void StockIn::saveHeader(const StockInHeader& h) const
{
    m_db.exec(s("UPDATE purm SET 日期 = :rq, 供应商 = :gys, 仓库名称 = :ck, 工号 = :gh "
                "WHERE 单据编号 = :bh AND (状态 IS NULL OR 状态 <> :zt)"),
              {{s(":rq"), m_db.dialect().toSqlDate(h.date)},
               {s(":gys"), h.supplier},
               {s(":ck"), h.warehouse},
               {s(":gh"), h.clerk},
               {s(":bh"), h.number},
               {s(":zt"), postedState()}});
}

// A line with a positive ID is updated, and any other line is inserted; either way its ID is
// returned. 金额 is always recomputed from 数量, 进价 and 折扣, whatever value the line carries. Empty
// values are bound as a typed NULL, Double for the four numeric fields and String for the rest.
qint64 StockIn::saveLine(const QString& number, const QVariantMap& line) const
{
    SqlParams params;
    QStringList names;
    for (int i = 0; i < lineFields().size(); ++i) {
        const QString& f = lineFields().at(i);
        QVariant v = line.value(f);
        if (f == s("金额"))
            v = lineAmount(line.value(s("数量")), line.value(s("进价")), line.value(s("折扣")));
        const bool number = f == s("数量") || f == s("进价") || f == s("折扣") || f == s("金额");
        if (isEmptyValue(v))
            v = QVariant(QMetaType(number ? QMetaType::Double : QMetaType::QString));
        else if (number)
            v = m_db.dialect().toSqlNumber(v.toDouble());
        names << s(":c%1").arg(i);
        params.emplace_back(names.last(), v);
    }
    const qint64 id = line.value(s("ID")).toLongLong();
    params.emplace_back(s(":bh"), number);
    // The update also requires the 单据编号, so an ID that belongs to another document changes
    // nothing.
    if (id > 0) {
        QStringList sets;
        for (int i = 0; i < lineFields().size(); ++i)
            sets << lineFields().at(i) + s(" = ") + names.at(i);
        params.emplace_back(s(":id"), id);
        m_db.exec(s("UPDATE purd SET %1 WHERE ID = :id AND 单据编号 = :bh").arg(sets.join(s(", "))), params);
        return id;
    }
    QSqlQuery q = m_db.exec(
        s("INSERT INTO purd (单据编号, %1) VALUES (:bh, %2)").arg(lineFields().join(s(", ")), names.join(s(", "))),
        params);
    const QVariant newId = q.lastInsertId();
    // When the driver reports no inserted ID, the largest ID among this document's lines is taken
    // instead.
    if (newId.isValid())
        return newId.toLongLong();
    return m_db.scalar(s("SELECT MAX(ID) FROM purd WHERE 单据编号 = :bh"), {{s(":bh"), number}}).toLongLong();
}

void StockIn::removeLine(qint64 id) const
{
    // The line is removed by its ID alone, whatever document it belongs to or whether that
    // document is posted.
    m_db.exec(s("DELETE FROM purd WHERE ID = :id"), {{s(":id"), id}});
}

QList<QVariantMap> StockIn::itemsMatching(const QString& text) const
{
    const QString like = m_db.dialect().likeOperator();
    const QString pattern = QStringLiteral("%") + text + QStringLiteral("%");
    // One pattern is compared with code, name, 拼音码 and 五笔码, and each match is returned with all
    // its columns keyed by field name.
    QSqlQuery q = m_db.exec(s("SELECT * FROM sp WHERE (商品编号 %1 :bh) OR (名称 %1 :bh) OR (拼音码 %1 :bh) "
                              "OR (五笔码 %1 :bh) ORDER BY 编号")
                                .arg(like),
                            {{s(":bh"), pattern}});
    QList<QVariantMap> out;
    while (q.next()) {
        QVariantMap item;
        const QSqlRecord r = q.record();
        for (int i = 0; i < r.count(); ++i)
            item.insert(r.fieldName(i), r.value(i).isNull() ? QVariant() : r.value(i));
        out << item;
    }
    return out;
}

bool StockIn::hasLine(const QString& number, const QString& code) const
{
    // Both sides are trimmed, so stored values with padding still match the given code and number.
    return m_db.scalar(s("SELECT COUNT(*) FROM purd WHERE TRIM(商品编号) = :code AND TRIM(单据编号) = :bh"),
                       {{s(":code"), code.trimmed()}, {s(":bh"), number.trimmed()}})
               .toLongLong() > 0;
}

void StockIn::increase(const QString& number, const QString& code) const
{
    // Quantity one more; 金额 = (数量 + 1) × 进价 × 折扣 ÷ 100, an empty
    // quantity or price counting 0 and an empty discount 100.
    m_db.exec(
        s("UPDATE purd SET 数量 = COALESCE(数量, 0) + 1, "
          "金额 = ROUND(CAST((COALESCE(数量, 0) + 1) * COALESCE(进价, 0) * COALESCE(折扣 / 100.0, 1) AS NUMERIC), 2) "
          "WHERE TRIM(商品编号) = :code AND TRIM(单据编号) = :bh"),
        {{s(":code"), code.trimmed()}, {s(":bh"), number.trimmed()}});
}

// A posted document is left alone. Several matching items are handed back for the caller to choose
// from, with nothing changed. A single item either raises its existing line or adds a new line
// copied from the item with 数量 1. With no match, the text itself is taken as an item code.
StockIn::LookupOutcome StockIn::lookup(const QString& number, const QString& text, QList<QVariantMap>* found) const
{
    return withRetries([&] {
        Transaction t(m_db);
        const std::optional<StockInHeader> h = header(number);
        if (h && h->isPosted())
            return LookupOutcome::Posted;
        const QList<QVariantMap> items = itemsMatching(text);
        if (found)
            *found = items;
        if (items.size() > 1)
            return LookupOutcome::Several;
        LookupOutcome outcome;
        if (items.size() == 1) {
            const QVariantMap& item = items.first();
            const QString code = item.value(s("商品编号")).toString();
            if (hasLine(number, code)) {
                increase(number, code);
                outcome = LookupOutcome::IncreasedItem;
            } else {
                QVariantMap line;
                // The purchase price and descriptive fields come from the item, and saveLine
                // computes 金额 from them.
                for (const char* f : {"商品编号", "名称", "规格型号", "单位", "进价", "类别", "产地"})
                    line.insert(s(f), item.value(s(f)));
                line.insert(s("数量"), 1);
                saveLine(number, line);
                outcome = LookupOutcome::AddedItem;
            }
        } else if (hasLine(number, text)) {
            increase(number, text);
            outcome = LookupOutcome::IncreasedCode;
        } else {
            saveLine(number, {{s("商品编号"), text}, {s("数量"), 1}});
            outcome = LookupOutcome::AddedCode;
        }
        t.commit();
        return outcome;
    });
}

StockIn::PostOutcome StockIn::post(const QString& number) const
{
    return withRetries([&] {
        Transaction t(m_db);
        // Only an open document becomes posted: of two desks posting at once,
        // the second finds no row and posts nothing.
        QSqlQuery mark =
            m_db.exec(s("UPDATE purm SET 状态 = :zt WHERE 单据编号 = :bh AND (状态 IS NULL OR 状态 <> :open)"),
                      {{s(":zt"), postedState()}, {s(":bh"), number}, {s(":open"), postedState()}});
        // No row affected covers both a document already posted and one that does not exist.
        if (mark.numRowsAffected() <= 0)
            return PostOutcome::AlreadyPosted;
        // The lines as stored now, after the window wrote the pending ones.
        std::vector<std::pair<QString, double>> lines;
        QSqlQuery q =
            m_db.exec(s("SELECT 商品编号, 数量 FROM purd WHERE 单据编号 = :bh ORDER BY ID"), {{s(":bh"), number}});
        while (q.next())
            lines.emplace_back(q.value(0).toString(), q.value(1).toDouble());
        // This is prepared once and run for each line. A code with no row in sp changes nothing,
        // and an empty 数量 reads as 0.
        QSqlQuery update = m_db.prepare(s("UPDATE sp SET 库存 = COALESCE(库存, 0) + :sl WHERE 商品编号 = :spbh"));
        for (const auto& [code, quantity] : lines)
            m_db.execPrepared(update, SqlParams{{s(":sl"), quantity}, {s(":spbh"), code}});
        t.commit();
        return PostOutcome::Posted;
    });
}

StockInHeader StockIn::copy(const QString& number, const Clock& clock, const QString& clerk) const
{
    return withRetries([&] {
        Transaction t(m_db);
        const std::optional<StockInHeader> from = header(number);
        // The new header gets a fresh number, today's date and the given clerk, and takes the
        // source's warehouse and supplier. A missing source gives an empty new document.
        StockInHeader h =
            insertHeader(clock, clerk, from ? from->warehouse : QString(), from ? from->supplier : QString());
        const QString cols = lineFields().join(s(", "));
        // The lines are copied column for column in ID order, 金额 included as stored. The new
        // document stays open even when the source was posted.
        m_db.exec(
            s("INSERT INTO purd (单据编号, %1) SELECT :nbh, %1 FROM purd WHERE 单据编号 = :dno ORDER BY ID").arg(cols),
            {{s(":nbh"), h.number}, {s(":dno"), number}});
        t.commit();
        return h;
    });
}

bool StockIn::remove(const QString& number) const
{
    return withRetries([&] {
        Transaction t(m_db);
        // Returns false only for a posted document; a missing one returns true after deleting
        // nothing. The lines go first, and the header delete repeats the posted guard.
        const std::optional<StockInHeader> h = header(number);
        if (h && h->isPosted())
            return false;
        m_db.exec(s("DELETE FROM purd WHERE 单据编号 = :bh"), {{s(":bh"), number}});
        m_db.exec(s("DELETE FROM purm WHERE 单据编号 = :bh AND (状态 IS NULL OR 状态 <> :zt)"),
                  {{s(":bh"), number}, {s(":zt"), postedState()}});
        t.commit();
        return true;
    });
}

QStringList StockIn::warehouses() const
{
    QStringList out;
    // This returns each distinct warehouse that is not NULL, in sorted order.
    QSqlQuery q = m_db.exec(s("SELECT DISTINCT 仓库名称 FROM purm WHERE 仓库名称 IS NOT NULL ORDER BY 仓库名称"));
    while (q.next())
        out << q.value(0).toString();
    return out;
}

QStringList StockIn::suppliers() const
{
    QStringList out;
    // This returns each distinct supplier that is not NULL, in sorted order.
    QSqlQuery q = m_db.exec(s("SELECT DISTINCT 供应商 FROM purm WHERE 供应商 IS NOT NULL ORDER BY 供应商"));
    while (q.next())
        out << q.value(0).toString();
    return out;
}

} // namespace stock
