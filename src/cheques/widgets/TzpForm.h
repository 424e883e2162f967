#pragma once

#include <QDialog>
#include <QHash>

class CalendarButton;
class ChequePicture;
class DataGrid;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class RecordTableModel;
class Session;

namespace cheques {
struct Layout;
}

// "支票打印": the register of the shop's cheques (zp), the current one shown
// on a picture of the blank cheque with its boxes where the values print,
// and printed onto the bank's form through one of four templates.
class TzpForm : public QDialog {
    Q_OBJECT
public:
    explicit TzpForm(Session& session, QWidget* parent = nullptr);
    ~TzpForm() override;

    // ---- commands
    void addCheque();    // "增加&A"
    void editCheque();   // "修改&E"
    bool save();         // "保存&S"
    void deleteCheque(); // "删除&D"
    // A print command of the menu: mode, template, fill, preview.
    bool printCheque(const cheques::Layout& layout);
    // A design command: the template in the designer.
    bool designCheque(const cheques::Layout& layout);
    // The date picker's pick.
    void pickDate(const QDate& date);
    // The amount box was left.
    void amountLeft();
    // A currency was chosen.
    void currencyChosen();

    // The print mode of the last print command ("" before the first).
    const QString& printMode() const { return m_mode; }
    QMenu* printMenu() const { return m_menu; }
    DataGrid* grid() const { return m_grid; }
    RecordTableModel* rows() const { return m_rows; }
    // The register's row shown by the boxes (-1: none).
    int currentRow() const;
    // The values of the current row as the boxes show them (by column).
    QVariantMap currentValues() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildUi();
    void reload();
    void showRow(int row);
    void boxEdited(const QString& column, const QString& text);
    void updateSign();
    void amountShown(bool shown);

    Session& m_session;
    QString m_mode;
    int m_shown = -1;
    bool m_showing = false;
    ChequePicture* m_picture = nullptr;
    QHash<QString, QLineEdit*> m_boxes; // by column
    QList<QLineEdit*> m_stubMirrors;    // the stub's payee, amount and purpose
    QLineEdit* m_amount = nullptr;
    QLabel* m_sign = nullptr;
    QLineEdit* m_capitals = nullptr;
    QLineEdit* m_mm = nullptr;
    QComboBox* m_currency = nullptr;
    CalendarButton* m_picker = nullptr;
    DataGrid* m_grid = nullptr;
    RecordTableModel* m_rows = nullptr;
    QMenu* m_menu = nullptr;
};
