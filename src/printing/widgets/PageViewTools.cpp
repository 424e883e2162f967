/*
 * Provides a zoom combo box whose entries are fixed factors, plus two fit entries. Each fit entry
 * stores 0.0 as its zoom and is marked with kFitRole. zoomFor turns the current entry into a
 * factor for a given page and view, and remembers it in m_last. zoomIn and zoomOut step from
 * m_last to the next fixed level. watch adds keyboard shortcuts and, through the event filter,
 * Ctrl+wheel zooming. fillAvailableScreen is a separate window helper.
 */
#include "printing/widgets/PageViewTools.h"

#include <QAction>
#include <QScreen>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <array>

namespace {

constexpr std::array<double, 9> kLevels = {0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0};
constexpr int kFitRole = Qt::UserRole + 1;

} // namespace

void fillAvailableScreen(QWidget& window)
{
    if (QScreen* screen = window.screen())
        window.setGeometry(screen->availableGeometry());
    // The window is first sized to the screen's available area and then marked as maximized, so
    // restoring it keeps that size.
    window.setWindowState(window.windowState() | Qt::WindowMaximized);
}

ZoomBox::ZoomBox(QWidget* parent) : QComboBox(parent)
{
    setObjectName(QStringLiteral("zoomBox"));
    // The fixed levels are added first, so a level's position in kLevels equals its index in the
    // box, which chooseLevel relies on.
    for (double z : kLevels)
        addItem(QStringLiteral("%1%").arg(qRound(z * 100)), z);
    addItem(QStringLiteral("页宽"), 0.0);
    setItemData(count() - 1, int(Fit::PageWidth), kFitRole);
    addItem(QStringLiteral("整页"), 0.0);
    setItemData(count() - 1, int(Fit::WholePage), kFitRole);
    // The initial selection is made before the connection, so it does not reach zoomChosen.
    chooseLevel(1.0);
    connect(this, &QComboBox::currentIndexChanged, this, &ZoomBox::zoomChosen);
}

void ZoomBox::chooseLevel(double zoom)
{
    // Picks the level nearest to zoom; a tie goes to the lower level. Example: 1.1 is 0.1 from 1.0
    // and 0.15 from 1.25, so 1.0 is chosen.
    const auto* at = std::min_element(kLevels.begin(), kLevels.end(),
                                      [zoom](double a, double b) { return std::abs(a - zoom) < std::abs(b - zoom); });
    setCurrentIndex(int(at - kLevels.begin()));
}

void ZoomBox::chooseFit(Fit fit)
{
    const int index = findData(int(fit), kFitRole);
    if (index >= 0)
        setCurrentIndex(index);
}

ZoomBox::Fit ZoomBox::fit() const
{
    const QVariant f = currentData(kFitRole);
    // Level entries carry no kFitRole data, so they report Fit::None.
    return f.isValid() ? static_cast<Fit>(f.toInt()) : Fit::None;
}

double ZoomBox::zoomFor(QSizeF pageSize, QSizeF viewSize)
{
    double z = currentData().toDouble();
    // If the page size is zero, the fit entry's stored 0.0 is used instead, and the clamp raises
    // it to 0.05. Example: a 210×297 page in an 800×600 view gives 3.81 for the page width and
    // min(3.81, 2.02) = 2.02 for the whole page.
    if (fit() != Fit::None && pageSize.width() > 0 && pageSize.height() > 0) {
        z = viewSize.width() / pageSize.width();
        if (fit() == Fit::WholePage)
            z = std::min(z, viewSize.height() / pageSize.height());
    }
    m_last = std::clamp(z, 0.05, 8.0);
    return m_last;
}

void ZoomBox::zoomIn()
{
    // Steps from the factor last shown, which can be a fit value between levels. The 0.1% margin
    // skips the level the view already has. Example: 1.0 goes to 1.25, and a fit value of 2.02
    // goes to 3.0. At 4.0 nothing changes.
    const auto* next = std::find_if(kLevels.begin(), kLevels.end(), [this](double z) { return z > m_last * 1.001; });
    if (next != kLevels.end())
        chooseLevel(*next);
}

void ZoomBox::zoomOut()
{
    // Searches the levels from the top down for the nearest level below the current factor, with
    // the same 0.1% margin as zoomIn.
    const auto next = std::find_if(kLevels.rbegin(), kLevels.rend(), [this](double z) { return z < m_last * 0.999; });
    if (next != kLevels.rend())
        chooseLevel(*next);
}

void ZoomBox::watch(QWidget* window, QWidget* viewport)
{
    viewport->installEventFilter(this);
    // The actions are children of the window, and WindowShortcut makes them work while any widget
    // in that window has focus.
    auto* in = new QAction(window);
    in->setObjectName(QStringLiteral("zoomInAction"));
    // Ctrl+= too: on most keyboards the plus sign needs Shift.
    in->setShortcuts({QKeySequence(QKeySequence::ZoomIn), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    auto* out = new QAction(window);
    out->setObjectName(QStringLiteral("zoomOutAction"));
    out->setShortcuts(QKeySequence::ZoomOut);
    for (QAction* a : {in, out})
        a->setShortcutContext(Qt::WindowShortcut);
    window->addActions({in, out});
    connect(in, &QAction::triggered, this, &ZoomBox::zoomIn);
    connect(out, &QAction::triggered, this, &ZoomBox::zoomOut);
}

bool ZoomBox::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            const int delta = wheel->angleDelta().y();
            if (delta > 0)
                zoomIn();
            else if (delta < 0)
                zoomOut();
            // Ctrl+wheel is always consumed, even with no vertical delta, so the view does not
            // also scroll. Other events go on to the base class.
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}
