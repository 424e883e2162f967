#pragma once

#include <QStringList>

#include <memory>

class Database;

// One function per subcommand of chengyan-admin. Each takes the arguments
// after the subcommand's name, prints what it did, and returns the exit code.
namespace admin {

struct Command {
    const char* name;
    const char* usage;
    int (*run)(const QStringList& args);
};

// Value of "--NAME VALUE" in args; empty when absent.
QString option(const QStringList& args, const QString& name);
// Prints a message to stderr and returns 2 when a required option is missing.
bool require(const QStringList& args, const QStringList& names, const char* usage);

// Opens the database that --db names, or else that of the data folder --data
// (its server when database.ini names one), without creating one; nullptr
// after printing why it could not.
std::unique_ptr<Database> openExisting(const QStringList& args);
// Like require(), for --data DIR or --db URI.
bool requireDatabase(const QStringList& args, const char* usage);

// init --data DIR: a data folder with a new (or updated) database.
// init --db URI: the same schema in an empty server database; a database that
// holds tables of another program is refused.
int init(const QStringList& args);
// check --data DIR | --db URI: compares the database with the schema.
int check(const QStringList& args);
// backup --data DIR --to FOLDER: a consistent copy of the live database into
// FOLDER/trfp.mdb, recorded in bktime. With --db URI (or a data folder whose
// database.ini names a server): a pg_dump into FOLDER/trfp.dump.
int backupData(const QStringList& args);
// restore --data DIR --from FILE: checks FILE, keeps a safety copy of the
// current database and replaces it. On a server the replaced database is kept
// under a dated name; other desks connected to it make the restore refuse,
// unless --disconnect is given.
int restoreData(const QStringList& args);
// copy --from-data DIR --to URI: the data folder's trfp.mdb onto an empty
// server database; copy --from URI --to-data DIR: a server database into the
// folder's new trfp.mdb. One transaction, checked by row counts and sums.
int copyDatabase(const QStringList& args);
// pdf --data DIR [--db URI] --form NUMBER --template NAME --out FILE: a
// stored approval form through a template; with --invoice CID instead of
// --form, an invoice (zzsfp, zzsfpa4) or its goods list (fp, fpqd01, ...);
// pdf --data DIR --cheque ID --template gsxjhd|gsxjzd|wcgzphd|wcgzpzd --out FILE:
// a cheque of the register in the mode of its template.
int pdf(const QStringList& args);
int pdfInvoice(const QStringList& args);
// labels --data DIR --code CODE --count N --out FILE.pdf: barcode labels of
// the material with that code through the folder's sptm.fr3.
int labels(const QStringList& args);
// import --data DIR [--db URI] --materials FILE: the materials of an Excel
// workbook into the price list, as the window's import does; prints its
// report and exits with 1 when rows or the file were refused.
int importMaterials(const QStringList& args);
// import --data DIR [--db URI] --buyers FILE: the buyer units of a workbook
// into 购货单位, all in one transaction.
int importBuyers(const QStringList& args);
// export --data DIR [--db URI] --materials FILE.xlsx: the materials list
// into exactly that workbook, laid out as the window's export.
int exportMaterials(const QStringList& args);
// report --data DIR --name CAPTION [filters] (--pdf FILE | --xlsx FILE): a
// report window by its caption, printed or exported as the window does.
int report(const QStringList& args);

} // namespace admin
