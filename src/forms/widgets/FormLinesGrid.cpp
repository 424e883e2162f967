#include "forms/widgets/FormLinesGrid.h"

#include "app/DialogService.h"
#include "app/Session.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "forms/ColumnSettings.h"
#include "forms/FormLines.h"
#include "forms/FormWorkflow.h"
#include "orders/OrderLines.h"
#include "ui/DataGrid.h"
#include "ui/RecordTableModel.h"

#include <QAction>
#include <QMenu>
#include <QSqlQuery>
#include <QVBoxLayout>

namespace {

QStringList lineFields()
{
    QStringList fields;
    for (const ColumnDef& c : schema::table(QStringLiteral("shdsp"))->columns)
        fields << c.name;
    return fields;
}

} // namespace

FormLinesGrid::FormLinesGrid(Session& session, Place place, QWidget* parent)
    : QWidget(parent), m_session(session), m_place(place)
{
    m_prices = new PriceList(session.db());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_grid = new DataGrid(session.dialogs(), this);
    m_grid->setObjectName(QStringLiteral("linesGrid"));
    m_grid->setAccessibleName(QStringLiteral("审批单明细"));
    layout->addWidget(m_grid);
    m_model = new RecordTableModel(lineFields(), this);
    m_model->setPoster([this](RecordTableModel& model, int row) {
        QVariantMap values;
        for (const QString& f : model.fields())
            values.insert(f, model.value(row, f));
        FormLines(m_session.db()).update(m_number, model.value(row, QStringLiteral("id")).toInt(), values);
        Q_EMIT linesChanged();
    });
    setUpColumns();
    m_grid->setModel(m_model);
    m_grid->setAlternateRowColor(DataGrid::lightGreen());
    connect(m_model, &RecordTableModel::valueChanged, this, &FormLinesGrid::onValueChanged);

    QMenu* menu = m_grid->popupMenu();
    m_add = menu->addAction(QStringLiteral("增加"));
    m_modify = menu->addAction(QStringLiteral("修改"));
    m_delete = menu->addAction(QStringLiteral("删除"));
    connect(m_add, &QAction::triggered, this, &FormLinesGrid::addLine);
    connect(m_modify, &QAction::triggered, this, &FormLinesGrid::modifyLine);
    connect(m_delete, &QAction::triggered, this, &FormLinesGrid::deleteLine);
    setLocked(true);
}

FormLinesGrid::~FormLinesGrid()
{
    delete m_prices;
}

void FormLinesGrid::setUpColumns()
{
    auto money = [](const char* field, const char* title, bool sum) {
        GridColumn c = GridColumn::number(QString::fromUtf8(field), QString::fromUtf8(title));
        if (sum) {
            c.footer = GridColumn::Footer::Sum;
            c.footerColor = Qt::red;
        }
        return c;
    };
    GridColumn type = GridColumn::text(QStringLiteral("类型"), {}, 90);
    GridColumn way = GridColumn::text(QStringLiteral("制作方式"), {}, 90);
    GridColumn size = GridColumn::text(QStringLiteral("规格型号"), QStringLiteral("规格"), 80);
    GridColumn sides = GridColumn::text(QStringLiteral("单双面"), {}, 60);
    GridColumn unit = GridColumn::text(QStringLiteral("单位"), {}, 50);
    type.pickProvider = [this](int) { return m_prices->types(); };
    way.pickProvider = [this](int row) { return m_prices->ways(m_model->value(row, QStringLiteral("类型")).toString()); };
    size.pickProvider = [this](int row) {
        return m_prices->sizes(m_model->value(row, QStringLiteral("类型")).toString(),
                               m_model->value(row, QStringLiteral("制作方式")).toString());
    };
    sides.pickList = {QStringLiteral("单面"), QStringLiteral("双面")};
    GridColumn& caption = m_place == Place::RecordsTab ? unit : size;
    caption.footer = GridColumn::Footer::Caption;
    caption.footerText = QStringLiteral("合计：");

    QList<GridColumn> cols = {type, way, size, sides, unit, money("数量", "数量", true),
                              GridColumn::integer(QStringLiteral("份数")), money("售价", "单价", false),
                              money("金额", "金额", true), GridColumn::text(QStringLiteral("备注"), {}, 120)};
    if (m_place == Place::RecordWindow) {
        const std::pair<const char*, const char*> hidden[] = {
            {"采购单号", nullptr}, {"商品编号", "商品编号/条码"}, {"名称", nullptr}, {"散数", nullptr},
            {"散数单价", nullptr}, {"折扣", "折扣(%)"}, {"税率", "税率(%)"}, {"含税单价", nullptr},
            {"税额", nullptr}, {"产地", nullptr}, {"类别", nullptr}, {"条码", nullptr},
            {"单位数量", nullptr}, {"散数单位", nullptr}};
        for (const auto& [field, title] : hidden) {
            GridColumn c = GridColumn::text(QString::fromUtf8(field), title ? QString::fromUtf8(title) : QString());
            c.visible = false;
            cols << c;
        }
    }
    m_grid->setColumns(cols);
}

