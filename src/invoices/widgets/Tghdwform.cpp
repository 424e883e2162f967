/*
 * Editor for the buyer master data: a grid over a RecordTableModel with a dwid column and four
 * unit columns. Rows are written back through a poster that calls saveBuyer and stores the
 * returned id in dwid. Each show rereads the buyers unless rows are still pending. The import
 * button runs the tax unit import for buyers with a progress bar, then rereads. Deleting removes
 * the database record before the grid row, and closing offers to post the pending rows.
 */
#include "invoices/widgets/Tghdwform.h"

#include "data/InvoiceTables.h"
#include "masterdata/SellerImport.h"
#include "session/DialogService.h"
#include "session/ErrorReporting.h"
#include "session/Session.h"
#include "ui/CommandButton.h"
#include "ui/DataGrid.h"
#include "ui/RowProgress.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

const QString kName = QStringLiteral("单位名称");
const QString kTaxId = QStringLiteral("纳税人识别号");
const QString kAddress = QStringLiteral("地址电话");
const QString kBank = QStringLiteral("开户行及帐号");

} // namespace

Tghdwform::Tghdwform(Session& session, QWidget* parent)
    : QDialog(parent), m_session(session), m_rows({QStringLiteral("dwid"), kName, kTaxId, kAddress, kBank})
{
    setObjectName(QStringLiteral("Tghdwform"));
    setWindowTitle(QStringLiteral("购货单位----导入Excel资料格式及资料页名称要求，请看帮助"));

    // Called for each posted row; the value saveBuyer returns is written into dwid, so the row
    // carries the id the table gives it.
    m_rows.setPoster([this](RecordTableModel& m, int row) {
        InvoiceTables::Buyer b{m.value(row, QStringLiteral("dwid")),
                               {m.value(row, kName).toString(), m.value(row, kTaxId).toString(),
                                m.value(row, kAddress).toString(), m.value(row, kBank).toString()}};
        m.setValue(row, QStringLiteral("dwid"), InvoiceTables(m_session.db()).saveBuyer(b));
    });
    m_grid = new DataGrid(session.dialogs(), this);
    m_grid->setObjectName(QStringLiteral("DBGrid1"));
    m_grid->setAccessibleName(QStringLiteral("购货单位"));
    m_grid->setColumns({GridColumn::text(kName, {}, 260), GridColumn::text(kTaxId, {}, 180),
                        GridColumn::text(kAddress, {}, 260), GridColumn::text(kBank, {}, 260)});
    m_grid->setModel(&m_rows);
    m_grid->setAlternateRowColor(DataGrid::lightGreen());
    // The grid's own append clears the pending mark on the new row, unlike addRow, which leaves
    // the appended row as appendRow made it.
    m_grid->setAppendHandler([this] {
        m_rows.appendRow();
        m_rows.setPending(m_rows.rowCount() - 1, false);
        return true;
    });
    m_grid->setDeleteHandler([this] { deleteRow(); });

    auto* add = commandButton(this, QStringLiteral("BitBtn1"), QStringLiteral("&A增加"));
    auto* save = commandButton(this, QStringLiteral("BitBtn2"), QStringLiteral("&S保存"));
    auto* del = commandButton(this, QStringLiteral("BitBtn3"), QStringLiteral("&D删除"));
    auto* import = commandButton(this, QStringLiteral("BitBtn5"), QStringLiteral("&I导入购货单位"));
    auto* close = commandButton(this, QStringLiteral("BitBtn4"), QStringLiteral("&X关闭"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {add, save, del, import, close})
        buttons->addWidget(b);

    QStatusBar* status = importStatusBar(this, &m_progress);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);
    layout->addWidget(status);
    resize(1060, 520);

    connect(add, &QPushButton::clicked, this, &Tghdwform::addRow);
    connect(save, &QPushButton::clicked, this, &Tghdwform::save);
    connect(del, &QPushButton::clicked, this, &Tghdwform::deleteRow);
    connect(import, &QPushButton::clicked, this, &Tghdwform::importBuyers);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void Tghdwform::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Pending edits are not overwritten by a reread; they stay until posted.
    if (!m_rows.hasPending())
        reload();
}

void Tghdwform::reload()
{
    // A failed read is reported, and the rows stay as they were.
    reportingErrors(m_session.dialogs(), [&] {
        std::vector<QVariantList> rows;
        for (const InvoiceTables::Buyer& b : InvoiceTables(m_session.db()).buyers())
            rows.push_back({b.id, b.unit.name, b.unit.taxId, b.unit.address, b.unit.bank});
        m_rows.setRows(std::move(rows));
    });
}

void Tghdwform::addRow()
{
    const int row = m_rows.appendRow();
    // The new row is opened at its name cell for typing.
    m_grid->setCurrentCell(row, kName);
    m_grid->setFocus();
}

void Tghdwform::save()
{
    m_grid->postAllRows();
}

void Tghdwform::deleteRow()
{
    const int row = m_grid->currentRow();
    if (row < 0)
        return;
    if (!m_session.dialogs().question(QStringLiteral("提示信息"), QStringLiteral("您是否真的要删除这笔记录吗?"),
                                      DialogService::Icon::Question))
        return;
    const QVariant id = m_rows.value(row, QStringLiteral("dwid"));
    const bool done =
        !id.isValid() || reportingErrors(m_session.dialogs(), [&] { InvoiceTables(m_session.db()).removeBuyer(id); });
    if (done)
        m_rows.removeRowAt(row);
}

void Tghdwform::importBuyers()
{
    masterdata::runTaxUnitImport(m_session, TaxUnitTable::Buyers,
                                 [this](qint64 done, qint64 total) { showRowProgress(m_progress, done, total); });
    // The progress bar is hidden and reset after the import, whatever its outcome, and the grid is
    // then reread from the database.
    m_progress->setVisible(false);
    m_progress->setValue(0);
    reload();
}

void Tghdwform::done(int result)
{
    // Pending rows are posted only when the user answers yes to the save question.
    if (m_rows.hasPending() &&
        m_session.dialogs().question(QStringLiteral("信息"), QStringLiteral("您修改了这笔记录,要保存吗?"),
                                     DialogService::Icon::Question))
        m_grid->postAllRows();
    // No leaves the change pending in the rows, shown again next time.
    QDialog::done(result);
}
