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
    const QVariantMap row = rowValues(q);
    for (auto it = row.cbegin(); it != row.cend(); ++it)
        m.setValue(it.key(), it.value());
    return m;
}

} // namespace

QVariant Material::value(const QString& c) const
{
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
    return {};
}

bool Material::setValue(const QString& c, const QVariant& v)
{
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
        if (text.isEmpty()) {
            // "%%" matches every value that is there.
            any << QStringLiteral("(%1 IS NOT NULL)").arg(c);
        } else {
            any << QStringLiteral("(%1 %2 %3%4)").arg(c, dialect.likeOperator(), p, Dialect::likeEscapeClause());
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

void Materials::bind(SqlParams& p, const Material& m) const
{
    const QStringList& cols = columns();
    for (int i = 0; i < cols.size(); ++i) {
        QVariant v = m.value(cols[i]);
        if (isNumberColumn(cols[i]))
            v = m_db.dialect().toSqlNumber(v);
        p.emplace_back(placeholder(i), v);
    }
}

qint64 Materials::insert(const Material& m, const ChangeAuthor& by) const
{
    const QStringList& cols = columns();
    QStringList names;
    for (int i = 0; i < cols.size(); ++i)
        names << placeholder(i);
    SqlParams p;
    bind(p, m);
    p.emplace_back(QStringLiteral(":u"), by.user);
    p.emplace_back(QStringLiteral(":t"), by.time.toString(kTimeFormat));
    QSqlQuery q = m_db.exec(QStringLiteral("INSERT INTO sp (%1, 版本, 修改人员, 修改时间) VALUES (%2, 1, :u, :t)")
                                .arg(cols.join(QStringLiteral(", ")), names.join(QStringLiteral(", "))),
                            p);
    const QVariant id = q.lastInsertId();
    if (!id.isValid())
        throw DbError(QStringLiteral("新材料的编号无法读取"));
    return id.toLongLong();
}

qint64 Materials::save(const Material& m, const ChangeAuthor& by) const
{
    return withRetries([&] {
        return RowVersions(m_db, VersionedRow::Material).save(m.id, m.version, by, [&] {
            const QStringList& cols = columns();
            QStringList sets;
            for (int i = 0; i < cols.size(); ++i)
                sets << QStringLiteral("%1 = %2").arg(cols[i], placeholder(i));
            SqlParams p;
            bind(p, m);
            p.emplace_back(QStringLiteral(":id"), m.id);
            m_db.exec(QStringLiteral("UPDATE sp SET %1 WHERE 编号 = :id").arg(sets.join(QStringLiteral(", "))), p);
        });
    });
}

void Materials::remove(qint64 id) const
{
    m_db.exec(QStringLiteral("DELETE FROM sp WHERE 编号 = :id"), {{QStringLiteral(":id"), id}});
}

Materials::Upsert::Outcome Materials::Upsert::apply(const QVariantMap& values) const
{
    const QString code = values.value(QStringLiteral("商品编号")).toString();
    if (!code.isEmpty()) {
        QSqlQuery q = m_db.exec(QStringLiteral("SELECT 编号 FROM sp WHERE 商品编号 = :c LIMIT 2"),
                                {{QStringLiteral(":c"), code}});
        QList<qint64> ids;
        while (q.next())
            ids << q.value(0).toLongLong();
        if (ids.size() > 1)
            return Outcome::Refused;
        if (ids.size() == 1) {
            QVariantMap set;
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                set.insert(it.key(),
                           Materials::isNumberColumn(it.key()) ? m_db.dialect().toSqlNumber(it.value()) : it.value());
            set.insert(QStringLiteral("修改人员"), m_by.user);
            set.insert(QStringLiteral("修改时间"), m_by.time.toString(kTimeFormat));
            updateRow(m_db, QStringLiteral("sp"), QStringLiteral("编号"), ids.front(), set);
            m_db.exec(QStringLiteral("UPDATE sp SET 版本 = 版本 + 1 WHERE 编号 = :id"),
                      {{QStringLiteral(":id"), ids.front()}});
            return Outcome::Updated;
        }
    }
    Material m;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        m.setValue(it.key(), it.value());
    Materials(m_db).insert(m, m_by);
    return Outcome::Added;
}
