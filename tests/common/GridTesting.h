#pragma once

#include "ui/DataGrid.h"

#include <QStringList>
#include <QWidget>

// Finding a window's parts by their objectNames, and reading a grid as the
// user sees it.

// The child of that name; the test stops when the window has none.
template <typename W>
W* child(QWidget& w, const char* name)
{
    W* c = w.findChild<W*>(QString::fromLatin1(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

// The texts one column of the grid shows, top to bottom.
inline QStringList columnValues(DataGrid* grid, const QString& field)
{
    QStringList out;
    for (int r = 0; r < grid->rowCount(); ++r)
        out << grid->displayText(r, field);
    return out;
}
