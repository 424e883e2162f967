#include "data/FormTextIndex.h"

#include <QSet>
#include <QSqlQuery>

#include <algorithm>

namespace formtextindex {

namespace {

// Up to this many forms a piece's list is always read.
constexpr qint64 kCommon = 5000;
// Pieces of a longer term looked up; the LIKE comparison decides the rest.
constexpr int kPiecesLookedUp = 3;
// A form looked up in a piece's list costs about as much as comparing this
// many forms with LIKE: about one at 100,000 forms, less at 1,000,000, where
// the cache no longer holds the forms the comparison reads.
constexpr qint64 kLookupCost = 1;

// A form's 总金额 in whole cents, as the database rounds it.
const char* const kCents = "CAST(ROUND(总金额 * 100) AS BIGINT)";

// The forms chosen by `formsSql` (a SELECT * FROM shd ...), with each distinct
// piece of one and two characters of their twelve columns, lower-cased:
// rows (gram, sno, cents); and each form once with the empty piece, whose
// total counts every form.
QString piecesSql(const QString& formsSql)
{
    QStringList values;
    for (const QString& c : columns())
        values << QStringLiteral("SELECT 送货单号 AS sno, lower(%1) AS t, %2 AS cents FROM f")
                      .arg(c, QString::fromUtf8(kCents));
    return QStringLiteral("WITH RECURSIVE f AS (%1), v AS (%2), "
                          "p (sno, t, cents, i) AS (SELECT sno, t, cents, 1 FROM v WHERE length(t) > 0 "
                          "UNION ALL SELECT sno, t, cents, i + 1 FROM p WHERE i < length(t)) "
                          "SELECT substr(t, i, 1) AS gram, sno, cents FROM p "
                          "UNION SELECT substr(t, i, 2) AS gram, sno, cents FROM p WHERE i < length(t) "
                          "UNION SELECT '' AS gram, 送货单号 AS sno, %3 AS cents FROM f")
        .arg(formsSql, values.join(QStringLiteral(" UNION ALL ")), QString::fromUtf8(kCents));
}

// Adds the forms of `pieces` (a piecesSql) to the totals of their pieces.
void addTotals(const Database& db, const QString& pieces, const SqlParams& params)
{
    db.exec(QStringLiteral("INSERT INTO shd_gram_total (gram, forms, amounts, cents) "
                           "SELECT gram, forms, amounts, cents FROM (SELECT gram, COUNT(*) AS forms, "
                           "COUNT(cents) AS amounts, COALESCE(SUM(cents), 0) AS cents FROM (%1) x GROUP BY gram) y "
                           "WHERE 1 = 1 ON CONFLICT (gram) DO UPDATE SET "
                           "forms = shd_gram_total.forms + excluded.forms, "
                           "amounts = shd_gram_total.amounts + excluded.amounts, "
                           "cents = shd_gram_total.cents + excluded.cents")
                .arg(pieces),
            params);
}

// One form's pieces, as piecesSql() makes them for many: its twelve columns
// lower-cased by the database, cut into pieces here. Read once per write of a
// form instead of cutting the texts in SQL for every statement that needs them.
struct FormPieces {
    bool exists = false;
    // 1 when the form has an amount; its amount in whole cents.
    qint64 amounts = 0;
    qint64 cents = 0;
    // Distinct pieces of one and two characters, without the empty piece.
    QStringList grams;
};

// The empty piece, whose totals count every form; empty, not NULL, when bound.
const QString kAllForms = QStringLiteral("");

FormPieces readPieces(const Database& db, const QString& number)
{
    QStringList lowered;
    for (const QString& c : columns())
        lowered << QStringLiteral("lower(%1)").arg(c);
    QSqlQuery q = db.exec(QStringLiteral("SELECT %1, %2 FROM shd WHERE 送货单号 = :sno")
                              .arg(lowered.join(QStringLiteral(", ")), QString::fromUtf8(kCents)),
                          {{QStringLiteral(":sno"), number}});
    FormPieces r;
    if (!q.next())
        return r;
    r.exists = true;
    const QVariant cents = q.value(int(columns().size()));
    r.amounts = cents.isNull() ? 0 : 1;
    r.cents = cents.toLongLong();
    QSet<QString> seen;
    for (int i = 0; i < columns().size(); ++i) {
        // The engines count characters as code points, as toUcs4() does.
        const QList<uint> text = q.value(i).toString().toUcs4();
        for (qsizetype k = 0; k < text.size(); ++k) {
            seen.insert(QString::fromUcs4(reinterpret_cast<const char32_t*>(&text[k]), 1));
            if (k + 1 < text.size())
                seen.insert(QString::fromUcs4(reinterpret_cast<const char32_t*>(&text[k]), 2));
        }
    }
    r.grams = QStringList(seen.cbegin(), seen.cend());
    r.grams.sort();
    return r;
}

// Runs `sql` for the pieces in groups small enough for every engine's limit of
// bound values; %1 in `sql` becomes the group's placeholders, each made by
// `placeholder` from its name.
void forPieceGroups(const Database& db, const QStringList& grams, const SqlParams& common, const QString& sql,
                    const std::function<QString(const QString&)>& placeholder)
{
    constexpr qsizetype kGroup = 400;
    for (qsizetype from = 0; from < grams.size(); from += kGroup) {
        SqlParams params = common;
        QStringList holders;
        for (qsizetype i = from; i < std::min(grams.size(), from + kGroup); ++i) {
            const QString name = QStringLiteral(":g%1").arg(i - from);
            params.emplace_back(name, grams[i]);
            holders << placeholder(name);
        }
        db.exec(sql.arg(holders.join(QStringLiteral(", "))), params);
    }
}

// The values of the pick-list columns of one form (:sno): rows (c, v) of the
// column's name and its value, empty values left out.
QString pickValuesSql()
{
    QStringList parts;
    for (const QString& c : pickColumns())
        parts << QStringLiteral("SELECT '%1' AS c, %1 AS v FROM shd WHERE 送货单号 = :sno").arg(c);
    return QStringLiteral("SELECT c, v FROM (%1) x WHERE v IS NOT NULL AND v <> ''")
        .arg(parts.join(QStringLiteral(" UNION ALL ")));
}

// Counts each value of the pick-list columns of one form up (+1) or down (-1).
void countValues(const Database& db, const QString& number, int delta)
{
    const SqlParams p{{QStringLiteral(":sno"), number}};
    if (delta > 0) {
        db.exec(QStringLiteral("INSERT INTO shd_pick (栏目, 值, 次数) SELECT c, v, 1 FROM (%1) y WHERE 1 = 1 "
                               "ON CONFLICT (栏目, 值) DO UPDATE SET 次数 = shd_pick.次数 + 1")
                    .arg(pickValuesSql()),
                p);
        return;
    }
    db.exec(QStringLiteral("UPDATE shd_pick SET 次数 = 次数 - 1 WHERE (栏目, 值) IN (%1)").arg(pickValuesSql()), p);
    db.exec(QStringLiteral("DELETE FROM shd_pick WHERE 次数 <= 0 AND (栏目, 值) IN (%1)").arg(pickValuesSql()), p);
}

// Whether the engines lower-case every character of `term` to one character
// of their own in the same way: ASCII, or a character without cases (Chinese
// characters, digits, punctuation).
bool servable(const QString& term)
{
    for (const char32_t c : term.toUcs4()) {
        if (c < 128)
            continue;
        if (QChar::toLower(c) != c || QChar::toUpper(c) != c || QChar::toTitleCase(c) != c)
            return false;
    }
    return true;
}

} // namespace

const QStringList& columns()
{
    static const QStringList c = {
        QStringLiteral("日期"),     QStringLiteral("送货单号"), QStringLiteral("工程名称"), QStringLiteral("状态"),
        QStringLiteral("签回人员"), QStringLiteral("委托单位"), QStringLiteral("审批单号"), QStringLiteral("快递单号"),
        QStringLiteral("开单人员"), QStringLiteral("接单人"),   QStringLiteral("录入人员"), QStringLiteral("备注"),
    };
    return c;
}

const QStringList& pickColumns()
{
    static const QStringList c = {QStringLiteral("工程名称"), QStringLiteral("委托单位"), QStringLiteral("状态"),
                                  QStringLiteral("签回人员"), QStringLiteral("开单人员")};
    return c;
}

QStringList createStatements(const Dialect& d)
{
    return {
        QStringLiteral("CREATE TABLE IF NOT EXISTS shd_gram (gram %1 NOT NULL, 送货单号 %2 NOT NULL, "
                       "PRIMARY KEY (gram, 送货单号))%3")
            .arg(d.columnType(ColumnType::Text, 8), d.columnType(ColumnType::Text, 50), d.clusteredTableSuffix()),
        // How many forms hold each piece, how many of them have an amount,
        // and the sum of their amounts in cents: the footer of a search for
        // one piece alone without going through the forms. A piece no form
        // holds any more stays with zeros.
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS shd_gram_total (gram %1 NOT NULL PRIMARY KEY, forms BIGINT NOT NULL, "
            "amounts BIGINT NOT NULL, cents BIGINT NOT NULL)")
            .arg(d.columnType(ColumnType::Text, 8)),
        QStringLiteral("CREATE TABLE IF NOT EXISTS shd_pick (栏目 %1 NOT NULL, 值 %2 NOT NULL, 次数 BIGINT NOT NULL, "
                       "PRIMARY KEY (栏目, 值))")
            .arg(d.columnType(ColumnType::Text, 50), d.columnType(ColumnType::Text, 0)),
        // One row while a build is under way: the number of the last form
        // indexed and how many forms that makes.
        QStringLiteral("CREATE TABLE IF NOT EXISTS shd_gram_build (done_upto %1, done BIGINT NOT NULL)")
            .arg(d.columnType(ColumnType::Text, 50)),
    };
}

FormIndexWrite::FormIndexWrite(const Database& db, const QString& number) : m_db(db), m_number(number)
{
    const FormPieces before = readPieces(m_db, number);
    // A form being issued is not there yet: nothing of it to take out.
    if (!before.exists)
        return;
    const auto same = [](const QString& name) { return name; };
    forPieceGroups(m_db, before.grams + QStringList{kAllForms},
                   {{QStringLiteral(":amounts"), before.amounts}, {QStringLiteral(":cents"), before.cents}},
                   QStringLiteral("UPDATE shd_gram_total SET forms = forms - 1, amounts = amounts - CAST(:amounts AS "
                                  "BIGINT), cents = cents - CAST(:cents AS BIGINT) WHERE gram IN (%1)"),
                   same);
    forPieceGroups(m_db, before.grams, {{QStringLiteral(":sno"), number}},
                   QStringLiteral("DELETE FROM shd_gram WHERE 送货单号 = :sno AND gram IN (%1)"), same);
    countValues(m_db, m_number, -1);
}

void FormIndexWrite::apply() const
{
    const FormPieces now = readPieces(m_db, m_number);
    if (!now.exists)
        return;
    forPieceGroups(m_db, now.grams, {{QStringLiteral(":sno"), m_number}},
                   QStringLiteral("INSERT INTO shd_gram (gram, 送货单号) VALUES %1"),
                   [](const QString& name) { return QStringLiteral("(%1, :sno)").arg(name); });
    forPieceGroups(m_db, now.grams + QStringList{kAllForms},
                   {{QStringLiteral(":amounts"), now.amounts}, {QStringLiteral(":cents"), now.cents}},
                   QStringLiteral("INSERT INTO shd_gram_total (gram, forms, amounts, cents) VALUES %1 "
                                  "ON CONFLICT (gram) DO UPDATE SET forms = shd_gram_total.forms + excluded.forms, "
                                  "amounts = shd_gram_total.amounts + excluded.amounts, "
                                  "cents = shd_gram_total.cents + excluded.cents"),
                   [](const QString& name) {
                       return QStringLiteral("(%1, 1, CAST(:amounts AS BIGINT), CAST(:cents AS BIGINT))").arg(name);
                   });
    countValues(m_db, m_number, +1);
}

namespace {

void fillPickCounts(const Database& db)
{
    db.execRaw(QStringLiteral("DELETE FROM shd_pick"));
    for (const QString& c : pickColumns())
        db.exec(QStringLiteral("INSERT INTO shd_pick (栏目, 值, 次数) SELECT :col, %1, COUNT(*) FROM shd "
                               "WHERE %1 IS NOT NULL AND %1 <> '' GROUP BY %1")
                    .arg(c),
                {{QStringLiteral(":col"), c}});
}

} // namespace

void rebuild(const Database& db)
{
    db.execRaw(QStringLiteral("DELETE FROM shd_gram"));
    db.execRaw(QStringLiteral("DELETE FROM shd_gram_total"));
    db.execRaw(QStringLiteral("DELETE FROM shd_gram_build"));
    db.execRaw(QStringLiteral("INSERT INTO shd_gram (gram, 送货单号) SELECT gram, sno FROM (%1) x WHERE gram <> ''")
                   .arg(piecesSql(QStringLiteral("SELECT * FROM shd WHERE 送货单号 IS NOT NULL"))));
    db.execRaw(QStringLiteral("INSERT INTO shd_gram_total (gram, forms, amounts, cents) SELECT g.gram, COUNT(*), "
                              "COUNT(s.总金额), COALESCE(SUM(CAST(ROUND(s.总金额 * 100) AS BIGINT)), 0) "
                              "FROM shd_gram g JOIN shd s ON s.送货单号 = g.送货单号 GROUP BY g.gram"));
    db.execRaw(QStringLiteral("INSERT INTO shd_gram_total (gram, forms, amounts, cents) SELECT '', COUNT(*), "
                              "COUNT(总金额), COALESCE(SUM(CAST(ROUND(总金额 * 100) AS BIGINT)), 0) FROM shd "
                              "WHERE 送货单号 IS NOT NULL"));
    fillPickCounts(db);
}

void startBuild(const Database& db)
{
    Transaction tx(db);
    const bool started = db.hasTable(QStringLiteral("shd_gram_build"));
    for (const QString& sql : createStatements(db.dialect()))
        db.execRaw(sql);
    if (!started) {
        fillPickCounts(db);
        db.execRaw(QStringLiteral("INSERT INTO shd_gram_build (done_upto, done) VALUES (NULL, 0)"));
    }
    tx.commit();
}

bool finishBuild(const Database& db, const ProgressFn& progress)
{
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM shd_gram_build")).toLongLong() == 0)
        return false;
    const qint64 total = db.scalar(QStringLiteral("SELECT COUNT(*) FROM shd")).toLongLong();
    for (;;) {
        Transaction tx(db);
        QSqlQuery state = db.exec(QStringLiteral("SELECT done_upto, done FROM shd_gram_build"));
        if (!state.next()) {
            tx.commit();
            return true;
        }
        const QVariant after = state.value(0);
        qint64 done = state.value(1).toLongLong();
        state.finish();
        const QString batch =
            after.isNull() ? QStringLiteral("SELECT * FROM shd WHERE 送货单号 IS NOT NULL ORDER BY 送货单号 LIMIT %1")
                                 .arg(kBuildBatch)
                           : QStringLiteral("SELECT * FROM shd WHERE 送货单号 > :after ORDER BY 送货单号 LIMIT %1")
                                 .arg(kBuildBatch);
        const SqlParams p = after.isNull() ? SqlParams{} : SqlParams{{QStringLiteral(":after"), after}};
        QSqlQuery last = db.exec(QStringLiteral("SELECT MAX(送货单号), COUNT(*) FROM (%1) b").arg(batch), p);
        last.next();
        const QVariant upto = last.value(0);
        const qint64 n = last.value(1).toLongLong();
        last.finish();
        if (n == 0) {
            db.execRaw(QStringLiteral("DELETE FROM shd_gram_build"));
            tx.commit();
            if (progress)
                progress({done, total});
            return true;
        }
        db.exec(QStringLiteral("INSERT INTO shd_gram (gram, 送货单号) SELECT gram, sno FROM (%1) x WHERE gram <> ''")
                    .arg(piecesSql(batch)),
                p);
        addTotals(db, piecesSql(batch), p);
        done += n;
        db.exec(QStringLiteral("UPDATE shd_gram_build SET done_upto = :upto, done = :done"),
                {{QStringLiteral(":upto"), upto}, {QStringLiteral(":done"), done}});
        tx.commit();
        if (progress)
            progress({done, std::max(done, total)});
    }
}

std::optional<Condition> condition(const Database& db, const QString& term)
{
    if (!servable(term))
        return std::nullopt;
    // An index still being built (a database opened for reading only before
    // its migration ran) serves nothing.
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM shd_gram_build")).toLongLong() > 0)
        return std::nullopt;
    // The pieces of text between the wildcards.
    QStringList segments;
    QString current;
    for (const QChar c : term) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_')) {
            if (!current.isEmpty())
                segments << current;
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        segments << current;
    if (segments.isEmpty())
        return std::nullopt;

    Condition out;
    const bool wildcards = segments.size() != 1 || segments.front() != term;
    const std::u32string whole = term.toStdU32String();
    QStringList pieces;
    if (!wildcards && whole.size() <= 2) {
        out.exact = true;
        pieces << term;
    } else {
        for (const QString& s : segments) {
            const std::u32string u = s.toStdU32String();
            if (u.size() == 1)
                pieces << s;
            for (size_t i = 0; i + 1 < u.size(); ++i)
                pieces << QString::fromStdU32String(u.substr(i, 2));
        }
        pieces.removeDuplicates();
    }
    // The rarest pieces first: the fewer forms they name, the fewer are
    // looked at.
    std::vector<std::pair<qint64, QString>> ranked;
    for (const QString& piece : pieces)
        ranked.emplace_back(
            db.scalar(QStringLiteral("SELECT COALESCE(MAX(forms), 0) FROM shd_gram_total WHERE gram = lower(CAST(:g AS "
                                     "TEXT))"),
                      {{QStringLiteral(":g"), piece}})
                .toLongLong(),
            piece);
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const int used = std::min(static_cast<int>(ranked.size()), kPiecesLookedUp);
    for (int i = 0; i < used; ++i)
        out.params.emplace_back(QStringLiteral(":tg%1").arg(i), ranked[i].second);
    const auto holds = [](int i, const QString& form) {
        return QStringLiteral("EXISTS (SELECT 1 FROM shd_gram g%1 WHERE g%1.gram = lower(CAST(:tg%1 AS TEXT)) AND "
                              "g%1.送货单号 = %2)")
            .arg(i)
            .arg(form);
    };
    // Looking up each form in the list's order finds the first screen of a
    // common result at once, where reading the piece's list would read it
    // all. A short term's result is its piece; a longer one's is counted
    // common when even its rarest piece is in most forms.
    const qint64 all =
        db.scalar(QStringLiteral("SELECT COALESCE(MAX(forms), 0) FROM shd_gram_total WHERE gram = ''")).toLongLong();
    const qint64 rarest = ranked.front().first;
    // A longer term whose rarest piece is in many forms: looking up each of
    // them in the piece lists costs more than comparing every form, which
    // the LIKE comparison alone then does.
    if (!out.exact && rarest * used * kLookupCost > all)
        return std::nullopt;
    const bool common = out.exact ? rarest > kCommon && double(rarest) * rarest > 60.0 * all : 2 * rarest > all;
    QStringList parts;
    if (!common) {
        // Few forms: from their list to the forms.
        QString list = QStringLiteral("SELECT g0.送货单号 FROM shd_gram g0 WHERE g0.gram = lower(CAST(:tg0 AS TEXT))");
        for (int i = 1; i < used; ++i)
            list += QStringLiteral(" AND ") + holds(i, QStringLiteral("g0.送货单号"));
        out.sql = QStringLiteral("(送货单号 IN (%1))").arg(list);
    } else {
        // Many forms: the forms in the list's order, each looked up, so that
        // the first screen is found without reading every form of the piece.
        for (int i = 0; i < used; ++i)
            parts << holds(i, QStringLiteral("shd.送货单号"));
        out.sql = QLatin1Char('(') + parts.join(QStringLiteral(" AND ")) + QLatin1Char(')');
    }
    if (out.exact)
        out.countSql = QStringLiteral("SELECT COALESCE(MAX(forms), 0), CASE WHEN MAX(amounts) > 0 THEN MAX(cents) / "
                                      "100.0 END FROM shd_gram_total WHERE gram = lower(CAST(:tg0 AS TEXT))");
    return out;
}

QStringList pickValues(const Database& db, const QString& column)
{
    QStringList list;
    QSqlQuery q = db.exec(QStringLiteral("SELECT 值 FROM shd_pick WHERE 栏目 = :col ORDER BY 值"),
                          {{QStringLiteral(":col"), column}});
    while (q.next())
        list << q.value(0).toString();
    return list;
}

} // namespace formtextindex
