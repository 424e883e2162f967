// The tree panel and the header panel, driven through their widgets with the
// scripted dialog service.

#include "common/TestSupport.h"
#include "orders/widgets/OrderHeaderPanel.h"
#include "orders/widgets/ProjectTreePanel.h"
#include "ui/CalendarButton.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Finds a push button by object name anywhere under parent and clicks it with the left button. If
// no button is found, QVERIFY2 records the failure with the name as its message.
void click(QWidget* parent, const char* name)
{
    auto* b = parent->findChild<QPushButton*>(QString::fromLatin1(name));
    QVERIFY2(b, name);
    QTest::mouseClick(b, Qt::LeftButton);
}

// Runs a single-value query through the test environment; a null or non-numeric result becomes 0
// through QVariant::toInt.
int count(TestEnv& env, const QString& sql)
{
    return env.scalar(sql).toInt();
}

} // namespace

class TestOrderPanels : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void addNodesFromNothing()
    {
        TestEnv env;
        ProjectTreePanel panel(env.session());
        panel.build();
        QSignalSpy selected(&panel, &ProjectTreePanel::nodeSelected);
        // Cancel and blanks change nothing.
        env.dialogs().inputs.enqueue(std::nullopt);
        env.dialogs().inputs.enqueue(QStringLiteral("   "));
        click(&panel, "addSiblingButton");
        click(&panel, "addSiblingButton");
        QCOMPARE(count(env, QStringLiteral("SELECT COUNT(*) FROM cust")), 0);
        // The first recorded prompt must carry the sibling title and wording exactly.
        QCOMPARE(env.dialogs().shown.first().title, QStringLiteral("新增同级类别"));
        QCOMPARE(env.dialogs().shown.first().text, QStringLiteral("请输入同级类别名称："));

        // A sibling with nothing selected is a top-level node, and becomes selected.
        env.dialogs().inputs.enqueue(QStringLiteral(" 出版类 "));
        // The queued name has spaces around it, and currentName is expected to be trimmed.
        click(&panel, "addSiblingButton");
        QCOMPARE(panel.tree()->topLevelItemCount(), 1);
        QCOMPARE(panel.currentName(), QStringLiteral("出版类"));
        const int top = panel.currentPsid();
        // The spy's last nodeSelected emission carries the new node's psid, so adding a node also
        // selects it.
        QCOMPARE(selected.last().first().toInt(), top);
        // Top-level nodes are stored with fatherId 0.
        QCOMPARE(env.scalar(QStringLiteral("SELECT fatherId FROM cust")).toInt(), 0);

        env.dialogs().inputs.enqueue(QStringLiteral("设计院"));
        click(&panel, "addChildButton");
        QCOMPARE(env.dialogs().last()->title, QStringLiteral("新增下级类别"));
        // Adding a child puts it under the selected node and makes the new item current.
        QCOMPARE(panel.tree()->currentItem()->parent(), panel.itemFor(top));
        env.dialogs().inputs.enqueue(QStringLiteral("规划院"));
        // With the new child selected, the sibling lands next to it, so top ends with two
        // children.
        click(&panel, "addSiblingButton");
        QCOMPARE(panel.itemFor(top)->childCount(), 2);
        QCOMPARE(count(env, QStringLiteral("SELECT COUNT(*) FROM cust WHERE fatherId = %1").arg(top)), 2);

        // A rebuild from the database gives the same tree.
        panel.build();
        QCOMPARE(panel.tree()->topLevelItemCount(), 1);
        QCOMPARE(panel.tree()->topLevelItem(0)->childCount(), 2);
        // After the rebuild, children come back in the order they were added, so the later node is
        // at index 1.
        QCOMPARE(panel.tree()->topLevelItem(0)->child(1)->text(0), QStringLiteral("规划院"));
    }

    void renameAndDelete()
    {
        TestEnv env;
        // Node 2 sits under node 1, and the cust_sp row below it carries the same name.
        env.exec(QStringLiteral("INSERT INTO cust (psid, fatherId, 客户名称) VALUES (1, 0, '出版类'), (2, 1, '甲')"));
        env.exec(QStringLiteral("INSERT INTO cust_sp (psid, 客户名称, 数量) VALUES (2, '甲', 1)"));
        ProjectTreePanel panel(env.session());
        panel.build();
        panel.tree()->setCurrentItem(panel.itemFor(2));
        QSignalSpy renamed(&panel, &ProjectTreePanel::nodeRenamed);
        // The new name contains a quote, a percent sign and an underscore, characters with meaning
        // in SQL literals and LIKE patterns. The cust_sp row must take exactly this text.
        env.dialogs().inputs.enqueue(QStringLiteral("O'Brien 50%_设计"));
        click(&panel, "renameButton");
        // The prompt text ends in a space, and it is compared exactly.
        QCOMPARE(env.dialogs().last()->text, QStringLiteral("请输入新的类别名称： "));
        QCOMPARE(panel.currentName(), QStringLiteral("O'Brien 50%_设计"));
        QCOMPARE(renamed.count(), 1);
        // Renaming also rewrites 客户名称 in cust_sp for the node's lines.
        QCOMPARE(env.scalar(QStringLiteral("SELECT 客户名称 FROM cust_sp")).toString(),
                 QStringLiteral("O'Brien 50%_设计"));

        // Refusals: children first, then lines; No stops at once.
        panel.tree()->setCurrentItem(panel.itemFor(1));
        click(&panel, "deleteButton");
        // No answer is queued, and the last dialog is still the question, so no refusal message is
        // shown before a confirmation.
        QCOMPARE(env.dialogs().last()->kind, QStringLiteral("question"));
        env.dialogs().answers.enqueue(true);
        click(&panel, "deleteButton");
        // Once confirmed, node 1 is refused for having a child. No line check is reached for it.
        QCOMPARE(env.dialogs().last()->text, QStringLiteral("该类别下有下级类别,不能删除该类别"));
        QCOMPARE(env.dialogs().last()->title, QStringLiteral("提示信息"));
        panel.tree()->setCurrentItem(panel.itemFor(2));
        env.dialogs().answers.enqueue(true);
        click(&panel, "deleteButton");
        // Node 2 has no children, but its cust_sp row brings the second refusal text.
        QCOMPARE(env.dialogs().last()->text, QStringLiteral("该类别下有商品资料,不能删除该类别"));
        env.exec(QStringLiteral("DELETE FROM cust_sp"));
        env.dialogs().answers.enqueue(true);
        // With its line gone from cust_sp, a confirmed delete removes the item and its row,
        // leaving only node 1.
        click(&panel, "deleteButton");
        QVERIFY(!panel.itemFor(2));
        QCOMPARE(count(env, QStringLiteral("SELECT COUNT(*) FROM cust")), 1);
    }

    void failedStatementLeavesTreeAsDatabase()
    {
        TestEnv env;
        env.exec(QStringLiteral("INSERT INTO cust (psid, fatherId, 客户名称) VALUES (1, 0, '出版类')"));
        ProjectTreePanel panel(env.session());
        panel.build();
        panel.tree()->setCurrentItem(panel.itemFor(1));
        // Two faults are registered with the test environment, one for INSERT and one for UPDATE
        // on cust, each with its own message, so the next add and rename statements fail.
        env.addFault(QStringLiteral("no_insert"), QStringLiteral("INSERT"), QStringLiteral("cust"),
                     QStringLiteral("disk full"));
        env.addFault(QStringLiteral("no_update"), QStringLiteral("UPDATE"), QStringLiteral("cust"),
                     QStringLiteral("locked"));
        env.dialogs().inputs.enqueue(QStringLiteral("新类别"));
        click(&panel, "addChildButton");
        QCOMPARE(env.dialogs().last()->kind, QStringLiteral("error"));
        // After the failed insert an error dialog is shown, and the tree must not gain a child
        // that the database lacks.
        QCOMPARE(panel.itemFor(1)->childCount(), 0);
        env.dialogs().inputs.enqueue(QStringLiteral("改名"));
        click(&panel, "renameButton");
        QCOMPARE(env.dialogs().last()->kind, QStringLiteral("error"));
        // The failed update leaves the displayed name as stored.
        QCOMPARE(panel.currentName(), QStringLiteral("出版类"));
    }

    void dropRules()
    {
        TestEnv env;
        // Two roots share the name A (psid 1 and 6). The chain 1 → 2 → 3 hangs under the first A,
        // and B (4) has child 5.
        env.exec(QStringLiteral("INSERT INTO cust (psid, fatherId, 客户名称) VALUES "
                                "(1, 0, 'A'), (2, 1, 'A1'), (3, 2, 'A11'), (4, 0, 'B'), (5, 4, 'B1'), (6, 0, 'A')"));
        ProjectTreePanel panel(env.session());
        panel.build();
        // A node cannot be dropped on itself.
        QVERIFY(!ProjectTreeView::canDrop(panel.itemFor(1), panel.itemFor(1)));
        // Dropping node 1 on its own grandchild 3 is refused, since it would put the node inside
        // its own subtree.
        QVERIFY(!ProjectTreeView::canDrop(panel.itemFor(1), panel.itemFor(3)));
        // The reverse direction, a descendant onto an ancestor, is allowed.
        QVERIFY(ProjectTreeView::canDrop(panel.itemFor(3), panel.itemFor(1)));
        // The dragged node (the second "A") moves with its subtree, as first child.
        panel.moveNode(panel.itemFor(2), panel.itemFor(4));
        // Node 2 becomes the first child of 4, carries node 3 with it, and the target becomes
        // current.
        QCOMPARE(panel.itemFor(4)->child(0), panel.itemFor(2));
        QCOMPARE(panel.itemFor(2)->child(0), panel.itemFor(3));
        QCOMPARE(panel.currentPsid(), 4);
        // Moving the second A (psid 6) under 5 changes only row 6. Row 1, which has the same name,
        // stays at the root, so the update goes by psid.
        panel.moveNode(panel.itemFor(6), panel.itemFor(5));
        QCOMPARE(env.scalar(QStringLiteral("SELECT fatherId FROM cust WHERE psid = 6")).toInt(), 5);
        QCOMPARE(env.scalar(QStringLiteral("SELECT fatherId FROM cust WHERE psid = 1")).toInt(), 0);
        QCOMPARE(env.scalar(QStringLiteral("SELECT fatherId FROM cust WHERE psid = 2")).toInt(), 4);
        // After a restart the moved node is among the target's children.
        panel.build();
        QCOMPARE(panel.itemFor(2)->parent(), panel.itemFor(4));
    }

    void headerSavesOnFocusChangeAndRefusesBadNumbers()
    {
        TestEnv env;
        env.exec(QStringLiteral("INSERT INTO cust (psid, fatherId, 客户名称) VALUES (1, 0, '出版类')"));
        // The header and a second line edit share a shown window, so focus can move between real
        // widgets. Focus events need the window to be exposed first.
        QWidget host;
        auto* layout = new QVBoxLayout(&host);
        auto* header = new OrderHeaderPanel(env.session(), &host);
        auto* other = new QLineEdit(&host);
        layout->addWidget(header);
        layout->addWidget(other);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // Loading psid 1 fills the fields from that cust row; khmc shows the node name.
        header->load(1);
        QCOMPARE(header->khmc()->text(), QStringLiteral("出版类"));

        // Typing into 审批单号 and Enter moves to the date text and saves.
        auto* spno = qobject_cast<QLineEdit*>(header->control(QStringLiteral("审批单号")));
        spno->setFocus();
        QTest::keyClicks(spno, QStringLiteral("SP-2024-7"));
        // Return moves focus to the date text, and the value is saved to cust on that focus
        // change.
        QTest::keyClick(spno, Qt::Key_Return);
        QVERIFY(header->kpdate()->hasFocus());
        QCOMPARE(env.scalar(QStringLiteral("SELECT 审批单号 FROM cust")).toString(), QStringLiteral("SP-2024-7"));

        // The combo boxes keep typed text.
        auto* batch = qobject_cast<QComboBox*>(header->control(QStringLiteral("出版批次")));
        // The combo already holds three entries before anything is typed.
        QCOMPARE(batch->count(), 3);
        batch->setFocus();
        batch->setEditText(QStringLiteral("第二批"));
        other->setFocus();
        // Text that is not among the combo's entries is still saved when focus leaves.
        QCOMPARE(env.scalar(QStringLiteral("SELECT 出版批次 FROM cust")).toString(), QStringLiteral("第二批"));

        // A number field with text: error, the field keeps the text and the focus, nothing written.
        auto* copies = qobject_cast<QLineEdit*>(header->control(QStringLiteral("对外份数")));
        copies->setFocus();
        QTest::keyClicks(copies, QStringLiteral("3x"));
        // Leaving a count field holding non-numeric text shows an error dialog. The field keeps
        // its text, and the column stays NULL.
        other->setFocus();
        QCOMPARE(env.dialogs().last()->kind, QStringLiteral("error"));
        // QTRY_VERIFY waits until focus comes back, since the return of focus may be posted and
        // handled later.
        QTRY_VERIFY(copies->hasFocus());
        QCOMPARE(copies->text(), QStringLiteral("3x"));
        QVERIFY(env.scalar(QStringLiteral("SELECT 对外份数 FROM cust")).isNull());
        copies->setText(QStringLiteral("3"));
        QTest::keyClick(copies, Qt::Key_Backspace);
        // The text is now 4 (3, deleted, then 4), and the next focus change writes it as an
        // integer.
        QTest::keyClicks(copies, QStringLiteral("4"));
        other->setFocus();
        QCOMPARE(env.scalar(QStringLiteral("SELECT 对外份数 FROM cust")).toInt(), 4);

        // Enter in 备注 does nothing; the date text follows the calendar.
        auto* note = header->control(QStringLiteral("备注"));
        note->setFocus();
        QTest::keyClick(note, Qt::Key_Return);
        // Unlike the other fields, Return in the note keeps focus there.
        QVERIFY(note->hasFocus());
        header->kpdate()->setText(QStringLiteral("随便写"));
        Q_EMIT header->kp()->calendar()->clicked(QDate(2024, 3, 5));
        // A calendar click overwrites whatever was typed with the formatted date, and the button's
        // date follows.
        QCOMPARE(header->kpdate()->text(), QStringLiteral("2024年03月05日"));
        QCOMPARE(header->kp()->date(), QDate(2024, 3, 5));

        // An empty tree: nothing to edit.
        header->load(0);
        // Loading psid 0 leaves nothing to edit, so the fields are disabled.
        QVERIFY(!header->control(QStringLiteral("审批单号"))->isEnabled());
        // save reports success when there is no node to write to.
        QVERIFY(header->save());
    }
};

// QTEST_MAIN creates a widget application, which the shown panels need.
QTEST_MAIN(TestOrderPanels)
#include "test_order_panels.moc"
