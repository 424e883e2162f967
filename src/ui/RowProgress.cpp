/*
 * Limits repaints of a progress bar by keeping the time of its last shown update in a dynamic
 * property on the bar itself, so calls need no other shared state.
 */
#include "ui/RowProgress.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProgressBar>
#include <QStatusBar>
#include <QVariant>

namespace {

const char* const kShownAt = "rowProgressShownAt";
constexpr qint64 kIntervalMs = 100;

} // namespace

void showRowProgress(QProgressBar* bar, qint64 done, qint64 total)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QVariant shownAt = bar->property(kShownAt);
    // The first and the last rows always show.
    const bool edge = done == 0 || (total > 0 && done >= total) || !bar->isVisible();
    if (!edge && shownAt.isValid() && now - shownAt.toLongLong() < kIntervalMs)
        return;
    bar->setProperty(kShownAt, now);
    if (total > 0) {
        // Per mille, so that counts beyond an int fit.
        bar->setRange(0, 1000);
        // Per mille: 3 of 7 rows gives 3 * 1000 / 7 = 428 of 1000; the product is computed in 64
        // bits and clamped to 0..1000.
        bar->setValue(int(qBound(qint64(0), done * 1000 / total, qint64(1000))));
    } else {
        // A range of 0 to 0 makes Qt draw a busy bar.
        bar->setRange(0, 0);
    }
    bar->setVisible(true);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QStatusBar* importStatusBar(QWidget* window, QProgressBar** progress)
{
    auto* status = new QStatusBar(window);
    status->setSizeGripEnabled(false);
    auto* bar = new QProgressBar(status);
    bar->setObjectName(QStringLiteral("importProgress"));
    bar->setAccessibleName(QStringLiteral("导入进度"));
    bar->setVisible(false);
    status->addPermanentWidget(bar, 1);
    *progress = bar;
    return status;
}
