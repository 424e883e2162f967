/*
 * Builds the column list for the line grids from an Options value. Ten visible columns come first,
 * in a fixed order, with their pick providers, sum footers and caption footer set from the
 * options. Fourteen hidden columns follow unless withHidden is false. fields() reads the column
 * names from the schema, so it follows the table rather than this grid layout.
 */
#include "orders/widgets/LineColumns.h"

#include "data/Schema.h"

namespace linecolumns {

// table must name a table the schema knows, since the returned pointer is dereferenced without a
// check.
QStringList fields(const QString& table)
{
    QStringList names;
    for (const ColumnDef& c : schema::table(table)->columns)
        names << c.name;
    return names;
}

QList<GridColumn> columns(const Options& options)
{
    const bool wide = !options.compact;
    // Wraps a text column with a provider that is called each time the list opens, so the list can
    // depend on the row's current values. The button setting is shared by all three cascading
    // columns.
    auto picked = [&](const char* field, const char* title, int width, std::function<QStringList(int)> provider) {
        GridColumn c = GridColumn::text(QString::fromUtf8(field), QString::fromUtf8(title), width);
        c.pickProvider = std::move(provider);
        c.alwaysShowButton = options.buttonsInEveryCell;
        return c;
    };
    // Only 数量 and 金额 get red sum footers.
    auto summed = [](GridColumn c) {
        c.footer = GridColumn::Footer::Sum;
        c.footerColor = Qt::red;
        return c;
    };

    // 单双面 has a fixed two-entry list rather than a provider, so its choices do not change with the
    // row.
    GridColumn sides = GridColumn::text(QStringLiteral("单双面"), QStringLiteral("单双面"), 60);
    sides.pickList = {QStringLiteral("单面"), QStringLiteral("双面")};
    // With compact set, 制作方式, 规格, 金额 and 备注 narrow; for example 备注 goes from 160 to 120.
    QList<GridColumn> cols = {
        picked("类型", "类型", 90, options.types),
        picked("制作方式", "制作方式", wide ? 110 : 90, options.ways),
        picked("规格型号", "规格", wide ? 90 : 80, options.sizes),
        sides,
        GridColumn::text(QStringLiteral("单位"), QStringLiteral("单位"), 50),
        summed(GridColumn::number(QStringLiteral("数量"), QStringLiteral("数量"), 70)),
        GridColumn::integer(QStringLiteral("份数"), QStringLiteral("份数"), 50),
        GridColumn::number(QStringLiteral("售价"), QStringLiteral("单价"), 70),
        summed(GridColumn::money(QStringLiteral("金额"), QStringLiteral("金额"), wide ? 90 : 70)),
        GridColumn::text(QStringLiteral("备注"), QStringLiteral("备注"), wide ? 160 : 120),
    };
    // The 合计： caption goes on whichever column's field equals captionField. If no field matches,
    // no footer shows it. A match on 数量 or 金额 would replace its Sum footer.
    for (GridColumn& c : cols)
        if (c.field == options.captionField) {
            c.footer = GridColumn::Footer::Caption;
            c.footerText = QStringLiteral("合计：");
        }
    if (!options.withHidden)
        return cols;

    auto hidden = [](GridColumn c) {
        c.visible = false;
        return c;
    };
    // The item-code column is the only one with an edit button; the callback receives the row.
    GridColumn itemCode = hidden(GridColumn::text(QStringLiteral("商品编号"), QStringLiteral("商品编号/条码"), 120));
    itemCode.editButton = options.itemCodeButton;
    // Hidden columns come after the visible ten, so those keep their positions; the grid can still
    // show them later through its visibility settings.
    cols << hidden(GridColumn::text(QStringLiteral("采购单号"), QStringLiteral("采购单号"))) << itemCode
         << hidden(GridColumn::text(QStringLiteral("名称"), QStringLiteral("名称")))
         << hidden(GridColumn::number(QStringLiteral("散数"), QStringLiteral("散数")))
         << hidden(GridColumn::number(QStringLiteral("散数单价"), QStringLiteral("散数单价")))
         << hidden(GridColumn::number(QStringLiteral("折扣"), QStringLiteral("折扣(%)")))
         << hidden(GridColumn::number(QStringLiteral("税率"), QStringLiteral("税率(%)")))
         << hidden(GridColumn::number(QStringLiteral("含税单价"), QStringLiteral("含税单价")))
         << hidden(GridColumn::money(QStringLiteral("税额"), QStringLiteral("税额"), 70))
         << hidden(GridColumn::text(QStringLiteral("产地"), QStringLiteral("产地")))
         << hidden(GridColumn::text(QStringLiteral("类别"), QStringLiteral("类别")))
         << hidden(GridColumn::text(QStringLiteral("条码"), QStringLiteral("条码")))
         << hidden(GridColumn::number(QStringLiteral("单位数量"), QStringLiteral("单位数量")))
         << hidden(GridColumn::text(QStringLiteral("散数单位"), QStringLiteral("散数单位")));
    return cols;
}

} // namespace linecolumns
