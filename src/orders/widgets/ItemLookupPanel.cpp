#include "orders/widgets/ItemLookupPanel.h"

#include "orders/ItemLookup.h"
#include "orders/widgets/OrderLinesPanel.h"
#include "session/ErrorReporting.h"
#include "session/Session.h"
#include "session/ShownRow.h"

#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>

ItemLookupPanel::ItemLookupPanel(Session& session, OrderLinesPanel& lines, QWidget* parent)
    : QWidget(parent), m_session(session), m_lines(lines)
{
    setObjectName(QStringLiteral("ItemLookupPanel"));
    auto* caption = new QLabel(QStringLiteral("编号/条码\n  输入："), this);
    m_input = new QLineEdit(this);
    m_input->setObjectName(QStringLiteral("spbh"));
    QFont big = m_input->font();
    big.setPixelSize(21);
    big.setBold(true);
    m_input->setFont(big);
    m_input->setMinimumWidth(260);
    caption->setBuddy(m_input);
    m_input->setAccessibleName(QStringLiteral("编号/条码 输入："));
    m_input->installEventFilter(this);

    auto* note = new QLabel(QStringLiteral("1.电脑接上条码枪可以扫描商品条码输入送货商品, 也可直接输入编码、\n"
                                           "  条码、商品名称、拼音码、五笔码等识别码输入送货商品。\n"
                                           "2.在下面表格上鼠标右键也可增加、修改、删除送货清单商品。"),
                            this);
    note->setStyleSheet(QStringLiteral("color: red"));

    m_materials = new QPushButton(QStringLiteral("&M商品"), this);
    m_materials->setObjectName(QStringLiteral("spButton"));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(caption);
    layout->addWidget(m_input);
    layout->addWidget(note, 1);
    layout->addWidget(m_materials);

    // Enter ends the input and runs the lookup at once, with the focus kept in
    // the box: the scanner's next code, already on its way, goes into it.
    connect(m_input, &QLineEdit::returnPressed, this, &ItemLookupPanel::runLookup);
    connect(m_materials, &QPushButton::clicked, this, [this] { m_lines.openMaterials(QStringLiteral("xg")); });
}

bool ItemLookupPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_input && event->type() == QEvent::FocusOut) {
        // Switching to another program or opening a menu leaves the text to
        // come back to; every other way out of the box ends the input.
        const Qt::FocusReason why = static_cast<QFocusEvent*>(event)->reason();
        if (why != Qt::ActiveWindowFocusReason && why != Qt::PopupFocusReason)
            QMetaObject::invokeMethod(this, &ItemLookupPanel::runLookup, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void ItemLookupPanel::runLookup()
{
    const QString text = m_input->text();
    if (text.trimmed().isEmpty() || m_running || m_lines.psid() == 0)
        return;
    m_running = true;
    const auto done = qScopeGuard([this] { m_running = false; });
    if (!m_lines.postPending())
        return;
    ItemLookup lookup(m_session.db());
    QList<QVariantMap> items;
    if (!reportingErrors(m_session.dialogs(), [&] { items = lookup.itemsMatching(text, 2); }))
        return;
    if (items.size() > 1) {
        // The user picks the item; the box keeps its text until one is added.
        if (!m_lines.chooseItemForLookup(text))
            return;
    } else {
        const QVariantMap item = items.isEmpty() ? QVariantMap() : items.first();
        if (!m_lines.shownOrder()->saveReporting([&] { lookup.apply(item, text, m_lines.psid(), m_lines.nodeName()); }))
            return;
        m_lines.reload();
    }
    m_input->clear();
    m_input->setFocus(Qt::OtherFocusReason);
}
