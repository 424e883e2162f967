/*
 * Tests the report windows with a TestEnv that fixes today's date and records dialogs and
 * previews. It checks which filter boxes, buttons and grid each report gets, and how the date
 * drop-downs and date boxes behave when a window is activated. It also covers running a query by
 * Alt+T or runQuery, footer sums, header-click sorting, crosstab columns that depend on the data,
 * a print that stops on a bad date, and the main form's menu. Each test builds its own TestEnv and
 * ReportWindow, adds forms through reportsfixture when it needs rows, and finds widgets by object
 * name.
 */
#include "ReportsFixture.h"
#include "common/GridTesting.h"

#include "app/widgets/TForm1.h"
#include "models/LazyQueryModel.h"
#include "reports/ReportDescription.h"
#include "reports/widgets/ReportWindow.h"
#include "ui/CalendarButton.h"
#include "ui/DataGrid.h"
#include "ui/PickListEdit.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace reports;

namespace {

// Shows and activates the window, then waits until the window system reports it active; a failed
// wait records the failure but returns only from this helper, so the caller keeps running.
void activate(QWidget& w)
{
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
}

} // namespace

class TestReportWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Activation sets the drop-downs, never the boxes; a pick writes its box;
    // the titles' year and month follow td, not the typed to-date.
    void activationSetsTheDropDownsOnly()
    {
        // Today is 2024/5/20 in this environment, and both drop-downs below get their dates from
        // it.
        TestEnv env(QDate(2024, 5, 20));
        ReportWindow w(env.session(), *findReport(u"出版对账单"_s));
        activate(w);
        auto* fd = child<CalendarButton>(w, "fd");
        auto* td = child<CalendarButton>(w, "td");
        auto* fedit = child<QLineEdit>(w, "fedit");
        auto* tedit = child<QLineEdit>(w, "tedit");
        // fd starts one month before td: 2024/5/20 gives 2024/4/20.
        QCOMPARE(fd->date(), QDate(2024, 4, 20));
        QCOMPARE(td->date(), QDate(2024, 5, 20));
        // Both boxes stay empty after activation even though the drop-downs hold dates.
        QVERIFY(fedit->text().isEmpty());
        QVERIFY(tedit->text().isEmpty());

        // Emitting the calendar's clicked signal stands for a pick in the popup; the date lands in
        // tedit as year/month/day without leading zeros.
        Q_EMIT td->calendar()->clicked(QDate(2024, 3, 31));
        QCOMPARE(tedit->text(), u"2024/3/31"_s);
        // Typing another date into the box afterwards must not move the titles: titleDate stays at
        // the picked 2024/3/31.
        tedit->setText(u"2023/12/31"_s);
        QCOMPARE(w.filter().titleDate, QDate(2024, 3, 31));

        // Back from another window of the program: td is today again, the box keeps its text.
        env.clock().set(QDateTime(QDate(2024, 6, 2), QTime(9, 0)));
        // A second top-level window takes the activation away, so activating w again runs its
        // activation handling once more.
        QWidget other;
        activate(other);
        activate(w);
        // td follows the clock, now moved to 2024/6/2, while the typed 2023/12/31 stays in tedit
        // and titleDate follows td.
        QCOMPARE(td->date(), QDate(2024, 6, 2));
        QCOMPARE(tedit->text(), u"2023/12/31"_s);
        QCOMPARE(w.filter().titleDate, QDate(2024, 6, 2));
    }

    // One row per report: the window title, whether the lbedit and khedit pick lists exist, the
    // print button's text and the grid's object name.
    void boxesOfEachWindow_data()
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<bool>("category");
        QTest::addColumn<bool>("department");
        QTest::addColumn<QString>("printButton");
        QTest::addColumn<QString>("grid");
        QTest::newRow("statement") << u"出版对账单"_s << true << true << u"打印出版对账单&P"_s << u"cbdzdgrid"_s;
        QTest::newRow("summary") << u"出图汇总表"_s << true << false << u"打印出图汇总表&P"_s << u"cthzgrid"_s;
        QTest::newRow("project statistics")
            << u"项目出版统计表"_s << true << false << u"打印项目统计表&P"_s << u"cbgrid"_s;
        QTest::newRow("archive") << u"校审单归档"_s << false << false << u"打印校审单&P"_s << u"xsdgrid"_s;
        QTest::newRow("crosstab") << u"分类统计表"_s << false << false << u"打印项目统计表&P"_s << u"fltjgrid"_s;
    }
    void boxesOfEachWindow()
    {
        QFETCH(QString, report);
        QFETCH(bool, category);
        QFETCH(bool, department);
        QFETCH(QString, printButton);
        QFETCH(QString, grid);
        TestEnv env;
        ReportWindow w(env.session(), *findReport(report));
        QCOMPARE(w.windowTitle(), report);
        // findChild is used because a missing pick list is an expected case, and nullptr compares
        // equal to false.
        QCOMPARE(w.findChild<PickListEdit*>(u"lbedit"_s) != nullptr, category);
        QCOMPARE(w.findChild<PickListEdit*>(u"khedit"_s) != nullptr, department);
        // Button texts carry their & mnemonics; the print text differs by report, and the crosstab
        // shares the project statistics text.
        QCOMPARE(child<QPushButton>(w, "BitBtn5")->text(), printButton);
        QCOMPARE(child<QPushButton>(w, "tbtn")->text(), u"确定 &T"_s);
        QCOMPARE(child<QPushButton>(w, "BitBtn2")->text(), u"导出Excel"_s);
        QCOMPARE(child<QPushButton>(w, "BitBtn4")->text(), u"关闭 &X"_s);
        QVERIFY(w.findChild<DataGrid*>(grid));
    }

    // Alt+T runs the query; the footer's sum comes from the database, in red.
    void runByKeyboardWithFooterSum()
    {
        TestEnv env;
        reportsfixture::addForms(env);
        ReportWindow w(env.session(), *findReport(u"出版对账单"_s));
        activate(w);
        // Narrows the query through khedit with a pattern ending in %, which leaves three forms.
        child<QLineEdit>(w, "khedit")->setText(u"设计%"_s);
        // The key goes to the focused widget when there is one, else to the window; Alt+T matches
        // the &T mnemonic of tbtn.
        QTest::keyClick(w.focusWidget() ? w.focusWidget() : &w, Qt::Key_T, Qt::AltModifier);
        auto* grid = child<DataGrid>(w, "cbdzdgrid");
        // A mnemonic presses its button with a short animation.
        QTRY_COMPARE(grid->rowCount(), 3);
        QCOMPARE(columnValues(grid, u"送货单号"_s),
                 (QStringList{u"20240500001"_s, u"20240500002"_s, u"20240600001"_s}));
        // The footer shows the sum with two decimals, 130.00, and the column's title differs from
        // its field name.
        QCOMPARE(grid->footerText(u"总金额"_s), u"130.00"_s);
        QCOMPARE(grid->column(u"总金额"_s)->footerColor, QColor(Qt::red));
        QCOMPARE(grid->column(u"总金额"_s)->title, u"金额"_s);
        // No recorded dialog means the query ran without any message.
        QVERIFY(env.dialogs().texts().isEmpty());
    }

    // A summary's footer: the forms and the amount over every department.
    void summaryFooterSums()
    {
        TestEnv env;
        reportsfixture::addForms(env);
        ReportWindow w(env.session(), *findReport(u"出版汇总表"_s));
        // runQuery works without showing the window and returns whether the query succeeded.
        QVERIFY(w.runQuery());
        auto* grid = child<DataGrid>(w, "cbhzgrid");
        // The rows come back as an empty department followed by the two named ones.
        QCOMPARE(columnValues(grid, u"部门"_s), (QStringList{QString(), u"设计一所"_s, u"设计二所"_s}));
        // The footers count four forms and 135.00 in all, over every row of the grid.
        QCOMPARE(grid->footerText(u"送货单张数"_s), u"4"_s);
        QCOMPARE(grid->footerText(u"合计金额"_s), u"135.00"_s);
    }

    // A date box that is no date: a message naming the box, an empty grid, no print.
    void dateThatIsNoDateStopsPrint()
    {
        TestEnv env;
        reportsfixture::addForms(env);
        ReportWindow w(env.session(), *findReport(u"出版对账单"_s));
        // The grid is filled first, so the zero row count after the failed print shows that the
        // print emptied it.
        QVERIFY(w.runQuery());
        child<QLineEdit>(w, "fedit")->setText(u"2024/5/1"_s);
        child<QLineEdit>(w, "tedit")->setText(u"5月底"_s);
        // print returns false when a date box does not parse, and no preview follows.
        QVERIFY(!w.print());
        QCOMPARE(env.dialogs().texts().size(), 1);
        // Exactly one message, naming the box by its label “到” and quoting the text that failed.
        QVERIFY(env.dialogs().texts().first().contains(u"“到”中的“5月底”不是日期"_s));
        QCOMPARE(child<DataGrid>(w, "cbdzdgrid")->rowCount(), 0);
        QVERIFY(env.dialogs().previews.isEmpty());
    }

    // An empty result is no error: the preview shows the template without rows.
    void printPreviewsAlsoAnEmptyResult()
    {
        TestEnv env;
        reportsfixture::addForms(env);
        ReportWindow w(env.session(), *findReport(u"出图汇总表"_s));
        // A January 2020 range, which the test expects to match no form.
        child<QLineEdit>(w, "fedit")->setText(u"2020/1/1"_s);
        child<QLineEdit>(w, "tedit")->setText(u"2020/1/31"_s);
        // Clicking print with no query run before it must still preview once; on failure the
        // recorded dialog texts explain why.
        QTest::mouseClick(child<QPushButton>(w, "BitBtn5"), Qt::LeftButton);
        QVERIFY2(env.dialogs().previews.size() == 1, qPrintable(env.dialogs().texts().join(u'\n')));
        QCOMPARE(env.dialogs().previews.first().title, u"出图汇总表"_s);
        QVERIFY(env.dialogs().texts().isEmpty());
    }

    // Title clicks: nothing → down → up → down; the first click sorts descending,
    // and another column's click clears the marker of the first.
    void titleClickSortMarkers()
    {
        TestEnv env;
        reportsfixture::addForms(env);
        ReportWindow w(env.session(), *findReport(u"项目出版统计表"_s));
        QVERIFY(w.runQuery());
        auto* grid = child<DataGrid>(w, "cbgrid");
        QHeaderView* header = grid->view()->horizontalHeader();
        // modelColumn gives the header section of a field, which is what sectionClicked takes.
        const int name = grid->modelColumn(u"工程名称"_s);
        const int date = grid->modelColumn(u"日期"_s);
        // asc is the order the query itself returns, which sorting by name ascending also gives.
        const QStringList asc{u"工程051"_s, u"工程052"_s, u"工程053"_s, u"工程061"_s};
        QStringList desc = asc;
        std::reverse(desc.begin(), desc.end());
        struct Step {
            int section;
            Qt::SortOrder marker;
            QString field;
            QStringList rows;
        };
        const QStringList datesDesc{u"2024年06月01日"_s, u"2024年05月31日"_s, u"2024年05月15日"_s, u"2024年05月01日"_s};
        // Traced: name descends, then ascends; a click on date starts that column descending; back
        // on name the order starts descending again rather than where name was left, then
        // alternates.
        const Step steps[] = {
            {name, Qt::DescendingOrder, u"工程名称"_s, desc},  {name, Qt::AscendingOrder, u"工程名称"_s, asc},
            {date, Qt::DescendingOrder, u"日期"_s, datesDesc}, {name, Qt::DescendingOrder, u"工程名称"_s, desc},
            {name, Qt::AscendingOrder, u"工程名称"_s, asc},    {name, Qt::DescendingOrder, u"工程名称"_s, desc}};
        for (const Step& s : steps) {
            // Emitting sectionClicked stands for a click on the header title.
            Q_EMIT header->sectionClicked(s.section);
            QCOMPARE(header->sortIndicatorSection(), s.section);
            QCOMPARE(header->sortIndicatorOrder(), s.marker);
            QCOMPARE(columnValues(grid, s.field), s.rows);
        }
        // Running the query again returns to its own order.
        QVERIFY(w.runQuery());
        QCOMPARE(columnValues(grid, u"工程名称"_s), asc);
        // The 完成日期 column exists in the grid but stays hidden.
        QVERIFY(!grid->column(u"完成日期"_s)->visible);
    }

    void crosstabColumnsFollowTheData()
    {
        TestEnv env;
        reportsfixture::addForms(env);
        ReportWindow w(env.session(), *findReport(u"分类统计表"_s));
        // May 2024 holds forms, so the crosstab gains one column for each value found, A0, A1 and
        // A3, after the fixed 制作方式 column.
        child<QLineEdit>(w, "fedit")->setText(u"2024/5/1"_s);
        child<QLineEdit>(w, "tedit")->setText(u"2024/5/31"_s);
        QVERIFY(w.runQuery());
        auto* grid = child<DataGrid>(w, "fltjgrid");
        QCOMPARE(grid->visibleFields(), (QStringList{u"制作方式"_s, u"A0"_s, u"A1"_s, u"A3"_s}));
        QCOMPARE(grid->rowCount(), 3);
        // A month without forms leaves only the fixed column and no rows, so the columns from the
        // earlier run must be dropped.
        child<QLineEdit>(w, "fedit")->setText(u"2023/1/1"_s);
        child<QLineEdit>(w, "tedit")->setText(u"2023/1/31"_s);
        QVERIFY(w.runQuery());
        QCOMPARE(grid->visibleFields(), QStringList{u"制作方式"_s});
        QCOMPARE(grid->rowCount(), 0);
    }

    // The report menu opens each window modally and maximized.
    void menuOpensWindowsMaximizedAndModal()
    {
        TestEnv env;
        // applyRights enables menu items by the logged-in user's rights; every report's item must
        // end up enabled.
        env.loginAs();
        TForm1 form(env.session());
        form.applyRights();
        for (const ReportDescription* description : allReports()) {
            // Each report is found in the menu by its class name, and the item's text must equal
            // the report's caption.
            QAction* item = form.menuAction(description->className);
            QVERIFY2(item && item->isEnabled(), qPrintable(description->className));
            QCOMPARE(item->text(), description->caption);
            bool seen = false;
            // trigger opens the window modally and blocks in its event loop, so this zero-delay
            // timer runs inside that loop; it checks the modal window and clicks BitBtn4 to close
            // it, which lets trigger return.
            QTimer::singleShot(0, this, [&] {
                QWidget* modal = QApplication::activeModalWidget();
                QVERIFY(modal);
                seen = true;
                QCOMPARE(modal->objectName(), description->className);
                QVERIFY(modal->windowState() & Qt::WindowMaximized);
                QTest::mouseClick(child<QPushButton>(*modal, "BitBtn4"), Qt::LeftButton);
            });
            item->trigger();
            // seen proves the timer ran while a modal window was up; a QVERIFY failing inside the
            // lambda returns only from the lambda.
            QVERIFY(seen);
        }
    }
};

// QTEST_MAIN creates a full QApplication, which the windows and their activation need.
QTEST_MAIN(TestReportWindows)
#include "test_report_windows.moc"
