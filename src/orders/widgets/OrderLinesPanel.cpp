/*
 * Shows the selected node's working lines in a DataGrid over a RecordTableModel and writes them to
 * the database line by line. On edits, valueChanged runs lineedit's recalculation, and applyRow
 * writes the results back while m_applying is set. The model's poster calls postRow, which writes
 * a line through the shared ShownRow. The amount in words under the grid is refreshed on every
 * model change. Items chosen in the materials window arrive through chooseItem. While
 * chooseItemForLookup has m_lookupTyped set, they go through a typed lookup; otherwise they fill
 * the current row.
 */
#include "orders/widgets/OrderLinesPanel.h"

#include "data/Database.h"
#include "data/Money.h"
#include "models/RecordTableModel.h"
#include "orders/ItemLookup.h"
#include "orders/OrderLines.h"
#include "orders/widgets/LineColumns.h"
#include "session/DialogService.h"
#include "session/ErrorReporting.h"
#include "session/Session.h"
#include "session/ShownRow.h"
#include "ui/DataGrid.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSqlQuery>
#include <QVBoxLayout>

namespace {

QStringList lineFields()
{
    return linecolumns::fields(QStringLiteral("cust_sp"));
}

// Columns written back when a line is posted: all but the key.
QStringList writableFields()
{
    QStringList f = lineFields();
    f.removeAll(QStringLiteral("id"));
    return f;
}

} // namespace

OrderLinesPanel::OrderLinesPanel(Session& session, QWidget* parent)
    : QWidget(parent), m_session(session), m_prices(std::make_unique<PriceList>(session.db()))
{
    setObjectName(QStringLiteral("OrderLinesPanel"));
    // The model hands rows that need writing to postRow.
    m_model = new RecordTableModel(lineFields(), this);
    m_model->setPoster([this](RecordTableModel& model, int row) { postRow(model, row); });

    m_grid = new DataGrid(session.dialogs(), this);
    m_grid->setObjectName(QStringLiteral("spgrid"));
    m_grid->setAccessibleName(QStringLiteral("送货清单"));
    buildColumns();
    m_grid->setModel(m_model);
    m_grid->setAlternateRowColor(DataGrid::lightGreen());

    m_jedx = new QLineEdit(this);
    m_jedx->setObjectName(QStringLiteral("jedx"));
    // Computed from the lines and stored with the form as its amount in words:
    // a stray keystroke must not change it.
    m_jedx->setReadOnly(true);
    m_jedx->setAccessibleName(QStringLiteral("金额(大写)："));
    auto* jedxLabel = new QLabel(QStringLiteral("金额(大写)："), this);
    jedxLabel->setBuddy(m_jedx);

    auto* capitals = new QHBoxLayout;
    capitals->addWidget(jedxLabel);
    capitals->addWidget(m_jedx, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_grid, 1);
    layout->addLayout(capitals);

    QMenu* menu = m_grid->popupMenu();
    menu->addAction(QStringLiteral("增加"), this, &OrderLinesPanel::addLine);
    menu->addAction(QStringLiteral("删除"), this, &OrderLinesPanel::deleteLine);
    menu->addAction(QStringLiteral("修改"), this, &OrderLinesPanel::editLine);
    menu->addSeparator();
    menu->addAction(QStringLiteral("全部删除"), this, &OrderLinesPanel::deleteAll);

    // Moving below the last line starts a new one; the grid's delete key deletes
    // the current line after the same question as the menu's "删除".
    m_grid->setAppendHandler([this] { return appendLine(); });
    m_grid->setDeleteHandler([this] { deleteLine(); });

    // Every change of rows or values refreshes the amount in words, including the writes made by
    // applyRow.
    connect(m_model, &RecordTableModel::valueChanged, this, &OrderLinesPanel::onValueChanged);
    connect(m_model, &QAbstractItemModel::modelReset, this, &OrderLinesPanel::updateCapitals);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &OrderLinesPanel::updateCapitals);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &OrderLinesPanel::updateCapitals);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &OrderLinesPanel::updateCapitals);
    connect(m_grid, &DataGrid::entered, this, &OrderLinesPanel::entered);
    updateCapitals();
    // Only the panel's own ShownRow is told in reload() to follow m_psid; a shared one set later
    // is not.
    m_ownOrder = new ShownRow(m_session, VersionedRow::Order, this);
    setShownOrder(m_ownOrder);
}

void OrderLinesPanel::setShownOrder(ShownRow* order)
{
    // Dropping the old connections keeps a replaced ShownRow from still triggering reload.
    if (m_order)
        disconnect(m_order, nullptr, this, nullptr);
    m_order = order;
    connect(m_order, &ShownRow::moved, this, &OrderLinesPanel::reload);
}

bool OrderLinesPanel::hasPendingEdits() const
{
    // An open cell editor counts as pending, because its text has not reached the model yet.
    return m_model->hasPending() || m_grid->cellEditor() != nullptr;
}

OrderLinesPanel::~OrderLinesPanel() = default;

