#include "FormsFixture.h"

#include "data/Money.h"
#include "forms/FormTexts.h"

namespace formsfixture {

void insertRow(TestEnv& env, const QString& table, const QVariantMap& values)
{
    QStringList cols;
    QStringList holders;
    SqlParams params;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QString p = QStringLiteral(":v%1").arg(cols.size());
        cols << it.key();
        holders << p;
        QVariant v = it.value();
        if (v.typeId() == QMetaType::QDate)
            v = env.db().dialect().toSqlDate(v.toDate());
        if (v.typeId() == QMetaType::Bool)
            v = env.db().dialect().toSqlBool(v.toBool());
        params.emplace_back(p, v);
    }
    env.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, cols.join(','), holders.join(',')), params);
}

int addNode(TestEnv& env, const QString& name, const QVariantMap& header)
{
    QVariantMap v = header;
    v.insert(QStringLiteral("客户名称"), name);
    v.insert(QStringLiteral("fatherId"), 0);
    insertRow(env, QStringLiteral("cust"), v);
    return env.scalar(QStringLiteral("SELECT MAX(psid) FROM cust")).toInt();
}

int addLine(TestEnv& env, const QString& node, const QVariantMap& values)
{
    QVariantMap v = values;
    v.insert(QStringLiteral("客户名称"), node);
    insertRow(env, QStringLiteral("cust_sp"), v);
    return env.scalar(QStringLiteral("SELECT MAX(id) FROM cust_sp")).toInt();
}

void addForm(TestEnv& env, const QVariantMap& values)
{
    insertRow(env, QStringLiteral("shd"), values);
}

void addFormLine(TestEnv& env, const QString& number, const QVariantMap& values)
{
    QVariantMap v = values;
    v.insert(QStringLiteral("送货单号"), number);
    insertRow(env, QStringLiteral("shdsp"), v);
}

void setCounter(TestEnv& env, const QString& prefix, int n)
{
    env.exec(QStringLiteral("DELETE FROM djno"));
    env.exec(QStringLiteral("INSERT INTO djno (送货单日期, 送货单号, 进仓单日期, 进仓单号) VALUES (:p, :n, '', 1)"),
             {{QStringLiteral(":p"), prefix}, {QStringLiteral(":n"), n}});
}

void setClearAfterIssue(TestEnv& env, bool clear)
{
    env.exec(QStringLiteral("UPDATE 销货单位 SET 是否删除 = :d"),
             {{QStringLiteral(":d"), env.db().dialect().toSqlBool(clear)}});
}

OrderSnapshot snapshot(TestEnv& env, int psid, const QString& node, const QString& shownNumber)
{
    OrderSnapshot s;
    s.psid = psid;
    s.nodeName = node;
    s.shownNumber = shownNumber;
    s.date = env.clock().today();
    s.dateText = formtext::approvalDateText(s.date);
    const double total = env.scalar(QStringLiteral("SELECT COALESCE(SUM(金额), 0) FROM cust_sp WHERE 客户名称 = :k"),
                                    {{QStringLiteral(":k"), node}})
                             .toDouble();
    s.capitalsText = QStringLiteral("人民币") + AmountInCapitals(total);
    return s;
}

} // namespace formsfixture
