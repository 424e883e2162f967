#pragma once

#include <QHash>
#include <QRectF>
#include <QWidget>

// The blank cheque drawn to fit the widget, with boxes laid over the places
// (in mm on the form) where their values print. Boxes keep their places
// when the widget is resized.
class ChequePicture : public QWidget {
    Q_OBJECT
public:
    explicit ChequePicture(QWidget* parent = nullptr);

    // Places a child box over a rectangle of the form (mm).
    void place(QWidget* box, const QRectF& mm);
    // The figures drawn into the digit cells, the last in the 分 cell
    // (those beyond the 11 cells are not drawn).
    void setCellFigures(const QString& figures);
    const QString& cellFigures() const { return m_figures; }
    // Pixels per mm as drawn now.
    double scale() const;
    QPointF origin() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutBoxes();
    QHash<QWidget*, QRectF> m_places;
    QString m_figures;
};
