#pragma once

#include "reports/ReportQuery.h"

#include <QDialog>

#include <optional>

class CalendarButton;
class DataGrid;
class LazyQueryModel;
class PickListEdit;
class QLineEdit;
class QMenu;
class QPushButton;
class RecordTableModel;
class Session;

namespace reports {

// A report window built from its description: the filter boxes (the two
// date boxes with their drop-downs, the category and department boxes with
// their lists), the four buttons, and the grid of the query's rows with its
// footer sums from the database. Every button that touches data runs the
// query first, so that the grid, the print and the spreadsheet show the
// same rows. Each time the window becomes the program's active window (shown,
// or back from a preview or dialog) the drop-downs go to today−30 and today;
// the date boxes are never touched by that.
class ReportWindow : public QDialog {
    Q_OBJECT
public:
    ReportWindow(Session& session, const ReportDescription& description, QWidget* parent = nullptr);
    ~ReportWindow() override;

    // The report the grid shows; the report chosen from the report menu.
    const ReportDescription& description() const { return *m_description; }
    const ReportDescription& chosenReport() const { return *m_chosen; }
    // A report of the window's menu: chosen (from the main window's menu,
    // not run) or chosen and run (from the window's own report menu).
    void setChosenReport(const ReportDescription& description);
    bool chooseReport(const ReportDescription& description);
    QMenu* reportMenu() const { return m_menu; }
    // Shows the window modally and maximized.
    int execMaximized();

    // "确定 &T": runs the chosen report. False (after a message) when a date
    // box is no date or the database refused the query (the grid is then
    // empty), or a required box is empty (the grid keeps its rows).
    bool runQuery();
    // The print button: query, template, texts, preview.
    bool print();
    // "导出Excel": query, workbook, opened with the spreadsheet application.
    bool exportSheet();

    // The boxes as they stand.
    ReportFilter filter() const;
    DataGrid* grid() const { return m_grid; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void buildUi();
    bool run(const ReportDescription& description);
    void applyColumns(const ReportDescription& description);
    void onActivated();
    void clearRows();
    void showCrosstab(const Crosstab& table);
    void updateFooter();

    Session& m_session;
    const ReportDescription* m_description;
    const ReportDescription* m_chosen;
    bool m_lastRunMissingInput = false;
    QMenu* m_menu = nullptr;
    QMap<QString, PickListEdit*> m_boxes;
    std::optional<ReportQuery> m_query;
    QLineEdit* m_fedit = nullptr;
    QLineEdit* m_tedit = nullptr;
    CalendarButton* m_fd = nullptr;
    CalendarButton* m_td = nullptr;
    PickListEdit* m_lbedit = nullptr;
    PickListEdit* m_khedit = nullptr;
    DataGrid* m_grid = nullptr;
    LazyQueryModel* m_model = nullptr;
    RecordTableModel* m_table = nullptr;
    // The program was left for another application: coming back does not count.
    bool m_leftProgram = false;
};

} // namespace reports
