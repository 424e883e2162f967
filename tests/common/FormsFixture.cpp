/*
 * Test helpers that write rows into the program's database as the program would. insertRow builds
 * a parameterised INSERT, converting dates and booleans through the database's dialect. The add
 * helpers put the table names and key columns on top of it. addForm also writes the form's entries
 * into the text search index, and storeSampleForm builds a form with a chosen number of lines.
 * indexRows turns the index tables into ordered strings that tests can compare.
 */
#include "FormsFixture.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QSqlQuery>

#include "data/FormTextIndex.h"
#include "data/Money.h"
#include "forms/FormTexts.h"

using namespace Qt::StringLiterals;

namespace formsfixture {

void insertRow(const Database& db, const QString& table, const QVariantMap& values)
{
    QStringList cols;
    QStringList holders;
    SqlParams params;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // Placeholders are :v0, :v1 and so on by position, so column names need not be valid
        // parameter names; table and column names go into the SQL text unquoted.
        const QString p = QStringLiteral(":v%1").arg(cols.size());
        cols << it.key();
        holders << p;
        QVariant v = it.value();
        // Dates and booleans are converted by the dialect before binding; other values are bound
        // as they are.
        if (v.typeId() == QMetaType::QDate)
            v = db.dialect().toSqlDate(v.toDate());
        if (v.typeId() == QMetaType::Bool)
            v = db.dialect().toSqlBool(v.toBool());
        params.emplace_back(p, v);
    }
    db.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, cols.join(u','), holders.join(u',')), params);
}

void insertRow(TestEnv& env, const QString& table, const QVariantMap& values)
{
    // A failed insert ends the run through qFatal with the table and the database's message.
    try {
        insertRow(env.db(), table, values);
    } catch (const DbError& e) {
        qFatal("SQL failed: INSERT INTO %s\n%s", qPrintable(table), qPrintable(e.text()));
    }
}

int addNode(TestEnv& env, const QString& name, const QVariantMap& header)
{
    QVariantMap v = header;
    v.insert(QStringLiteral("客户名称"), name);
    // A new node hangs at the top with fatherId 0; its id is read back as the largest psid, which
    // holds only while ids grow and no other row is inserted in between.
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
    // As the program writes a form: with its entries in the search index.
    const formtextindex::FormIndexWrite index(env.db(), values.value(QStringLiteral("送货单号")).toString());
    insertRow(env, QStringLiteral("shd"), values);
    index.apply();
}

void addFormLine(TestEnv& env, const QString& number, const QVariantMap& values)
{
    QVariantMap v = values;
    v.insert(QStringLiteral("送货单号"), number);
    insertRow(env, QStringLiteral("shdsp"), v);
}

void setCounter(TestEnv& env, const QString& prefix, int n)
{
    // The counter table is emptied so it holds exactly one row: prefix in 送货单日期, n in 送货单号, with
    // the other pair fixed at '' and 1.
    env.exec(QStringLiteral("DELETE FROM djno"));
    env.exec(QStringLiteral("INSERT INTO djno (送货单日期, 送货单号, 进仓单日期, 进仓单号) VALUES (:p, :n, '', 1)"),
             {{QStringLiteral(":p"), prefix}, {QStringLiteral(":n"), n}});
}

void setClearAfterIssue(TestEnv& env, bool clear)
{
    // Every row of 销货单位 is updated, with the flag in the dialect's boolean form.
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
    // COALESCE makes a node with no lines total 0, so capitalsText becomes 人民币 followed by the
    // capitals of 0.
    const double total = env.scalar(QStringLiteral("SELECT COALESCE(SUM(金额), 0) FROM cust_sp WHERE 客户名称 = :k"),
                                    {{QStringLiteral(":k"), node}})
                             .toDouble();
    s.capitalsText = QStringLiteral("人民币") + AmountInCapitals(total);
    return s;
}

