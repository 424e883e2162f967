/*
 * Dialog that prints a report of the invoices in a date period, either all of them or only the
 * unpaid ones, optionally narrowed to one buyer. The constructor builds two date boxes, an
 * editable buyer combo and three buttons. Each time the dialog is shown, the period is reset
 * around the session clock's date and the buyer names are read again. print gathers the boxes into
 * an InvoiceTables::PaymentSelection and hands it, with the raw date texts, to
 * invoices::PaymentPrinter::preview.
 */
#include "invoices/widgets/TForm2.h"

#include "data/Clock.h"
#include "data/InvoiceTables.h"
#include "invoices/InvoicePrinting.h"
#include "session/ErrorReporting.h"
#include "session/Session.h"
#include "ui/CommandButton.h"
#include "ui/DateBox.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TForm2::TForm2(Session& session, QWidget* parent) : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("收款情况打印"));
    m_from = new DateBox(this);
    m_from->setObjectName(QStringLiteral("fd"));
    m_to = new DateBox(this);
    m_to->setObjectName(QStringLiteral("td"));
    m_buyer = new QComboBox(this);
    m_buyer->setObjectName(QStringLiteral("pcm"));
    // Editable so a name not in the list can be typed; print reads currentText, so typed text
    // counts as the buyer.
    m_buyer->setEditable(true);
    m_buyer->setMinimumWidth(260);

    auto* grid = new QGridLayout;
    const auto addRow = [&](int row, const QString& caption, QWidget* w) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(w);
        grid->addWidget(label, row, 0, Qt::AlignRight);
        grid->addWidget(w, row, 1);
    };
    addRow(0, QStringLiteral("开票日期 从："), m_from);
    addRow(1, QStringLiteral("到："), m_to);
    addRow(2, QStringLiteral("购货单位："), m_buyer);
    grid->setColumnStretch(1, 1);

    auto* all = commandButton(this, QStringLiteral("BitBtn1"), QStringLiteral("&P 发票汇总打印"));
    auto* unpaid = commandButton(this, QStringLiteral("BitBtn2"), QStringLiteral("&W未收款发票打印"));
    auto* close = commandButton(this, QStringLiteral("BitBtn3"), QStringLiteral("&X 关闭"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {all, unpaid, close})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    // Both print buttons share print and differ only in the unpaidOnly flag.
    connect(all, &QPushButton::clicked, this, [this] { print(false); });
    connect(unpaid, &QPushButton::clicked, this, [this] { print(true); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void TForm2::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The dates are overwritten on every show. The period runs from 30 days before the clock's
    // today up to today, whatever dates were picked last time.
    const QDate today = m_session.clock().today();
    m_from->setPickerDate(today.addDays(-30));
    m_to->setPickerDate(today);
    reportingErrors(m_session.dialogs(), [&] {
        // clear drops the edit text, so the current text is kept first and put back after the list
        // is refilled. A typed buyer survives reopening even when it is not among the names.
        const QString chosen = m_buyer->currentText();
        m_buyer->clear();
        // A blank first entry lets the user choose an empty buyer.
        m_buyer->addItem(QString());
        m_buyer->addItems(InvoiceTables(m_session.db()).invoiceBuyerNames());
        m_buyer->setEditText(chosen);
    });
}

void TForm2::print(bool unpaidOnly)
{
    InvoiceTables::PaymentSelection s;
    s.unpaidOnly = unpaidOnly;
    // The period applies only when both boxes hold a date.
    s.from = m_from->date().value_or(QDate());
    s.to = m_to->date().value_or(QDate());
    // Surrounding spaces are trimmed, so a buyer of only spaces becomes an empty string.
    s.buyer = m_buyer->currentText().trimmed();
    invoices::PaymentPrinter(m_session).preview(s, m_from->text(), m_to->text());
}
