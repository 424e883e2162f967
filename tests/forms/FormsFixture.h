#pragma once

#include "common/TestSupport.h"
#include "forms/FormIssuer.h"

#include <QVariantMap>

// Working orders, price-list rows and issued forms for the tests of the forms.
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

// Generic insert of {column -> value} into a table.
void insertRow(TestEnv& env, const QString& table, const QVariantMap& values);

} // namespace formsfixture
