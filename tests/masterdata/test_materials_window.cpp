/*
 * GUI tests of TSpForm, the materials window, driven through real key and mouse events. They cover
 * filtering on every key, quick add through the code box, add, edit, save and delete with their
 * messages, and the note and picture written on leaving a row. Also covered are chooser modes for
 * picking a material, user rights, import and export from the buttons, and opening from TForm1's
 * menu. Tests queue answers and file paths on env.dialogs() before the click that asks for them,
 * and read back the texts shown. For modal runs a QTimer::singleShot(0) posts the steps, so they
 * run inside the window's own event loop.
 */
#include "MaterialsFixture.h"

#include "app/widgets/TForm1.h"
#include "masterdata/widgets/TSpForm.h"
#include "models/LazyQueryModel.h"
#include "spreadsheet/SheetReader.h"
#include "ui/DataGrid.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace materialsfixture;

namespace {

// Finds a line edit by object name; findChild yields nullptr if none has that name.
QLineEdit* box(TSpForm& w, const char* name)
{
    return w.findChild<QLineEdit*>(QString::fromLatin1(name));
}

QPushButton* button(TSpForm& w, const char* name)
{
    return w.findChild<QPushButton*>(QString::fromLatin1(name));
}

// Types a text key by key, Chinese characters included.
void typeText(QWidget* w, const QString& text)
{
    // Each character goes out as its own key event carrying the character as text, with
    // Key_unknown as key. This lets Chinese characters arrive as typed input and fires per-key
    // handlers once per character.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

void showWindow(TSpForm& w)
{
    // Waits until the window is active, so the key events that follow reach it.
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
}

void doubleClickRow(TSpForm& w, int row)
{
    // The cell is found in the code column through the grid's field-to-column mapping.
    QTableView* view = w.grid()->view();
    const QModelIndex idx = view->model()->index(row, w.grid()->modelColumn(QStringLiteral("商品编号")));
    const QPoint at = view->visualRect(idx).center();
    // A single click makes the row current, then the double click acts on it.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
}

void addThree(TestEnv& env)
{
    // Searching 红 hits 6901 by name and 6903 by its category 红色, while 红纸 hits only 6901; only
    // 6901 has a price.
    addMaterial(env, {{u"商品编号"_s, u"6901"_s}, {u"名称"_s, u"红纸"_s}, {u"售价"_s, 10.0}});
    addMaterial(env, {{u"商品编号"_s, u"6902"_s}, {u"名称"_s, u"蓝纸"_s}});
    addMaterial(env, {{u"商品编号"_s, u"6903"_s}, {u"类别"_s, u"红色"_s}});
}

QString currentCode(TSpForm& w)
{
    // An empty string when no material is selected.
    return w.selected() ? w.selected()->code : QString();
}

} // namespace

class TestMaterialsWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void captionsAndSearchOnEveryKey()
    {
        TestEnv env;
        env.loginAs();
        addThree(env);
        TSpForm w(env.session());
        showWindow(w);
        QCOMPARE(w.windowTitle(), u"材料资料----导入Excel资料格式请参考标准导入格式或者请看帮助"_s);
        QCOMPARE(w.grid()->toolTip(), u"从送货清单表格打开，才可以用鼠标双击选择商品！"_s);
        QStringList titles;
        // The titles of the visible fields, in display order.
        for (const QString& f : w.grid()->visibleFields())
            titles << w.grid()->column(f)->title;
        QCOMPARE(titles, (QStringList{u"材料编号/条码"_s, u"类别"_s, u"制作方式"_s, u"规格"_s, u"单位"_s, u"单价"_s}));
        QStringList status;
        for (QLabel* l : w.findChild<QStatusBar*>()->findChildren<QLabel*>())
            status << l->text();
        QCOMPARE(status, (QStringList{u"提示："_s, u"从选择送货商品打开，才可以双击鼠标选择商品！"_s}));
        QCOMPARE(w.model()->rowCount(), 3);

