#pragma once

#include <QDialog>

class DialogService;
class QLineEdit;
class QRadioButton;

// "价税计算": a price including tax to the price without it, or back, with
// the tax factor of the invoice records.
class TjsForm : public QDialog {
    Q_OBJECT
public:
    explicit TjsForm(DialogService& dialogs, QWidget* parent = nullptr);

private:
    void compute();

    DialogService& m_dialogs;
    QRadioButton* m_included = nullptr;
    QRadioButton* m_excluded = nullptr;
    QLineEdit* m_includedIn = nullptr;  // 含税价： of the first option
    QLineEdit* m_excludedOut = nullptr; // 不含税价： of the first option
    QLineEdit* m_excludedIn = nullptr;  // 不含税价： of the second option
    QLineEdit* m_includedOut = nullptr; // 含税价： of the second option
};
