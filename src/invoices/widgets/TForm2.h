#pragma once

#include <QDialog>

class DateBox;
class QComboBox;
class Session;

// "收款情况打印": the invoices of a period, all of them (sk.prt) or the
// unpaid ones (wsk.prt), optionally of one buyer. The boxes keep their
// values while the program runs.
class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(Session& session, QWidget* parent = nullptr);

    // Prints all (false) or only the unpaid invoices of the selection.
    void print(bool unpaidOnly);

protected:
    void showEvent(QShowEvent* event) override;

private:
    Session& m_session;
    DateBox* m_from = nullptr;
    DateBox* m_to = nullptr;
    QComboBox* m_buyer = nullptr;
};
