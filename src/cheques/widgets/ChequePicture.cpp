/*
 * Widget that draws the full cheque form, stub included, scaled to fit and centred, and lays child
 * editor boxes over their memo places. scale and origin are recomputed from the current size, so
 * paintEvent and layoutBoxes agree, and resizeEvent lays the boxes out again. setCellFigures shows
 * figures in the digit cells.
 */
#include "cheques/widgets/ChequePicture.h"

#include "cheques/ChequeForm.h"

#include <QPainter>

ChequePicture::ChequePicture(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("chequePicture"));
}

void ChequePicture::place(QWidget* box, const QRectF& mm)
{
    box->setParent(this);
    m_places.insert(box, mm);
    layoutBoxes();
}

double ChequePicture::scale() const
{
    // The smaller ratio keeps the 180 × 80 shape: a 900 × 500 widget gives scale 5, leaving 50 px
    // above and 50 px below.
    return std::min(width() / cheques::kFormWidth, height() / cheques::kFormHeight);
}

QPointF ChequePicture::origin() const
{
    const double s = scale();
    return {(width() - cheques::kFormWidth * s) / 2, (height() - cheques::kFormHeight * s) / 2};
}

QSize ChequePicture::sizeHint() const
{
    return QSize(qRound(cheques::kFormWidth * 5), qRound(cheques::kFormHeight * 5));
}

QSize ChequePicture::minimumSizeHint() const
{
    return QSize(qRound(cheques::kFormWidth * 4), qRound(cheques::kFormHeight * 4));
}

void ChequePicture::setCellFigures(const QString& figures)
{
    m_figures = figures;
    update();
}

void ChequePicture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(origin());
    p.scale(scale(), scale());
    cheques::drawChequeForm(p, true);
    // One figure per cell, counted from the 分 cell.
    const QRectF cells = cheques::digitCellsBox();
    QFont f = font();
    f.setPixelSize(4);
    p.setFont(f);
    p.setPen(Qt::black);
    const int n = static_cast<int>(std::min<qsizetype>(m_figures.size(), cheques::kDigitCells));
    for (int i = 0; i < n; ++i) {
        // The last n figures go into the last n cells: 123450 fills cells 5 … 10, from 千 to 分;
        // beyond 11 figures the leftmost ones are dropped.
        const int cell = cheques::kDigitCells - n + i;
        p.drawText(QRectF(cells.left() + cell * cheques::kDigitCellWidth, cells.top(), cheques::kDigitCellWidth,
                          cells.height()),
                   Qt::AlignCenter, m_figures.mid(m_figures.size() - n + i, 1));
    }
}

void ChequePicture::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutBoxes();
}

void ChequePicture::layoutBoxes()
{
    const double s = scale();
    const QPointF o = origin();
    for (auto it = m_places.cbegin(); it != m_places.cend(); ++it) {
        const QRectF& mm = it.value();
        // At least a line of text high, centred on its place.
        const int h = std::max(qRound(mm.height() * s), it.key()->minimumSizeHint().height());
        const int y = qRound(o.y() + (mm.y() + mm.height() / 2) * s - h / 2.0);
        it.key()->setGeometry(qRound(o.x() + mm.x() * s), y, qRound(mm.width() * s), h);
    }
}
