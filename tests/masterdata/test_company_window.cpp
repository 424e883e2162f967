/*
 * Drives the 公司资料 window Txhdwform on a test session and checks it against the 销货单位 table and the
 * printed 送货单. Edits go into the session's company record, which printing reads at once, while
 * saving, the close question and a new Session decide what the table holds. Widgets are found by
 * object name and text is typed key by key. Dialog answers and file paths are queued on the test
 * dialog service before the click that asks for them. Hidden buttons are clicked directly to cover
 * add, delete, import and the default format list.
 */
#include "SellerWorkbook.h"
#include "common/FormsFixture.h"

#include "app/widgets/TForm1.h"
#include "data/CompanyTable.h"
#include "forms/FormPrinting.h"
#include "forms/IssueCommands.h"
#include "masterdata/widgets/Txhdwform.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// The address the stored company shows at start; kNewAddress is typed over it.
const QString kAddress = u"杭州市西湖区文三路 188 号"_s;
const QString kNewAddress = u"杭州市滨江区江南大道 9 号"_s;

// Edit boxes carry their column name as object name; a name the window lacks gives null.
QLineEdit* box(Txhdwform& w, const QString& name)
{
    return w.findChild<QLineEdit*>(name);
}

void click(Txhdwform& w, const char* name)
{
    QTest::mouseClick(w.findChild<QPushButton*>(QString::fromLatin1(name)), Qt::LeftButton);
}

// Types text of any script, one key at a time.
void typeText(QWidget* edit, const QString& text)
{
    // Each character is sent as event text with Key_unknown, so Chinese characters, which have no
    // key code, still reach the box.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Replaces a box's text as a user would: select everything, type.
void retype(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    typeText(edit, text);
}

QStringList printedTexts(TestEnv& env, const QString& object)
{
    QString error;
    // Prepares the stored 送货单 20240500017 that the tests add with storeSampleForm. On failure the
    // error is returned as the only entry, so a failed comparison prints it.
    const auto pages = FormPrinter(env.session()).prepareStoredForm(u"20240500017"_s, u"送货单"_s, &error);
    if (!pages)
        return {error};
    QStringList out;
    for (const report::Primitive& p : pages->pages.first().items)
        if (p.name == object)
            out << (p.kind == report::Primitive::Kind::Image ? u"image %1"_s.arg(p.image.width()) : p.text);
    return out;
}

} // namespace

class TestCompanyWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showsTheRecordWithItsControls()
    {
        TestEnv env;
        formsfixture::storeCompany(env);
        Txhdwform w(env.session());
        w.show();
        QCOMPARE(w.windowTitle(), u"公司资料"_s);
        QCOMPARE(box(w, u"中文名称"_s)->text(), u"澄砚图文设计制作有限公司"_s);
        QCOMPARE(box(w, u"公司地址"_s)->text(), kAddress);
        const QList<QLabel*> labels = w.findChildren<QLabel*>();
        bool labelled = false;
        for (const QLabel* l : labels)
            labelled |= l->text() == u"公司地址："_s && l->buddy() == box(w, u"公司地址"_s);
        QVERIFY(labelled);
        QVERIFY(w.findChild<QLabel*>(u"公司图标"_s)->pixmap().width() > 0);
        QCOMPARE(w.findChild<QGroupBox*>(u"月天格式"_s)->title(), u"送货单号按 月 / 天 开始 "_s);
        QVERIFY(w.findChild<QRadioButton*>(u"numbering0"_s)->isChecked());
        QCOMPARE(w.findChild<QRadioButton*>(u"numbering2"_s)->text(), u"自定格式"_s);
        QCOMPARE(w.findChild<QCheckBox*>(u"是否删除"_s)->text(), u"打印送货单后是否清空审批单和送货资料"_s);
        // Visible and hidden buttons, with their captions.
        const QList<std::tuple<const char*, QString, bool>> buttons{
            {"BitBtn1", u"&A增加"_s, false}, {"BitBtn2", u"&S保存"_s, true},   {"BitBtn3", u"&D删除"_s, false},
            {"BitBtn4", u"&X关闭"_s, true},  {"BitBtn5", u"加入图标"_s, true}, {"BitBtn6", u"&I导入销货单位"_s, false},
            {"BitBtn7", u"删除图标"_s, true}};
        for (const auto& [name, caption, visible] : buttons) {
            auto* b = w.findChild<QPushButton*>(QString::fromLatin1(name));
            QCOMPARE(b->text(), caption);
            // The window is shown, so isVisible reflects each button's own state. The hidden
            // buttons still exist, and later tests click them.
            QCOMPARE(b->isVisible(), visible);
        }
        QVERIFY(!box(w, u"默认格式"_s)->isVisible());
        QVERIFY(!w.findChild<QComboBox*>(u"reportNames"_s)->isVisible());
        // Nothing changed: closing asks nothing.
        click(w, "BitBtn4");
        QVERIFY(env.dialogs().texts().isEmpty());
        QVERIFY(!w.isVisible());
    }

    // The address changed and the window closed with No: printing shows the
    // new address, the database keeps the old one, the window shows the new
    // one again, and a new run reads the old one.
    void unsavedChangesArePrintedButNotStored()
    {
        TestEnv env;
        formsfixture::storeCompany(env);
        formsfixture::storeSampleForm(env, u"20240500017"_s, 2);
        Txhdwform w(env.session());
        w.show();
        retype(box(w, u"公司地址"_s), kNewAddress);
        // The No answer is queued before the close asks its question.
        env.dialogs().answers.enqueue(false);
        click(w, "BitBtn4");
        QCOMPARE(env.dialogs().shown.size(), 1);
        QCOMPARE(env.dialogs().last()->kind, u"question"_s);
        QCOMPARE(env.dialogs().last()->title, u"信息"_s);
        QCOMPARE(env.dialogs().last()->text, u"您修改了这笔记录,要保存吗?"_s);
        QCOMPARE(env.dialogs().last()->icon, DialogService::Icon::Question);
        QVERIFY(!w.isVisible());

        // Printing reads the session's edited but unsaved record, while the table keeps kAddress.
        QCOMPARE(printedTexts(env, u"gsdz"_s), QStringList{kNewAddress});
        QCOMPARE(env.scalar(u"SELECT 公司地址 FROM 销货单位"_s).toString(), kAddress);
        w.show();
        // Reopening shows the pending edit, so No leaves the record in editing.
        QCOMPARE(box(w, u"公司地址"_s)->text(), kNewAddress);
        // Closing again asks again; Yes writes without a further message.
        env.dialogs().clear();
        env.dialogs().answers.enqueue(true);
        // Escape on the box closes the window like BitBtn4 and asks the same question.
        QTest::keyClick(box(w, u"公司地址"_s), Qt::Key_Escape);
        QVERIFY(!w.isVisible());
        // Only the question was shown, so a save by Yes gives no 资料已经保存! message.
        QCOMPARE(env.dialogs().texts(), QStringList{u"您修改了这笔记录,要保存吗?"_s});
        QCOMPARE(env.scalar(u"SELECT 公司地址 FROM 销货单位"_s).toString(), kNewAddress);
        QVERIFY(!env.session().company().isEditing());
    }

    void restartReadsTheSavedRecord()
    {
        TestEnv env;
        formsfixture::storeCompany(env);
        env.session().company().setText(u"公司地址"_s, kNewAddress);
        FixedClock clock(QDate(2024, 5, 3));
        // A second session on the same database and folder reads the table, not the first
        // session's unsaved edit.
        Session restarted(env.db(), env.dir(), clock, env.dialogs());
        QCOMPARE(restarted.company().text(u"公司地址"_s), kAddress);
    }

    void logoRemovedAndSaved()
    {
        TestEnv env;
        formsfixture::storeCompany(env);
        formsfixture::storeSampleForm(env, u"20240500017"_s, 2);
        // The stored logo prints as an image 60 pixels wide before it is removed.
        QCOMPARE(printedTexts(env, u"gsbz"_s), QStringList{u"image 60"_s});
        Txhdwform w(env.session());
        w.show();
        click(w, "BitBtn7");
        QVERIFY(w.findChild<QLabel*>(u"公司图标"_s)->pixmap().isNull());
        click(w, "BitBtn2");
        QCOMPARE(env.dialogs().last()->text, u"资料已经保存!"_s);
        QCOMPARE(env.dialogs().last()->title, u"信息"_s);
        // Removing the logo stores NULL, and the printed form then has no gsbz object at all.
        QVERIFY(env.scalar(u"SELECT 公司图标 FROM 销货单位"_s).isNull());
        QVERIFY(printedTexts(env, u"gsbz"_s).isEmpty());
        // Saved: closing asks nothing.
        env.dialogs().clear();
        click(w, "BitBtn4");
        QVERIFY(env.dialogs().texts().isEmpty());
    }

    // Any picture Qt reads is stored as a bitmap; a cancelled dialog loads
    // nothing but leaves the record in editing.
    void logoAddedAsBitmap()
    {
        TestEnv env;
        formsfixture::storeSampleForm(env, u"20240500017"_s, 2);
        QImage png(80, 30, QImage::Format_ARGB32);
        png.fill(QColor(200, 30, 30, 128));
        const QString file = env.dir() + u"/logo.png"_s;
        QVERIFY(png.save(file));
        Txhdwform w(env.session());
        w.show();
        // With no path queued, the open dialog returns none: nothing loads, yet editing has begun.
        click(w, "BitBtn5");
        QCOMPARE(env.dialogs().last()->kind, u"open"_s);
        QCOMPARE(env.dialogs().last()->text, QString()); // no file filter
        QVERIFY(env.session().company().isEditing());
        env.dialogs().paths.enqueue(file);
        click(w, "BitBtn5");
        QVERIFY(!w.findChild<QLabel*>(u"公司图标"_s)->pixmap().isNull());
        // The loaded picture prints at its width of 80 before any save.
        QCOMPARE(printedTexts(env, u"gsbz"_s), QStringList{u"image 80"_s});
        click(w, "BitBtn2");
        const QByteArray stored = env.scalar(u"SELECT 公司图标 FROM 销货单位"_s).toByteArray();
        // BM opens a BMP file, so the PNG was converted on storing; the decoded size stays 80 by
        // 30.
        QVERIFY(stored.startsWith("BM"));
        QCOMPARE(QImage::fromData(stored).size(), QSize(80, 30));
    }

    // "自定格式" is stored as its text with the prefix beside it; numbering
    // uses the prefix before it is saved.
    void customFormatAndUnsavedPrefixInNumbering()
    {
        TestEnv env;
        const int psid = formsfixture::addNode(env, u"出版类"_s);
        formsfixture::addLine(env, u"出版类"_s,
                              {{u"类型"_s, u"出图"_s},
                               {u"规格型号"_s, u"A1"_s},
                               {u"数量"_s, 2},
                               {u"售价"_s, 3},
                               {u"份数"_s, 1},
                               {u"金额"_s, 6}});
        // The counter of prefix JX- is at 1, so the next issued number is JX-00001.
        formsfixture::setCounter(env, u"JX-"_s, 1);
        Txhdwform w(env.session());
        w.show();
        QTest::mouseClick(w.findChild<QRadioButton*>(u"numbering2"_s), Qt::LeftButton);
        retype(box(w, u"自定格式"_s), u"JX-"_s);
        // Answering No at the close keeps the prefix pending in the session only.
        env.dialogs().answers.enqueue(false);
        click(w, "BitBtn4");

        IssueCommands commands(env.session());
        const IssueOutcome o = commands.printLater(formsfixture::snapshot(env, psid, u"出版类"_s, u"JX-00001"_s));
        QVERIFY(o.stored);
        QCOMPARE(o.number, u"JX-00001"_s);
        QCOMPARE(o.nextNumber, u"JX-00002"_s);
        // printLater used the unsaved JX- prefix, yet the table still holds 每月从1开始.
        QCOMPARE(env.scalar(u"SELECT 月天格式 FROM 销货单位"_s).toString(), u"每月从1开始"_s);

        w.show();
        QVERIFY(w.findChild<QRadioButton*>(u"numbering2"_s)->isChecked());
        // The pending choice survives the reopen, and saving writes both 月天格式 and 自定格式.
        click(w, "BitBtn2");
        QCOMPARE(env.scalar(u"SELECT 月天格式 FROM 销货单位"_s).toString(), u"自定格式"_s);
        QCOMPARE(env.scalar(u"SELECT 自定格式 FROM 销货单位"_s).toString(), u"JX-"_s);
    }

    void clearAfterPrintCheckBox()
    {
        TestEnv env;
        formsfixture::setClearAfterIssue(env, false);
        Txhdwform w(env.session());
        w.show();
        auto* check = w.findChild<QCheckBox*>(u"是否删除"_s);
        QVERIFY(!check->isChecked());
        check->setFocus();
        // Space toggles the box, which sets the session value before any save.
        QTest::keyClick(check, Qt::Key_Space);
        QVERIFY(env.session().company().clearAfterPrint());
        click(w, "BitBtn2");
        // Read through Dialect::fromSqlBool because the stored form of the column depends on the
        // database.
        QVERIFY(Dialect::fromSqlBool(env.scalar(u"SELECT 是否删除 FROM 销货单位"_s)));
    }

    // An empty table: the first change adds the row at the save.
    void emptyTableAddsTheRow()
    {
        TestEnv env;
        env.exec(u"DELETE FROM 销货单位"_s);
        Txhdwform w(env.session());
        w.show();
        QCOMPARE(box(w, u"中文名称"_s)->text(), QString());
        typeText(box(w, u"中文名称"_s), u"新店"_s);
        click(w, "BitBtn2");
        // With the table emptied, the first save inserts the row.
        QCOMPARE(env.scalar(u"SELECT COUNT(*) FROM 销货单位"_s).toInt(), 1);
        QCOMPARE(env.scalar(u"SELECT 中文名称 FROM 销货单位"_s).toString(), u"新店"_s);
        retype(box(w, u"中文名称"_s), u"新店二"_s);
        click(w, "BitBtn2");
        // The second save updates that row instead of adding another.
        QCOMPARE(env.scalar(u"SELECT COUNT(*) FROM 销货单位"_s).toInt(), 1);
        QCOMPARE(env.scalar(u"SELECT 中文名称 FROM 销货单位"_s).toString(), u"新店二"_s);
    }

    // Hidden: "&A增加" starts an empty record that the save adds; "&D删除"
    // deletes the record in use after its question.
    void hiddenAddAndDelete()
    {
        TestEnv env;
        Txhdwform w(env.session());
        w.show();
        // BitBtn1 starts an empty record beside the existing one, and saving it gives two rows.
        click(w, "BitBtn1");
        QCOMPARE(box(w, u"中文名称"_s)->text(), QString());
        typeText(box(w, u"中文简称"_s), u"A"_s);
        click(w, "BitBtn2");
        QCOMPARE(env.scalar(u"SELECT COUNT(*) FROM 销货单位"_s).toInt(), 2);

        env.dialogs().answers.enqueue(false);
        // Answering No keeps both rows; the Yes below then deletes the record in use.
        click(w, "BitBtn3");
        QCOMPARE(env.dialogs().last()->title, u"提示信息"_s);
        QCOMPARE(env.dialogs().last()->text, u"您是否真的要删除这笔记录吗?"_s);
        QCOMPARE(env.scalar(u"SELECT COUNT(*) FROM 销货单位"_s).toInt(), 2);
        env.dialogs().answers.enqueue(true);
        click(w, "BitBtn3");
        QCOMPARE(env.scalar(u"SELECT COUNT(*) FROM 销货单位"_s).toInt(), 1);
        // The first remaining row is shown.
        QCOMPARE(box(w, u"中文简称"_s)->text(), u"本公司"_s);
    }

    // The record in use is the first by 中文简称, rows without one first.
    void firstRowByShortName()
    {
        TestEnv env;
        // Every row gets 中文简称 B, so the inserted A sorts first.
        env.exec(u"UPDATE 销货单位 SET 中文简称 = 'B'"_s);
        env.exec(u"INSERT INTO 销货单位 (中文名称, 中文简称) VALUES ('甲', 'A')"_s);
        QCOMPARE(env.session().company().text(u"中文名称"_s), u"甲"_s);
        env.exec(u"INSERT INTO 销货单位 (中文名称) VALUES ('无简称')"_s);
        // After reload, the row without a 中文简称 sorts before A.
        env.session().company().reload();
        QCOMPARE(env.session().company().text(u"中文名称"_s), u"无简称"_s);
    }

    // The hidden default format: the report names are read once; choosing
    // one fills the box and puts the record into editing.
    void defaultFormatList()
    {
        TestEnv env;
        env.exec(u"INSERT INTO bbmc (报表名称) VALUES ('送货单')"_s);
        Txhdwform w(env.session());
        w.show();
        auto* names = w.findChild<QComboBox*>(u"reportNames"_s);
        QStringList listed;
        for (int i = 0; i < names->count(); ++i)
            listed << names->itemText(i);
        // The names come from bbmc; the test expects 出版工程单 ahead of the inserted 送货单.
        QCOMPARE(listed, (QStringList{u"出版工程单"_s, u"送货单"_s}));
        // The combo is hidden, so activated is emitted directly instead of clicking it.
        Q_EMIT names->activated(0);
        QCOMPARE(box(w, u"默认格式"_s)->text(), u"出版工程单"_s);
        QCOMPARE(env.session().company().defaultFormat(), u"出版工程单"_s);
        env.dialogs().answers.enqueue(false);
        // The window is rejected with No so that the choice is not saved.
        w.reject();
        env.exec(u"INSERT INTO bbmc (报表名称) VALUES ('横版')"_s);
        w.show();
        // Still two entries after 横版 is added: reopening does not read the list again.
        QCOMPARE(names->count(), 2);
    }

    // The hidden import: the progress bar goes away after a successful
    // import and stays where it stopped after an error; the window shows the
    // record read anew, without the changes that were pending.
    void hiddenImportCommand()
    {
        TestEnv env;
        Txhdwform w(env.session());
        w.show();
        auto* progress = w.findChild<QProgressBar*>(u"importProgress"_s);
        QVERIFY(!progress->isVisible());
        // A pending edit that the import must discard.
        retype(box(w, u"公司地址"_s), kNewAddress);
        // A one-row seller workbook made by sellerworkbook; its path answers the open dialog.
        env.dialogs().paths.enqueue(sellerworkbook::sellers(env.dir(), {{u"甲"_s, u"1"_s, u"2"_s, u"3"_s}}));
        click(w, "BitBtn6");
        QCOMPARE(env.dialogs().last()->text, u"导入操作成功！"_s);
        QVERIFY(!progress->isVisible());
        // The record is read anew, so the typed address is gone and editing has ended.
        QCOMPARE(box(w, u"公司地址"_s)->text(), QString());
        QVERIFY(!env.session().company().isEditing());

        // Makes an INSERT into 销货单位 fail with 磁盘已满.
        env.addFault(u"no_import"_s, u"INSERT"_s, u"销货单位"_s, u"磁盘已满"_s);
        env.dialogs().paths.enqueue(
            sellerworkbook::sellers(env.dir(), {{u"乙"_s, u""_s, u""_s, u""_s}, {u"丙"_s, u""_s, u""_s, u""_s}}));
        click(w, "BitBtn6");
        QCOMPARE(env.dialogs().last()->title, u"错误提示"_s);
        QVERIFY(progress->isVisible());
        // After the failure the bar stays visible, left at 0.
        QCOMPARE(progress->value(), 0);
    }

    void menuOpensTheWindowForManagement()
    {
        TestEnv env;
        env.loginAs();
        TForm1 form(env.session());
        // The rights of the logged-in user decide whether the menu item is enabled.
        form.applyRights();
        QAction* item = form.menuAction(u"Txhdwform"_s);
        QVERIFY(item->isEnabled());
        QString opened;
        // Queued with delay 0, it runs inside the modal loop that trigger opens. It reads the
        // dialog's title and closes it with Escape so that trigger returns.
        QTimer::singleShot(0, this, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                opened = modal->windowTitle();
                QTest::keyClick(modal, Qt::Key_Escape);
            }
        });
        item->trigger();
        // Stays empty if no modal window was open when the timer fired.
        QCOMPARE(opened, u"公司资料"_s);
    }
};

QTEST_MAIN(TestCompanyWindow)
#include "test_company_window.moc"
