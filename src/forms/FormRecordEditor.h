#pragma once

#include <QString>
#include <QVariantMap>

class Session;
class ShownRow;

// The logic of the record window "审批单记录查看、修改": who may change a
// form, the start of editing, and the save that recomputes the form's total
// and amount in words from its lines.
class FormRecordEditor {
public:
    explicit FormRecordEditor(Session& session);

    // "修改 &E" and "保存 &S" are for 管理 only.
    bool mayModify() const;

    // "修改 &E": refused with "审批单不是未打印状态，不能修改资料!" unless the form is 未打印.
    bool startEditing(const QString& number);

    struct Totals {
        double total = 0.0; // 总金额
        QString capitals;   // 大写金额
    };
    // 总金额 = the lines' sum of 金额 to the even cent; 大写金额 = "人民币" + capitals.
    static Totals totalsFor(double lineSum);

    // Writes the given header columns (送货单号 is never changed) and the
    // given lines ({id -> changed columns}), then recomputes and writes the
    // totals, all in one transaction. With the version of the form a window
    // shows, the save rests on it (refused when another workstation changed
    // the form since). Throws DbError.
    Totals save(const QString& number, const QVariantMap& header, const QMap<int, QVariantMap>& lines = {},
                ShownRow* shown = nullptr) const;

    // "保存 &S": save() plus "资料已保存！"; errors reach the error box.
    bool saveCommand(const QString& number, const QVariantMap& header, const QMap<int, QVariantMap>& lines = {},
                     ShownRow* shown = nullptr);

    // The header columns the window may write.
    static bool isHeaderColumn(const QString& column);

private:
    Totals write(const QString& number, const QVariantMap& header, const QMap<int, QVariantMap>& lines) const;

    Session& m_session;
};