void FormLinesGrid::load(const QString& number)
{
    m_number = number;
    try {
        if (number.isEmpty()) {
            m_model->clear();
            return;
        }
        QSqlQuery q = m_session.db().exec(QStringLiteral("SELECT * FROM shdsp WHERE 送货单号 = :sno ORDER BY id"),
                                          {{QStringLiteral(":sno"), number}});
        m_model->load(q);
    } catch (const DbError& e) {
        m_model->clear();
        m_session.dialogs().error(e.text());
    }
}

void FormLinesGrid::setLocked(bool locked)
{
    m_locked = locked;
    m_grid->setReadOnly(locked);
}

bool FormLinesGrid::hasPending() const
{
    return m_model->hasPending();
}

bool FormLinesGrid::post()
{
    if (!m_grid->commitEditor())
        return false;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        QString error;
        if (m_model->isPending(row) && !m_model->postRow(row, &error)) {
            m_session.dialogs().error(error);
            m_grid->setCurrentCell(row);
            return false;
        }
    }
    return true;
}

void FormLinesGrid::addLine()
{
    if (m_number.isEmpty())
        return;
    FormWorkflow wf(m_session);
    if (!wf.mayEditLines(FormWorkflow::LineAction::Add, m_number)) {
        setLocked(true);
        return;
    }
    if (!post())
        return;
    try {
        FormLines(m_session.db()).addLine(m_number);
    } catch (const DbError& e) {
        m_session.dialogs().error(e.text());
        return;
    }
    reload();
    setLocked(false);
    m_grid->setCurrentCell(m_model->rowCount() - 1);
    Q_EMIT linesChanged();
}

void FormLinesGrid::modifyLine()
{
    if (m_number.isEmpty())
        return;
    if (!FormWorkflow(m_session).mayEditLines(FormWorkflow::LineAction::Modify, m_number)) {
        setLocked(true);
        return;
    }
    setLocked(false);
    if (m_grid->currentRow() >= 0)
        m_grid->editCurrentCell();
}

void FormLinesGrid::deleteLine()
{
    const int row = m_grid->currentRow();
    if (m_number.isEmpty() || row < 0)
        return;
    if (!FormWorkflow(m_session).mayEditLines(FormWorkflow::LineAction::Delete, m_number)) {
        setLocked(true);
        return;
    }
    const QString question = m_place == Place::RecordsTab ? QStringLiteral("您真的要删除这个商品吗?")
                                                          : QStringLiteral("您真的要删除这个记录吗?");
    if (!m_session.dialogs().question(QStringLiteral("信息"), question))
        return;
    try {
        FormLines(m_session.db()).remove(m_number, m_model->value(row, QStringLiteral("id")).toInt());
    } catch (const DbError& e) {
        m_session.dialogs().error(e.text());
        return;
    }
    reload();
    Q_EMIT linesChanged();
}

void FormLinesGrid::onValueChanged(int row, const QString& field)
{
    if (m_applying)
        return;
    QVariantMap values;
    for (const QString& f : m_model->fields())
        values.insert(f, m_model->value(row, f));
    const QVariantMap before = values;
    try {
        FormLines::columnChanged(values, field, *m_prices);
    } catch (const DbError& e) {
        m_session.dialogs().error(e.text());
        return;
    }
    m_applying = true;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (it.key() != field && before.value(it.key()) != it.value())
            m_model->setValue(row, it.key(), it.value());
    m_applying = false;
}

void FormLinesGrid::applyColumnSettings(const QMap<QString, bool>& shown)
{
    ColumnSettings::apply(shown, [this](const QString& field, bool visible) {
        if (!m_grid->column(field))
            return false;
        m_grid->setColumnVisible(field, visible);
        return true;
    });
}
