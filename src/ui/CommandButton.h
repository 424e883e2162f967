#pragma once

#include <QPushButton>

// A window's command button, found by its objectName. It is not a default
// button: Enter in a box of the window does not press it.
inline QPushButton* commandButton(QWidget* parent, const QString& objectName, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(objectName);
    b->setAutoDefault(false);
    return b;
}
