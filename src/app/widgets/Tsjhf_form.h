#pragma once

#include "app/widgets/BackupWindowBase.h"

class QLabel;
class QLineEdit;
class QToolButton;

// "数据恢复": replaces the database by a backup file, preset to the file of
// the latest backup. The file is checked before anything is replaced.
class Tsjhf_form : public BackupWindowBase {
    Q_OBJECT
public:
    explicit Tsjhf_form(Session& session, QWidget* parent = nullptr);

    // "恢复 F2"
    void runAction() override;
    // The file dialog for the backup file.
    void chooseFile();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_lbkTime = nullptr;
    QLineEdit* m_fbkEdit = nullptr;
    QToolButton* m_speedButton1 = nullptr;
};
