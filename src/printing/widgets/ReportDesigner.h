#pragma once

#include <QDialog>

class DialogService;

class ReportDesigner : public QDialog {
    Q_OBJECT
public:
    explicit ReportDesigner(DialogService& dialogs, QWidget* parent = nullptr);
    bool openFile(const QString& file);
    bool savedOnce() const { return m_saved; }

private:
    DialogService& m_dialogs;
    bool m_saved = false;
};
