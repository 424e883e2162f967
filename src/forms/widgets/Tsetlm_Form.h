#pragma once

#include <QDialog>
#include <QMap>

class QCheckBox;
class QPushButton;
class Session;

// "设置送货清单表格显示栏目": which line columns the two line grids show.
// "确定 &T" stores the choice in setlm and emits settingsApplied, through
// which the owner applies it to the grids; "关闭 &X" only closes, and what was
// ticked without confirming stays ticked for the next opening.
class Tsetlm_Form : public QDialog {
    Q_OBJECT
public:
    explicit Tsetlm_Form(Session& session, QWidget* parent = nullptr);

    // Reads the stored choice into the check boxes.
    void reload();
    // The check box of a setlm column.
    QCheckBox* checkBox(const QString& column) const { return m_boxes.value(column); }
    QMap<QString, bool> choice() const;

    void confirm();

Q_SIGNALS:
    void settingsApplied(const QMap<QString, bool>& shown);

private:
    Session& m_session;
    QMap<QString, QCheckBox*> m_boxes;
    QPushButton* m_ok = nullptr;
    QPushButton* m_close = nullptr;
};
