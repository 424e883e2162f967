/*
 * Drives the report windows on the fixture deliveries through their widgets: the delivery window
 * with its boxes, report menu, grid, print and export, and the profit window. Tests reach widgets
 * by object name and read the grid through DataGrid and columnValues. They read dialogs, previews
 * and exported workbooks through the scripted dialogs in TestEnv, and find an export's path in the
 * dialog of kind "document". The last case opens both windows modally from the main form's menu
 * after a login.
 */
#include "StatisticsFixture.h"
#include "common/GridTesting.h"
#include "common/WorkbookRows.h"

#include "app/widgets/TForm1.h"
#include "reports/widgets/ReportWindow.h"
#include "reports/windows/Windows.h"
#include "spreadsheet/SheetReader.h"
#include "ui/DataGrid.h"
#include "ui/PickListEdit.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace reports;
using namespace statisticsfixture;

namespace {

// The visible columns' titles.
QStringList titles(DataGrid* grid)
{
    QStringList out;
    for (const QString& f : grid->visibleFields())
        out << (grid->column(f)->title.isEmpty() ? f : grid->column(f)->title);
    return out;
}

void activate(QWidget& w)
{
    // Popups and keyboard shortcuts need an active window, so the test waits until the window
    // becomes active.
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
}

QAction* menuItem(ReportWindow& w, const QString& caption)
{
    for (QAction* a : w.reportMenu()->actions())
        if (a->text() == caption)
            return a;
    // A missing caption ends the run, since the callers dereference the returned action.
    qFatal("no report %s", qPrintable(caption));
}

QString exportedFile(ScriptedDialogs& dialogs)
{
    // The first "document" dialog carries the exported file's path. An empty string comes back
    // when no export happened.
    for (const ScriptedDialogs::Shown& s : dialogs.shown)
        if (s.kind == u"document"_s)
            return s.text;
    return {};
}

} // namespace

class TestStatisticsWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The six boxes, the report menu with the eight reports; choosing one runs it.
    void reportMenuChoosesAndRuns()
    {
        TestEnv env;
        addDeliveries(env);
        ReportWindow w(env.session(), *findReport(u"Ttj_Form"_s));
        QCOMPARE(w.windowTitle(), u"送货统计报表"_s);
        for (const char* box : {"fedit", "tedit", "khedit", "cpedit", "ywedit", "hpedit"})
            QVERIFY2(child<QLineEdit>(w, box)->isVisibleTo(&w), box);
        QCOMPARE(child<QPushButton>(w, "xzbb")->text(), u"选择报表&T"_s);
        QStringList items;
        for (QAction* a : w.reportMenu()->actions())
            items << a->text();
        QCOMPARE(items.size(), 8);
        QCOMPARE(items.first(), u"送货对账单"_s);
        child<QLineEdit>(w, "khedit")->setText(u"华%"_s);
        // 华% covers 华 with 82 and 华南 with 40, hence the 122.00 footer.
        menuItem(w, u"送货统计报表(客户)"_s)->trigger();
        auto* grid = child<DataGrid>(w, "tjgrid");
        QCOMPARE(titles(grid), (QStringList{u"客户名称"_s, u"金额"_s}));
        QCOMPARE(columnValues(grid, u"客户名称"_s), (QStringList{u"华"_s, u"华南"_s}));
        QCOMPARE(grid->footerText(u"金额"_s), u"122.00"_s);
        QCOMPARE(grid->footerText(u"客户名称"_s), u"合计："_s);
        child<QLineEdit>(w, "cpedit")->setText(u"粤A1"_s);
        menuItem(w, u"送货统计报表(车牌)"_s)->trigger();
        QCOMPARE(titles(grid), (QStringList{u"送货车牌"_s, u"金额"_s}));
        // The grouped reports keep the key in the field 客户名称, so the vehicle comes back from it
        // under the title 送货车牌.
        QCOMPARE(columnValues(grid, u"客户名称"_s), (QStringList{u"粤A1"_s}));
        // Neither report run raised a dialog.
        QVERIFY(env.dialogs().texts().isEmpty());
    }

    // Each box's drop-down offers its column's distinct values; a choice fills the box.
    void dropDownsOfferTheirColumns_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QStringList>("values");
        QTest::newRow("customer") << u"Ttj_Form"_s << u"khedit"_s << QStringList{u"东方"_s, u"华"_s, u"华南"_s};
        QTest::newRow("vehicle") << u"Ttj_Form"_s << u"cpedit"_s << QStringList{u"粤A1"_s, u"粤B2"_s};
        QTest::newRow("product") << u"Ttj_Form"_s << u"hpedit"_s << QStringList{u"墨"_s, u"纸"_s, u"胶"_s, u"胶带"_s};
        QTest::newRow("status") << u"Tlrform"_s << u"ztedit"_s
                                << QStringList{u"已打印"_s, u"已收款"_s, u"收款中"_s, u"未打印"_s};
    }
    void dropDownsOfferTheirColumns()
    {
        QFETCH(QString, window);
        QFETCH(QString, box);
        QFETCH(QStringList, values);
        TestEnv env;
        addDeliveries(env);
        ReportWindow w(env.session(), *findReport(window));
        activate(w);
        auto* edit = w.findChild<PickListEdit*>(box);
        QVERIFY(edit);
        edit->showPopup();
        QStringList got;
        for (int i = 0; i < edit->popupList()->count(); ++i)
            got << edit->popupList()->item(i)->text();
        // The popup's order is not checked, so both lists are sorted before comparing.
        got.sort();
        values.sort();
        QCOMPARE(got, values);
        edit->choose(values.last());
        QCOMPARE(edit->text(), values.last());
    }

    // A required box left empty: the warning, the grid as it was; the export
    // then copies the rows the grid still holds.
    void requiredBoxKeepsTheGrid()
    {
        TestEnv env;
        addDeliveries(env);
        ReportWindow w(env.session(), *findReport(u"Ttj_Form"_s));
        child<QLineEdit>(w, "khedit")->setText(u"华南"_s);
        // runQuery runs the report already chosen, the statement, for 华南.
        QVERIFY(w.runQuery());
        auto* grid = child<DataGrid>(w, "tjgrid");
        QCOMPARE(columnValues(grid, u"送货单号"_s), (QStringList{u"A2"_s, u"A3"_s}));
        QCOMPARE(grid->footerText(u"金额"_s), u"40.00"_s);
        const QStringList shown = titles(grid);
        QVERIFY(!shown.contains(u"月份"_s));
        // The vehicle box is empty, so this report must warn and leave the grid alone.
        menuItem(w, u"送货统计报表(车牌)"_s)->trigger();
        QCOMPARE(env.dialogs().shown.size(), 1);
        QCOMPARE(env.dialogs().last()->title, u"信息"_s);
        QCOMPARE(env.dialogs().last()->text, u"送货车牌不能为空!"_s);
        QCOMPARE(env.dialogs().last()->icon, DialogService::Icon::Exclamation);
        QCOMPARE(columnValues(grid, u"送货单号"_s), (QStringList{u"A2"_s, u"A3"_s}));
        QCOMPARE(titles(grid), shown);
        // The menu choice is recorded even though the query was refused.
        QCOMPARE(w.chosenReport().caption, u"送货统计报表(车牌)"_s);

        env.dialogs().clear();
        // The export raises the same warning first, then writes the rows still held: the title,
        // the headers and A2 and A3, making 4 rows.
        QVERIFY(w.exportSheet());
        QCOMPARE(env.dialogs().shown.first().text, u"送货车牌不能为空!"_s);
        const QList<QStringList> rows = workbookRows(exportedFile(env.dialogs()));
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[1], shown);
        QCOMPARE(rows[2].mid(0, 3), (QStringList{u"2010/1/10"_s, u"A2"_s, u"华南"_s}));
        QCOMPARE(rows[3].mid(0, 3), (QStringList{u"2010/2/20"_s, u"A3"_s, u"华南"_s}));
    }

    // The export of a report: its name as the title, its visible columns.
    void exportTitledByTheReport()
    {
        TestEnv env;
        addDeliveries(env);
        ReportWindow w(env.session(), *findReport(u"Ttj_Form"_s));
        child<QLineEdit>(w, "fedit")->setText(u"2009/12/1"_s);
        child<QLineEdit>(w, "tedit")->setText(u"2010/2/28"_s);
        menuItem(w, u"送货统计报表(月份)"_s)->trigger();
        QVERIFY(w.exportSheet());
        const QList<QStringList> rows = workbookRows(exportedFile(env.dialogs()));
        // The title sits in the third cell. February's empty amount is dropped as a trailing cell.
        QCOMPARE(rows.value(0), (QStringList{QString(), QString(), u"送货统计报表(月份)"_s}));
        QCOMPARE(rows.mid(1),
                 (QList<QStringList>{{u"月份"_s, u"金额"_s}, {u"1"_s, u"47.00"_s}, {u"2"_s}, {u"12"_s, u"82.00"_s}}));
    }

    // The statement print: dzd.fr3 with the rows under dzdbdst; "确定 &T"
    // then runs the report chosen from the menu again.
    void statementPrintThenRunAgain()
    {
        TestEnv env;
        addDeliveries(env);
        ReportWindow w(env.session(), *findReport(u"Ttj_Form"_s));
        activate(w);
        child<QLineEdit>(w, "fedit")->setText(u"2009/12/1"_s);
        child<QLineEdit>(w, "tedit")->setText(u"2010/2/28"_s);
        child<QLineEdit>(w, "khedit")->setText(u"华%"_s);
        menuItem(w, u"送货统计报表(客户、月份)"_s)->trigger();
        auto* grid = child<DataGrid>(w, "tjgrid");
        QCOMPARE(grid->rowCount(), 3);
        // BitBtn5 prints the statement. The print writes dzd.fr3 into the environment's directory,
        // switches the description to 对账单 and fills the grid with its rows. The 122.00 is 82 + 40.
        QTest::mouseClick(child<QPushButton>(w, "BitBtn5"), Qt::LeftButton);
        QCOMPARE(env.dialogs().previews.size(), 1);
        QVERIFY(QFileInfo::exists(QDir(env.dir()).filePath(u"dzd.fr3"_s)));
        QCOMPARE(w.description().caption, u"对账单"_s);
        QCOMPARE(columnValues(grid, u"送货单号"_s), (QStringList{u"A1"_s, u"A1"_s, u"A2"_s, u"A3"_s}));
        QString text;
        for (const auto& page : env.dialogs().previews.first().pages)
            for (const auto& p : page.items)
                text += p.text;
        QVERIFY2(text.contains(u"送货对账单"_s) && text.contains(u"华南"_s) && text.contains(u"122.00"_s),
                 qPrintable(text));
        // tbtn runs the menu's choice again. Its months read 12, 1, 2 because 华's December comes
        // before 华南's January and February.
        QTest::mouseClick(child<QPushButton>(w, "tbtn"), Qt::LeftButton);
        QCOMPARE(w.description().caption, u"送货统计报表(客户、月份)"_s);
        QCOMPARE(columnValues(grid, u"月份"_s), (QStringList{u"12"_s, u"1"_s, u"2"_s}));
    }

    // The profit list: shaded rows, the sums of 数量 and 利润, an export of
    // the rows as shown and a message before the first query.
    void profitWindow()
    {
        TestEnv env;
        addDeliveries(env);
        ReportWindow w(env.session(), *findReport(u"Tlrform"_s));
        activate(w);
        for (const char* box : {"fedit", "tedit", "khedit", "cpedit", "ztedit", "ywedit"})
            QVERIFY2(child<QLineEdit>(w, box)->isVisibleTo(&w), box);
        QCOMPARE(child<QLabel>(w, "hint")->text(),
                 u"不选择条件则查询所有出货利润，查询条件可以按要求增减，不要的查询条件清空即可。"_s);
        auto* grid = child<DataGrid>(w, "lrgrid");
        QVERIFY(grid->alternateRowColor().isValid());
        QCOMPARE(child<QPushButton>(w, "BitBtn2")->text(), u"导出 &Excel"_s);
        QVERIFY(!w.findChild<QPushButton*>(u"BitBtn5"_s));
        // Before any query the export is refused with a message and writes nothing.
        QVERIFY(!w.exportSheet());
        QCOMPARE(env.dialogs().texts(), QStringList{u"还没有查询，没有可导出的数据。请先按“确定”查询。"_s});
        env.dialogs().clear();
        child<QLineEdit>(w, "ztedit")->setText(u"收"_s);
        // Alt+T goes to the focused widget, or to the window when none has focus, to reach the 确定
        // &T shortcut.
        QTest::keyClick(w.focusWidget() ? w.focusWidget() : &w, Qt::Key_T, Qt::AltModifier);
        // The query may finish after the key event, so the check retries until four rows appear.
        QTRY_COMPARE(grid->rowCount(), 4);
        // The rows are A4, A1 P1, A1 P2 and A3. The quantity sum is 3 + 10 + 2 = 15 and the profit
        // sum is 22 + 4 = 26.
        QCOMPARE(columnValues(grid, u"利润"_s), (QStringList{QString(), u"22.00"_s, u"4.00"_s, QString()}));
        QCOMPARE(grid->footerText(u"数量"_s), u"15"_s);
        QCOMPARE(grid->footerText(u"利润"_s), u"26.00"_s);
        QCOMPARE(grid->footerText(u"名称"_s), u"合计:"_s);
        QVERIFY(w.exportSheet());
        const QList<QStringList> rows = workbookRows(exportedFile(env.dialogs()));
        QCOMPARE(rows.value(0), (QStringList{QString(), QString(), u"利润统计"_s}));
        QCOMPARE(rows.value(1),
                 (QStringList{u"日期"_s, u"送货单号"_s, u"客户名称"_s, u"送货车牌"_s, u"业务员"_s, u"状态"_s,
                              u"商品编号"_s, u"名称"_s, u"数量"_s, u"售价"_s, u"折扣%"_s, u"进价"_s, u"利润"_s}));
        // The workbook holds the title, the headers and four rows. Row 3 is A1 P1, with a profit
        // of 22.00.
        QCOMPARE(rows.size(), 6);
        QCOMPARE(rows.value(3).last(), u"22.00"_s);
    }

    // The statistics menu's last entries open the two windows.
    void mainMenuOpensBothWindows()
    {
        TestEnv env;
        env.loginAs();
        TForm1 form(env.session());
        form.applyRights();
        for (const auto& [id, title] : {std::pair{u"Ttj_Form"_s, u"送货统计报表"_s}, {u"Tlrform"_s, u"利润统计"_s}}) {
            QAction* item = form.menuAction(id);
            QVERIFY(item && item->isEnabled());
            bool seen = false;
            // The window runs modally, so trigger() blocks. This zero-delay timer fires inside the
            // modal loop to inspect the window.
            QTimer::singleShot(0, this, [&] {
                QWidget* modal = QApplication::activeModalWidget();
                QVERIFY(modal);
                seen = true;
                QCOMPARE(modal->objectName(), id);
                QCOMPARE(modal->windowTitle(), title);
                // The test relies on BitBtn4 ending the modal loop so that trigger() returns.
                QTest::mouseClick(child<QPushButton>(*modal, "BitBtn4"), Qt::LeftButton);
            });
            item->trigger();
            // seen proves the timer ran while the window was up, not after it closed.
            QVERIFY(seen);
        }
    }
};

QTEST_MAIN(TestStatisticsWindows)
#include "test_statistics_windows.moc"
