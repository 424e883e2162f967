#pragma once

#include "data/Numbering.h"
#include "data/TaxUnitTables.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class Database;

// The shop's own record in 销货单位: names, address, logo and the options
// that numbering, issuing and printing read.
struct CompanyRow {
    // dwid; invalid while the row is not stored yet.
    QVariant id;
    // The text columns (CompanyTable::textColumns()), by column name.
    QHash<QString, QString> texts;
    // 公司图标: the picture's bytes (a Windows bitmap); empty when NULL.
    QByteArray logo;
    // 是否删除: clear the working order after a delivery note was printed.
    bool clearAfterPrint = false;

    QString text(const QString& column) const { return texts.value(column); }
    // 月天格式 and 自定格式.
    NumberingSettings numbering() const;
};

class CompanyTable {
public:
    explicit CompanyTable(const Database& db) : m_db(db) {}

    static const QStringList& textColumns();

    // The record in use: the first row in the order of 中文简称, rows without
    // a short name first; nullopt when the table is empty.
    std::optional<CompanyRow> first() const;
    // Writes the row: an update of its dwid, or a new row when it has none
    // (its id is then set). Throws DbError.
    void save(CompanyRow& row) const;
    // Deletes the row of this dwid.
    void remove(const QVariant& id) const;
    // The seller details of every row, in the order of the record's rows.
    QList<TaxUnit> sellerDetails() const;
    // The report names of bbmc for the default-format list, sorted, each once.
    QStringList reportNames() const;

private:
    const Database& m_db;
};

// The numbering options as saved, for callers that hold no session (the
// admin tool, benchmarks): those of the first row, or the custom rule with an
// empty prefix when there is none.
NumberingSettings savedNumberingSettings(const Database& db);
