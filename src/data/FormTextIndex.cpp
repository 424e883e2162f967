#include "data/FormTextIndex.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>
#include <array>
#include <iterator>
#include <map>

namespace formtextindex {

namespace {

// Up to this many forms found are always listed from the bitmaps.
constexpr qint64 kCommon = 5000;
// Pieces of a longer term whose bitmaps are and-ed; the LIKE comparison
// decides the rest.
constexpr int kPiecesLookedUp = 6;
// Forms per bitmap: the bits of a 64-bit integer.
constexpr qint64 kRun = 64;
// Bitmaps of a longer term's rarest piece sampled, spread over all forms, to
// guess how many forms hold all of its pieces.
constexpr qint64 kSampledRuns = 64;
// Rows of the first screen.
constexpr qint64 kFirstScreen = 100;

// The set bits of bitmaps: `rows` is a SELECT of (c, x), a run and its
// bitmap; FROM ... of rows s, with the form number of each set bit as
// kBitForm.
QString bitsOf(const QString& rows)
{
    return QStringLiteral("(%1) s JOIN shd_gram_byte j ON ((s.x >> j.s) & 255) <> 0 "
                          "JOIN shd_gram_bit k ON k.v = ((s.x >> j.s) & 255)")
        .arg(rows);
}
const QString kBitForm = QStringLiteral("s.c * %1 + j.s + k.k").arg(kRun);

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
    db.run(QStringLiteral("INSERT INTO shd_gram_total (gram, forms, amounts, cents) "
                          "SELECT gram, forms, amounts, cents FROM (SELECT gram, COUNT(*) AS forms, "
                          "COUNT(cents) AS amounts, COALESCE(SUM(cents), 0) AS cents FROM (%1) x GROUP BY gram) y "
                          "WHERE 1 = 1 ON CONFLICT (gram) DO UPDATE SET "
                          "forms = shd_gram_total.forms + excluded.forms, "
                          "amounts = shd_gram_total.amounts + excluded.amounts, "
                          "cents = shd_gram_total.cents + excluded.cents")
               .arg(pieces),
           params);
}

// Gives the forms of `forms` (a SELECT of their numbers) their places in the
// bitmaps, in the order of their numbers.
void addForms(const Database& db, const QString& forms, const SqlParams& params)
{
    db.run(
        QStringLiteral("INSERT INTO shd_gram_form (送货单号) SELECT 送货单号 FROM (%1) b ORDER BY 送货单号").arg(forms),
        params);
}

// Sets the bits of the forms of `pieces` (a piecesSql), whose places and
// pieces are known already. The bits of one run are distinct powers of two,
// so their sum is their union.
void addBits(const Database& db, const QString& pieces, const SqlParams& params)
{
    db.run(QStringLiteral("INSERT INTO shd_gram_bits (chunk, gram, bits) "
                          "SELECT f.id / %2, t.id, CAST(SUM(CAST(1 AS BIGINT) << (f.id % %2)) AS BIGINT) "
                          "FROM (%1) x JOIN shd_gram_form f ON f.送货单号 = x.sno "
                          "JOIN shd_gram_total t ON t.gram = x.gram WHERE x.gram <> '' "
                          "GROUP BY f.id / %2, t.id "
                          "ON CONFLICT (gram, chunk) DO UPDATE SET bits = shd_gram_bits.bits | excluded.bits")
               .arg(pieces, QString::number(kRun)),
           params);
}

using Pieces = FormIndexWrite::Pieces;

// One form's pieces, as piecesSql() makes them for many: its twelve columns
// lower-cased by the database, cut into pieces here. Read once per write of a
// form instead of cutting the texts in SQL for every statement that needs them.
Pieces readPieces(const Database& db, const QString& number)
{
    QStringList lowered;
    for (const QString& c : columns())
        lowered << QStringLiteral("lower(s.%1)").arg(c);
    Pieces r;
    QStringList texts;
    db.eachRow(QStringLiteral("SELECT %1, %2, f.id FROM shd s "
                              "LEFT JOIN shd_gram_form f ON f.送货单号 = s.送货单号 WHERE s.送货单号 = :sno")
                   .arg(lowered.join(QStringLiteral(", ")), QString::fromUtf8(kCents)),
               {{QStringLiteral(":sno"), number}}, [&](const QSqlQuery& q) {
                   r.exists = true;
                   for (int i = 0; i < columns().size(); ++i)
                       texts << q.value(i).toString();
                   const QVariant cents = q.value(int(columns().size()));
                   r.amounts = cents.isNull() ? 0 : 1;
                   r.cents = cents.toLongLong();
                   r.id = q.value(int(columns().size()) + 1).toLongLong();
               });
    QSet<QString> seen;
    for (const QString& t : texts) {
        // The engines count characters as code points, as toUcs4() does.
        const QList<uint> text = t.toUcs4();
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

// The pieces of sorted `a` that sorted `b` lacks.
QStringList without(const QStringList& a, const QStringList& b)
{
    QStringList out;
    std::set_difference(a.cbegin(), a.cend(), b.cbegin(), b.cend(), std::back_inserter(out));
    return out;
}

// A list of pieces as a bound JSON array (see Dialect::jsonTexts).
QVariant jsonList(const QStringList& texts)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(texts)).toJson(QJsonDocument::Compact));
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
        db.run(QStringLiteral("INSERT INTO shd_pick (栏目, 值, 次数) SELECT c, v, 1 FROM (%1) y WHERE 1 = 1 "
                              "ON CONFLICT (栏目, 值) DO UPDATE SET 次数 = shd_pick.次数 + 1")
                   .arg(pickValuesSql()),
               p);
        return;
    }
    db.run(QStringLiteral("UPDATE shd_pick SET 次数 = 次数 - 1 WHERE (栏目, 值) IN (%1)").arg(pickValuesSql()), p);
    db.run(QStringLiteral("DELETE FROM shd_pick WHERE 次数 <= 0 AND (栏目, 值) IN (%1)").arg(pickValuesSql()), p);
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
    // Every byte value and the places of its bits.
    QStringList bitValues;
    for (int v = 1; v < 256; ++v)
        for (int k = 0; k < 8; ++k)
            if (v & (1 << k))
                bitValues << QStringLiteral("(%1, %2)").arg(v).arg(k);
    return {
        // A number for every indexed form, its place in the bitmaps.
        QStringLiteral("CREATE TABLE IF NOT EXISTS shd_gram_form (%1, 送货单号 %2 NOT NULL UNIQUE)")
            .arg(d.autoNumberColumn(QStringLiteral("id")), d.columnType(ColumnType::Text, 50)),
        // A number for every piece; how many forms hold it, how many of them
        // have an amount, and the sum of their amounts in cents: the footer
        // of a search for one piece alone without going through the forms. A
        // piece no form holds any more stays with zeros.
        QStringLiteral("CREATE TABLE IF NOT EXISTS shd_gram_total (%1, gram %2 NOT NULL UNIQUE, forms BIGINT NOT "
                       "NULL, amounts BIGINT NOT NULL, cents BIGINT NOT NULL)")
            .arg(d.autoNumberColumn(QStringLiteral("id")), d.columnType(ColumnType::Text, 8)),
        // Bit k of a row (gram, chunk) is set when the form numbered
        // chunk * 64 + k holds the piece; a row has at least one bit set.
        QStringLiteral("CREATE TABLE IF NOT EXISTS shd_gram_bits (gram BIGINT NOT NULL, chunk BIGINT NOT NULL, "
                       "bits BIGINT NOT NULL, %1)%2")
            .arg(d.coveringPrimaryKey(QStringLiteral("gram, chunk"), QStringLiteral("bits")), d.clusteredTableSuffix()),
        // To list the forms of a bitmap a byte at a time: the places of the
        // bytes of a 64-bit integer, and the bits of every byte value.
        QStringLiteral("CREATE TABLE IF NOT EXISTS shd_gram_byte (s INTEGER NOT NULL PRIMARY KEY)"),
        QStringLiteral("INSERT INTO shd_gram_byte (s) SELECT column1 FROM (VALUES (0), (8), (16), (24), (32), (40), "
                       "(48), (56)) v WHERE NOT EXISTS (SELECT 1 FROM shd_gram_byte)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS shd_gram_bit (v INTEGER NOT NULL, k INTEGER NOT NULL, "
                       "PRIMARY KEY (v, k))%1")
            .arg(d.clusteredTableSuffix()),
        QStringLiteral("INSERT INTO shd_gram_bit (v, k) SELECT column1, column2 FROM (VALUES %1) v WHERE NOT EXISTS "
                       "(SELECT 1 FROM shd_gram_bit)")
            .arg(bitValues.join(QStringLiteral(", "))),
        QStringLiteral("CREATE TABLE IF NOT EXISTS shd_pick (栏目 %1 NOT NULL, 值 %2 NOT NULL, 次数 BIGINT NOT NULL, "
                       "PRIMARY KEY (栏目, 值))")
            .arg(d.columnType(ColumnType::Text, 50), d.columnType(ColumnType::Text, 0)),
        // One row while a build is under way: the number of the last form
        // indexed and how many forms that makes.
        QStringLiteral("CREATE TABLE IF NOT EXISTS shd_gram_build (done_upto %1, done BIGINT NOT NULL)")
            .arg(d.columnType(ColumnType::Text, 50)),
    };
}

