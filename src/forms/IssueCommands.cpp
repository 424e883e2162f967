/*
 * Runs the four issuing commands of the order tab through one shared run. It checks that the order
 * has lines to issue under the given rule, may ask about deducting stock, and hands a request to
 * FormIssuer, which stores the form. Only after a successful store does a command confirm, preview
 * or open the format choice, through hooks the owner may replace. The outcome also carries the
 * next number to show, fetched afresh after a store or a number clash.
 */
#include "forms/IssueCommands.h"

#include "data/Database.h"
#include "data/Numbering.h"
#include "forms/FormPrinting.h"
#include "session/DialogService.h"
#include "session/ErrorReporting.h"
#include "session/Session.h"

namespace {

const QString kInfo = QStringLiteral("信息");

} // namespace

IssueCommands::IssueCommands(Session& session) : m_session(session)
{
    // The default print hook captures the session by reference, so the session must outlive this
    // object.
    m_printStoredForm = [&session](const QString& number, const QString& templateName) {
        FormPrinter(session).previewStoredForm(number, templateName);
    };
}

bool IssueCommands::clearAfterIssue() const
{
    return m_session.company().clearAfterPrint();
}

void IssueCommands::noQuantity()
{
    m_session.dialogs().message(kInfo, QStringLiteral("送货数量不能为零!"), DialogService::Icon::Exclamation);
}

IssueOutcome IssueCommands::run(const OrderSnapshot& order, IssuableLines rule, bool printed, bool askStock)
{
    Database& db = m_session.db();
    IssueOutcome outcome;
    try {
        FormIssuer issuer(db, m_session.clock());
        // This is checked before any question, so the stock question is never asked for an order
        // with nothing to issue.
        if (!issuer.hasIssuableLines(order.nodeName, rule)) {
            noQuantity();
            return outcome;
        }
        IssueRequest request;
        request.order = order;
        request.rule = rule;
        request.printed = printed;
        // Because && short-circuits, the question is asked only when askStock is true, and only
        // previewPrint passes true.
        request.deductStock = askStock && m_session.dialogs().question(kInfo, QStringLiteral("是否扣除货品库存?"));
        request.clearAfterIssue = clearAfterIssue();
        // 录入人员 is the name as it was typed in the login window.
        const CurrentUser& user = m_session.user();
        // The typed name is trimmed before use: " abc " is stored as "abc", and a typed name of
        // only spaces falls back to the account name.
        request.userName = user.typedName.trimmed().isEmpty() ? user.name : user.typedName.trimmed();
        const IssueResult result = issuer.store(request);
        if (result.status == IssueResult::Status::NoQuantity) {
            // Another workstation emptied the lines since the check above.
            noQuantity();
            return outcome;
        }
        if (result.status == IssueResult::Status::NumberTaken) {
            // After a clash, the next number is fetched here and returned with stored still false,
            // so the tab shows a fresh number without reloading.
            outcome.nextNumber = nextNumber();
            const QString text = QStringLiteral("送货单号 %1 已经有审批单在用（可能是另一台电脑刚刚开出），"
                                                "这张审批单没有保存。\n已换上新的送货单号 %2，请再开一次。")
                                     .arg(result.number, outcome.nextNumber);
            m_session.dialogs().message(kInfo, text, DialogService::Icon::Exclamation);
            return outcome;
        }
        outcome.stored = true;
        outcome.number = result.number;
    } catch (const IssueError& e) {
        m_session.dialogs().error(QStringLiteral("审批单没有保存：%1").arg(e.text()));
        return outcome;
    } catch (const DbError& e) {
        m_session.dialogs().error(QStringLiteral("审批单没有保存：%1").arg(e.text()));
        return outcome;
    }
    outcome.nextNumber = nextNumber();
    return outcome;
}

QString IssueCommands::nextNumber()
{
    Database& db = m_session.db();
    return reportingErrors(m_session.dialogs(),
                           [&] {
                               return showNextNumber(db, m_session.clock(), DocumentNumbering::Series::ApprovalForm,
                                                     m_session.company().numbering());
                           })
        .value_or(QString());
}

IssueOutcome IssueCommands::printLater(const OrderSnapshot& order)
{
    IssueOutcome o = run(order, IssuableLines::QuantityOrLoose, false, false);
    if (o.stored)
        m_session.dialogs().message(kInfo, QStringLiteral("审批单已经保存!"), DialogService::Icon::Exclamation);
    return o;
}

IssueOutcome IssueCommands::printDeliveryNote(const OrderSnapshot& order)
{
    IssueOutcome o = run(order, IssuableLines::Quantity, true, false);
    if (o.stored && m_printStoredForm)
        m_printStoredForm(o.number, deliveryNoteTemplate());
    return o;
}

IssueOutcome IssueCommands::printWorkOrder(const OrderSnapshot& order)
{
    IssueOutcome o = run(order, IssuableLines::Quantity, true, false);
    if (o.stored && m_printStoredForm)
        m_printStoredForm(o.number, workOrderTemplate());
    return o;
}

IssueOutcome IssueCommands::previewPrint(const OrderSnapshot& order)
{
    IssueOutcome o = run(order, IssuableLines::QuantityOrLoose, true, true);
    // m_chooseFormat has no default. Unless the owner sets it, the form is stored as 已打印 but
    // nothing opens.
    if (o.stored && m_chooseFormat)
        m_chooseFormat(o.number);
    return o;
}
