/*
 * Describes the editable header fields of a working order and reads and writes them in the node's
 * cust row. fields() is the single table the others use: field() looks columns up in it, and
 * OrderHeaderStore::save writes only the keys found there. maxLength takes text limits from the
 * schema of cust. parseCount turns a number field's text into an integer or an error message.
 */
#include "orders/OrderHeader.h"

#include "data/Database.h"
#include "data/Rows.h"
#include "data/Schema.h"
#include "models/GridColumn.h"

#include <QSqlQuery>

namespace orderheader {

const QList<HeaderField>& fields()
{
    using K = HeaderField::Kind;
    // Built once on the first call and kept for the program's life, so pointers returned by
    // field() stay valid; a caption need not match its column, as 发送方式 writes 发货方式.
    static const QList<HeaderField> list = {
        {1, QStringLiteral("审批单号："), QStringLiteral("审批单号"), K::Text, false, {}},
        {2, QStringLiteral("项目编号："), QStringLiteral("项目编号"), K::Text, false, {}},
        {2, QStringLiteral("工程编号："), QStringLiteral("工程编号"), K::Text, false, {}},
        {2, QStringLiteral("工程阶段："), QStringLiteral("工程阶段"), K::Text, false, {}},
        {2, QStringLiteral("开单人："), QStringLiteral("开单人员"), K::Text, true, {}},
        {3, QStringLiteral("工程名称："), QStringLiteral("工程名称"), K::Text, true, {}},
        {4, QStringLiteral("委托单位："), QStringLiteral("委托单位"), K::Text, true, {}},
        {4, QStringLiteral("专业分类："), QStringLiteral("专业分类"), K::Text, true, {}},
        {5,
         QStringLiteral("出版批次："),
         QStringLiteral("出版批次"),
         K::Combo,
         false,
         {QStringLiteral("初稿"), QStringLiteral("分批"), QStringLiteral("最终")}},
        {5, QStringLiteral("原因单："), QStringLiteral("原因单"), K::Text, false, {}},
        {5, QStringLiteral("校审单："), QStringLiteral("校审单"), K::Text, false, {}},
        {5, QStringLiteral("计算书："), QStringLiteral("计算书"), K::Text, false, {}},
        {6,
         QStringLiteral("出版性质："),
         QStringLiteral("出版性质"),
         K::Combo,
         false,
         {QStringLiteral("新出"), QStringLiteral("修改"), QStringLiteral("追回"), QStringLiteral("翻印(晒)")}},
        {6, QStringLiteral("出版号："), QStringLiteral("出版号"), K::Text, false, {}},
        {6, QStringLiteral("发送方式："), QStringLiteral("发货方式"), K::Text, true, {}},
        {6, QStringLiteral("快递单号："), QStringLiteral("快递单号"), K::Text, false, {}},
        {7, QStringLiteral("对外份数："), QStringLiteral("对外份数"), K::Number, false, {}},
        {7, QStringLiteral("设计份数："), QStringLiteral("设计份数"), K::Number, false, {}},
        {7, QStringLiteral("归档份数："), QStringLiteral("归档份数"), K::Number, false, {}},
        {7, QStringLiteral("资料领用人："), QStringLiteral("资料领用人"), K::Text, true, {}},
        {8, QStringLiteral("部  门："), QStringLiteral("部门"), K::Text, true, {}},
        {8, QStringLiteral("项目经理："), QStringLiteral("项目经理"), K::Text, true, {}},
        {8, QStringLiteral("经办人："), QStringLiteral("经办人"), K::Text, true, {}},
        {8, QStringLiteral("接单人："), QStringLiteral("接单人"), K::Text, true, {}},
        {9, QStringLiteral("装订要求："), QStringLiteral("装订要求"), K::Text, true, {}},
        {9, QStringLiteral("证书要求："), QStringLiteral("证书要求"), K::Text, true, {}},
        {9, QStringLiteral("封面颜色："), QStringLiteral("封面颜色"), K::Text, true, {}},
        {9, QStringLiteral("内封要求："), QStringLiteral("内封要求"), K::Text, true, {}},
        {10, QStringLiteral("备  注："), QStringLiteral("备注"), K::Text, false, {}},
    };
    return list;
}

const HeaderField* field(const QString& column)
{
    // A linear search over the 29 entries; an unknown column gives nullptr.
    for (const HeaderField& f : fields())
        if (f.column == column)
            return &f;
    return nullptr;
}

int maxLength(const QString& column)
{
    const TableDef* t = schema::table(QStringLiteral("cust"));
    const ColumnDef* c = t ? t->column(column) : nullptr;
    // An unknown table or column, or a column that is not text, gives 0; a text column without a
    // positive size gives 255.
    if (!c || c->type != ColumnType::Text)
        return 0;
    return c->size > 0 ? c->size : 255;
}

ParsedCount parseCount(const QString& caption, const QString& text)
{
    const QString t = text.trimmed();
    // Blank text gives no value and no error; " 12 " gives 12, while "1.5" gives no value and an
    // error naming the caption.
    if (t.isEmpty())
        return {};
    bool ok = false;
    const int v = t.toInt(&ok);
    if (!ok)
        return {std::nullopt, refusedNumberText(caption, text, true)};
    return {v, {}};
}

} // namespace orderheader

QVariantMap OrderHeaderStore::load(int psid) const
{
    QSqlQuery q = m_db.exec(QStringLiteral("SELECT * FROM cust WHERE psid = :id"), {{QStringLiteral(":id"), psid}});
    // Only the first row is read; when there is no row, the result is an empty map.
    return q.next() ? rowValues(q) : QVariantMap();
}

void OrderHeaderStore::save(int psid, const QVariantMap& values) const
{
    // Only the header's own columns are written.
    QVariantMap header;
    // Keys outside fields(), such as psid or 客户名称, are dropped, so the node's name and its tree
    // link are never written here.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (orderheader::field(it.key()))
            header.insert(it.key(), it.value());
    updateRow(m_db, QStringLiteral("cust"), QStringLiteral("psid"), psid, header);
}
