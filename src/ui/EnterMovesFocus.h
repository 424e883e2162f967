#pragma once

#include <QObject>

class QWidget;

// Enter in a text box or drop-down of a window moves the focus to the next
// control, as Tab does. Grids keep their own Enter rule, buttons theirs, and
// a box whose own handler takes Enter (an item lookup) is left alone when it
// is named in `except`. Installed on the window:
//
//     EnterMovesFocus::install(this);
class EnterMovesFocus : public QObject {
public:
    static void install(QWidget* window, QList<QWidget*> except = {});

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    EnterMovesFocus(QWidget* window, QList<QWidget*> except);
    QWidget* m_window;
    QList<QWidget*> m_except;
};
