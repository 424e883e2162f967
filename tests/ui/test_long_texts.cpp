// Texts longer than their place: cut-off cells and tree items show their whole
// text as a tooltip; read-only fields stay enabled, so their text can be
// scrolled and copied, but cannot be changed through their buttons or lists.

#include "common/TestSupport.h"
#include "models/RecordTableModel.h"
#include "orders/widgets/ProjectTreePanel.h"
#include "ui/DataGrid.h"
#include "ui/DateBox.h"
#include "ui/LongTexts.h"
#include "ui/PickListEdit.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QHelpEvent>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>

namespace {

const QString kLong = QStringLiteral("江北新区市政道路及综合管廊一期工程施工图设计第三标段");

// The tooltip the view shows when the mouse rests on the middle of a
// rectangle; empty when it shows none (the marker shown before stays).
QString tipAt(QAbstractItemView* view, const QRect& rect)
{
    const QString marker = QStringLiteral("(none)");
    const QPoint global = view->viewport()->mapToGlobal(rect.center());
    QToolTip::showText(global, marker, view->viewport());
    QHelpEvent event(QEvent::ToolTip, rect.center(), global);
    QApplication::sendEvent(view->viewport(), &event);
    const QString shown = QToolTip::text();
    return shown == marker ? QString() : shown;
}

} // namespace

class TestLongTexts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cutOffGridCellShowsItsText()
    {
        TestEnv env;
        RecordTableModel model({QStringLiteral("工程名称"), QStringLiteral("金额")});
        model.setRows({{kLong, 12.5}, {QStringLiteral("大楼"), 3.0}});
        DataGrid grid(env.dialogs());
        grid.setToolTip(QStringLiteral("双击可以弹出界面"));
        grid.setColumns(
            {GridColumn::text(QStringLiteral("工程名称"), {}, 90), GridColumn::money(QStringLiteral("金额"))});
        grid.setModel(&model);
        grid.resize(400, 200);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QTableView* view = grid.view();
        QCOMPARE(tipAt(view, view->visualRect(model.index(0, 0))), kLong);
        // A text that fits has no tooltip of its own: the grid's shows.
        QCOMPARE(tipAt(view, view->visualRect(model.index(1, 0))), QStringLiteral("双击可以弹出界面"));
        // The tooltip is the text as the cell shows it.
        grid.setColumns(
            {GridColumn::text(QStringLiteral("工程名称"), {}, 90), GridColumn::money(QStringLiteral("金额"), {}, 12)});
        QCOMPARE(tipAt(view, view->visualRect(model.index(0, 1))), QStringLiteral("12.50"));
    }

    void cutOffTreeNodeShowsItsName()
    {
        TestEnv env;
        env.exec(QStringLiteral("INSERT INTO cust (psid, fatherId, 客户名称) VALUES (1, 0, :a), (2, 0, '出图类')"),
                 {{QStringLiteral(":a"), kLong}});
        ProjectTreePanel panel(env.session());
        panel.build();
        panel.resize(160, 300);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QTreeWidget* tree = panel.tree();
        QCOMPARE(tipAt(tree, tree->visualItemRect(tree->topLevelItem(0))), kLong);
        QCOMPARE(tipAt(tree, tree->visualItemRect(tree->topLevelItem(1))), QString());
    }

    void readOnlyFieldsStayEnabled()
    {
        QWidget window;
        auto* pick = new PickListEdit(&window);
        pick->setItems({QStringLiteral("甲"), QStringLiteral("乙")});
        pick->setText(kLong);
        auto* date = new DateBox(&window);
        date->setText(QStringLiteral("2024/5/20"));
        auto* combo = new QComboBox(&window);
        combo->setEditable(true);
        combo->addItems({QStringLiteral("初稿"), QStringLiteral("分批"), QStringLiteral("最终")});
        combo->setCurrentIndex(1);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        for (QWidget* w : std::initializer_list<QWidget*>{pick, date, combo})
            setFieldReadOnly(w, true);
        QVERIFY(pick->isEnabled() && pick->isReadOnly());
        QVERIFY(!pick->button()->isEnabled());
        QTest::keyClick(pick, Qt::Key_F4);
        QVERIFY(!pick->isPopupVisible());
        // The whole text can still be selected and copied.
        pick->selectAll();
        QCOMPARE(pick->selectedText(), kLong);

        QVERIFY(date->isEnabled() && date->isReadOnly() && !date->button()->isEnabled());
        QTest::keyClick(date, Qt::Key_F4);
        QVERIFY(!date->calendar() || !date->calendar()->isVisible());

        QVERIFY(combo->isEnabled() && combo->lineEdit()->isReadOnly());
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Down);
        QTest::keyClick(combo, Qt::Key_X);
        QCOMPARE(combo->currentText(), QStringLiteral("分批"));

        for (QWidget* w : std::initializer_list<QWidget*>{pick, date, combo})
            setFieldReadOnly(w, false);
        QVERIFY(!pick->isReadOnly() && pick->button()->isEnabled());
        QVERIFY(!date->isReadOnly() && date->button()->isEnabled());
        QTest::keyClick(combo, Qt::Key_Down);
        QCOMPARE(combo->currentText(), QStringLiteral("最终"));
    }
};

QTEST_MAIN(TestLongTexts)
#include "test_long_texts.moc"
