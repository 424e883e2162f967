#pragma once

#include "stock/StockIn.h"

#include <QDialog>

#include <functional>

class DataGrid;
class DateBox;
class PickListEdit;
class QLineEdit;
class QPushButton;
class QTabWidget;
class RecordTableModel;
class Session;

// "进货入库": stock-in documents (purm) with their lines (purd), entered
// on the first tab and browsed on the second, and posted onto the stock of
// the price list. A posted document is locked: its header panel is disabled
// and its lines are read-only.
class TJhForm : public QDialog {
    Q_OBJECT
public:
    explicit TJhForm(Session& session, QWidget* parent = nullptr);
    ~TJhForm() override;

    // Opens the price list for picking an item in the given mode ("jhxz").
    void setMaterialsOpener(std::function<void(const QString& mode)> open);
    // The item picked in the price list goes into the current line (a new
    // line when there is none); false when the document is posted.
    bool chooseItem(const QVariantMap& item);

    // The document shown on the entry tab; empty number: none.
    const stock::StockInHeader& current() const { return m_current; }
    void showDocument(const QString& number);
    // Reads the headers again (the search box's text applies).
    void reloadHeaders();

    // ---- commands
    void addDocument();    // "增加 &A"
    void copyDocument();   // "复制 &C"
    void editDocument();   // "修改 &E"
    bool save();           // "保存 &S"
    void deleteDocument(); // "删除 &D"
    void post();           // "过账 &U"
    void lookup();         // Enter in the item box
    void search();         // "智能查询："
    void addLine();        // the lines' menu: "增加 &A"
    void deleteLine();     // the lines' menu: "删除 &D"

    DataGrid* grid() const { return m_grid; }
    DataGrid* headersGrid() const { return m_headersGrid; }
    DataGrid* browseLinesGrid() const { return m_browseLines; }
    RecordTableModel* lines() const { return m_lines; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildUi();
    bool save(bool tell);
    void applyLock();
    void loadLines();
    void reloadPickLists();
    // Writes the header boxes when they changed; false after an error.
    bool saveHeader();
    void headerEdited();
    void showHeader();
    void recompute(int row, const QString& field);

    Session& m_session;
    stock::StockInHeader m_current;
    QList<stock::StockInHeader> m_headers;
    bool m_headerDirty = false;
    bool m_showing = false;
    std::function<void(const QString&)> m_openMaterials;

    QTabWidget* m_pages = nullptr;
    QLineEdit* m_state = nullptr;
    QLineEdit* m_item = nullptr;
    QWidget* m_headerPanel = nullptr;
    QLineEdit* m_number = nullptr;
    PickListEdit* m_warehouse = nullptr;
    QLineEdit* m_clerk = nullptr;
    DateBox* m_date = nullptr;
    PickListEdit* m_supplier = nullptr;
    DataGrid* m_grid = nullptr;
    RecordTableModel* m_lines = nullptr;
    QLineEdit* m_search = nullptr;
    DataGrid* m_headersGrid = nullptr;
    RecordTableModel* m_headerRows = nullptr;
    DataGrid* m_browseLines = nullptr;
    RecordTableModel* m_browseRows = nullptr;
};
