/*
 * Loads, searches and writes the materials of table sp. Material holds one row as typed fields,
 * and value and setValue map those fields to and from column names. Rows read with SELECT * pass
 * through fromQuery, and writes bind Materials::columns() in order as :c0, :c1 and so on. Single
 * edits go through insert, save and addByCode. Upsert serves many rows in one run: its find and
 * insert statements are prepared once, and its update statements are cached per set of columns.
 */
#include "data/Materials.h"

#include "data/Rows.h"

#include <QSqlQuery>

namespace {

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// The seven columns the search looks in, with their parameters.
const std::pair<const char*, const char*> kSearchColumns[] = {
    {"商品编号", ":bm"}, {"名称", ":mc"},    {"类别", ":lb"},    {"规格型号", ":xh"},
    {"单位", ":dw"},     {"拼音码", ":pym"}, {"五笔码", ":wbm"},
};

// An empty string is stored as NULL.
QVariant textOrNull(const QString& s)
{
    return s.isEmpty() ? QVariant() : QVariant(s);
}

QString placeholder(int i)
{
    return QStringLiteral(":c%1").arg(i);
}

Material fromQuery(const QSqlQuery& q)
{
    Material m;
    // Every column of the row goes to setValue; names it does not know, such as 修改人员, are dropped.
    const QVariantMap row = rowValues(q);
    for (auto it = row.cbegin(); it != row.cend(); ++it)
        m.setValue(it.key(), it.value());
    return m;
}

// The values of every column of a material, as :c0, :c1, ... in the order of Materials::columns().
void bindMaterial(const Dialect& dialect, SqlParams& p, const Material& m)
{
    const QStringList& cols = Materials::columns();
    for (int i = 0; i < cols.size(); ++i) {
        QVariant v = m.value(cols[i]);
        // Number columns go through the dialect's toSqlNumber; text and the picture are bound as
        // value() gives them, with empty ones as NULL.
        if (Materials::isNumberColumn(cols[i]))
            v = dialect.toSqlNumber(v);
        p.emplace_back(placeholder(i), v);
    }
}

QString insertSql()
{
    const QStringList& cols = Materials::columns();
    QStringList names;
    for (int i = 0; i < cols.size(); ++i)
        names << placeholder(i);
    // A new row starts at version 1, with the author and the time of the change.
    return QStringLiteral("INSERT INTO sp (%1, 版本, 修改人员, 修改时间) VALUES (%2, 1, :u, :t)")
        .arg(cols.join(QStringLiteral(", ")), names.join(QStringLiteral(", ")));
}

} // namespace

QVariantMap Material::values() const
{
    QVariantMap row;
    row.insert(QStringLiteral("编号"), id);
    for (const QString& c : Materials::columns())
        row.insert(c, value(c));
    return row;
}

QVariant Material::value(const QString& c) const
{
    // Number fields pass through as they are, except that a null comes back as an invalid
    // QVariant.
    auto num = [](const QVariant& v) { return v.isNull() ? QVariant() : v; };
    if (c == QStringLiteral("编号"))
        return id;
    if (c == QStringLiteral("商品编号"))
        return textOrNull(code);
    if (c == QStringLiteral("类别"))
        return textOrNull(category);
    if (c == QStringLiteral("名称"))
        return textOrNull(name);
    if (c == QStringLiteral("规格型号"))
        return textOrNull(size);
    if (c == QStringLiteral("单位"))
        return textOrNull(unit);
    if (c == QStringLiteral("售价"))
        return num(price);
    if (c == QStringLiteral("进价"))
        return num(purchasePrice);
    if (c == QStringLiteral("折扣"))
        return num(discount);
    if (c == QStringLiteral("含税单价"))
        return num(taxedPrice);
    if (c == QStringLiteral("单位数量"))
        return num(perUnit);
    if (c == QStringLiteral("库存"))
        return num(stock);
    if (c == QStringLiteral("库存下限"))
        return num(stockLow);
    if (c == QStringLiteral("库存上限"))
        return num(stockHigh);
    if (c == QStringLiteral("产地"))
        return textOrNull(origin);
    if (c == QStringLiteral("拼音码"))
        return textOrNull(pinyin);
    if (c == QStringLiteral("五笔码"))
        return textOrNull(wubi);
    if (c == QStringLiteral("商品图标"))
        return picture.isEmpty() ? QVariant() : QVariant(picture);
    if (c == QStringLiteral("备注"))
        return textOrNull(note);
    if (c == QStringLiteral("版本"))
        return version;
    // Any other column name gives an invalid QVariant.
    return {};
}