void OrderLinesPanel::buildColumns()
{
    linecolumns::Options options;
    // Recomputes the row through lineedit, writes the result back, then returns the grid's 类型 list
    // as set by setTypes.
    options.types = [this](int row) {
        // Opening the type list clears the layers below it first.
        QVariantMap values = rowValues(row);
        lineedit::typeDropDown(values, *m_prices);
        applyRow(row, values);
        return m_grid->column(QStringLiteral("类型"))->pickList;
    };
    options.ways = [this](int row) {
        QVariantMap values = rowValues(row);
        lineedit::wayDropDown(values, *m_prices);
        applyRow(row, values);
        // The ways come from the price list for the 类型 the row holds after wayDropDown's changes.
        return m_prices->ways(values.value(QStringLiteral("类型")).toString());
    };
    options.sizes = [this](int row) {
        // Reads only; the list depends on both 类型 and 制作方式 of the row.
        return m_prices->sizes(m_model->value(row, QStringLiteral("类型")).toString(),
                               m_model->value(row, QStringLiteral("制作方式")).toString());
    };
    options.buttonsInEveryCell = true;
    options.itemCodeButton = [this](int row) {
        // Selects the row first, so the materials window works on that line.
        m_grid->setCurrentCell(row);
        openMaterials(QStringLiteral("xz"));
    };
    m_grid->setColumns(linecolumns::columns(options));
}

void OrderLinesPanel::setTypes(const QStringList& types)
{
    m_grid->setPickList(QStringLiteral("类型"), types);
}

void OrderLinesPanel::applyColumnSettings(const QMap<QString, bool>& shown)
{
    // Setting names that match no grid column are skipped.
    for (auto it = shown.cbegin(); it != shown.cend(); ++it)
        if (m_grid->column(it.key()))
            m_grid->setColumnVisible(it.key(), it.value());
}

void OrderLinesPanel::load(int psid, const QString& nodeName)
{
    m_psid = psid;
    m_nodeName = nodeName;
    reload();
}

void OrderLinesPanel::reload()
{
    // With no node shown, the grid is empty and read-only.
    if (m_psid == 0) {
        m_model->clear();
        m_grid->setReadOnly(true);
        return;
    }
    m_grid->setReadOnly(false);
    const bool loaded = reportingErrors(m_session.dialogs(), [&] {
        // The version is read before the lines: they are never older than it.
        if (m_order == m_ownOrder)
            m_order->follow(m_psid);
        // Lines are selected by node name rather than psid, in id order.
        QSqlQuery q = m_session.db().exec(QStringLiteral("SELECT * FROM cust_sp WHERE 客户名称 = :kh ORDER BY id"),
                                          {{QStringLiteral(":kh"), m_nodeName}});
        m_model->load(q);
    });
    // After a failed read the grid is emptied rather than left showing the previous node's lines.
    if (!loaded)
        m_model->clear();
}

double OrderLinesPanel::totalAmount() const
{
    return m_model->sum(QStringLiteral("金额"));
}

void OrderLinesPanel::updateCapitals()
{
    // The sum is taken as a fixed-point number with four decimals.
    m_jedx->setText(QStringLiteral("人民币") + AmountInCapitals(money::roundTo(totalAmount(), 4)));
}

QVariantMap OrderLinesPanel::rowValues(int row) const
{
    QVariantMap values;
    for (const QString& f : m_model->fields())
        values.insert(f, m_model->value(row, f));
    return values;
}

void OrderLinesPanel::applyRow(int row, const QVariantMap& values)
{
    // m_applying keeps onValueChanged from recalculating on the writes made here.
    m_applying = true;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QVariant old = m_model->value(row, it.key());
        // A value is written only when it or its nullness differs, which limits the change signals
        // and the recalculations they trigger.
        if (old != it.value() || old.isNull() != it.value().isNull())
            m_model->setValue(row, it.key(), it.value());
    }
    m_applying = false;
}

void OrderLinesPanel::onValueChanged(int row, const QString& field)
{
    if (m_applying)
        return;
    // Only 规格型号 and the arithmetic columns trigger recalculation; editing 备注, for example, changes
    // nothing else.
    if (field != QStringLiteral("规格型号") && !lineedit::isArithmeticColumn(field))
        return;
    QVariantMap values = rowValues(row);
    lineedit::columnChanged(values, field, *m_prices);
    applyRow(row, values);
}

void OrderLinesPanel::postRow(RecordTableModel& model, int row)
{
    OrderLines lines(m_session.db());
    QVariant id = model.value(row, QStringLiteral("id"));
    // A row without a valid id has never been written. It is created with addLine and filled with
    // update inside the same versioned save.
    const bool added = !id.isValid() || id.isNull();
    QVariantMap values;
    for (const QString& f : writableFields())
        values.insert(f, model.value(row, f));
    if (added) {
        // A line appended at the end of the grid gets the node's name and id.
        values.insert(QStringLiteral("客户名称"), m_nodeName);
        values.insert(QStringLiteral("psid"), m_psid);
    }
    m_order->save([&] {
        if (added)
            id = lines.addLine(m_psid, m_nodeName);
        lines.update(id.toInt(), values);
    });
    // The model gets the new id, name and psid, so the next post of this row updates it instead of
    // adding another.
    if (added) {
        model.setValue(row, QStringLiteral("客户名称"), m_nodeName);
        model.setValue(row, QStringLiteral("psid"), m_psid);
        model.setValue(row, QStringLiteral("id"), id);
    }
}

