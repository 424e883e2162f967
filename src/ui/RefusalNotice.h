#pragma once

#include <QObject>
#include <QString>

class DialogService;

// Tells the user that a typed value was refused, once per user action. One
// action can meet the same refusal several times: a click elsewhere makes the
// field lose the focus, and then the command the click meant asks for the
// pending edits again; a message box taking the focus is another loss of
// focus. The first refusal shows the message; the others, until control is
// back in the event loop, stay silent.
class RefusalNotice : public QObject {
public:
    RefusalNotice(DialogService& dialogs, QObject* parent);

    void show(const QString& text);

private:
    DialogService& m_dialogs;
    bool m_shown = false;
};
