/*
 * The logic behind the record window: only admins may change a form, editing starts only on a form
 * that is 未打印, and a save writes the allowed header columns and the changed lines, then recomputes
 * 总金额 and 大写金额 from the stored lines. save runs write either inside the shown row's own save or
 * inside a transaction of its own, where it then bumps the form's row version with the user's name
 * and the current time. write builds the text index writer before any update and applies it only
 * after both updates.
 */
#include "forms/FormRecordEditor.h"

#include "data/Clock.h"
#include "data/Database.h"
#include "data/FormTextIndex.h"
#include "data/Money.h"
#include "data/RowVersions.h"
#include "data/Schema.h"
#include "forms/FormLines.h"
#include "forms/FormWorkflow.h"
#include "session/DialogService.h"
#include "session/ErrorReporting.h"
#include "session/Session.h"
#include "session/ShownRow.h"

FormRecordEditor::FormRecordEditor(Session& session) : m_session(session) {}

bool FormRecordEditor::mayModify() const
{
    return m_session.user().isAdmin();
}

bool FormRecordEditor::startEditing(const QString& number)
{
    // reportingErrors yields an empty optional when reading the state throws, after showing the
    // error box, so no second message follows.
    const std::optional<QString> state =
        reportingErrors(m_session.dialogs(), [&] { return FormWorkflow(m_session).stateOf(number); });
    if (!state)
        return false;
    if (*state == formstate::notPrinted())
        return true;
    m_session.dialogs().message(QStringLiteral("信息"), QStringLiteral("审批单不是未打印状态，不能修改资料!"),
                                DialogService::Icon::Exclamation);
    return false;
}

FormRecordEditor::Totals FormRecordEditor::totalsFor(double lineSum)
{
    // The capitals are made from the rounded total, not from the raw sum, so 总金额 and 大写金额 always
    // agree.
    const double total = money::roundCents(lineSum);
    return {total, QStringLiteral("人民币") + AmountInCapitals(total)};
}

bool FormRecordEditor::isHeaderColumn(const QString& column)
{
    // These are kept out of a header write: 送货单号 is the key of the UPDATE, write sets the two
    // totals itself, and the version and modifier columns are not written from the header map.
    static const QStringList fixed = {QStringLiteral("送货单号"), QStringLiteral("总金额"),
                                      QStringLiteral("大写金额"), QStringLiteral("版本"),
                                      QStringLiteral("修改人员"), QStringLiteral("修改时间")};
    if (fixed.contains(column))
        return false;
    // Any other key passes only if it is a column of shd in the schema. Keys are put into the SQL
    // text as column names, so this check is what keeps unknown names out; the values are always
    // bound.
    return schema::table(QStringLiteral("shd"))->column(column) != nullptr;
}

FormRecordEditor::Totals FormRecordEditor::save(const QString& number, const QVariantMap& header,
                                                const QMap<int, QVariantMap>& lines, ShownRow* shown) const
{
    Totals t;
    if (shown) {
        // With a shown row, its save wraps write, and no separate version bump is made here.
        shown->save([&] { t = write(number, header, lines); });
        return t;
    }
    // Without a shown row the write and the version bump share one transaction; if either throws,
    // commit is never reached.
    Transaction tx(m_session.db());
    t = write(number, header, lines);
    RowVersions(m_session.db(), VersionedRow::Form).bump(number, {m_session.user().name, m_session.clock().now()});
    tx.commit();
    return t;
}

FormRecordEditor::Totals FormRecordEditor::write(const QString& number, const QVariantMap& header,
                                                 const QMap<int, QVariantMap>& lines) const
{
    const Database& db = m_session.db();
    const formtextindex::FormIndexWrite index(db, number);
    QStringList sets;
    SqlParams params{{QStringLiteral(":sno"), number}};
    for (auto it = header.cbegin(); it != header.cend(); ++it) {
        if (!isHeaderColumn(it.key()))
            continue;
        // Parameters are numbered by accepted column: the first allowed key gets :c0, the next
        // :c1, and skipped keys use no number.
        const QString p = QStringLiteral(":c%1").arg(sets.size());
        sets << QStringLiteral("%1 = %2").arg(it.key(), p);
        params.emplace_back(p, it.value());
    }
    // When no key is an allowed column, the header UPDATE is skipped entirely and only the lines
    // and totals are written.
    if (!sets.isEmpty())
        db.exec(QStringLiteral("UPDATE shd SET %1 WHERE 送货单号 = :sno").arg(sets.join(QStringLiteral(", "))), params);
    FormLines formLines(db);
    for (auto it = lines.cbegin(); it != lines.cend(); ++it)
        formLines.update(number, it.key(), it.value());
    // The sum is read after the line updates, so the totals include this save's changes to 金额.
    const Totals t = totalsFor(formLines.amountSum(number));
    db.exec(QStringLiteral("UPDATE shd SET 总金额 = :zje, 大写金额 = :dx WHERE 送货单号 = :sno"),
            {{QStringLiteral(":zje"), t.total}, {QStringLiteral(":dx"), t.capitals}, {QStringLiteral(":sno"), number}});
    index.apply();
    return t;
}

bool FormRecordEditor::saveCommand(const QString& number, const QVariantMap& header,
                                   const QMap<int, QVariantMap>& lines, ShownRow* shown)
{
    // A DbError from save is shown by reportingErrors, which then returns false, and the
    // confirmation is not shown.
    if (!reportingErrors(m_session.dialogs(), [&] { save(number, header, lines, shown); }))
        return false;
    m_session.dialogs().message(QStringLiteral("信息"), QStringLiteral("资料已保存！"), DialogService::Icon::None);
    return true;
}
