/*
 * Seeds a TestEnv with the forms and form lines tabled below, for the report tests. addReportForm
 * turns one form's number, category, day, department and amount into a field map and hands it to
 * formsfixture::addForm. addLine does the same for one line through formsfixture::addFormLine,
 * tying the line to a form by its number. addForms loads all six forms, then their five lines.
 */
#pragma once

#include "common/FormsFixture.h"

#include <QDate>
#include <QStringList>
#include <QVariantMap>

// Issued forms of three categories, with and without a department, and
// their lines, for the report windows.
//
//   number       category  date        department  amount  lines (method size qty)
//   20240500001  出版类    2024-05-01  设计一所    10      晒图 A0 2, 晒图 A1 3
//   20240500002  出版类    2024-05-15  设计二所    20      打印 A1 4
//   20240500003  出版类    2024-05-31  (none)      5
//   20240500004  出图类    2024-05-15  设计一所    7       复印 A3 5
//   20240500005  其他类    2024-05-15  规划所      1
//   20240600001  出版类    2024-06-01  设计一所    100     晒图 A0 10
namespace reportsfixture {

inline void addReportForm(TestEnv& env, const QString& number, const QString& category, const QDate& day,
                          const QVariant& department, double amount, const QVariantMap& more = {})
{
    // Starting from more lets callers add fields such as 完成日期; the inserts below then override any
    // of the fixed keys that more also holds.
    QVariantMap v = more;
    v.insert(QStringLiteral("送货单号"), number);
    v.insert(QStringLiteral("客户名称"), category);
    v.insert(QStringLiteral("日期2"), day);
    // The day is stored twice, as a QDate under 日期2 and as zero-padded text under 日期, so
    // 2024-05-01 becomes 2024年05月01日.
    v.insert(QStringLiteral("日期"), day.toString(QStringLiteral("yyyy年MM月dd日")));
    // An invalid QVariant leaves the department null, as for form 20240500003.
    v.insert(QStringLiteral("部门"), department);
    v.insert(QStringLiteral("总金额"), amount);
    if (!v.contains(QStringLiteral("工程名称")))
        v.insert(QStringLiteral("工程名称"), QStringLiteral("工程") + number.mid(4, 2) + number.right(1));
    formsfixture::addForm(env, v);
}

inline void addLine(TestEnv& env, const QString& number, int id, const QString& method, const QString& size, double qty)
{
    formsfixture::addFormLine(env, number,
                              {{QStringLiteral("id"), id},
                               {QStringLiteral("制作方式"), method},
                               {QStringLiteral("规格型号"), size},
                               {QStringLiteral("数量"), qty}});
}

inline void addForms(TestEnv& env)
{
    const QString pub = QStringLiteral("出版类");
    addReportForm(
        env, QStringLiteral("20240500001"), pub, QDate(2024, 5, 1), QStringLiteral("设计一所"), 10,
        {{QStringLiteral("完成日期"), QDate(2024, 5, 9)}, {QStringLiteral("资料领用人"), QStringLiteral("王五")}});
    addReportForm(env, QStringLiteral("20240500002"), pub, QDate(2024, 5, 15), QStringLiteral("设计二所"), 20);
    addReportForm(env, QStringLiteral("20240500003"), pub, QDate(2024, 5, 31), QVariant(), 5);
    addReportForm(env, QStringLiteral("20240500004"), QStringLiteral("出图类"), QDate(2024, 5, 15),
                  QStringLiteral("设计一所"), 7);
    addReportForm(env, QStringLiteral("20240500005"), QStringLiteral("其他类"), QDate(2024, 5, 15),
                  QStringLiteral("规划所"), 1);
    addReportForm(env, QStringLiteral("20240600001"), pub, QDate(2024, 6, 1), QStringLiteral("设计一所"), 100);
    // Line ids start again at 1 for each form.
    addLine(env, QStringLiteral("20240500001"), 1, QStringLiteral("晒图"), QStringLiteral("A0"), 2);
    addLine(env, QStringLiteral("20240500001"), 2, QStringLiteral("晒图"), QStringLiteral("A1"), 3);
    addLine(env, QStringLiteral("20240500002"), 1, QStringLiteral("打印"), QStringLiteral("A1"), 4);
    addLine(env, QStringLiteral("20240500004"), 1, QStringLiteral("复印"), QStringLiteral("A3"), 5);
    addLine(env, QStringLiteral("20240600001"), 1, QStringLiteral("晒图"), QStringLiteral("A0"), 10);
}

} // namespace reportsfixture
