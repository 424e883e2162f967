#pragma once

#include "data/Database.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The substring index of the issued forms (shd) for the free-text search of
// the records tab, and the kept lists of distinct values of its five pick
// lists.
//
// The index keeps, for every piece of one and of two characters of the
// twelve free-text columns, lower-cased by the database's own lower() (the
// function its LIKE on SQLite and ILIKE on PostgreSQL compare with), the set
// of the forms that hold it, as bitmaps of 64 forms:
//  - shd_gram_form gives every indexed form a small number, its place in the
//    bitmaps, handed out in the order the forms come;
//  - shd_gram_total gives every piece a number, and keeps how many forms hold
//    it, how many of them have an amount and the sum of their amounts;
//  - shd_gram_bits holds, per piece and run of 64 form numbers (chunk), the
//    bits of the forms of the run that hold the piece, in the order of the
//    pieces: the bitmaps of a piece lie together, and a search reads a few
//    pages per piece.
// A term of one or two characters is thus found exactly by its piece; a
// longer term, or one with the wildcards % and _, narrows the forms to those
// holding all of its pieces (the bitmaps of its pieces and-ed), and the LIKE
// comparison decides among them. shd_pick counts the forms of every value of
// the five pick-list columns, so that a list is read without going through
// the forms.
//
// Both are kept in the transaction of every write of a form: a FormIndexWrite
// is made before the write and applied after it.
namespace formtextindex {

// The twelve columns the free text looks through.
const QStringList& columns();
// The five columns whose distinct values shd_pick keeps.
const QStringList& pickColumns();

// Statements that create the index's tables (empty) on a database.
QStringList createStatements(const Dialect& dialect);

// Brings the index up to date with one form around a write of it: made before
// the write (the form's pieces and values as they are), applied after it (as
// they are now; a form that is gone leaves the index). Both inside the
// write's transaction.
class FormIndexWrite {
public:
    FormIndexWrite(const Database& db, const QString& number);
    void apply() const;

    // What the index holds of one form.
    struct Pieces {
        bool exists = false;
        // The form's number in the bitmaps; 0 when it has none yet.
        qint64 id = 0;
        // 1 when the form has an amount; its amount in whole cents.
        qint64 amounts = 0;
        qint64 cents = 0;
        // Distinct pieces of one and two characters, sorted.
        QStringList grams;
    };

private:
    const Database& m_db;
    QString m_number;
    Pieces m_before;
};

// The pieces and forms the index holds, one row (gram, 送货单号) per piece
// and form, in no order: for checks and tests.
QString postingsSql();

// The whole index anew from the forms, inside the caller's transaction
// (after the forms were copied in from another database).
void rebuild(const Database& db);

// Building the index of a database that had forms before it: the forms are
// taken in batches of `kBuildBatch`, in order of their number, each batch in a
// transaction of its own that also records how far the build has come. A
// build that was stopped goes on after its last committed batch.
constexpr int kBuildBatch = 2000;
struct BuildProgress {
    qint64 done = 0;
    qint64 total = 0;
};
using ProgressFn = std::function<void(const BuildProgress&)>;
// Creates the tables, fills shd_pick and starts the build, unless a build
// was started already (one transaction). The index of an earlier layout,
// one row per piece and form, is dropped and built anew.
void startBuild(const Database& db);
// Runs the batches of a started build to its end; true when one was running.
bool finishBuild(const Database& db, const ProgressFn& progress = {});

// How the index serves one free-text term.
struct Condition {
    // Condition on shd (placeholders named :tg0, :tg1, ...), in the form that
    // finds the first screen soonest.
    QString sql;
    // The same forms in the form that counts them all soonest.
    QString countingSql;
    SqlParams params;
    // True when the condition alone selects exactly the forms whose twelve
    // columns hold the term; otherwise the LIKE comparison must follow.
    bool exact = false;
    // For an exact condition: the count of its forms and the sum of their
    // 总金额 (NULL when none has one) from the kept totals, with the same
    // parameters, for a search with no other condition.
    QString countSql;
};
// Empty when the index cannot serve the term: it has no character outside
// the wildcards, holds a letter with cases outside ASCII (whose lower case
// may differ in length between the engines), or is a longer term that most
// forms may hold, which the LIKE comparison alone finds soonest. The database
// is asked how many forms hold each piece of a longer term, to start from
// the rarest, and how many forms of a sample of the bitmaps hold them all.
std::optional<Condition> condition(const Database& db, const QString& term);

// Values of a pick-list column in ascending order, without empty entries.
QStringList pickValues(const Database& db, const QString& column);

} // namespace formtextindex