QString postingsSql()
{
    return QStringLiteral("SELECT t.gram AS gram, f.送货单号 AS 送货单号 FROM %1 "
                          "JOIN shd_gram_form f ON f.id = %2 JOIN shd_gram_total t ON t.id = s.g")
        .arg(bitsOf(QStringLiteral("SELECT chunk AS c, bits AS x, gram AS g FROM shd_gram_bits")), kBitForm);
}

FormIndexWrite::FormIndexWrite(const Database& db, const QString& number)
    : m_db(db), m_number(number), m_before(readPieces(db, number))
{
    if (m_before.exists)
        countValues(m_db, m_number, -1);
}

void FormIndexWrite::apply() const
{
    const Pieces now = readPieces(m_db, m_number);
    if (!m_before.exists && !now.exists)
        return;
    const Dialect& d = m_db.dialect();

    // The totals: the pieces grouped by how their totals change, each group
    // in one statement in the order of the pieces.
    const QString allForms = QStringLiteral("");
    std::map<QString, std::array<qint64, 3>> change;
    const auto count = [&](const Pieces& p, int sign) {
        if (!p.exists)
            return;
        for (const QString& g : p.grams + QStringList{allForms}) {
            auto& c = change[g];
            c[0] += sign;
            c[1] += sign * p.amounts;
            c[2] += sign * p.cents;
        }
    };
    count(m_before, -1);
    count(now, +1);
    std::map<std::array<qint64, 3>, QStringList> groups;
    for (const auto& [g, c] : change)
        if (c != std::array<qint64, 3>{0, 0, 0})
            groups[c] << g;
    for (const auto& [c, grams] : groups)
        m_db.run(
            QStringLiteral("INSERT INTO shd_gram_total (gram, forms, amounts, cents) "
                           "SELECT value, CAST(:forms AS BIGINT), CAST(:amounts AS BIGINT), CAST(:cents AS BIGINT) "
                           "FROM %1 WHERE 1 = 1 ORDER BY value "
                           "ON CONFLICT (gram) DO UPDATE SET forms = shd_gram_total.forms + excluded.forms, "
                           "amounts = shd_gram_total.amounts + excluded.amounts, "
                           "cents = shd_gram_total.cents + excluded.cents")
                .arg(d.jsonTexts(QStringLiteral(":grams"))),
            {{QStringLiteral(":forms"), c[0]},
             {QStringLiteral(":amounts"), c[1]},
             {QStringLiteral(":cents"), c[2]},
             {QStringLiteral(":grams"), jsonList(grams)}});

    // The bits: only those of the pieces the form gained or lost.
    const SqlParams form{{QStringLiteral(":sno"), m_number}};
    qint64 id = m_before.id;
    if (now.exists && id == 0) {
        m_db.run(QStringLiteral("INSERT INTO shd_gram_form (送货单号) VALUES (:sno)"), form);
        id = m_db.scalar(QStringLiteral("SELECT id FROM shd_gram_form WHERE 送货单号 = :sno"), form).toLongLong();
    }
    // A form that is gone and had no place: nothing more of it to take out.
    if (id == 0)
        return;
    const QVariant chunk = id / kRun;
    const QVariant bit = qint64(quint64(1) << (id % kRun));
    const QStringList before = m_before.exists && m_before.id != 0 ? m_before.grams : QStringList{};
    const QStringList lost = without(before, now.grams);
    if (!lost.isEmpty()) {
        const SqlParams lostBits{{QStringLiteral(":bit"), bit},
                                 {QStringLiteral(":chunk"), chunk},
                                 {QStringLiteral(":grams"), jsonList(lost)}};
        const QString lostPieces =
            QStringLiteral("gram IN (SELECT id FROM shd_gram_total WHERE gram IN (SELECT value FROM %1)) AND chunk = "
                           ":chunk")
                .arg(d.jsonTexts(QStringLiteral(":grams")));
        // Bitmaps of this form alone go; the others lose its bit.
        m_db.run(QStringLiteral("DELETE FROM shd_gram_bits WHERE %1 AND bits = CAST(:bit AS BIGINT)").arg(lostPieces),
                 lostBits);
        m_db.run(
            QStringLiteral("UPDATE shd_gram_bits SET bits = bits & ~CAST(:bit AS BIGINT) WHERE %1").arg(lostPieces),
            lostBits);
    }
    const QStringList gained = without(now.grams, before);
    // Ordered by +id, not id: SQLite would otherwise read all pieces in the
    // order of their numbers to save the sort, instead of looking up these few.
    if (!gained.isEmpty())
        m_db.run(QStringLiteral("INSERT INTO shd_gram_bits (chunk, gram, bits) SELECT CAST(:chunk AS BIGINT), id, "
                                "CAST(:bit AS BIGINT) FROM shd_gram_total WHERE gram IN (SELECT value FROM %1) "
                                "ORDER BY +id "
                                "ON CONFLICT (gram, chunk) DO UPDATE SET bits = shd_gram_bits.bits | excluded.bits")
                     .arg(d.jsonTexts(QStringLiteral(":grams"))),
                 {{QStringLiteral(":chunk"), chunk},
                  {QStringLiteral(":bit"), bit},
                  {QStringLiteral(":grams"), jsonList(gained)}});
    if (now.exists)
        countValues(m_db, m_number, +1);
    else
        m_db.run(QStringLiteral("DELETE FROM shd_gram_form WHERE id = :id"), {{QStringLiteral(":id"), id}});
}

