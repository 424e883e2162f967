/*
 * An application-wide event filter, owned by one window, that turns a plain Return or keypad Enter
 * in that window's line edits and combo boxes into a Tab press sent to the same widget. Widgets in
 * the except list are passed over. So are widgets inside an item view, such as grid cell editors,
 * which keep the grid's own Enter rule.
 */
#include "ui/EnterMovesFocus.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

EnterMovesFocus::EnterMovesFocus(QWidget* window, QList<QWidget*> except)
    : QObject(window), m_window(window), m_except(std::move(except))
{
}

void EnterMovesFocus::install(QWidget* window, QList<QWidget*> except)
{
    // The filter sees key events of every window, so eventFilter checks the window. It is deleted
    // together with the window that parents it.
    qApp->installEventFilter(new EnterMovesFocus(window, std::move(except)));
}

bool EnterMovesFocus::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Only the keypad flag is tolerated; Enter with any other modifier passes through untouched.
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || key->modifiers() & ~Qt::KeypadModifier)
        return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w->window() != m_window || m_except.contains(w))
        return false;
    // Cell editors of a grid follow the grid's rule.
    for (QWidget* p = w->parentWidget(); p && p != m_window; p = p->parentWidget())
        if (qobject_cast<QAbstractItemView*>(p))
            return false;
    if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<QComboBox*>(w))
        return false;
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    // The synthetic Tab goes to the widget itself, so its own focus-chain handling moves the
    // focus.
    QCoreApplication::sendEvent(w, &tab);
    return true;
}
