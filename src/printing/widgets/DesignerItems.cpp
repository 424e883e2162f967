/*
 * Shows one template object in the designer scene, where one scene unit is one millimetre. The
 * item keeps its own copy of the object for painting, plus band and index so the owner can find
 * the object in the model. While a mouse drag is in progress, itemChange snaps the moves to the
 * grid. A press on the corner handle of a selected item resizes it instead. On release the
 * callback runs, and the owner reads geometryInBand to update the model.
 */
#include "printing/widgets/DesignerItems.h"

#include "printing/TextMetrics.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <cmath>

namespace {

constexpr double kHandle = 1.5; // mm

} // namespace

DesignerObjectItem::DesignerObjectItem(int band, int index, const report::ReportObject& object, QPointF bandOrigin,
                                       double grid, std::function<void()> dragEnded)
    : m_band(band), m_index(index), m_object(object), m_origin(bandOrigin), m_grid(grid),
      m_dragEnded(std::move(dragEnded))
{
    // Negative sizes are drawn as zero-sized rectangles. The rect always starts at (0,0) in item
    // coordinates, so pos() is the top-left corner.
    setRect(0, 0, std::max(0.0, object.width), std::max(0.0, object.height));
    setPos(bandOrigin + QPointF(object.x, object.y));
    // Without ItemSendsGeometryChanges, Qt would not call itemChange with ItemPositionChange, and
    // moves would not snap.
    setFlags(ItemIsSelectable | ItemIsMovable | ItemSendsGeometryChanges);
    setAcceptHoverEvents(true);
    setPen(QPen(Qt::transparent, 1.0)); // thin lines stay easy to pick
    setToolTip(object.name);
    setZValue(10);
}

QRectF DesignerObjectItem::geometryInBand() const
{
    // Example: origin (10, 50) and pos (25, 62) give a top-left of (15, 12) inside the band.
    return QRectF(pos() - m_origin, rect().size());
}

double DesignerObjectItem::snap(double v) const
{
    // Example: grid 2.5 and v 3.8 give round(1.52) = 2, so 5.0. A grid of zero or less leaves
    // values unsnapped.
    return m_grid > 0 ? std::round(v / m_grid) * m_grid : v;
}

QVariant DesignerObjectItem::itemChange(GraphicsItemChange change, const QVariant& value)
{
    // Only moves during a mouse drag snap, so the constructor's setPos and other positions set by
    // code stay exact. Positions snap relative to the band origin, so the grid follows the band
    // rather than the scene.
    if (change == ItemPositionChange && m_dragged) {
        const QPointF p = value.toPointF() - m_origin;
        return m_origin + QPointF(snap(p.x()), snap(p.y()));
    }
    return QGraphicsRectItem::itemChange(change, value);
}

void DesignerObjectItem::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    const QPointF p = event->pos();
    // The handle is the last kHandle millimetres at the bottom-right, and it works only on an item
    // that is already selected. Its area matches the square painted in paint().
    m_resizing = isSelected() && p.x() >= rect().width() - kHandle && p.y() >= rect().height() - kHandle;
    m_dragged = true;
    // The event is accepted without calling the base class, so no move starts while resizing.
    if (m_resizing) {
        event->accept();
        return;
    }
    QGraphicsRectItem::mousePressEvent(event);
}

void DesignerObjectItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (m_resizing) {
        prepareGeometryChange();
        // The top-left corner stays fixed and the corner follows the mouse. The width is at least
        // one grid step (0.5 mm without a grid). The height is at least 1 mm, except for lines,
        // which may be flat.
        setRect(0, 0, std::max(m_grid > 0 ? m_grid : 0.5, snap(event->pos().x())),
                std::max(m_object.kind == report::ObjectKind::Line ? 0.0 : 1.0, snap(event->pos().y())));
        return;
    }
    QGraphicsRectItem::mouseMoveEvent(event);
}

// The callback runs on every release, including a click without any movement, after the drag flags
// are cleared.
void DesignerObjectItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    QGraphicsRectItem::mouseReleaseEvent(event);
    m_resizing = false;
    m_dragged = false;
    if (m_dragEnded)
        m_dragEnded();
}

void DesignerObjectItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    using report::ObjectKind;
    const QRectF r = rect();
    painter->save();
    // The fill is painted first, so the content, frame sides and outlines are drawn on top of it.
    if (m_object.fillColor.isValid())
        painter->fillRect(r, m_object.fillColor);
    QPen thin(QColor(0, 0, 0), 0);
    switch (m_object.kind) {
    case ObjectKind::Line: {
        // A line goes diagonally from the top-left to the bottom-right corner of its rect. Widths
        // below 0.1 mm are raised to 0.1 mm so that the line stays visible.
        painter->setPen(QPen(m_object.color, std::max(0.1, m_object.lineWidth)));
        painter->drawLine(QPointF(0, 0), QPointF(r.width(), r.height()));
        break;
    }
    case ObjectKind::Rect:
        painter->setPen(QPen(m_object.color, std::max(0.1, m_object.lineWidth)));
        painter->drawRect(r);
        break;
    case ObjectKind::Picture:
        // The image is stretched to fill the rect. The designer does not apply keepAspect here.
        if (!m_object.picture.isNull())
            painter->drawImage(r, m_object.picture);
        else {
            painter->setPen(QPen(Qt::gray, 0, Qt::DotLine));
            painter->drawLine(r.topLeft(), r.bottomRight());
            painter->drawLine(r.topRight(), r.bottomLeft());
        }
        break;
    case ObjectKind::Text:
    case ObjectKind::Barcode: {
        // Fonts are sized in tenths of a millimetre, the scene's unit being 1 mm.
        painter->scale(0.1, 0.1);
        QFont f = report::TextMetrics::makeFont(m_object.font);
        // Example: 10 pt is 10 × 25.4 / 72 ≈ 3.53 mm, which is 35.28 tenths, rounded to 35 px in
        // the scaled painter. The value is at least 1 so tiny sizes stay valid.
        f.setPixelSize(std::max(1, qRound(m_object.font.pointSize * 25.4 / 72.0 * 10)));
        painter->setFont(f);
        painter->setPen(m_object.kind == ObjectKind::Barcode ? QColor(Qt::darkBlue) : m_object.color);
        int align = m_object.hAlign == report::HAlign::Center  ? Qt::AlignHCenter
                    : m_object.hAlign == report::HAlign::Right ? Qt::AlignRight
                                                               : Qt::AlignLeft;
        align |= m_object.vAlign == report::VAlign::Top      ? Qt::AlignTop
                 : m_object.vAlign == report::VAlign::Bottom ? Qt::AlignBottom
                                                             : Qt::AlignVCenter;
        if (m_object.wordWrap)
            align |= Qt::TextWordWrap;
        // Barcodes show a text placeholder in dark blue instead of bars. Text with no content
        // shows the object's name so that it stays recognisable.
        const QString shown = m_object.kind == ObjectKind::Barcode ? QStringLiteral("▌▌▌▌ %1").arg(m_object.text)
                              : m_object.text.isEmpty()            ? m_object.name
                                                                   : m_object.text;
        // The drawing area is inset by 5 tenths (0.5 mm) on each side, so the text does not touch
        // the frame.
        painter->drawText(QRectF(5, 0, r.width() * 10 - 10, r.height() * 10), align, shown);
        // This undoes the 0.1 scale, so the frames and outlines below are drawn in millimetres
        // again.
        painter->scale(10, 10);
        break;
    }
    }
    // A pen of width 0 is cosmetic: one device pixel at any zoom.
    painter->setPen(QPen(QColor(0, 0, 0), 0));
    if (m_object.frameTop)
        painter->drawLine(r.topLeft(), r.topRight());
    if (m_object.frameBottom)
        painter->drawLine(r.bottomLeft(), r.bottomRight());
    if (m_object.frameLeft)
        painter->drawLine(r.topLeft(), r.bottomLeft());
    if (m_object.frameRight)
        painter->drawLine(r.topRight(), r.bottomRight());
    if (!m_object.visible) {
        painter->setPen(QPen(Qt::red, 0, Qt::DashLine));
        painter->drawRect(r);
    }
    // The selection outline and handle are drawn last, over everything else. An unselected object
    // with no frame that is not a line or rectangle gets a grey dotted outline, so its area stays
    // visible.
    if (isSelected()) {
        painter->setPen(QPen(QColor(0, 120, 215), 0, Qt::DashLine));
        painter->drawRect(r);
        painter->fillRect(QRectF(r.right() - kHandle, r.bottom() - kHandle, kHandle, kHandle), QColor(0, 120, 215));
    } else if (!m_object.hasFrame() && m_object.kind != ObjectKind::Line && m_object.kind != ObjectKind::Rect) {
        painter->setPen(QPen(QColor(170, 170, 170), 0, Qt::DotLine));
        painter->drawRect(r);
    }
    painter->restore();
}
