/*
 * Carries out the state commands of the records tab and the line-edit guards for one stored form,
 * found by its 送货单号. apply checks the user's right through a per-item rule, then setState writes
 * the new state in one transaction together with the text index and the form's row version. The
 * delete item goes instead to deleteForm, which asks first and checks the 未打印 state twice.
 * mayEditLines reads the stored state and shows the refusal that fits the line action.
 */
#include "forms/FormWorkflow.h"

#include "data/Clock.h"
#include "data/Database.h"
#include "data/FormTextIndex.h"
#include "data/RowVersions.h"
#include "forms/FormTexts.h"
#include "session/DialogService.h"
#include "session/ErrorReporting.h"
#include "session/Session.h"

namespace formstate {

// The text is compared exactly, so a state with stray spaces falls through to no colour, and so
// does 已收款; the grid then keeps its default background.
std::optional<QColor> rowColor(const QString& state)
{
    if (state == notPrinted())
        return QColor(253, 226, 187);
    if (state == printed())
        return QColor(166, 202, 240);
    if (state == signedBack())
        return QColor(192, 220, 192);
    if (state == posted())
        return QColor(251, 217, 81);
    if (state == voided())
        return QColor(128, 128, 128);
    return std::nullopt;
}

} // namespace formstate

namespace {

const QString kInfo = QStringLiteral("信息");

// One row of the permission table: the state an item sets, which roles may set it, and the message
// shown when none of them applies. The refusal is empty only where anyone may act.
struct ItemRule {
    QString state;
    bool admin;   // 管理 may
    bool finance; // 财务 may
    bool anyone;
    QString refusal;
};

// Delete has no rule and yields an empty one; apply handles it before it ever asks for a rule.
ItemRule ruleOf(FormWorkflow::Item item)
{
    using I = FormWorkflow::Item;
    switch (item) {
    case I::NotPrinted:
        return {formstate::notPrinted(), true, false, false, QStringLiteral("管理权限才能将审批单改为未打印状态,!")};
    case I::Printed:
        return {formstate::printed(), true, false, false, QStringLiteral("管理权限才能将审批单改为已打印状态,!")};
    case I::SignedBack:
        return {formstate::signedBack(), true, true, true, QString()};
    case I::Posted:
        return {formstate::posted(), true, true, false, QStringLiteral("管理或财务权限才能将审批单改为已过账状态,!")};
    case I::Paid:
        return {formstate::paid(), true, true, false, QStringLiteral("管理或财务权限才能将审批单改为已收款状态,!")};
    case I::Voided:
        return {formstate::voided(), true, false, false, QStringLiteral("管理权限才能将审批单改为已作废状态,!")};
    case I::Delete:
        break;
    }
    return {};
}

} // namespace

QString FormWorkflow::caption(Item item)
{
    switch (item) {
    case Item::NotPrinted:
        return QStringLiteral("未打印 &W");
    case Item::Printed:
        return QStringLiteral("已打印 &Y");
    case Item::SignedBack:
        return QStringLiteral("已签回 &Q");
    case Item::Posted:
        return QStringLiteral("已过账 &G");
    case Item::Paid:
        return QStringLiteral("已收款 &S");
    case Item::Voided:
        return QStringLiteral("已作废 &F");
    case Item::Delete:
        return QStringLiteral("删除   &D");
    }
    return {};
}

FormWorkflow::FormWorkflow(Session& session) : m_session(session) {}

void FormWorkflow::refuse(const QString& text)
{
    m_session.dialogs().message(kInfo, text, DialogService::Icon::Exclamation);
}

QString FormWorkflow::stateOf(const QString& number) const
{
    return m_session.db()
        .scalar(QStringLiteral("SELECT 状态 FROM shd WHERE 送货单号 = :sno"), {{QStringLiteral(":sno"), number}})
        .toString();
}

