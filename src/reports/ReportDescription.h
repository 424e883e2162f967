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
    enum class Type { Text, Money, Integer, Date };
    QString field; // as the query names it
    QString title; // empty: the field name
    Type type = Type::Text;
    bool visible = true;
    // Summed over all rows by the database and shown in the footer, in red.
    bool footerSum = false;
    int width = 90;

    QString shownTitle() const { return title.isEmpty() ? field : title; }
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

    // Print.
    QString templateName; // 出版对账单.fr3
    // Named text objects of the template, set in this order: (object, pattern).
    QList<QPair<QString, QString>> texts;

    // Export.
    QString sheetTitle;  // pattern
    int titleColumn = 3; // one-based: C1
    int titleRow = 1;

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
// By caption (出版对账单) or by window class (TcbdzdForm); nullptr when none.
const ReportDescription* findReport(const QString& captionOrClass);

} // namespace reports
