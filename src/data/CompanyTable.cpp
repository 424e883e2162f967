/*
 * Reads and writes the shop's rows in 销货单位 through the shared Database, building its SQL from one
 * fixed list of text columns so that first() and save() address the same columns in the same
 * order. first() picks the row that sorts first by short name and then by dwid, with the dialect
 * supplying the sort terms and the row limit. save() binds every column to a placeholder, then
 * either updates by dwid or inserts and reads the new dwid back inside one transaction. The
 * remaining readers are plain ordered queries, and savedNumberingSettings falls back to default
 * settings when the table has no row.
 */
#include "data/CompanyTable.h"

#include "data/Database.h"

#include <QSqlQuery>

NumberingSettings CompanyRow::numbering() const
{
    return {text(QStringLiteral("月天格式")), text(QStringLiteral("自定格式"))};
}

const QStringList& CompanyTable::textColumns()
{
    // The order of this list fixes the column positions first() reads: dwid is value 0,
    // textColumns()[i] is value 1+i, the logo is 1+n and the flag is 2+n; with these 17 names the
    // logo is value 18 and the flag value 19.
    static const QStringList columns{
        QStringLiteral("中文名称"), QStringLiteral("英文名称"),    QStringLiteral("中文简称"),
        QStringLiteral("公司地址"), QStringLiteral("公司电话"),    QStringLiteral("公司传真"),
        QStringLiteral("公司网址"), QStringLiteral("公司邮箱"),    QStringLiteral("手机"),
        QStringLiteral("经营范围"), QStringLiteral("月天格式"),    QStringLiteral("自定格式"),
        QStringLiteral("默认格式"), QStringLiteral("单位名称"),    QStringLiteral("纳税人识别号"),
        QStringLiteral("地址电话"), QStringLiteral("开户行及帐号")};
    return columns;
}

std::optional<CompanyRow> CompanyTable::first() const
{
    const Dialect& d = m_db.dialect();
    // dwid breaks ties between rows with the same short name, so every read chooses the same row;
    // limitOffset(1, 0) has the engine return that row alone.
    QSqlQuery q =
        m_db.exec(QStringLiteral("SELECT dwid, %1, 公司图标, 是否删除 FROM 销货单位 ORDER BY %2, %3%4")
                      .arg(textColumns().join(QStringLiteral(", ")), d.sortTerm(QStringLiteral("中文简称"), false),
                           d.sortTerm(QStringLiteral("dwid"), false), d.limitOffset(1, 0)));
    if (!q.next())
        return std::nullopt;
    CompanyRow row;
    row.id = q.value(0);
    // n comes from the same list that built the SELECT, so the indices here stay in step with the
    // column list above.
    const int n = static_cast<int>(textColumns().size());
    for (int i = 0; i < n; ++i)
        row.texts.insert(textColumns().at(i), q.value(1 + i).toString());
    row.logo = q.value(1 + n).toByteArray();
    row.clearAfterPrint = Dialect::fromSqlBool(q.value(2 + n));
    return row;
}

void CompanyTable::save(CompanyRow& row) const
{
    const Dialect& d = m_db.dialect();
    SqlParams params;
    QStringList names;
    QStringList placeholders;
    const auto bind = [&](const QString& column, const QString& placeholder, const QVariant& value) {
        names << column;
        placeholders << placeholder;
        params.push_back({placeholder, value});
    };
    const QStringList& columns = textColumns();
    for (int i = 0; i < columns.size(); ++i)
        bind(columns.at(i), QStringLiteral(":t%1").arg(i), row.texts.value(columns.at(i)));
    // An empty logo is bound as a typed NULL rather than an empty blob; first() reads a NULL back
    // as an empty QByteArray, so the two sides agree.
    bind(QStringLiteral("公司图标"), QStringLiteral(":logo"),
         row.logo.isEmpty() ? QVariant(QMetaType(QMetaType::QByteArray)) : QVariant(row.logo));
    bind(QStringLiteral("是否删除"), QStringLiteral(":del"), d.toSqlBool(row.clearAfterPrint));

    // A row counts as stored only when its id is both valid and not null; any other id leads to an
    // insert.
    if (row.id.isValid() && !row.id.isNull()) {
        QStringList sets;
        for (int i = 0; i < names.size(); ++i)
            sets << names.at(i) + QStringLiteral(" = ") + placeholders.at(i);
        // :id is appended after the column placeholders. An update that matches no dwid changes
        // nothing and does not throw.
        params.push_back({QStringLiteral(":id"), row.id});
        m_db.exec(QStringLiteral("UPDATE 销货单位 SET %1 WHERE dwid = :id").arg(sets.join(QStringLiteral(", "))),
                  params);
        return;
    }
    // The insert and the MAX(dwid) read run in one transaction; if either throws, the Transaction
    // destructor rolls back and row.id keeps its old value.
    Transaction tx(m_db);
    m_db.exec(QStringLiteral("INSERT INTO 销货单位 (%1) VALUES (%2)")
                  .arg(names.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", "))),
              params);
    row.id = m_db.scalar(QStringLiteral("SELECT MAX(dwid) FROM 销货单位"));
    tx.commit();
}

void CompanyTable::remove(const QVariant& id) const
{
    m_db.exec(QStringLiteral("DELETE FROM 销货单位 WHERE dwid = :id"), {{QStringLiteral(":id"), id}});
}

QList<TaxUnit> CompanyTable::sellerDetails() const
{
    const Dialect& d = m_db.dialect();
    QSqlQuery q =
        m_db.exec(QStringLiteral("SELECT 单位名称, 纳税人识别号, 地址电话, 开户行及帐号 FROM 销货单位 ORDER BY %1, %2")
                      .arg(d.sortTerm(QStringLiteral("中文简称"), false), d.sortTerm(QStringLiteral("dwid"), false)));
    QList<TaxUnit> units;
    while (q.next())
        units.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()});
    return units;
}

QStringList CompanyTable::reportNames() const
{
    QStringList names;
    // DISTINCT and ORDER BY are plain SQL here, not dialect terms, so the order follows each
    // engine's own collation.
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT DISTINCT 报表名称 FROM bbmc ORDER BY 报表名称"));
    while (q.next())
        names << q.value(0).toString();
    return names;
}

NumberingSettings savedNumberingSettings(const Database& db)
{
    // A temporary CompanyTable is enough because it only holds a reference to db; when there is no
    // row, a value-initialized NumberingSettings is returned.
    const auto row = CompanyTable(db).first();
    return row ? row->numbering() : NumberingSettings{};
}
