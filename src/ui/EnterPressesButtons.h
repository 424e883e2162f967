#pragma once

#include <QObject>

// Enter (or the keypad's Enter) on a focused push or tool button presses it,
// as Space does, in every window of the program. Check boxes and radio
// buttons keep Space alone. Installed once on the application:
//
//     app.installEventFilter(new EnterPressesButtons(&app));
class EnterPressesButtons : public QObject {
public:
    explicit EnterPressesButtons(QObject* parent = nullptr) : QObject(parent) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