// Stores one column's value in its field; returns false, changing nothing, for a name it does not
// know.
bool Material::setValue(const QString& c, const QVariant& v)
{
    // Number fields take a null or an empty string as no value; text fields keep an empty string,
    // since toString of a null is empty.
    const QVariant n = v.isNull() || v.toString().isEmpty() ? QVariant() : v;
    if (c == QStringLiteral("编号"))
        id = v.toLongLong();
    else if (c == QStringLiteral("商品编号"))
        code = v.toString();
    else if (c == QStringLiteral("类别"))
        category = v.toString();
    else if (c == QStringLiteral("名称"))
        name = v.toString();
    else if (c == QStringLiteral("规格型号"))
        size = v.toString();
    else if (c == QStringLiteral("单位"))
        unit = v.toString();
    else if (c == QStringLiteral("售价"))
        price = n;
    else if (c == QStringLiteral("进价"))
        purchasePrice = n;
    else if (c == QStringLiteral("折扣"))
        discount = n;
    else if (c == QStringLiteral("含税单价"))
        taxedPrice = n;
    else if (c == QStringLiteral("单位数量"))
        perUnit = n;
    else if (c == QStringLiteral("库存"))
        stock = n;
    else if (c == QStringLiteral("库存下限"))
        stockLow = n;
    else if (c == QStringLiteral("库存上限"))
        stockHigh = n;
    else if (c == QStringLiteral("产地"))
        origin = v.toString();
    else if (c == QStringLiteral("拼音码"))
        pinyin = v.toString();
    else if (c == QStringLiteral("五笔码"))
        wubi = v.toString();
    else if (c == QStringLiteral("商品图标"))
        picture = v.toByteArray();
    else if (c == QStringLiteral("备注"))
        note = v.toString();
    else if (c == QStringLiteral("版本"))
        version = v.toLongLong();
    else
        return false;
    return true;
}

const QStringList& Materials::columns()
{
    static const QStringList list = {
        QStringLiteral("商品编号"), QStringLiteral("类别"),     QStringLiteral("名称"),   QStringLiteral("规格型号"),
        QStringLiteral("单位"),     QStringLiteral("售价"),     QStringLiteral("进价"),   QStringLiteral("折扣"),
        QStringLiteral("含税单价"), QStringLiteral("单位数量"), QStringLiteral("库存"),   QStringLiteral("库存下限"),
        QStringLiteral("库存上限"), QStringLiteral("产地"),     QStringLiteral("拼音码"), QStringLiteral("五笔码"),
        QStringLiteral("商品图标"), QStringLiteral("备注"),
    };
    return list;
}

bool Materials::isNumberColumn(const QString& c)
{
    static const QStringList numbers = {
        QStringLiteral("售价"),     QStringLiteral("进价"), QStringLiteral("折扣"),     QStringLiteral("含税单价"),
        QStringLiteral("单位数量"), QStringLiteral("库存"), QStringLiteral("库存下限"), QStringLiteral("库存上限"),
    };
    return numbers.contains(c);
}