        QLineEdit* search = box(w, "searchEdit");
        search->setFocus();
        // After 红, 6901 and 6903 remain; after 红纸 only 6901 remains and becomes the selected
        // material.
        typeText(search, u"红"_s);
        QCOMPARE(w.model()->rowCount(), 2);
        typeText(search, u"纸"_s);
        QCOMPARE(w.model()->rowCount(), 1);
        QCOMPARE(currentCode(w), u"6901"_s);
        // Two backspaces empty the box and the list shows all three again.
        QTest::keyClick(search, Qt::Key_Backspace);
        QTest::keyClick(search, Qt::Key_Backspace);
        QCOMPARE(w.model()->rowCount(), 3);

        // Enter in the list moves to the next column, from the last back to the first.
        w.grid()->setCurrentCell(0, u"单位"_s);
        w.grid()->view()->setFocus();
        QTest::keyClick(w.grid()->view(), Qt::Key_Return);
        QCOMPARE(w.grid()->currentField(), u"售价"_s);
        QTest::keyClick(w.grid()->view(), Qt::Key_Return);
        QCOMPARE(w.grid()->currentField(), u"商品编号"_s);
        QCOMPARE(w.grid()->currentRow(), 0);
        // The search stays in force when the window opens again.
        typeText(search, u"蓝"_s);
        // The box still holds 蓝 after close, so reopening lists only 6902.
        w.close();
        showWindow(w);
        QCOMPARE(w.model()->rowCount(), 1);
    }

    // Enter leaves the code box; a code found in any code or name is refused.
    void quickAddByKeyboard()
    {
        TestEnv env;
        env.loginAs();
        // 6901 occurs in the name 纸6901A, so typing it in the code box must be refused.
        addMaterial(env, {{u"商品编号"_s, u"X1"_s}, {u"名称"_s, u"纸6901A"_s}});
        TSpForm w(env.session());
        showWindow(w);
        QLineEdit* code = box(w, "bhEdit");
        code->setFocus();
        typeText(code, u"6901"_s);
        QTest::keyClick(code, Qt::Key_Return);
        QCOMPARE(env.dialogs().texts(), QStringList{u"已存在此商品!"_s});
        QCOMPARE(env.dialogs().last()->title, u"信息"_s);
        QCOMPARE(env.dialogs().last()->icon, DialogService::Icon::None);
        // After the refusal the box is emptied and keeps the focus, ready for the next code.
        QVERIFY(code->text().isEmpty());
        QVERIFY(code->hasFocus());
        QCOMPARE(w.model()->rowCount(), 1);

        env.dialogs().clear();
        // 7788 occurs nowhere, so it is added without a message and becomes the selected material.
        typeText(code, u"7788"_s);
        QTest::keyClick(code, Qt::Key_Return);
        QVERIFY(env.dialogs().texts().isEmpty());
        QCOMPARE(w.model()->rowCount(), 2);
        QCOMPARE(currentCode(w), u"7788"_s);
        QVERIFY(code->text().isEmpty() && code->hasFocus());
    }

