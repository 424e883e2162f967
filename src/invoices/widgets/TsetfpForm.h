#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

class QLineEdit;

// "发票打印设置": the 67 cells of the line table, eight rows of eight boxes
// (line 1 at the top) and the three sums under 数量, 金额 and 税额.
class TsetfpForm : public QDialog {
    Q_OBJECT
public:
    explicit TsetfpForm(QWidget* parent = nullptr);

    // Shows the cells (index 0 is cell 1).
    void setCells(const QStringList& cells);
    QString cell(int n) const; // n = 1..67

private:
    QList<QLineEdit*> m_cells;
};
