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

void ChequePicture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(origin());
    p.scale(scale(), scale());
    cheques::drawChequeForm(p, true);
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
