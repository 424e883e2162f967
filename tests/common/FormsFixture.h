#pragma once

#include "common/TestSupport.h"
#include "forms/FormIssuer.h"

#include <QVariantMap>

// Working orders, price-list rows, issued forms and the company's data for the
// tests that need them.
namespace formsfixture {

// A project node with its header; returns its psid.
int addNode(TestEnv& env, const QString& name, const QVariantMap& header = {});

// A working line of a node: {column -> value}. Returns its id.
int addLine(TestEnv& env, const QString& node, const QVariantMap& values);

// An issued form with the given columns (送货单号 is required).
void addForm(TestEnv& env, const QVariantMap& values);
// A line of an issued form.
void addFormLine(TestEnv& env, const QString& number, const QVariantMap& values);

void setCounter(TestEnv& env, const QString& prefix, int n);
void setClearAfterIssue(TestEnv& env, bool clear);

// The snapshot of a node's working order as the order tab would show it.
OrderSnapshot snapshot(TestEnv& env, int psid, const QString& node, const QString& shownNumber);

// The company's data (name, address, telephone, fax and a logo).
void storeCompany(TestEnv& env);

// A complete sample form of a publishing job, with `lines` drawing lines
// (数量 1, 2, ...; 售价 1.5), 总金额 105 and the given state and amount in words.
void storeSampleForm(TestEnv& env, const QString& number, int lines, const QString& state = QStringLiteral("未打印"),
                     const QString& words = QStringLiteral("人民币壹佰零伍圆整"));

// Generic insert of {column -> value} into a table.
void insertRow(TestEnv& env, const QString& table, const QVariantMap& values);
// The same on any database; throws DbError.
void insertRow(const Database& db, const QString& table, const QVariantMap& values);

// What the search index holds (each piece and form of its bitmaps, the
// totals of its pieces, shd_pick), in a fixed order: the index kept by the
// writes compares equal to one built anew.
QStringList indexRows(const Database& db);

} // namespace formsfixture
