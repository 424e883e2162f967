#pragma once

#include "forms/FormRecordsQuery.h"
#include "forms/FormWorkflow.h"

#include <QMap>
#include <QWidget>

#include <functional>

class DataGrid;
class DateBox;
class FormLinesGrid;
class LazyQueryModel;
class PickListEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;
class Session;
class TcxxgForm;

// The records tab "项目出版(图)审批单记录": the issued forms of the selected
// node or of the last search, read a page at a time, with their footer from
// the database; the lines of the selected form below; the filter panel whose
// every change searches again; the status menu "送货单操作 &E" and the two
// reprint commands; a double click opens the record window.
class FormRecordsPanel : public QWidget {
    Q_OBJECT
public:
    // Previews a stored form from a template name ("送货单", "出版工程单"); by
    // default the pages the panel prepared from the form's template.
    using PrintStoredForm = std::function<void(const QString& number, const QString& templateName)>;

    explicit FormRecordsPanel(Session& session, QWidget* parent = nullptr);
    ~FormRecordsPanel() override;

    void setPrintStoredForm(PrintStoredForm hook) { m_print = std::move(hook); }

    // The forms of a node (selecting a node in the tree).
    void showNode(const QString& nodeName);
    // All forms (before any node was selected).
    void showAll();
    // The search of the filter panel.
    void search();
    // Typing searches again after this pause (ms); 0 searches at every change
    // at once. Quick typing over a million forms then runs one search, not five.
    void setSearchDelay(int ms);
    // Runs the current list again and keeps the selected form when it is still listed.
    void reload();
    // Runs the current list again when a form was issued, changed or deleted
    // (here or on another workstation) since the list was run: one read of
    // one row. Lines typed into and not written yet keep the list as it is.
    // True when the list was run again.
    bool reloadIfFormsChanged();

    // The date pickers open on today-30 and today; the date boxes stay empty.
    void setDefaultDates(const QDate& today);
    // Fills the five drop-downs (once, when the main window first becomes active).
    void loadPickLists();
    // The display column settings for the lines grid.
    void applyColumnSettings(const QMap<QString, bool>& shown);

    // The selected form's number; empty when the list is empty.
    QString currentNumber() const;
    void selectNumber(const QString& number);

    // Runs one item of "送货单操作 &E" on the selected form.
    void runStatusItem(FormWorkflow::Item item);
    // "送货单打印&P" / "工程单打印&C" of the records tab.
    void reprint(const QString& templateName);
    // The record window on the selected form (modal).
    void openRecordWindow();

    DataGrid* recordsGrid() const { return m_records; }
    LazyQueryModel* recordsModel() const { return m_model; }
    FormLinesGrid* linesGrid() const { return m_lines; }
    QMenu* statusMenu() const { return m_statusMenu; }
    TcxxgForm* recordWindow();
    const FormRecordsQuery& currentQuery() const { return m_query; }

Q_SIGNALS:
    // Forms were changed or deleted (for other views that show them).
    void formsChanged();

private:
    void buildFilters(class QGridLayout* grid);
    void setUpRecordColumns();
    void run(const FormRecordsQuery& query, const QString& keep = {});
    void updateFooter();
    void onCurrentRowChanged(int row);

    Session& m_session;
    FormRecordsQuery m_query;
    PrintStoredForm m_print;
    QLineEdit* m_freeText = nullptr;
    DateBox* m_startDate = nullptr;
    DateBox* m_endDate = nullptr;
    PickListEdit* m_project = nullptr;
    PickListEdit* m_client = nullptr;
    PickListEdit* m_state = nullptr;
    PickListEdit* m_signedBack = nullptr;
    PickListEdit* m_issuedBy = nullptr;
    QLabel* m_dateProblem = nullptr;
    QPushButton* m_statusButton = nullptr;
    QMenu* m_statusMenu = nullptr;
    QTimer* m_searchTimer = nullptr;
    int m_searchDelay = 150;
    DataGrid* m_records = nullptr;
    LazyQueryModel* m_model = nullptr;
    FormLinesGrid* m_lines = nullptr;
    TcxxgForm* m_recordWindow = nullptr;
    qint64 m_formChanges = -1; // the counter of form changes when the list was run
};