    void addSaveAndDeleteWithItsQuestion()
    {
        TestEnv env;
        env.loginAs();
        addThree(env);
        TSpForm w(env.session());
        showWindow(w);
        // Fields stay read-only until add or edit starts.
        QVERIFY(w.field(u"商品编号"_s)->isReadOnly());
        QTest::mouseClick(button(w, "addButton"), Qt::LeftButton);
        QVERIFY(w.isEditing());
        typeText(w.field(u"商品编号"_s), u"8001"_s);
        typeText(w.field(u"名称"_s), u"新材料"_s);
        typeText(w.field(u"售价"_s), u"abc"_s);
        QTest::mouseClick(button(w, "saveButton"), Qt::LeftButton);
        // The message names the column by its window title 单价, and editing goes on, so the typed
        // values are kept.
        QCOMPARE(env.dialogs().texts(), QStringList{u"“单价”不是数字：abc"_s});
        QVERIFY(w.isEditing());
        // Typing appends, so the field is cleared first.
        w.field(u"售价"_s)->clear();
        typeText(w.field(u"售价"_s), u"2.5"_s);
        env.dialogs().clear();
        QTest::mouseClick(button(w, "saveButton"), Qt::LeftButton);
        QCOMPARE(env.dialogs().texts(), QStringList{u"资料已保存!"_s});
        QCOMPARE(env.dialogs().last()->icon, DialogService::Icon::None);
        QVERIFY(!w.isEditing());
        QVERIFY(w.field(u"名称"_s)->isReadOnly());
        QCOMPARE(env.scalar(u"SELECT 售价 FROM sp WHERE 商品编号 = '8001' AND 名称 = '新材料'"_s).toDouble(), 2.5);
        // The list refresh may come after the save returns, so the count is polled.
        QTRY_COMPARE(w.model()->rowCount(), 4);
        QCOMPARE(currentCode(w), u"8001"_s);

        // "&E修改" changes the selected material.
        QTest::mouseClick(button(w, "editButton"), Qt::LeftButton);
        // 8001 had no 单位, so typing 张 leaves exactly that value.
        w.field(u"单位"_s)->setFocus();
        typeText(w.field(u"单位"_s), u"张"_s);
        QTest::mouseClick(button(w, "saveButton"), Qt::LeftButton);
        QCOMPARE(env.scalar(u"SELECT 单位 FROM sp WHERE 商品编号 = '8001'"_s).toString(), u"张"_s);

        env.dialogs().clear();
        // A false answer to the delete question keeps the row: the count stays 4.
        env.dialogs().answers.enqueue(false);
        QTest::mouseClick(button(w, "deleteButton"), Qt::LeftButton);
        QCOMPARE(env.dialogs().texts(), QStringList{u"您是否真的要删除这笔商品记录吗?"_s});
        QCOMPARE(env.dialogs().last()->title, u"信息"_s);
        QCOMPARE(env.scalar(u"SELECT COUNT(*) FROM sp"_s).toInt(), 4);
        // A true answer deletes 8001 and the list drops back to three.
        env.dialogs().answers.enqueue(true);
        QTest::mouseClick(button(w, "deleteButton"), Qt::LeftButton);
        QCOMPARE(env.scalar(u"SELECT COUNT(*) FROM sp WHERE 商品编号 = '8001'"_s).toInt(), 0);
        QCOMPARE(w.model()->rowCount(), 3);
    }

    // A save that another workstation overtook is refused with who changed
    // the material; the window shows it as stored then.
    void saveOvertakenByAnotherDesk()
    {
        TestEnv env;
        env.loginAs();
        addThree(env);
        TSpForm w(env.session());
        showWindow(w);
        QCOMPARE(currentCode(w), u"6901"_s);
        QTest::mouseClick(button(w, "editButton"), Qt::LeftButton);
        w.field(u"名称"_s)->setFocus();
        typeText(w.field(u"名称"_s), u"加长"_s);
        // Raw SQL bumps 版本 and sets 修改人员, as another workstation's save would, while the window
        // still holds the old version.
        env.exec(u"UPDATE sp SET 名称 = '别人改的', 版本 = 版本 + 1, 修改人员 = '张三' WHERE 商品编号 = '6901'"_s);
        QTest::mouseClick(button(w, "saveButton"), Qt::LeftButton);
        // Exactly one message is shown, and it names the one who changed the row.
        QCOMPARE(env.dialogs().texts().size(), 1);
        QVERIFY2(env.dialogs().texts()[0].contains(u"张三"_s), qPrintable(env.dialogs().texts()[0]));
        // The typed 加长 is dropped and the field shows the stored name.
        QCOMPARE(w.field(u"名称"_s)->text(), u"别人改的"_s);
        QVERIFY(!w.isEditing() && !w.hasPending());
        QCOMPARE(env.scalar(u"SELECT 名称 FROM sp WHERE 商品编号 = '6901'"_s).toString(), u"别人改的"_s);
    }

