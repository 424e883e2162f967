#pragma once

#include <QColor>
#include <QString>

#include <optional>

class Session;

// The states of an approval form and who may set them.
namespace formstate {

inline QString notPrinted()
{
    return QStringLiteral("未打印");
}
inline QString printed()
{
    return QStringLiteral("已打印");
}
inline QString signedBack()
{
    return QStringLiteral("已签回");
}
inline QString posted()
{
    return QStringLiteral("已过账");
}
inline QString paid()
{
    return QStringLiteral("已收款");
}
inline QString voided()
{
    return QStringLiteral("已作废");
}

// Row colour of a state in the records grid; none for 已收款 and unknown texts.
std::optional<QColor> rowColor(const QString& state);

} // namespace formstate

// The commands of "送货单操作 &E" and the guards of the line edits, acting on
// one stored form. Refusals and questions go through the session's dialogs;
// database errors reach the standard error box. Every method returns whether
// it changed the database.
class FormWorkflow {
public:
    // The items of "送货单操作 &E", in menu order.
    enum class Item { NotPrinted, Printed, SignedBack, Posted, Paid, Voided, Delete };
    static QString caption(Item item);

    enum class LineAction { Add, Modify, Delete };

    explicit FormWorkflow(Session& session);

    // A state item (未打印 to 已作废): refused without the needed right; any
    // state may become any other. 已签回 also stamps 签回人员 and 签回时间.
    // "删除   &D" deletes the form (only while it is 未打印, after a question).
    bool apply(Item item, const QString& number);

    // Whether the user may change the form's lines; shows the refusal of the
    // action when the form is not 未打印.
    bool mayEditLines(LineAction action, const QString& number);

    // The reprint from the records tab: 已打印 at once, whatever the state, no right needed.
    bool markPrinted(const QString& number);

    // The state stored for a form (empty when there is no such form).
    QString stateOf(const QString& number) const;

private:
    bool setState(const QString& number, const QString& state, bool stampSignedBack);
    bool deleteForm(const QString& number);
    void refuse(const QString& text);

    Session& m_session;
};
