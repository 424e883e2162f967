#pragma once

#include "common/FormsFixture.h"
#include "models/CellFormat.h"
#include "reports/ReportDescription.h"
#include "reports/ReportQuery.h"

#include <QDate>
#include <QStringList>
#include <QVariantMap>

// Issued forms with their lines and the purchase prices of the price list,
// for the delivery and profit statistics.
//
//   form  customer vehicle date        state   salesperson  lines (item name qty price discount amount)
//   A1    华       粤A1    2009-12-05  已收款  张三         P1 纸 10 8 90 72; P2 墨 2 5 - 10
//   A2    华南     粤B2    2010-01-10  已打印  李四         P1 纸 5 8 - 40
//   A3    华南     粤A1    2010-02-20  已收款  张三         (none)
//   A4    东方     粤B2    2009-01-15  收款中  李四         P9 胶 3 4 - 12   (P9 not in the price list)
//   A5    东方     粤A1    2010-01-05  未打印  王五         P2 墨 1 5 - 5; P3 胶带 1 2 - 2  (P3 without 进价)
//
//   price list: P1 进价 5, P2 进价 3, P3 no 进价
namespace statisticsfixture {

using namespace Qt::StringLiterals;

inline void addDelivery(TestEnv& env, const QString& number, const QString& customer, const QString& vehicle,
                        const QDate& day, const QString& state, const QString& salesperson)
{
    formsfixture::addForm(env, {{QStringLiteral("送货单号"), number},
                                {QStringLiteral("客户名称"), customer},
                                {QStringLiteral("送货车牌"), vehicle},
                                {QStringLiteral("日期2"), day},
                                {QStringLiteral("日期"), day.toString(QStringLiteral("yyyy年MM月dd日"))},
                                {QStringLiteral("状态"), state},
                                {QStringLiteral("业务员"), salesperson}});
}

inline void addItemLine(TestEnv& env, const QString& number, int id, const QString& item, const QString& name,
                        double qty, double price, const QVariant& discount, double amount)
{
    formsfixture::addFormLine(env, number,
                              {{QStringLiteral("id"), id},
                               {QStringLiteral("商品编号"), item},
                               {QStringLiteral("名称"), name},
                               {QStringLiteral("单位"), QStringLiteral("个")},
                               {QStringLiteral("数量"), qty},
                               {QStringLiteral("售价"), price},
                               {QStringLiteral("折扣"), discount},
                               {QStringLiteral("金额"), amount}});
}

inline void addPrice(TestEnv& env, const QString& item, const QVariant& cost)
{
    formsfixture::insertRow(env, QStringLiteral("sp"),
                            {{QStringLiteral("商品编号"), item}, {QStringLiteral("进价"), cost}});
}

inline void addDeliveries(TestEnv& env)
{
    addDelivery(env, u"A1"_s, u"华"_s, u"粤A1"_s, QDate(2009, 12, 5), u"已收款"_s, u"张三"_s);
    addDelivery(env, u"A2"_s, u"华南"_s, u"粤B2"_s, QDate(2010, 1, 10), u"已打印"_s, u"李四"_s);
    addDelivery(env, u"A3"_s, u"华南"_s, u"粤A1"_s, QDate(2010, 2, 20), u"已收款"_s, u"张三"_s);
    addDelivery(env, u"A4"_s, u"东方"_s, u"粤B2"_s, QDate(2009, 1, 15), u"收款中"_s, u"李四"_s);
    addDelivery(env, u"A5"_s, u"东方"_s, u"粤A1"_s, QDate(2010, 1, 5), u"未打印"_s, u"王五"_s);
    addItemLine(env, u"A1"_s, 1, u"P1"_s, u"纸"_s, 10, 8, 90, 72);
    addItemLine(env, u"A1"_s, 2, u"P2"_s, u"墨"_s, 2, 5, QVariant(), 10);
    addItemLine(env, u"A2"_s, 1, u"P1"_s, u"纸"_s, 5, 8, QVariant(), 40);
    addItemLine(env, u"A4"_s, 1, u"P9"_s, u"胶"_s, 3, 4, QVariant(), 12);
    addItemLine(env, u"A5"_s, 1, u"P2"_s, u"墨"_s, 1, 5, QVariant(), 5);
    addItemLine(env, u"A5"_s, 2, u"P3"_s, u"胶带"_s, 1, 2, QVariant(), 2);
    addPrice(env, u"P1"_s, 5);
    addPrice(env, u"P2"_s, 3);
    addPrice(env, u"P3"_s, QVariant());
}

// The boxes of the statistics windows: from, to and the further boxes by key.
inline reports::ReportFilter boxes(const QString& from, const QString& to, const QMap<QString, QString>& more = {})
{
    reports::ReportFilter f;
    f.from = from;
    f.to = to;
    f.boxes = more;
    return f;
}

// The visible columns of each row as the grid shows them, joined by "/".
inline QStringList shownRows(const Database& db, const reports::ReportQuery& query)
{
    const report::DataSet rows = query.dataSet(db);
    QStringList out;
    for (int r = 0; r < rows.rowCount(); ++r) {
        QStringList cells;
        for (const reports::ReportColumn& c : query.description().columns)
            if (c.visible)
                cells << cellformat::displayText(reports::gridColumn(c), rows.value(r, c.field));
        out << cells.join(QLatin1Char('/'));
    }
    return out;
}

} // namespace statisticsfixture
