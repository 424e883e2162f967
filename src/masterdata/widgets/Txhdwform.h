#pragma once

#include <QDialog>
#include <QHash>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QTableWidget;
class Session;

// "公司资料": the shop's own details, logo and options, on the session's
// company record. Typing, choosing and toggling put the record into editing;
// "&S保存" writes it. Closing with changes asks whether to save them; No
// leaves them pending in the record, where printing and numbering read them
// and the next showing shows them again.
class Txhdwform : public QDialog {
    Q_OBJECT
public:
    explicit Txhdwform(Session& session, QWidget* parent = nullptr);

    // Shows the record as it stands now.
    void showRecord();

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void save();
    void addLogo();
    void removeLogo();
    void addRecord();
    void deleteRecord();
    void importSellers();
    void showLogo();
    void showSellerList();

    Session& m_session;
    QHash<QString, QLineEdit*> m_boxes; // by column name
    QLabel* m_logo = nullptr;
    QButtonGroup* m_numbering = nullptr;
    QLineEdit* m_customPrefix = nullptr;
    QCheckBox* m_clearAfterPrint = nullptr;
    QLineEdit* m_defaultFormat = nullptr;
    QComboBox* m_reportNames = nullptr;
    QTableWidget* m_sellerList = nullptr;
    QProgressBar* m_progress = nullptr;
    bool m_reportNamesRead = false;
};