void storeCompany(TestEnv& env)
{
    // A solid 60 × 40 image, saved as BMP bytes into the logo column.
    QImage logo(60, 40, QImage::Format_RGB32);
    logo.fill(QColor(QStringLiteral("#1f4e9c")));
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    logo.save(&buf, "BMP");
    env.exec(
        QStringLiteral("UPDATE 销货单位 SET 中文名称 = :n, 公司地址 = :a, 公司电话 = :t, 公司传真 = :f, 公司图标 = :l"),
        {{QStringLiteral(":n"), QStringLiteral("澄砚图文设计制作有限公司")},
         {QStringLiteral(":a"), QStringLiteral("杭州市西湖区文三路 188 号")},
         {QStringLiteral(":t"), QStringLiteral("0571-88886666")},
         {QStringLiteral(":f"), QStringLiteral("0571-88887777")},
         {QStringLiteral(":l"), bytes}});
}

void storeSampleForm(TestEnv& env, const QString& number, int lines, const QString& state, const QString& words)
{
    addForm(env, {{QStringLiteral("送货单号"), number},
                  {QStringLiteral("客户名称"), QStringLiteral("出版类/城西综合体")},
                  {QStringLiteral("日期"), QStringLiteral("2024年05月03日")},
                  {QStringLiteral("日期2"), QDate(2024, 5, 3)},
                  {QStringLiteral("审批单号"), QStringLiteral("SP-2024-017")},
                  {QStringLiteral("工程名称"), QStringLiteral("城西商业综合体二期施工图")},
                  {QStringLiteral("委托单位"), QStringLiteral("浙江某建筑设计研究院")},
                  {QStringLiteral("部门"), QStringLiteral("第三设计所")},
                  {QStringLiteral("开单人员"), QStringLiteral("开单")},
                  {QStringLiteral("总金额"), 105.0},
                  {QStringLiteral("大写金额"), words},
                  {QStringLiteral("状态"), state}});
    // Line i has quantity i and amount i × 1.5; every third line gets the long method, and the
    // size runs A1, A2, A3, A0. For 3 lines the amounts are 1.5, 3 and 4.5, while 总金额 stays 105
    // whatever lines is.
    for (int i = 1; i <= lines; ++i) {
        addFormLine(env, number,
                    {{QStringLiteral("id"), i},
                     {QStringLiteral("类型"), QStringLiteral("出图")},
                     {QStringLiteral("制作方式"),
                      i % 3 == 0 ? QStringLiteral("彩色喷绘覆膜加硬卡纸装裱") : QStringLiteral("黑白晒图")},
                     {QStringLiteral("规格型号"), QStringLiteral("A%1").arg(i % 4)},
                     {QStringLiteral("单双面"), QStringLiteral("单面")},
                     {QStringLiteral("份数"), 3},
                     {QStringLiteral("单位"), QStringLiteral("张")},
                     {QStringLiteral("数量"), double(i)},
                     {QStringLiteral("售价"), 1.5},
                     {QStringLiteral("金额"), i * 1.5}});
    }
}

QStringList indexRows(const Database& db)
{
    QStringList out;
    // One gram|number string per posting, ordered by form number and then gram.
    QSqlQuery g =
        db.exec(u"SELECT gram, 送货单号 FROM (%1) p ORDER BY 送货单号, gram"_s.arg(formtextindex::postingsSql()));
    while (g.next())
        out << g.value(0).toString() + u'|' + g.value(1).toString();
    // Every indexed form has a place, and no bitmap is left without a bit.
    out << u"forms|"_s + db.scalar(u"SELECT COUNT(*) FROM shd_gram_form"_s).toString();
    out << u"empty bitmaps|"_s + db.scalar(u"SELECT COUNT(*) FROM shd_gram_bits WHERE bits = 0"_s).toString();
    // Totals only for grams still in some form, as gram|forms|amounts|cents, then the pick counts
    // as column|value|count.
    QSqlQuery t = db.exec(u"SELECT gram, forms, amounts, cents FROM shd_gram_total WHERE forms > 0 ORDER BY gram"_s);
    while (t.next())
        out << t.value(0).toString() + u'|' + t.value(1).toString() + u'|' + t.value(2).toString() + u'|' +
                   t.value(3).toString();
    QSqlQuery p = db.exec(u"SELECT 栏目, 值, 次数 FROM shd_pick ORDER BY 栏目, 值"_s);
    while (p.next())
        out << p.value(0).toString() + u'|' + p.value(1).toString() + u'|' + p.value(2).toString();
    return out;
}

} // namespace formsfixture
