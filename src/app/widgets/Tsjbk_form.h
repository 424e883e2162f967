#pragma once

#include "app/widgets/BackupWindowBase.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

// "数据备份": a backup of the database into a folder of the user's choice,
// preset to today's day folder under 数据备份.
class Tsjbk_form : public BackupWindowBase {
    Q_OBJECT
public:
    explicit Tsjbk_form(Session& session, QWidget* parent = nullptr);

    // "备份 F2"
    void runAction() override;
    // The folder dialog "选择保存路径".
    void chooseFolder();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_bkLab = nullptr;
    QPlainTextEdit* m_pthm = nullptr;
    QLineEdit* m_fpthEdit = nullptr;
    QToolButton* m_speedButton3 = nullptr;
};