bool OrderLinesPanel::postPending()
{
    return m_grid->postAllRows();
}

void OrderLinesPanel::openMaterials(const QString& mode)
{
    // Without a materials callback, nothing opens.
    if (m_openMaterials)
        m_openMaterials(mode);
}

bool OrderLinesPanel::chooseItemForLookup(const QString& typed)
{
    // m_lookupTyped is reset right after openMaterials returns, so only chooseItem calls made
    // while the window runs take the lookup path. m_lookupAdded reports whether one of them
    // succeeded.
    m_lookupTyped = typed;
    m_lookupAdded = false;
    openMaterials(QStringLiteral("xz"));
    m_lookupTyped.reset();
    return m_lookupAdded;
}

bool OrderLinesPanel::chooseItem(const QVariantMap& item)
{
    if (m_psid == 0)
        return false;
    if (m_lookupTyped) {
        // ItemLookup applies the item with the typed text; on success every line is read again.
        m_lookupAdded =
            m_order->saveReporting([&] { ItemLookup(m_session.db()).apply(item, *m_lookupTyped, m_psid, m_nodeName); });
        if (m_lookupAdded)
            reload();
        return m_lookupAdded;
    }
    const QString code = item.value(QStringLiteral("商品编号")).toString();
    bool already = false;
    // The same item already on the node asks before a duplicate is added. A failed check or a "no"
    // adds nothing.
    if (!reportingErrors(m_session.dialogs(),
                         [&] { already = ItemLookup(m_session.db()).nodeHasItem(code, m_nodeName); }))
        return false;
    if (already && !m_session.dialogs().question(QStringLiteral("信息"),
                                                 QStringLiteral("送货清单已存在此商品,是否确定输入重复商品?")))
        return false;
    int row = m_grid->currentRow();
    // With no current row, a new line is appended and used.
    if (row < 0) {
        appendLine();
        row = m_model->rowCount() - 1;
    }
    QVariantMap values = rowValues(row);
    const QVariantMap chosen = lineValuesFromItem(item);
    // The item's values override the row's. Pricing is then recomputed as if 售价 had changed.
    for (auto it = chosen.cbegin(); it != chosen.cend(); ++it)
        values.insert(it.key(), it.value());
    values.insert(QStringLiteral("psid"), m_psid);
    lineedit::columnChanged(values, QStringLiteral("售价"), *m_prices);
    applyRow(row, values);
    // The row is marked pending and posted at once; the result is that of the post.
    m_model->setPending(row, true);
    return postPending();
}

void OrderLinesPanel::addLine()
{
    // Pending edits are posted first, and a failed post stops the add.
    if (m_psid == 0 || !postPending())
        return;
    if (!m_order->saveReporting([&] { OrderLines(m_session.db()).addLine(m_psid, m_nodeName); }))
        return;
    reload();
    // After the reload the new line is expected last in id order, so the cursor moves there.
    if (m_model->rowCount() > 0)
        m_grid->setCurrentCell(m_model->rowCount() - 1);
}

bool OrderLinesPanel::appendLine()
{
    if (m_psid == 0)
        return false;
    // The new line gets the node's name and id when it is first written; 份数
    // starts at 1, which makes 金额 0. Nothing is written until something is typed.
    const int row = m_model->appendRow();
    m_model->setValue(row, QStringLiteral("份数"), 1);
    m_model->setPending(row, false);
    return true;
}

void OrderLinesPanel::deleteLine()
{
    const int row = m_grid->currentRow();
    if (row < 0)
        return;
    if (!m_session.dialogs().question(QStringLiteral("提示信息"), QStringLiteral("您是否确定要删除这笔记录吗?")))
        return;
    const QVariant id = m_model->value(row, QStringLiteral("id"));
    // A line never written has no id; only its model row is removed.
    if (id.isValid() && !id.isNull() && !m_order->saveReporting([&] { OrderLines(m_session.db()).remove(id.toInt()); }))
        return;
    m_model->removeRowAt(row);
}

void OrderLinesPanel::editLine()
{
    if (m_grid->currentRow() >= 0)
        m_grid->editCurrentCell();
}

void OrderLinesPanel::deleteAll()
{
    if (m_psid == 0)
        return;
    if (!m_session.dialogs().question(QStringLiteral("信息"),
                                      QStringLiteral("您是否确定要删除这类别的所有送货清单记录吗?")))
        return;
    // Removal is by node name, the same key reload() uses to select lines.
    if (!m_order->saveReporting([&] { OrderLines(m_session.db()).removeAll(m_nodeName); }))
        return;
    reload();
}