namespace {

// Indexes the forms chosen by `forms` (a SELECT * FROM shd ...), which the
// index does not hold yet.
void indexForms(const Database& db, const QString& forms, const SqlParams& params)
{
    addForms(db, forms, params);
    const QString pieces = piecesSql(forms);
    addTotals(db, pieces, params);
    addBits(db, pieces, params);
}

// Indexes the next kBuildBatch forms in the order of their numbers after
// `after` (NULL: from the first): how many, and the number of the last.
struct Batch {
    qint64 forms = 0;
    QVariant upto;
};
Batch indexBatch(const Database& db, const QVariant& after)
{
    // In the order of the number's index (shd_number), which a server uses
    // only when the NULLs come in its place too; otherwise it sorts every form
    // for each batch.
    const QString order = db.dialect().sortTerm(QStringLiteral("送货单号"), false);
    const QString forms =
        QStringLiteral("SELECT * FROM shd WHERE %1 ORDER BY %2 LIMIT %3")
            .arg(after.isNull() ? QStringLiteral("送货单号 IS NOT NULL") : QStringLiteral("送货单号 > :after"), order)
            .arg(kBuildBatch);
    const SqlParams p = after.isNull() ? SqlParams{} : SqlParams{{QStringLiteral(":after"), after}};
    QSqlQuery last = db.exec(QStringLiteral("SELECT MAX(送货单号), COUNT(*) FROM (%1) b").arg(forms), p);
    Batch batch;
    if (last.next())
        batch = {last.value(1).toLongLong(), last.value(0)};
    last.finish();
    if (batch.forms > 0)
        indexForms(db, forms, p);
    return batch;
}

void fillPickCounts(const Database& db)
{
    db.execRaw(QStringLiteral("DELETE FROM shd_pick"));
    for (const QString& c : pickColumns())
        db.run(QStringLiteral("INSERT INTO shd_pick (栏目, 值, 次数) SELECT :col, %1, COUNT(*) FROM shd "
                              "WHERE %1 IS NOT NULL AND %1 <> '' GROUP BY %1")
                   .arg(c),
               {{QStringLiteral(":col"), c}});
}

} // namespace