MaterialSearch Materials::search(const Dialect& dialect, const QString& text)
{
    MaterialSearch s;
    QStringList any;
    for (const auto& [column, param] : kSearchColumns) {
        const QString c = QString::fromUtf8(column);
        const QString p = QString::fromUtf8(param);
        // With no text, each column only has to hold a value, so a material whose seven columns
        // are all NULL is not listed.
        if (text.isEmpty()) {
            // "%%" matches every value that is there.
            any << QStringLiteral("(%1 IS NOT NULL)").arg(c);
        } else {
            any << QStringLiteral("(%1 %2 %3%4)").arg(c, dialect.likeOperator(), p, Dialect::likeEscapeClause());
            // Each column gets its own parameter, all carrying the same pattern.
            s.params.emplace_back(p, Dialect::wildcardPattern(text));
        }
    }
    s.where = any.join(QStringLiteral(" OR "));
    return s;
}

bool Materials::codeOccurs(const QString& code) const
{
    const Dialect& d = m_db.dialect();
    const QString like = d.likeOperator();
    const QString esc = Dialect::likeEscapeClause();
    const QString pattern = Dialect::containsPattern(code);
    // One matching row is enough: LIMIT 1 stops at the first material whose code, name, 拼音码 or 五笔码
    // matches the pattern made of the code.
    const QVariant found = m_db.scalar(
        QStringLiteral("SELECT 编号 FROM sp WHERE (商品编号 %1 :bh%2) OR (名称 %1 :mc%2) OR (拼音码 %1 :pym%2) "
                       "OR (五笔码 %1 :wbm%2) LIMIT 1")
            .arg(like, esc),
        {{QStringLiteral(":bh"), pattern},
         {QStringLiteral(":mc"), pattern},
         {QStringLiteral(":pym"), pattern},
         {QStringLiteral(":wbm"), pattern}});
    return found.isValid();
}

std::optional<qint64> Materials::addByCode(const QString& code, const ChangeAuthor& by) const
{
    return withRetries([&]() -> std::optional<qint64> {
        Transaction tx(m_db);
        // The check and the insert share one transaction, so a retry repeats both; a code already
        // found refuses the add with nullopt.
        if (codeOccurs(code))
            return std::nullopt;
        Material m;
        m.code = code;
        const qint64 id = insert(m, by);
        tx.commit();
        return id;
    });
}

std::optional<Material> Materials::load(qint64 id) const
{
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT * FROM sp WHERE 编号 = :id"), {{QStringLiteral(":id"), id}});
    if (!q.next())
        return std::nullopt;
    return fromQuery(q);
}

QList<Material> Materials::byCode(const QString& code) const
{
    QSqlQuery q =
        m_db.exec(QStringLiteral("SELECT * FROM sp WHERE 商品编号 = :c ORDER BY 编号"), {{QStringLiteral(":c"), code}});
    QList<Material> out;
    while (q.next())
        out << fromQuery(q);
    return out;
}

qint64 Materials::insert(const Material& m, const ChangeAuthor& by) const
{
    SqlParams p;
    bindMaterial(m_db.dialect(), p, m);
    p.emplace_back(QStringLiteral(":u"), by.user);
    p.emplace_back(QStringLiteral(":t"), by.time.toString(kTimeFormat));
    QSqlQuery q = m_db.exec(insertSql(), p);
    const QVariant id = q.lastInsertId();
    // Without the new 编号 the caller could not find the row, so the failure is thrown.
    if (!id.isValid())
        throw DbError(QStringLiteral("新材料的编号无法读取"));
    return id.toLongLong();
}

qint64 Materials::save(const Material& m, const ChangeAuthor& by) const
{
    return withRetries([&] {
        // The update of sp is passed to RowVersions as a callback, together with the id and the
        // version the material was read with. The value returned is what RowVersions::save
        // returns.
        return RowVersions(m_db, VersionedRow::Material).save(m.id, m.version, by, [&] {
            const QStringList& cols = columns();
            QStringList sets;
            for (int i = 0; i < cols.size(); ++i)
                sets << QStringLiteral("%1 = %2").arg(cols[i], placeholder(i));
            SqlParams p;
            bindMaterial(m_db.dialect(), p, m);
            p.emplace_back(QStringLiteral(":id"), m.id);
            m_db.exec(QStringLiteral("UPDATE sp SET %1 WHERE 编号 = :id").arg(sets.join(QStringLiteral(", "))), p);
        });
    });
}

