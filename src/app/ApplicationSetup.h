#pragma once

#include <QString>

class QApplication;

namespace application {

// The application title: "澄砚出版印刷管理软件". It titles the standard error
// box and the help of the command line; the task bar shows the main window's
// caption, which begins with it.
QString title();

// Names, look and translation of the running program. No application display
// name is set: Qt would append it to the caption of every window, and each
// title bar must read exactly its window's caption.
void setUp(QApplication& app);

} // namespace application
