/*
 * Fills a test database with the data a printed approval form needs: the seller's company row with
 * a small logo, and one shd form with a chosen number of shdsp lines. Both helpers write only
 * through TestEnv::exec with named parameters, so every value reaches the database as a bound
 * value.
 */
#pragma once

#include "common/TestSupport.h"

#include <QBuffer>
#include <QImage>

// A stored approval form with its lines and the company's data.
namespace testing {

inline void storeCompany(TestEnv& env)
{
    // The logo is a plain one-colour 60×40 image, so it stays small.
    QImage logo(60, 40, QImage::Format_RGB32);
    logo.fill(QColor(QStringLiteral("#1f4e9c")));
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    // The BMP bytes go into an in-memory buffer so the logo can be bound as a byte array and
    // stored in the 公司图标 column.
    logo.save(&buf, "BMP");
    // The UPDATE has no WHERE clause, so it rewrites every row of 销货单位. If the table has no row,
    // nothing is stored.
    env.exec(
        QStringLiteral("UPDATE 销货单位 SET 中文名称 = :n, 公司地址 = :a, 公司电话 = :t, 公司传真 = :f, 公司图标 = :l"),
        {{QStringLiteral(":n"), QStringLiteral("澄砚图文设计制作有限公司")},
         {QStringLiteral(":a"), QStringLiteral("杭州市西湖区文三路 188 号")},
         {QStringLiteral(":t"), QStringLiteral("0571-88886666")},
         {QStringLiteral(":f"), QStringLiteral("0571-88887777")},
         {QStringLiteral(":l"), bytes}});
}

// state and words default to an unprinted form and a fixed amount in capitals. Callers pass state
// to test how printing treats a form that is already signed back or printed.
inline void storeForm(TestEnv& env, const QString& number, int lines, const QString& state = QStringLiteral("未打印"),
                      const QString& words = QStringLiteral("人民币壹佰零伍圆整"))
{
    // 总金额 is always 105.0. It is not the sum of the inserted lines' 金额. :d and :d2 hold the same
    // day, once as display text and once in ISO form.
    env.exec(QStringLiteral(
                 "INSERT INTO shd (送货单号, 客户名称, 日期, 日期2, 审批单号, 工程名称, 委托单位, 部门, 开单人员, "
                 "总金额, 大写金额, 状态) VALUES (:n, :k, :d, :d2, :sp, :gc, :wt, :bm, :kd, :je, :dx, :zt)"),
             {{QStringLiteral(":n"), number},
              {QStringLiteral(":k"), QStringLiteral("出版类/城西综合体")},
              {QStringLiteral(":d"), QStringLiteral("2024年05月03日")},
              {QStringLiteral(":d2"), QStringLiteral("2024-05-03")},
              {QStringLiteral(":sp"), QStringLiteral("SP-2024-017")},
              {QStringLiteral(":gc"), QStringLiteral("城西商业综合体二期施工图")},
              {QStringLiteral(":wt"), QStringLiteral("浙江某建筑设计研究院")},
              {QStringLiteral(":bm"), QStringLiteral("第三设计所")},
              {QStringLiteral(":kd"), QStringLiteral("开单")},
              {QStringLiteral(":je"), 105.0},
              {QStringLiteral(":dx"), words},
              {QStringLiteral(":zt"), state}});
    // The line ids run from 1 to lines, and lines ≤ 0 inserts none. For line i, 数量 is i and 金额 is
    // i × 1.5, so three lines give 1.5, 3.0 and 4.5. Every third line gets a long 制作方式 text. 规格型号
    // cycles through A1, A2, A3, A0.
    for (int i = 1; i <= lines; ++i) {
        env.exec(QStringLiteral(
                     "INSERT INTO shdsp (id, 送货单号, 类型, 制作方式, 规格型号, 单双面, 份数, 单位, 数量, 售价, 金额) "
                     "VALUES (:id, :n, :t, :z, :g, :s, :f, :u, :q, :p, :a)"),
                 {{QStringLiteral(":id"), i},
                  {QStringLiteral(":n"), number},
                  {QStringLiteral(":t"), QStringLiteral("出图")},
                  {QStringLiteral(":z"),
                   i % 3 == 0 ? QStringLiteral("彩色喷绘覆膜加硬卡纸装裱") : QStringLiteral("黑白晒图")},
                  {QStringLiteral(":g"), QStringLiteral("A%1").arg(i % 4)},
                  {QStringLiteral(":s"), QStringLiteral("单面")},
                  {QStringLiteral(":f"), 3},
                  {QStringLiteral(":u"), QStringLiteral("张")},
                  {QStringLiteral(":q"), double(i)},
                  {QStringLiteral(":p"), 1.5},
                  {QStringLiteral(":a"), i * 1.5}});
    }
}

} // namespace testing
