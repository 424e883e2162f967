#pragma once

#include <QDialog>
#include <QHash>
#include <QStringList>

class DataGrid;
class DateBox;
class PickListEdit;
class QCheckBox;
class QLineEdit;
class QMenu;
class QPushButton;
class Session;
class TForm2;
class Tghdwform;
class TjsForm;
class TsetfpForm;

namespace invoices {
class InvoiceEditor;
}

// "发票管理": the invoice records. The list of invoices (newest first, with
// the search box "查找:") at the left, the header of the current invoice with
// its buyer and seller pick lists and the paid box at the right, its lines
// below. "&S 保存" writes the header and the lines together; the print
// button "&P 打印" carries the overprints, the goods lists and the payment
// collection. The buyers (购货单位) and the calculator (价税计算) are opened
// from here.
class TfpglForm : public QDialog {
    Q_OBJECT
public:
    explicit TfpglForm(Session& session, QWidget* parent = nullptr);
    ~TfpglForm() override;

    invoices::InvoiceEditor& editor() { return *m_editor; }
    QMenu* printMenu() const { return m_printMenu; }
    Tghdwform* buyersWindow() const { return m_buyers; }
    TjsForm* calculator() const { return m_calculator; }
    TsetfpForm* settingsWindow() const { return m_settings; }
    TForm2* paymentWindow() const { return m_payment; }
    // The cells of the line table as the last fill left them.
    const QStringList& lineTable() const { return m_cells; }

    // Reads the list again with the current search text.
    void reload();

    // The commands of the buttons and of the print menu.
    void addInvoice();
    void copyInvoice();
    bool saveInvoice();
    void deleteInvoice();
    // "发票套打 &S" and the others: the invoice through zzsfp or zzsfpa4.
    void printInvoice(const QString& templateName, bool design);
    // A goods list through one of its templates (fp, fpqd02, ...).
    void printGoodsList(const QString& templateName);
    // "设置及打印": the line table filled for viewing, in the settings window.
    void showLineTable();

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildPrintMenu();
    void showHeader();
    void listRowChanged(int row);
    // Asks to save unsaved changes before they would be dropped; false when
    // the save failed (the user stays on the invoice).
    bool settleChanges();
    // The invoice as the prints read it: saved first when it has changes.
    bool storedForPrinting();
    void keepFocus();
    QLineEdit* headerBox(const QString& column) const { return m_boxes.value(column); }

    Session& m_session;
    invoices::InvoiceEditor* m_editor = nullptr;
    DataGrid* m_list = nullptr;
    DataGrid* m_lines = nullptr;
    QLineEdit* m_search = nullptr;
    QHash<QString, QLineEdit*> m_boxes; // header columns
    DateBox* m_date = nullptr;
    PickListEdit* m_buyer = nullptr;
    PickListEdit* m_seller = nullptr;
    QCheckBox* m_paid = nullptr;
    QPushButton* m_printButton = nullptr;
    QMenu* m_printMenu = nullptr;
    Tghdwform* m_buyers = nullptr;
    TjsForm* m_calculator = nullptr;
    TsetfpForm* m_settings = nullptr;
    TForm2* m_payment = nullptr;
    QStringList m_cells;
    bool m_syncing = false;
};
