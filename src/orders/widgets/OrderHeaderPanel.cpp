/*
 * Lays out the order header as caption/control pairs on a grid, with one control per orderheader
 * field plus the read-only node name, the form number and an approval date box. load() fills the
 * controls from OrderHeaderStore, and save() writes them back when a field loses the focus.
 * m_loadedTexts holds what was last read or saved and m_edited holds what was typed since;
 * reload() uses both to merge another workstation's changes with local typing. Enter and Tab
 * follow m_enterOrder. Every write goes through the ShownRow, so it rests on the shown version.
 * The constructor ends with load(0), which leaves the fields empty and disabled.
 */
#include "orders/widgets/OrderHeaderPanel.h"

#include "data/Database.h"
#include "orders/OrderHeader.h"
#include "session/DialogService.h"
#include "session/ErrorReporting.h"
#include "session/Session.h"
#include "session/ShownRow.h"
#include "ui/CalendarButton.h"
#include "ui/PickListEdit.h"
#include "ui/RefusalNotice.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

OrderHeaderPanel::OrderHeaderPanel(Session& session, QWidget* parent)
    : QWidget(parent), m_session(session), m_refusal(new RefusalNotice(session.dialogs(), this))
{
    setObjectName(QStringLiteral("OrderHeaderPanel"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(3);

    // Puts the caption in column col and the control at col+1 spanning span columns, then moves
    // col past both. For example, col 0 with span 1 leaves col at 2, and span 7 leaves it at 8.
    auto addPair = [grid](int row, int& col, const QString& caption, QWidget* control, int span = 1) {
        auto* label = new QLabel(caption, control->parentWidget());
        label->setBuddy(control);
        grid->addWidget(label, row, col, Qt::AlignRight);
        grid->addWidget(control, row, col + 1, 1, span);
        col += 1 + span;
    };

    // Row 1: the node name, the next number, 审批单号 and the approval date.
    m_nodeName = new QLineEdit(this);
    m_nodeName->setObjectName(QStringLiteral("khmc"));
    m_nodeName->setReadOnly(true);
    m_nodeName->setStyleSheet(QStringLiteral("color: red; font-size: 20px;"));
    m_shdno = new QLineEdit(this);
    m_shdno->setObjectName(QStringLiteral("shdno"));
    m_shdno->setReadOnly(true);
    m_shdno->setAccessibleName(QStringLiteral("送货单号："));
    m_kpdate = new QLineEdit(this);
    m_kpdate->setObjectName(QStringLiteral("kpdate"));
    // Its caption label lies outside the box that holds it with the calendar
    // button, where assistive technology does not look for a buddy.
    m_kpdate->setAccessibleName(QStringLiteral("审批日期："));
    m_kp = new CalendarButton(this);
    m_kp->setObjectName(QStringLiteral("kp"));
    m_kp->setAccessibleName(QStringLiteral("审批日期"));
    // The picked date is written as text in dateText's format, for example 2024年03月05日. The box
    // itself stays editable.
    connect(m_kp, &CalendarButton::datePicked, this, [this](const QDate& d) { m_kpdate->setText(dateText(d)); });

    const QList<HeaderField>& fields = orderheader::fields();
    int row = 0;
    int col = 0;
    // Grid row 0 starts with the node name and the form number, leaving col at 4. Header fields
    // with row 1 continue after them, because col is reset only when the row changes.
    addPair(0, col, QStringLiteral("出版类别："), m_nodeName);
    addPair(0, col, QStringLiteral("送货单号："), m_shdno);
    m_enterOrder << m_nodeName << m_shdno;

    for (const HeaderField& f : fields) {
        QWidget* control = makeControl(f);
        // Header fields carry 1-based rows; moving to a new row restarts col at 0.
        if (f.row - 1 != row) {
            row = f.row - 1;
            col = 0;
        }
        // 工程名称 and 备注 span seven control columns so they fill the width.
        const bool fullWidth = f.column == QStringLiteral("工程名称") || f.column == QStringLiteral("备注");
        addPair(row, col, f.label, control, fullWidth ? 7 : 1);
        m_enterOrder << control;
        // The approval date box goes right after 审批单号 with its own caption, always on grid row 0,
        // and follows 审批单号 in the Enter order.
        if (f.column == QStringLiteral("审批单号")) {
            auto* dateBox = new QWidget(this);
            auto* h = new QHBoxLayout(dateBox);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(0);
            h->addWidget(m_kpdate, 1);
            h->addWidget(m_kp);
            auto* label = new QLabel(QStringLiteral("审批日期："), this);
            label->setBuddy(m_kpdate);
            grid->addWidget(label, 0, col, Qt::AlignRight);
            grid->addWidget(dateBox, 0, col + 1);
            col += 2;
            m_enterOrder << m_kpdate;
        }
    }
    // Controls sit in the odd columns and captions in the even ones, so only the controls stretch
    // with the panel.
    for (int c = 1; c < grid->columnCount(); c += 2)
        grid->setColumnStretch(c, 1);
    // Tab walks the fields in reading order, as Enter does; the calendar
    // button follows its date box.
    QWidget* previous = nullptr;
    // When the date box is reached, the calendar button is placed after it and becomes the
    // predecessor of the next field. Tab therefore goes date, button, next field, while Enter
    // (focusNext) skips the button.
    for (QWidget* w : std::as_const(m_enterOrder)) {
        if (previous)
            setTabOrder(previous, w);
        previous = w;
        if (w == m_kpdate) {
            setTabOrder(m_kpdate, m_kp);
            previous = m_kp;
        }
    }
    // The filter turns Enter into a move to the next field. FocusOut saves only for controls in
    // m_controls, so leaving the node name, form number or date box writes nothing.
    for (QWidget* w : m_enterOrder)
        w->installEventFilter(this);
    // The panel starts with its own ShownRow; setShownOrder can replace it with one shared with
    // the lines panel.
    setShownOrder(new ShownRow(m_session, VersionedRow::Order, this));
    load(0);
}

void OrderHeaderPanel::setShownOrder(ShownRow* order)
{
    // Dropping the old connections keeps a replaced ShownRow from still triggering reload.
    if (m_order)
        disconnect(m_order, nullptr, this, nullptr);
    m_order = order;
    connect(m_order, &ShownRow::moved, this, &OrderHeaderPanel::reload);
}

QString OrderHeaderPanel::dateText(const QDate& date)
{
    return date.toString(QStringLiteral("yyyy年MM月dd日"));
}

QWidget* OrderHeaderPanel::makeControl(const HeaderField& f)
{
    QWidget* control = nullptr;
    // An editable combo with NoInsert keeps the typed text as its value but never adds it to the
    // list. editTextChanged also fires on setEditText, which is why load() resets m_dirty and
    // m_edited after filling the controls.
    if (f.kind == HeaderField::Kind::Combo) {
        auto* combo = new QComboBox(this);
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->addItems(f.items);
        connect(combo, &QComboBox::editTextChanged, this, [this, column = f.column] {
            m_dirty = true;
            m_edited.insert(column);
        });
        control = combo;
    } else {
        QLineEdit* edit = nullptr;
        if (f.pickList) {
            // The values this column has in the issued forms, read once per run.
            auto* pick = new PickListEdit(this);
            pick->setFormValuesProvider(m_session, f.column);
            edit = pick;
        } else {
            edit = new QLineEdit(this);
        }
        // A maxLength of 0 means no limit is set.
        if (const int n = orderheader::maxLength(f.column))
            edit->setMaxLength(n);
        connect(edit, &QLineEdit::textEdited, this, [this, column = f.column] {
            m_dirty = true;
            m_edited.insert(column);
        });
        control = edit;
    }
    control->setObjectName(f.column);
    m_controls.insert(f.column, control);
    return control;
}

// A column without a control yields an empty string.
QString OrderHeaderPanel::textOf(const QString& column) const
{
    QWidget* w = m_controls.value(column);
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentText();
    return {};
}

void OrderHeaderPanel::setTextOf(const QString& column, const QString& text)
{
    QWidget* w = m_controls.value(column);
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(text);
    else if (auto* c = qobject_cast<QComboBox*>(w))
        c->setEditText(text);
}

// A failed or empty read, or a psid of 0 or less, leaves row empty. m_psid then becomes 0, and
// every field is cleared and disabled. The ShownRow gets a null id and version 0 in that case.
void OrderHeaderPanel::load(int psid)
{
    QVariantMap row;
    if (psid > 0)
        reportingErrors(m_session.dialogs(), [&] { row = OrderHeaderStore(m_session.db()).load(psid); });
    m_psid = row.isEmpty() ? 0 : psid;
    m_order->show(m_psid > 0 ? QVariant(m_psid) : QVariant(), row.value(QStringLiteral("版本")).toLongLong());
    m_nodeName->setText(row.value(QStringLiteral("客户名称")).toString());
    // The stored texts exactly as read, the baseline that reload() compares against.
    m_loadedTexts.clear();
    for (const HeaderField& f : orderheader::fields()) {
        const QString text = row.value(f.column).toString();
        setTextOf(f.column, text);
        m_loadedTexts.insert(f.column, text);
        m_controls.value(f.column)->setEnabled(m_psid > 0);
    }
    m_dirty = false;
    m_edited.clear();
}

// Collects the typed texts before load() overwrites the controls and clears m_edited.
void OrderHeaderPanel::reload()
{
    const int psid = m_psid;
    const QHash<QString, QString> before = m_loadedTexts;
    QHash<QString, QString> typed;
    for (const QString& column : std::as_const(m_edited))
        typed.insert(column, textOf(column));
    load(psid);
    // If the row vanished or the read failed, m_psid has changed and nothing typed is restored.
    if (m_psid != psid)
        return;
    for (auto it = typed.cbegin(); it != typed.cend(); ++it) {
        // A typed text is restored only if the stored value did not change remotely and the text
        // differs from it. Example: 备注 loaded as "a" and typed as "b". If the new read still holds
        // "a", "b" comes back and stays pending. If it holds "c", "c" wins and "b" is dropped.
        if (m_loadedTexts.value(it.key()) != before.value(it.key()) || it.value() == before.value(it.key()))
            continue;
        setTextOf(it.key(), it.value());
        m_edited.insert(it.key());
        m_dirty = true;
    }
}

QVariantMap OrderHeaderPanel::values() const
{
    QVariantMap v;
    for (const HeaderField& f : orderheader::fields())
        v.insert(f.column, textOf(f.column));
    return v;
}

QString OrderHeaderPanel::nodeName() const
{
    return m_nodeName->text();
}

bool OrderHeaderPanel::checkTypedValues()
{
    // With nothing typed or no node shown, there is nothing to check, which counts as success.
    if (!m_dirty || m_psid == 0)
        return true;
    for (const HeaderField& f : orderheader::fields()) {
        if (f.kind != HeaderField::Kind::Number)
            continue;
        const orderheader::ParsedCount n = orderheader::parseCount(f.column, textOf(f.column));
        if (n.error.isEmpty())
            continue;
        // The focus change that asked for the save is not completed: the
        // field keeps the focus and the text.
        QWidget* field = m_controls.value(f.column);
        m_refusal->show(n.error);
        // The deferred setFocus runs after the focus change in progress has finished, so the field
        // ends up focused again.
        QTimer::singleShot(0, field, [field] { field->setFocus(); });
        field->setFocus();
        return false;
    }
    return true;
}

bool OrderHeaderPanel::save()
{
    if (!m_dirty || m_psid == 0)
        return true;
    if (!checkTypedValues())
        return false;
    QVariantMap values;
    for (const HeaderField& f : orderheader::fields()) {
        const QString text = textOf(f.column);
        if (f.kind == HeaderField::Kind::Number) {
            const std::optional<int> n = orderheader::parseCount(f.column, text).value;
            // Once checkTypedValues has passed, a number with no parsed value is written as a null
            // of type Int rather than as text.
            values.insert(f.column, n ? QVariant(*n) : QVariant(QMetaType(QMetaType::Int)));
        } else {
            values.insert(f.column, text);
        }
    }
    // If the versioned write fails, the edits stay pending and the baseline is unchanged.
    if (!m_order->saveReporting([&] { OrderHeaderStore(m_session.db()).save(m_psid, values); }))
        return false;
    // The saved texts become the baseline for the next reload().
    for (const HeaderField& f : orderheader::fields())
        m_loadedTexts.insert(f.column, textOf(f.column));
    m_dirty = false;
    m_edited.clear();
    return true;
}

void OrderHeaderPanel::focusNext(QWidget* from)
{
    const int i = m_enterOrder.indexOf(from);
    // If from is not in the list or is the last field, the focus stays where it is.
    if (i < 0 || i + 1 >= m_enterOrder.size())
        return;
    m_enterOrder[i + 1]->setFocus(Qt::TabFocusReason);
}

bool OrderHeaderPanel::eventFilter(QObject* watched, QEvent* event)
{
    auto* w = qobject_cast<QWidget*>(watched);
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            focusNext(w); // in 备注, the last field, Enter does nothing
            return true;
        }
    } else if (event->type() == QEvent::FocusOut && m_controls.values().contains(w)) {
        save();
    }
    return QWidget::eventFilter(watched, event);
}
