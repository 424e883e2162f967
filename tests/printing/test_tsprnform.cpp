/*
 * Checks the dialog in which a user picks the delivery note's print format: what it opens with,
 * adding and deleting names in its list, printing and designing the chosen format, and which right
 * allows design. Each test uses a fresh TestEnv. The default format comes from the 销货单位 table, and
 * the env's dialog service records messages, previews and design requests and hands out queued
 * yes/no answers. The helpers read the list's texts, store a sample form and load it as print
 * data, and click a button by its object name.
 */
#include "common/FormsFixture.h"

#include "forms/widgets/TSprnForm.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QStringList listed(TSprnForm& w)
{
    QStringList out;
    auto* list = w.findChild<QListWidget*>(u"formatList"_s);
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

FormPrintData storedData(TestEnv& env)
{
    formsfixture::storeSampleForm(env, QStringLiteral("20240500021"), 2);
    // Stores a two-line form under a fixed number, then loads it back as the data the dialog
    // prints.
    return *FormPrinter(env.session()).loadStoredForm(QStringLiteral("20240500021"), nullptr);
}

void click(TSprnForm& w, const char* name)
{
    w.findChild<QPushButton*>(QString::fromUtf8(name))->click();
}

} // namespace

class TestTSprnForm : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opensWithTheDefaultFormat_data()
    {
        QTest::addColumn<QString>("defaultFormat");
        QTest::newRow("in the list") << QStringLiteral("送货单");
        // A default that is not in the list, or an empty one, is still shown as it is in the name
        // box.
        QTest::newRow("not in the list") << QStringLiteral("旧格式");
        QTest::newRow("none") << QString();
    }
    void opensWithTheDefaultFormat()
    {
        QFETCH(QString, defaultFormat);
        TestEnv env;
        env.exec(u"UPDATE 销货单位 SET 默认格式 = :f"_s, {{u":f"_s, defaultFormat}});
        TSprnForm w(env.session(), FormPrintData());
        QCOMPARE(w.windowTitle(), QStringLiteral("选择送货单打印格式"));
        QCOMPARE(w.findChild<QLineEdit*>(u"formatName"_s)->text(), defaultFormat);
        // In each case the list holds the two default formats, in this order.
        QCOMPARE(listed(w), QStringList({u"送货单"_s, u"出版工程单"_s}));
    }

    void addsAndDeletesFormats()
    {
        TestEnv env;
        TSprnForm w(env.session(), FormPrintData());
        auto* entry = w.findChild<QLineEdit*>(u"newFormatName"_s);
        entry->setText(u"横版送货单"_s);
        click(w, "addButton");
        QCOMPARE(entry->text(), QString());
        // The first Add clears the entry, so this second click adds an empty name as a fourth row.
        click(w, "addButton"); // an empty name is added as it is
        QCOMPARE(listed(w), QStringList({u"送货单"_s, u"出版工程单"_s, u"横版送货单"_s, u""_s}));

        auto* list = w.findChild<QListWidget*>(u"formatList"_s);
        list->setCurrentRow(2);
        // false answers the confirmation with No, so all four rows stay. The next delete, answered
        // with true, removes row 2, 横版送货单.
        env.dialogs().answers.enqueue(false);
        click(w, "deleteButton");
        QCOMPARE(env.dialogs().last()->title, QStringLiteral("提示信息"));
        QCOMPARE(env.dialogs().last()->text, QStringLiteral("您确定要删除这个报表格式吗?"));
        QCOMPARE(listed(w).size(), 4);
        env.dialogs().answers.enqueue(true);
        click(w, "deleteButton");
        QCOMPARE(listed(w), QStringList({u"送货单"_s, u"出版工程单"_s, u""_s}));
    }

    void printsAndDesignsTheChosenFormat()
    {
        TestEnv env;
        env.loginAs();
        // Clearing the default leaves the name box empty, so printing first tells the user to
        // choose a format and shows no preview.
        env.exec(u"UPDATE 销货单位 SET 默认格式 = ''"_s);
        TSprnForm w(env.session(), storedData(env));
        click(w, "printButton");
        QCOMPARE(env.dialogs().last()->text, QStringLiteral("请先选择打印报表格式"));
        QCOMPARE(env.dialogs().last()->title, QStringLiteral("信息"));
        QVERIFY(env.dialogs().previews.isEmpty());

        // Clicking a format in the list chooses it; blanks around a typed name are dropped.
        auto* list = w.findChild<QListWidget*>(u"formatList"_s);
        // The click lands at the centre of row 1, as a user's would, and puts that row's name in
        // the name box.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
        QCOMPARE(w.findChild<QLineEdit*>(u"formatName"_s)->text(), QStringLiteral("出版工程单"));
        w.findChild<QLineEdit*>(u"formatName"_s)->setText(QStringLiteral(" 送货单 "));
        click(w, "printButton");
        QCOMPARE(env.dialogs().previews.size(), 1);
        // The one preview shows the stored form's number in its shdno object.
        QCOMPARE(env.dialogs().previews.first().pages.first().find(u"shdno"_s)->text, QStringLiteral("20240500021"));

        click(w, "designButton");
        // Design asks for the .fr3 file named after the chosen format, in the env's folder.
        QCOMPARE(env.dialogs().designed, QStringList{env.dir() + u"/送货单.fr3"_s});
    }

    void designNeedsTheManagementRight_data()
    {
        QTest::addColumn<QString>("right");
        QTest::newRow("管理") << QStringLiteral("管理");
        QTest::newRow("财务") << QStringLiteral("财务");
        QTest::newRow("操作") << QStringLiteral("操作");
    }
    void designNeedsTheManagementRight()
    {
        QFETCH(QString, right);
        TestEnv env;
        env.loginAs(QStringLiteral("某人"), right);
        TSprnForm w(env.session(), storedData(env));
        // Only the 管理 right enables design, while printing is enabled for all three rights.
        QCOMPARE(w.findChild<QPushButton*>(u"designButton"_s)->isEnabled(), right == QStringLiteral("管理"));
        QVERIFY(w.findChild<QPushButton*>(u"printButton"_s)->isEnabled());
    }
};

QTEST_MAIN(TestTSprnForm)
#include "test_tsprnform.moc"
