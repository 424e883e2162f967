/*
 * Shows the line table's 67 cells read-only. Eight lines of eight boxes sit under column titles,
 * followed by a 合计 row with three sums. The boxes are appended to m_cells in cell-number order, so
 * index i holds cell i + 1. setCells fills them by that index, and cell(n) reads cell n back.
 */
#include "invoices/widgets/TsetfpForm.h"

#include "invoices/InvoiceMath.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

TsetfpForm::TsetfpForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TsetfpForm"));
    setWindowTitle(QStringLiteral("发票打印设置"));
    auto* grid = new QGridLayout(this);
    const QStringList titles{QStringLiteral("货物应税名称"), QStringLiteral("规格型号"), QStringLiteral("单位"),
                             QStringLiteral("数量"),         QStringLiteral("单价"),     QStringLiteral("金额"),
                             QStringLiteral("税率"),         QStringLiteral("税额")};
    for (int c = 0; c < titles.size(); ++c)
        grid->addWidget(new QLabel(titles.at(c), this), 0, c + 1, Qt::AlignCenter);
    const auto addCell = [&](int n, int row, int column) {
        auto* e = new QLineEdit(this);
        e->setObjectName(invoices::lineTableCellName(n));
        e->setAccessibleName(invoices::lineTableCellName(n));
        e->setReadOnly(true);
        grid->addWidget(e, row, column);
        m_cells << e;
    };
    for (int line = 0; line < invoices::kLineTableLines; ++line) {
        grid->addWidget(new QLabel(QString::number(line + 1), this), line + 1, 0);
        // Cell numbers run across each line, so line index 1, column c = 2 gives 1 * 8 + 2 + 1 =
        // 11.
        for (int c = 0; c < 8; ++c)
            addCell(line * 8 + c + 1, line + 1, c + 1);
    }
    grid->addWidget(new QLabel(QStringLiteral("合计"), this), 9, 0);
    // The sums sit in the title columns of 数量 (4), 金额 (6) and 税额 (8), and they take cell numbers
    // 65 to 67 after the 64 line cells.
    addCell(65, 9, 4); // 数量
    addCell(66, 9, 6); // 金额
    addCell(67, 9, 8); // 税额
    for (int c = 1; c <= 8; ++c)
        grid->setColumnStretch(c, c == 1 ? 3 : 1);
    grid->setRowStretch(10, 1);
    resize(980, 360);
}

void TsetfpForm::setCells(const QStringList& cells)
{
    // A shorter list leaves the remaining boxes empty through value(i), and entries past the last
    // box are ignored.
    for (int i = 0; i < m_cells.size(); ++i)
        m_cells.at(i)->setText(cells.value(i));
}

QString TsetfpForm::cell(int n) const
{
    // Any n outside 1 to m_cells.size() finds no box and returns an empty text.
    return m_cells.value(n - 1) ? m_cells.at(n - 1)->text() : QString();
}
