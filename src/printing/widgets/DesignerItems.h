#pragma once

#include "printing/ReportTemplate.h"

#include <QGraphicsRectItem>

#include <functional>

// One template object on the designer's page, in millimetres. Dragging moves
// it on the grid; dragging its bottom-right corner resizes it. The model is
// changed only when the drag ends, through the callback.
class DesignerObjectItem : public QGraphicsRectItem {
public:
    DesignerObjectItem(int band, int index, const report::ReportObject& object, QPointF bandOrigin, double grid,
                       std::function<void()> dragEnded);

    int band() const { return m_band; }
    int index() const { return m_index; }
    // Position and size inside the band, as dragged.
    QRectF geometryInBand() const;

protected:
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    double snap(double v) const;

    int m_band;
    int m_index;
    report::ReportObject m_object;
    QPointF m_origin;
    double m_grid;
    bool m_resizing = false;
    bool m_dragged = false;
    std::function<void()> m_dragEnded;
};
