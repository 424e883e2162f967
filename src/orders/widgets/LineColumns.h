#pragma once

#include "models/GridColumn.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The grid columns of a line - a working line of an order (cust_sp) or a
// line of an issued form (shdsp): 类型, 制作方式, 规格, 单双面, 单位, 数量,
// 份数, 单价, 金额, 备注, then columns that the grids do not show.
namespace linecolumns {

// Every column of a line table, in the schema's order.
QStringList fields(const QString& table);

struct Options {
    // Pick lists of the three cascading columns, asked for each time one opens.
    std::function<QStringList(int row)> types;
    std::function<QStringList(int row)> ways;
    std::function<QStringList(int row)> sizes;
    // The column whose footer reads "合计：".
    QString captionField = QStringLiteral("规格型号");
    // Drop-down buttons painted in every cell, not only in the open editor.
    bool buttonsInEveryCell = false;
    // Narrower columns.
    bool compact = false;
    // The "..." button of the column 商品编号/条码, called with the row.
    std::function<void(int row)> itemCodeButton;
    // The hidden columns; without them the grid has the visible ten only.
    bool withHidden = true;
};

QList<GridColumn> columns(const Options& options);

} // namespace linecolumns
