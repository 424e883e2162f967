#pragma once

#include <QComboBox>
#include <QSizeF>

class QWidget;

// What the two windows that show a page, the preview and the designer, share:
// the zoom choice and the size of the window.

// Opens a large window over the available area of its screen: maximized where
// a window manager does that, and in any case no larger than that area, so
// that nothing of it runs past the bottom edge.
void fillAvailableScreen(QWidget& window);

// The zoom choice: fixed levels, "页宽" (the page width fills the view) and
// "整页" (the whole page fits the view). Ctrl+wheel over the page and
// Ctrl+plus / Ctrl+minus in the window step through the levels.
class ZoomBox : public QComboBox {
    Q_OBJECT
public:
    enum class Fit { None, PageWidth, WholePage };

    explicit ZoomBox(QWidget* parent = nullptr);

    // Chooses a fixed level (1.0 for 100%) or a fit.
    void chooseLevel(double zoom);
    void chooseFit(Fit fit);
    Fit fit() const;

    // The zoom of the current choice for a page of pageSize (pixels at 100%,
    // with any border the view keeps around it) in a viewport of viewSize.
    double zoomFor(QSizeF pageSize, QSizeF viewSize);

    // The next level above or below the zoom last given by zoomFor.
    void zoomIn();
    void zoomOut();

    // Ctrl+wheel over viewport and Ctrl+plus / Ctrl+minus anywhere in window.
    void watch(QWidget* window, QWidget* viewport);

Q_SIGNALS:
    // The choice changed: the owner computes the zoom again with zoomFor.
    void zoomChosen();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    double m_last = 1.0;
};
