#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// What one report window is: its caption and names, its filter boxes, its
// grid columns, the pieces of its query, its template with the named texts
// set before the preview, and its spreadsheet title. Every report window is
// one such description (see windows/); the window, the print, the export and
// the admin tool's `report` command are the same code for all of them.
//
// Titles and texts are patterns: {Y} and {M} are the year and the month of
// the to-date drop-down (digits, no leading zero), {LB} the text of the
// category box, {KH} the text of the department box.
namespace reports {

enum class Kind {
    Statement, // one row per form, footer sums
    Summary,   // one row per department
    List,      // one row per form, no sums
    Crosstab,  // production method by size
};

struct ReportColumn {
    enum class Type { Text, Money, Integer, Number, Date };
    QString field; // as the query names it
    QString title; // empty: the field name
    Type type = Type::Text;
    bool visible = true;
    // Summed over all rows by the database and shown in the footer, in red.
    bool footerSum = false;
    int width = 90;

    // The value in a query over joined tables (ReportDescription::source):
    // an SQL expression, in which Month(x) stands for the month number of the
    // date x in every dialect. Empty: the column itself; "NULL": a column this
    // report leaves empty.
    QString expression;
    // Text in the footer cell (a caption such as "合计：").
    QString footerText;

    QString shownTitle() const { return title.isEmpty() ? field : title; }
};

// A filter box of a window besides the two dates: a text box with the list of
// a column's distinct values beside it.
struct FilterBox {
    enum class Match {
        AsTyped,  // the text is the LIKE pattern: % and _ only where typed
        Contains, // any part of the value: % + text + %
    };
    QString key;      // customer; also the admin tool's option --customer
    QString caption;  // 客户名称：
    QString editName; // the box's objectName
    QString listName; // the drop-down's objectName
    QString table;    // the pick list: distinct table.column
    QString column;
    QString condition; // the filtered expression: shd.客户名称
    Match match = Match::AsTyped;
};

struct ReportDescription {
    QString className;   // TcbdzdForm
    QString caption;     // 出版对账单; also the name the admin tool takes
    QString printButton; // 打印出版对账单&P
    Kind kind = Kind::Statement;

    // Filter boxes besides the two dates.
    bool categoryBox = true;
    // The category box filters the rows (otherwise it only enters the titles).
    bool categoryFilters = true;
    // The category used when the box is empty; also the fixed category of a
    // window whose box does not filter. Empty: no category condition at all.
    QString defaultCategory;
    bool departmentBox = false;
    // Further boxes of the window, in order, and the keys of those this report
    // filters by (a box that is empty filters nothing).
    QList<FilterBox> boxes;
    QStringList filters;
    QString fromCaption = QStringLiteral("日期  从：");
    // Whether the window shows the two date boxes at all.
    bool dateBoxes = true;
    // A condition every row meets, whatever the boxes hold (empty: none).
    QString condition;
    // The date the period compares; whether this report uses the period.
    QString dateColumn = QStringLiteral("日期2");
    bool usesDates = true;
    // Boxes that must hold text, else `requiredWarning` shows and nothing is
    // run (the grid keeps its rows): the dates (both) and boxes by key.
    bool datesRequired = false;
    QStringList required;
    QString requiredWarning;

    // A query over joined tables: the FROM text; the rows are then read from
    // a subquery of the columns' expressions over it, filtered inside, and
    // grouped by `sourceGroupBy` when set.
    QString source;
    QString sourceGroupBy;

    // Grid and query.
    QString gridName;    // cbdzdgrid
    QString datasetName; // cbdzdbdst: the data band reads the rows by this name
    QList<ReportColumn> columns;
    // Further columns the template may read that the grid does not show.
    QStringList templateOnlyFields;
    QString groupBy;                   // GROUP BY fields (summary)
    QStringList aggregates;            // "Count(送货单号) AS 送货单张数" for a summary
    QList<QPair<QString, bool>> order; // (column, descending)
    QString keyColumn;                 // unique per row; breaks ties of the order
    bool titleSort = false;            // a title click sorts: first descending, then alternating
    bool emptyFooter = false;          // a footer row without sums under the grid
    bool shadeRows = false;            // every second row tinted

    // A window of several reports: its title (empty: the caption), the
    // button that opens the menu of its reports (each a description, run
    // when chosen), and the report its print button prints.
    QString windowTitle;
    QString hint; // a line above the boxes telling how to use them
    // Without a menu button, each report of the menu is a button of its own
    // (chooseButton, named chooseButtonName) that runs it.
    QString menuButton;
    const QList<const ReportDescription*>& (*menu)() = nullptr;
    QString chooseButton;
    QString chooseButtonName;
    // Whether the window has "确定 &T" (a window of list buttons has none).
    bool runButton = true;
    const ReportDescription& (*printReport)() = nullptr;
    QString sheetButton = QStringLiteral("导出Excel");
    // Whether the export runs the query first, or copies the grid as shown.
    bool exportRunsQuery = true;
    // Whether the window opens listing every row, before any filter is typed.
    bool listsOnOpen = false;

    // Print.
    QString templateName; // 出版对账单.fr3
    // Named text objects of the template, set in this order: (object, pattern).
    QList<QPair<QString, QString>> texts;

    // Export.
    QString sheetTitle;  // pattern
    int titleColumn = 3; // one-based: C1
    int titleRow = 1;

    const FilterBox* box(const QString& key) const
    {
        for (const FilterBox& b : boxes)
            if (b.key == key)
                return &b;
        return nullptr;
    }
    const ReportColumn* column(const QString& field) const
    {
        for (const ReportColumn& c : columns)
            if (c.field == field)
                return &c;
        return nullptr;
    }
};

// Every report window, in the order of the report menu.
const QList<const ReportDescription*>& allReports();
// Every report that runs by name: those of the windows above, then each
// report of the windows with a report menu and their prints.
const QList<const ReportDescription*>& namedReports();
// By caption (出版对账单) or by window class (TcbdzdForm; the first report of
// a window with a menu); nullptr when none.
const ReportDescription* findReport(const QString& captionOrClass);

} // namespace reports
