/*
 * Reads and edits the lines of a stored form in shdsp. Each line is known by 送货单号 and an id
 * numbered per form. A new line is inserted with only its key, node and 份数 taken from the shd row,
 * then filled through update(), which writes only columns the shdsp schema defines.
 * columnChanged() uses the working-line edit rules except for a new 规格型号.
 */
#include "forms/FormLines.h"

#include "data/Database.h"
#include "data/Rows.h"
#include "data/Schema.h"
#include "orders/LineAmounts.h"
#include "orders/OrderLines.h"

#include <QSqlQuery>

QList<QVariantMap> FormLines::load(const QString& number) const
{
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT * FROM shdsp WHERE 送货单号 = :sno ORDER BY id"),
                            {{QStringLiteral(":sno"), number}});
    return allRows(q);
}

QVariantMap FormLines::newLine(const QString& number) const
{
    const QVariant node = m_db.scalar(QStringLiteral("SELECT 客户名称 FROM shd WHERE 送货单号 = :sno"),
                                      {{QStringLiteral(":sno"), number}});
    return {{QStringLiteral("送货单号"), number}, {QStringLiteral("客户名称"), node}, {QStringLiteral("份数"), 1}};
}

int FormLines::addLine(const QString& number, const QVariantMap& values) const
{
    Transaction tx(m_db);
    const int id = insertLine(number, values);
    tx.commit();
    return id;
}

int FormLines::insertLine(const QString& number, const QVariantMap& values) const
{
    const SqlParams p{{QStringLiteral(":sno"), number}};
    // The next id is one past the form's highest, or 1 for a form without lines. If the line with
    // the highest id was removed, that id is given out again.
    const int id =
        m_db.scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) + 1 FROM shdsp WHERE 送货单号 = :sno"), p).toInt();
    // The INSERT selects from shd, so it adds no row once the form is gone; the affected-row check
    // turns that into a DbError.
    const QSqlQuery q = m_db.exec(QStringLiteral("INSERT INTO shdsp (id, 送货单号, 客户名称, 份数) "
                                                 "SELECT :id, 送货单号, 客户名称, 1 FROM shd WHERE 送货单号 = :sno"),
                                  {{QStringLiteral(":id"), id}, {QStringLiteral(":sno"), number}});
    if (q.numRowsAffected() != 1)
        throw DbError(QStringLiteral("审批单 %1 已不存在，明细没有保存。").arg(number));
    // The line belongs to the form's node whatever the values say.
    QVariantMap line = values;
    line.remove(QStringLiteral("客户名称"));
    // update() filters the values, so a 送货单号 or id among them cannot move the line.
    update(number, id, line);
    return id;
}

bool FormLines::isLineColumn(const QString& column)
{
    // The two key columns are never user-editable; any other name counts only if the shdsp schema
    // defines it.
    if (column == QLatin1String("id") || column == QStringLiteral("送货单号"))
        return false;
    return schema::table(QStringLiteral("shdsp"))->column(column) != nullptr;
}

void FormLines::update(const QString& number, int id, const QVariantMap& values) const
{
    // The key and columns a line does not have are left alone.
    QVariantMap line;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (isLineColumn(it.key()))
            line.insert(it.key(), it.value());
    updateRow(m_db, QStringLiteral("shdsp"), {{QStringLiteral("送货单号"), number}, {QStringLiteral("id"), id}}, line);
}

void FormLines::remove(const QString& number, int id) const
{
    m_db.exec(QStringLiteral("DELETE FROM shdsp WHERE 送货单号 = :sno AND id = :id"),
              {{QStringLiteral(":sno"), number}, {QStringLiteral(":id"), id}});
}

double FormLines::amountSum(const QString& number) const
{
    return m_db
        .scalar(QStringLiteral("SELECT SUM(金额) FROM shdsp WHERE 送货单号 = :sno"), {{QStringLiteral(":sno"), number}})
        .toDouble();
}

void FormLines::columnChanged(QVariantMap& row, const QString& column, const PriceList& prices)
{
    // Every column but 规格型号 goes to the shared working-line rules.
    if (column != QStringLiteral("规格型号")) {
        lineedit::columnChanged(row, column, prices);
        return;
    }
    // Unlike a working line, a form line keeps its copies when the size changes.
    const auto found =
        prices.priceFor(row.value(QStringLiteral("类型")).toString(), row.value(QStringLiteral("制作方式")).toString(),
                        row.value(QStringLiteral("规格型号")).toString());
    // With no price for this 类型, 制作方式 and 规格型号 the row is left unchanged.
    if (!found)
        return;
    if (found->unit)
        row.insert(QStringLiteral("单位"), *found->unit);
    if (found->price) {
        row.insert(QStringLiteral("售价"), *found->price);
        // Passing the new price through the shared rules as a 售价 change recomputes 税额 and 金额.
        lineedit::columnChanged(row, QStringLiteral("售价"), prices);
    }
}