bool FormWorkflow::apply(Item item, const QString& number)
{
    if (item == Item::Delete)
        return deleteForm(number);
    const ItemRule rule = ruleOf(item);
    const CurrentUser& user = m_session.user();
    // The rule passes if any one clause holds. For example, take 已过账 for a finance user who is not
    // an admin: anyone is false, the admin clause fails without isAdmin, and the finance clause
    // succeeds with isFinance, so the state is set.
    const bool allowed = rule.anyone || (rule.admin && user.isAdmin()) || (rule.finance && user.isFinance());
    if (!allowed) {
        refuse(rule.refusal);
        return false;
    }
    // Only 已签回 also records who signed back and when; the other states leave 签回人员 and 签回时间 as they
    // were.
    return setState(number, rule.state, item == Item::SignedBack);
}

bool FormWorkflow::setState(const QString& number, const QString& state, bool stampSignedBack)
{
    return reportingErrors(m_session.dialogs(), [&] {
        // A change of state is a change of the form that other workstations see.
        Transaction tx(m_session.db());
        // The index write is prepared before the UPDATE and applied after it, inside the
        // transaction, so the text index commits together with the state.
        const formtextindex::FormIndexWrite index(m_session.db(), number);
        if (stampSignedBack)
            m_session.db().exec(
                QStringLiteral("UPDATE shd SET 状态 = :zt, 签回人员 = :qhry, 签回时间 = :qhsj WHERE 送货单号 = :sno"),
                {{QStringLiteral(":zt"), state},
                 {QStringLiteral(":qhry"), m_session.user().name},
                 {QStringLiteral(":qhsj"), formtext::stamp(m_session.clock().now())},
                 {QStringLiteral(":sno"), number}});
        else
            m_session.db().exec(QStringLiteral("UPDATE shd SET 状态 = :zt WHERE 送货单号 = :sno"),
                                {{QStringLiteral(":zt"), state}, {QStringLiteral(":sno"), number}});
        index.apply();
        RowVersions(m_session.db(), VersionedRow::Form).bump(number, {m_session.user().name, m_session.clock().now()});
        tx.commit();
    });
}

bool FormWorkflow::markPrinted(const QString& number)
{
    return setState(number, formstate::printed(), false);
}

bool FormWorkflow::deleteForm(const QString& number)
{
    const std::optional<bool> deleted = reportingErrors(m_session.dialogs(), [&] {
        // This first check comes before the question, so a form that is no longer 未打印 is refused
        // without asking anything.
        if (stateOf(number) != formstate::notPrinted()) {
            refuse(QStringLiteral("审批单不是未打印状态，不能删除审批单!"));
            return false;
        }
        if (!m_session.dialogs().question(QStringLiteral("提示信息"),
                                          QStringLiteral("您是否真的要删除这笔审批单记录吗?")))
            return false;
        Database& db = m_session.db();
        Transaction tx(db);
        // Checked again inside the transaction: another workstation may have printed it meanwhile.
        if (stateOf(number) != formstate::notPrinted()) {
            refuse(QStringLiteral("审批单不是未打印状态，不能删除审批单!"));
            return false;
        }
        const SqlParams p{{QStringLiteral(":sno"), number}};
        db.exec(QStringLiteral("DELETE FROM shdsp WHERE 送货单号 = :sno"), p);
        const formtextindex::FormIndexWrite index(db, number);
        db.exec(QStringLiteral("DELETE FROM shd WHERE 送货单号 = :sno"), p);
        index.apply();
        RowVersions(db, VersionedRow::Form).bump(number, {m_session.user().name, m_session.clock().now()});
        tx.commit();
        return true;
    });
    // An error box leaves no value, and a refusal or a declined question leaves false; both count
    // as no change.
    return deleted.value_or(false);
}

bool FormWorkflow::mayEditLines(LineAction action, const QString& number)
{
    // A read error has already shown the error box, so the method returns false without a refusal.
    const std::optional<QString> state = reportingErrors(m_session.dialogs(), [&] { return stateOf(number); });
    if (!state)
        return false;
    // Any other state falls through to the refusal that matches the action. This includes the
    // empty text of a missing form.
    if (*state == formstate::notPrinted())
        return true;
    switch (action) {
    case LineAction::Add:
        refuse(QStringLiteral("审批单不是未打印状态，不能增加资料!"));
        break;
    case LineAction::Modify:
        refuse(QStringLiteral("审批单不是未打印状态，不能再修改!"));
        break;
    case LineAction::Delete:
        refuse(QStringLiteral("审批单不是未打印状态，不能删除资料!"));
        break;
    }
    return false;
}
