#include "ui/RefusalNotice.h"

#include "session/DialogService.h"

#include <QTimer>

RefusalNotice::RefusalNotice(DialogService& dialogs, QObject* parent) : QObject(parent), m_dialogs(dialogs) {}

void RefusalNotice::show(const QString& text)
{
    if (m_shown)
        return;
    // Marked before the message: a modal box runs the event loop, and the
    // losses of focus it causes belong to the same action.
    m_shown = true;
    m_dialogs.error(text);
    QTimer::singleShot(0, this, [this] { m_shown = false; });
}