void Materials::remove(qint64 id) const
{
    m_db.exec(QStringLiteral("DELETE FROM sp WHERE 编号 = :id"), {{QStringLiteral(":id"), id}});
}

QSqlQuery Materials::listRows(const MaterialSearch& search, const QStringList& columns) const
{
    // The column names are spliced into the SQL text, so each must be one of Materials::columns();
    // anything else throws before the query runs.
    for (const QString& c : columns)
        if (!Materials::columns().contains(c))
            throw DbError(QStringLiteral("材料资料没有栏目 %1").arg(c));
    // 編号 always comes first, ahead of the requested columns, so the caller finds column i at index
    // i + 1.
    return m_db.exec(QStringLiteral("SELECT 编号, %1 FROM sp WHERE %2 ORDER BY 编号")
                         .arg(columns.join(QStringLiteral(", ")), search.where),
                     search.params);
}

// The time text is made once here, so every row a run writes carries the same 修改时间; the find and
// insert statements are also prepared once for the whole run.
Materials::Upsert::Upsert(const Database& db, ChangeAuthor by)
    : m_db(db), m_by(std::move(by)), m_time(m_by.time.toString(kTimeFormat)),
      m_find(db.prepare(QStringLiteral("SELECT 编号 FROM sp WHERE 商品编号 = :c LIMIT 2"))),
      m_insert(db.prepare(insertSql()))
{
}

Materials::Upsert::Outcome Materials::Upsert::apply(const QVariantMap& values)
{
    // Unknown keys throw before anything is written, since they would otherwise be spliced into a
    // cached UPDATE.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (!Materials::columns().contains(it.key()))
            throw DbError(QStringLiteral("材料资料没有栏目 %1").arg(it.key()));
    const Dialect& dialect = m_db.dialect();
    auto bound = [&](const QString& column, const QVariant& v) {
        return Materials::isNumberColumn(column) ? dialect.toSqlNumber(v) : v;
    };
    const QString code = values.value(QStringLiteral("商品编号")).toString();
    // A row without a code is always added as new.
    if (!code.isEmpty()) {
        m_db.execPrepared(m_find, QVariantList{code});
        QList<qint64> ids;
        while (m_find.next())
            ids << m_find.value(0).toLongLong();
        // Ends the read so the prepared find can run again for the next row.
        m_find.finish();
        // LIMIT 2 is enough to tell none, one and several apart; a code held by several materials
        // is not guessed at, and the row is refused.
        if (ids.size() > 1)
            return Outcome::Refused;
        if (ids.size() == 1) {
            // QVariantMap keys come sorted, so the same set of columns always gives the same key
            // and the same cached statement. The values below are bound in that same order.
            const QStringList columns = values.keys();
            const QString key = columns.join(QLatin1Char(','));
            auto update = m_updates.find(key);
            if (update == m_updates.end()) {
                QStringList sets;
                for (int i = 0; i < columns.size(); ++i)
                    sets << QStringLiteral("%1 = %2").arg(columns[i], placeholder(i));
                update = m_updates.insert(
                    key, m_db.prepare(QStringLiteral("UPDATE sp SET %1, 版本 = 版本 + 1, 修改人员 = :u, 修改时间 = :t "
                                                     "WHERE 编号 = :id")
                                          .arg(sets.join(QStringLiteral(", ")))));
            }
            QVariantList p;
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                p << bound(it.key(), it.value());
            // After the column values come :u, :t and :id, in the order the statement names them.
            p << m_by.user << m_time << ids.front();
            m_db.execPrepared(*update, p);
            return Outcome::Updated;
        }
    }
    // The insert's placeholders follow Materials::columns(), then :u and :t.
    QVariantList p;
    // Every column is bound for an insert; a column the row lacks is bound from an empty QVariant.
    for (const QString& c : Materials::columns())
        p << bound(c, values.value(c));
    p << m_by.user << m_time;
    m_db.execPrepared(m_insert, p);
    return Outcome::Added;
}
