#pragma once

#include <QtGlobal>

class QProgressBar;
class QStatusBar;
class QWidget;

// Progress of long work that runs in a window's own thread (an import, an
// export): the bar shows `done` of `total` rows, or a busy bar when the total
// is not known, and is repainted at once, at most ten times a second. The
// user's input stays queued until the work is over.
void showRowProgress(QProgressBar* bar, qint64 done, qint64 total);

// A window's status bar holding a hidden progress bar for its imports
// (objectName "importProgress", read out as "导入进度").
QStatusBar* importStatusBar(QWidget* window, QProgressBar** progress);
