#pragma once

#include <QString>

class Database;

// A unit as invoices name it: name, tax number, address and telephone, bank
// and account.
struct TaxUnit {
    QString name;    // 单位名称
    QString taxId;   // 纳税人识别号
    QString address; // 地址电话
    QString bank;    // 开户行及帐号
};

// The tables that hold such units: the sellers (销货单位, the shop's own
// records) and the buyers (购货单位). Only these names ever reach the SQL.
enum class TaxUnitTable { Sellers, Buyers };

class TaxUnits {
public:
    TaxUnits(const Database& db, TaxUnitTable table);

    QString tableName() const;
    // Whether a row holds exactly this 单位名称 (the database's text equality).
    bool hasName(const QString& name) const;
    // Adds a row with the four columns, the others unset; written at once.
    void add(const TaxUnit& unit) const;

private:
    const Database& m_db;
    TaxUnitTable m_table;
};