    // The note and the picture stay pending until another material is selected.
    void notePictureWrittenWhenMoving()
    {
        TestEnv env;
        env.loginAs();
        addThree(env);
        // A 40 by 30 red image saved as PNG in the test folder, for the picture dialog to pick.
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::red);
        const QString picture = env.dir() + u"/图.png"_s;
        QVERIFY(image.save(picture));
        TSpForm w(env.session());
        showWindow(w);
        QCOMPARE(currentCode(w), u"6901"_s);
        auto* note = w.findChild<QPlainTextEdit*>(u"bzMemo"_s);
        note->setFocus();
        typeText(note, u"易碎"_s);
        // The path is queued for the file dialog the picture button opens.
        env.dialogs().paths.enqueue(picture);
        QTest::mouseClick(button(w, "pictureButton"), Qt::LeftButton);
        QVERIFY(!w.findChild<QLabel*>(u"spImage"_s)->pixmap().isNull());
        QVERIFY(w.hasPending());
        // While pending, nothing is written: 备注 is still NULL.
        QVERIFY(env.scalar(u"SELECT 备注 FROM sp WHERE 商品编号 = '6901'"_s).isNull());

        w.grid()->view()->setFocus();
        // Moving to 6902 writes 6901's pending note and picture; the note box then shows 6902's
        // empty note.
        QTest::keyClick(w.grid()->view(), Qt::Key_Down);
        QCOMPARE(currentCode(w), u"6902"_s);
        QCOMPARE(env.scalar(u"SELECT 备注 FROM sp WHERE 商品编号 = '6901'"_s).toString(), u"易碎"_s);
        QFile f(picture);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The stored picture is exactly the file's bytes.
        QCOMPARE(env.scalar(u"SELECT 商品图标 FROM sp WHERE 商品编号 = '6901'"_s).toByteArray(), f.readAll());
        QVERIFY(note->toPlainText().isEmpty());

