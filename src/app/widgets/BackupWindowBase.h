#pragma once

#include "session/Backup.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class Session;

// What the backup and the restore window have in common: the "上次备份时间："
// line, a read-only path box with a browse button, the progress bar at the
// bottom, the action button (F2) and "关闭 Esc". Subclasses add their rows
// and implement the action.
class BackupWindowBase : public QDialog {
    Q_OBJECT
public:
    QProgressBar* progressBar() const { return m_progress; }
    QPushButton* actionButton() const { return m_action; }
    QPushButton* closeButton() const { return m_close; }

    // Runs the action of the window: the backup ("备份 F2") or the restore ("恢复 F2").
    virtual void runAction() = 0;

protected:
    BackupWindowBase(Session& session, const QString& caption, const QString& actionCaption, QWidget* parent);

    // The "上次备份时间：" line; its value label gets the given objectName.
    QLabel* addTimeRow(const QString& objectName);
    // A caption above a read-only box with a small browse button beside it.
    QLineEdit* addPathRow(const QString& caption, const QString& editName, const QString& buttonName,
                          QToolButton** button);
    QVBoxLayout* body() const { return m_body; }

    // Reads bktime and shows its time with the weekday in `label`; a missing
    // value leaves the label as it was. Returns the row (empty on an error,
    // which is reported).
    backup::LastBackup showLastBackup(QLabel* label);

    // Sets the bar for copying `bytes` and returns the notification that
    // moves it one step.
    backup::Progress startProgress(qint64 bytes);
    // Shows the bar full once a copy is complete.
    void finishProgress();

    void keyPressEvent(QKeyEvent* event) override;

    Session& m_session;

private:
    QVBoxLayout* m_body = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_action = nullptr;
    QPushButton* m_close = nullptr;
};
