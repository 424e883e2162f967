#include "forms/FormLines.h"

#include "data/Database.h"
#include "data/Schema.h"
#include "orders/LineAmounts.h"
#include "orders/OrderLines.h"

#include <QSqlQuery>
#include <QSqlRecord>

QList<QVariantMap> FormLines::load(const QString& number) const
{
    QList<QVariantMap> rows;
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT * FROM shdsp WHERE 送货单号 = :sno ORDER BY id"),
                            {{QStringLiteral(":sno"), number}});
    while (q.next()) {
        const QSqlRecord r = q.record();
        QVariantMap row;
        for (int i = 0; i < r.count(); ++i)
            row.insert(r.fieldName(i), r.value(i));
        rows << row;
    }
    return rows;
}

int FormLines::addLine(const QString& number) const
{
    const SqlParams p{{QStringLiteral(":sno"), number}};
    Transaction tx(m_db);
    const int id = m_db.scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) + 1 FROM shdsp WHERE 送货单号 = :sno"), p)
                       .toInt();
    m_db.exec(QStringLiteral("INSERT INTO shdsp (id, 送货单号, 客户名称, 份数) "
                             "SELECT :id, 送货单号, 客户名称, 1 FROM shd WHERE 送货单号 = :sno"),
              {{QStringLiteral(":id"), id}, {QStringLiteral(":sno"), number}});
    tx.commit();
    return id;
}

bool FormLines::isLineColumn(const QString& column)
{
    if (column == QLatin1String("id") || column == QStringLiteral("送货单号"))
        return false;
    return schema::table(QStringLiteral("shdsp"))->column(column) != nullptr;
}

void FormLines::update(const QString& number, int id, const QVariantMap& values) const
{
    QStringList sets;
    SqlParams params{{QStringLiteral(":sno"), number}, {QStringLiteral(":id"), id}};
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // Column names come from the schema, never from what was typed.
        if (!isLineColumn(it.key()))
            continue;
        const QString p = QStringLiteral(":c%1").arg(sets.size());
        sets << QStringLiteral("%1 = %2").arg(it.key(), p);
        params.emplace_back(p, it.value());
    }
    if (sets.isEmpty())
        return;
    m_db.exec(QStringLiteral("UPDATE shdsp SET %1 WHERE 送货单号 = :sno AND id = :id").arg(sets.join(QStringLiteral(", "))),
              params);
}

void FormLines::remove(const QString& number, int id) const
{
    m_db.exec(QStringLiteral("DELETE FROM shdsp WHERE 送货单号 = :sno AND id = :id"),
              {{QStringLiteral(":sno"), number}, {QStringLiteral(":id"), id}});
}

double FormLines::amountSum(const QString& number) const
{
    return m_db.scalar(QStringLiteral("SELECT SUM(金额) FROM shdsp WHERE 送货单号 = :sno"), {{QStringLiteral(":sno"), number}})
        .toDouble();
}

void FormLines::columnChanged(QVariantMap& row, const QString& column, const PriceList& prices)
{
    if (column != QStringLiteral("规格型号")) {
        lineedit::columnChanged(row, column, prices);
        return;
    }
    // Unlike a working line, a form line keeps its copies when the size changes.
    const auto found = prices.priceFor(row.value(QStringLiteral("类型")).toString(),
                                       row.value(QStringLiteral("制作方式")).toString(),
                                       row.value(QStringLiteral("规格型号")).toString());
    if (!found)
        return;
    if (found->unit)
        row.insert(QStringLiteral("单位"), *found->unit);
    if (found->price) {
        row.insert(QStringLiteral("售价"), *found->price);
        lineedit::columnChanged(row, QStringLiteral("售价"), prices);
    }
}