        // "商品图片" without a file changes nothing; "删除图片" empties it, written by "&S保存".
        QTest::keyClick(w.grid()->view(), Qt::Key_Up);
        QCOMPARE(note->toPlainText(), u"易碎"_s);
        // No path is queued this time, so nothing becomes pending.
        QTest::mouseClick(button(w, "pictureButton"), Qt::LeftButton);
        QVERIFY(!w.hasPending());
        QTest::mouseClick(button(w, "clearPictureButton"), Qt::LeftButton);
        QVERIFY(w.findChild<QLabel*>(u"spImage"_s)->pixmap().isNull());
        QTest::mouseClick(button(w, "saveButton"), Qt::LeftButton);
        // After 删除图片 and saving, 商品图标 is NULL.
        QVERIFY(env.scalar(u"SELECT 商品图标 FROM sp WHERE 商品编号 = '6901'"_s).isNull());
    }

    // A double click hands the material to the chooser of the window's mode;
    // the window closes when the chooser accepts it. Other modes do nothing.
    void selectionModes()
    {
        TestEnv env;
        // Logged in as 开单, a user without the 管理 right, who may still choose.
        env.loginAs(u"开单"_s, u"开单"_s);
        addThree(env);
        TSpForm w(env.session());
        QStringList chosen;
        bool accept = false;
        // The xz chooser records each call and returns the accept flag, so the test decides
        // whether the window closes.
        w.setChooser(u"xz"_s, [&](const Material& m) {
            chosen << u"xz:"_s + m.code;
            return accept;
        });
        w.setChooser(u"jhxz"_s, [&](const Material& m) {
            chosen << u"jhxz:"_s + m.code;
            return true;
        });
        // The window starts with no mode, and a double click then calls no chooser.
        QCOMPARE(w.mode(), QString());
        showWindow(w);
        doubleClickRow(w, 1);
        QVERIFY(chosen.isEmpty());
        w.close();

        // "xz": the chooser says No (its own question), the window stays open.
        QTimer::singleShot(0, this, [&] {
            doubleClickRow(w, 1);
            QVERIFY(w.isVisible());
            accept = true;
            doubleClickRow(w, 2);
            QVERIFY(!w.isVisible());
        });
        // openInMode returns Accepted once the chooser has accepted a material.
        QCOMPARE(w.openInMode(u"xz"_s), int(QDialog::Accepted));
        QCOMPARE(chosen, (QStringList{u"xz:6902"_s, u"xz:6903"_s}));

        // Opened as the menu opens it, the window keeps the last mode.
        chosen.clear();
        // exec without a mode keeps xz from the previous openInMode, so the xz chooser gets 6901.
        QTimer::singleShot(0, this, [&] { doubleClickRow(w, 0); });
        QCOMPARE(w.exec(), int(QDialog::Accepted));
        QCOMPARE(chosen, QStringList{u"xz:6901"_s});

        chosen.clear();
        // In mode xg a double click calls no chooser, so the window is closed by reject.
        QTimer::singleShot(0, this, [&] {
            doubleClickRow(w, 0);
            w.reject();
        });
        w.openInMode(u"xg"_s);
        QVERIFY(chosen.isEmpty());
        auto* list = w.findChild<DataGrid*>(u"spGrid"_s);
        // 拼音码 is hidden in xg; its visibility depends on the mode.
        QVERIFY(!list->isColumnVisible(u"拼音码"_s));
        // Picking for a stock-in document shows the shortcut code too.
        bool pinyinShown = false;
        // Checked while the jhxz dialog is running, because the column is shown only in that mode.
        QTimer::singleShot(0, this, [&] {
            pinyinShown = list->isColumnVisible(u"拼音码"_s);
            doubleClickRow(w, 0);
        });
        w.openInMode(u"jhxz"_s);
        QCOMPARE(chosen, QStringList{u"jhxz:6901"_s});
        QVERIFY(pinyinShown);

        // Without a mouse: Ctrl+Enter in the list chooses the current material.
        chosen.clear();
        // Row 2 is made current and Ctrl+Return is sent to the focused widget, choosing 6903.
        QTimer::singleShot(0, this, [&] {
            auto* grid = w.findChild<DataGrid*>();
            grid->setCurrentCell(2);
            grid->setFocus();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
        });
        w.openInMode(u"jhxz"_s);
        QCOMPARE(chosen, QStringList{u"jhxz:6903"_s});
    }

    // Editing, deleting and importing are for the 管理 right; others may
    // look, search and choose.
    void rightsOfTheUser()
    {
        TestEnv env;
        env.loginAs(u"开单"_s, u"开单"_s);
        addThree(env);
        TSpForm w(env.session());
        showWindow(w);
        // For 开单 every editing, import and picture button is disabled.
        for (const char* name : {"addButton", "editButton", "saveButton", "deleteButton", "importButton",
                                 "pictureButton", "clearPictureButton"})
            QVERIFY2(!button(w, name)->isEnabled(), name);
        QVERIFY(button(w, "exportButton")->isEnabled());
        // Export stays open to everyone, while labels is disabled like editing.
        QVERIFY(!button(w, "labelsButton")->isEnabled());
        QVERIFY(box(w, "bhEdit")->isReadOnly());
        QVERIFY(w.findChild<QPlainTextEdit*>(u"bzMemo"_s)->isReadOnly());
        // Typing into the read-only code box and pressing Return adds nothing.
        typeText(box(w, "bhEdit"), u"9999"_s);
        QTest::keyClick(box(w, "bhEdit"), Qt::Key_Return);
        QCOMPARE(env.scalar(u"SELECT COUNT(*) FROM sp"_s).toInt(), 3);
        w.close();

        // After logging in again with the default arguments and reopening, editing is enabled.
        env.loginAs();
        Material labelled;
        // The labels opener receives the selected material, 6901, with its price 10.
        w.setLabelsOpener([&](const Material& m) { labelled = m; });
        showWindow(w);
        QVERIFY(button(w, "addButton")->isEnabled());
        QVERIFY(!box(w, "bhEdit")->isReadOnly());
        QTest::mouseClick(button(w, "labelsButton"), Qt::LeftButton);
        QCOMPARE(labelled.code, u"6901"_s);
        QCOMPARE(labelled.price.toDouble(), 10.0);
    }

    void importAndExportFromTheWindow()
    {
        TestEnv env;
        env.loginAs();
        addThree(env);
        // A three-column sheet. 6901 is updated, 7001's price x is refused as row 4 (data row 2
        // plus 2), and 7002 is added.
        const QString file =
            workbook(env.dir(), u"材料"_s, {u"材料编号/条码"_s, u"制作方式"_s, u"单价"_s},
                     {{u"6901"_s, u"改名"_s, u"11"_s}, {u"7001"_s, u"新"_s, u"x"_s}, {u"7002"_s, u"新"_s, u"2"_s}});
        TSpForm w(env.session());
        showWindow(w);
        env.dialogs().paths.enqueue(file);
        QTest::mouseClick(button(w, "importButton"), Qt::LeftButton);
        // The whole import report is shown as a single message.
        QCOMPARE(env.dialogs().texts(),
                 QStringList{u"导入完成：增加 1 个材料，更新 1 个材料，拒绝 1 行。\r第 4 行：“售价”不是数字：x"_s});
        // The list refreshes to three plus the new 7002.
        QCOMPARE(w.model()->rowCount(), 4);
        // The progress bar is hidden again once the import finishes.
        QVERIFY(!w.findChild<QWidget*>(u"progressBar"_s)->isVisible());

        env.dialogs().clear();
        QTest::mouseClick(button(w, "exportButton"), Qt::LeftButton);
        // Export writes one file named 材料资料_*.xlsx into the 导出 folder under the test folder, and
        // the message names it.
        const QStringList files = QDir(env.dir() + u"/导出"_s).entryList({u"材料资料_*.xlsx"_s}, QDir::Files);
        QCOMPARE(files.size(), 1);
        QVERIFY(env.dialogs().texts().value(0).contains(files[0]));
        int rows = 0;
        spreadsheet::SheetCallbacks cb;
        cb.header = [](const spreadsheet::SheetHeader&, QString*) { return true; };
        cb.row = [&](int, const QStringList&) { return ++rows, true; };
        QString error;
        QVERIFY2(spreadsheet::readImportSheet(env.dir() + u"/导出/"_s + files[0], cb, &error), qPrintable(error));
        // Five rows: the column titles plus the four materials.
        QCOMPARE(rows, 5);
    }

    // "材料资料" of the system menu opens the one window for the 管理 right.
    void openedFromTheMenu()
    {
        TestEnv env;
        env.loginAs();
        TForm1 main(env.session());
        // applyRights enables the menu items for the session's rights.
        main.applyRights();
        QAction* item = main.menuAction(u"TSpForm"_s);
        QVERIFY(item->isEnabled());
        TSpForm* opened = nullptr;
        // Catches the modal window opened by the menu item and rejects it, so trigger returns.
        QTimer::singleShot(0, this, [&] {
            opened = qobject_cast<TSpForm*>(QApplication::activeModalWidget());
            if (opened)
                opened->reject();
        });
        item->trigger();
        QVERIFY(opened);
        // The menu opens the one window that main keeps, not a new one.
        QCOMPARE(opened, main.materialsWindow());
        // After logging in as 开单 and applying rights again, the item is disabled.
        env.loginAs(u"开单"_s, u"开单"_s);
        main.applyRights();
        QVERIFY(!item->isEnabled());
    }
};

// Widgets are created here, so a full application object is needed.
QTEST_MAIN(TestMaterialsWindow)
#include "test_materials_window.moc"
