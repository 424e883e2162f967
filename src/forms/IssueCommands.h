#pragma once

#include "forms/FormIssuer.h"

#include <QString>

#include <functional>

class Session;

// What an issuing command did, for the order tab to follow up: when a form
// was stored, reload the working order and the records list; show
// nextNumber in "送货单号：" whenever it is not empty (also after a number
// clash, when nothing was stored).
struct IssueOutcome {
    bool stored = false;
    QString number;     // the number the form was stored under
    QString nextNumber; // the number to show next (empty when it could not be computed)
};

// The four issuing commands of the order tab. Each stores the form first, in
// one transaction, and only then prints it, so the printed number is always
// the stored one and a failed store never leaves a printed form behind.
class IssueCommands {
public:
    // Template names (the files 送货单.fr3 and 出版工程单.fr3 of the data folder).
    static QString deliveryNoteTemplate() { return QStringLiteral("送货单"); }
    static QString workOrderTemplate() { return QStringLiteral("出版工程单"); }

    // Previews a stored form under its number from a template name. By
    // default FormPrinter::previewStoredForm.
    using PrintStoredForm = std::function<void(const QString& number, const QString& templateName)>;
    // Opens the format-choice window for a stored form.
    using ChooseFormat = std::function<void(const QString& number)>;

    explicit IssueCommands(Session& session);

    // The owner decides what the hidden command opens (the format-choice window).

    void setPrintStoredForm(PrintStoredForm hook) { m_printStoredForm = std::move(hook); }
    void setChooseFormat(ChooseFormat hook) { m_chooseFormat = std::move(hook); }

    // "以后打印&L": stores as 未打印 and confirms with "审批单已经保存!".
    IssueOutcome printLater(const OrderSnapshot& order);
    // "送货单打印&P": stores as 已打印, then previews the delivery note.
    IssueOutcome printDeliveryNote(const OrderSnapshot& order);
    // "工程单打印&C": stores as 已打印, then previews the work order.
    IssueOutcome printWorkOrder(const OrderSnapshot& order);
    // "送货单预览打印&V": asks about the stock, stores as 已打印, then opens
    // the format choice.
    IssueOutcome previewPrint(const OrderSnapshot& order);

private:
    IssueOutcome run(const OrderSnapshot& order, IssuableLines rule, bool printed, bool askStock);
    bool clearAfterIssue() const;
    void noQuantity();
    // Show next number in a transaction of its own; empty (after the error box) on failure.
    QString nextNumber();

    Session& m_session;
    PrintStoredForm m_printStoredForm;
    ChooseFormat m_chooseFormat;
};