void rebuild(const Database& db)
{
    for (const char* table : {"shd_gram_bits", "shd_gram_form", "shd_gram_total", "shd_gram_build"})
        db.execRaw(QStringLiteral("DELETE FROM %1").arg(QString::fromUtf8(table)));
    // In batches: the pieces of all forms at once would be sorted on disk.
    QVariant after;
    do
        after = indexBatch(db, after).upto;
    while (!after.isNull());
    fillPickCounts(db);
}

void startBuild(const Database& db)
{
    Transaction tx(db);
    // The earlier layout: one row per piece and form in the table shd_gram.
    if (db.hasTable(QStringLiteral("shd_gram")) && !db.hasTable(QStringLiteral("shd_gram_form"))) {
        for (const char* table : {"shd_gram", "shd_gram_total", "shd_gram_build"})
            db.execRaw(QStringLiteral("DROP TABLE IF EXISTS %1").arg(QString::fromUtf8(table)));
    }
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
        const Batch batch = indexBatch(db, after);
        if (batch.forms == 0) {
            db.execRaw(QStringLiteral("DELETE FROM shd_gram_build"));
            tx.commit();
            if (progress)
                progress({done, total});
            return true;
        }
        done += batch.forms;
        db.run(QStringLiteral("UPDATE shd_gram_build SET done_upto = :upto, done = :done"),
               {{QStringLiteral(":upto"), batch.upto}, {QStringLiteral(":done"), done}});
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
    // looked at. A piece no form holds leaves no form to find.
    struct Ranked {
        qint64 forms = 0;
        qint64 id = 0;
    };
    std::vector<Ranked> ranked;
    for (const QString& piece : pieces) {
        QSqlQuery q =
            db.exec(QStringLiteral("SELECT forms, id FROM shd_gram_total WHERE gram = lower(CAST(:g AS TEXT))"),
                    {{QStringLiteral(":g"), piece}});
        Ranked r;
        if (q.next())
            r = {q.value(0).toLongLong(), q.value(1).toLongLong()};
        ranked.push_back(r);
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.forms < b.forms; });
    const int used = std::min(static_cast<int>(ranked.size()), kPiecesLookedUp);
    for (int i = 0; i < used; ++i)
        out.params.emplace_back(QStringLiteral(":tg%1").arg(i), ranked[size_t(i)].id);
    if (out.exact)
        out.countSql = QStringLiteral("SELECT COALESCE(MAX(forms), 0), CASE WHEN MAX(amounts) > 0 THEN MAX(cents) / "
                                      "100.0 END FROM shd_gram_total WHERE id = :tg0");
    const qint64 rarest = ranked.front().forms;
    if (rarest == 0) {
        out.sql = QStringLiteral("(1 = 0)");
        out.countingSql = out.sql;
        return out;
    }
    // The bitmaps of the other pieces of the same run, and-ed with the first's.
    QString others;
    QString bits = QStringLiteral("b0.bits");
    for (int i = 1; i < used; ++i) {
        others += QStringLiteral(" JOIN shd_gram_bits b%1 ON b%1.chunk = b0.chunk AND b%1.gram = :tg%1").arg(i);
        bits += QStringLiteral(" & b%1.bits").arg(i);
    }
    // The runs in which a form holds all of the pieces, with their and-ed
    // bitmaps; worked out before their bits are listed, which multiplies rows.
    const auto runsWhere = [&](const QString& also) {
        return QStringLiteral("SELECT b0.chunk AS c, %2 AS x FROM shd_gram_bits b0%1 "
                              "WHERE b0.gram = :tg0 AND (%2) <> 0%3%4")
            .arg(others, bits, also, db.dialect().subqueryFence());
    };
    // Each form found looked up by its number in the index, one by one.
    const QString list = QStringLiteral("(%1)").arg(db.dialect().amongFound(
        QStringLiteral("送货单号"),
        QStringLiteral("SELECT (SELECT f.送货单号 FROM shd_gram_form f WHERE f.id = %2) FROM %1")
            .arg(bitsOf(runsWhere(QString())), kBitForm)));
    const QString scan =
        QStringLiteral("EXISTS (SELECT 1 FROM shd_gram_form f "
                       "JOIN shd_gram_bits b0 ON b0.chunk = f.id / %3 AND b0.gram = :tg0%1 "
                       "WHERE f.送货单号 = shd.送货单号 AND (%2 & (CAST(1 AS BIGINT) << (f.id % %3))) <> 0)")
            .arg(others, bits, QString::number(kRun));
    // Two ways to the forms: from the bits of the bitmaps to the forms (list),
    // or through the forms in the order of the list, each looked up in the
    // bitmaps of its run (scan). The list reads every form found, and sorts
    // them, before the first screen; the scan looks at forms until it has the
    // first screen. A few found forms go by the list, many by the scan.
    const qint64 all =
        db.scalar(QStringLiteral("SELECT COALESCE(MAX(forms), 0) FROM shd_gram_total WHERE gram = ''")).toLongLong();
    const auto byList = [&](qint64 found) {
        return found <= kCommon || double(found) * found <= double(used + 1) * kFirstScreen * all;
    };
    if (out.exact) {
        out.sql = byList(rarest) ? list : scan;
        out.countingSql = out.sql;
        return out;
    }
    // A longer term: how many forms hold all of its pieces, from a sample of
    // the bitmaps of its rarest piece, every step-th run.
    const qint64 allRuns =
        db.scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM shd_gram_form")).toLongLong() / kRun + 1;
    const qint64 step = std::max<qint64>(1, allRuns / kSampledRuns);
    SqlParams sampleParams = out.params;
    sampleParams.emplace_back(QStringLiteral(":step"), step);
    const qint64 found = step * db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1")
                                              .arg(bitsOf(runsWhere(QStringLiteral(" AND b0.chunk % :step = 0")))),
                                          sampleParams)
                                    .toLongLong();
    // Most forms may hold the term: the LIKE comparison alone finds them soonest.
    if (2 * found > all)
        return std::nullopt;
    out.sql = byList(found) ? list : scan;
    // Counting reads every form found either way; the list reads no other.
    out.countingSql = list;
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
