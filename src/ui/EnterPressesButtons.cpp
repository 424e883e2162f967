/*
 * An event filter that makes a plain Return or keypad Enter click a focused, enabled, visible push
 * or tool button and consumes the key. Any other widget, and Enter with other modifiers, passes
 * through unchanged.
 */
#include "ui/EnterPressesButtons.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

bool EnterPressesButtons::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    auto* button = qobject_cast<QAbstractButton*>(watched);
    // Other QAbstractButton kinds, such as check boxes and radio buttons, are left to their own
    // key handling.
    if (!button || !(qobject_cast<QPushButton*>(button) || qobject_cast<QToolButton*>(button)))
        return false;
    if (!button->hasFocus() || !button->isEnabled() || !button->isVisible())
        return false;
    // Held down, the key presses once.
    if (!key->isAutoRepeat())
        button->click();
    // Auto-repeated presses are swallowed too, so holding the key neither clicks again nor reaches
    // the button.
    return true;
}
