/*
 * Tests a DataGrid showing a RecordTableModel: column definitions, finding, footer sums, title
 * sorting, row colours, pick lists, checks on number input, Enter and Tab moves, handing edited
 * rows to the model's poster, and appending and deleting rows. Each test builds a Fixture whose
 * window holds the grid above a line edit, so focus leaving the grid can be seen. The
 * ScriptedDialogs object records every message the grid shows and answers its prompts from a
 * queue. Typed values reach the model through the cell editor from cellEditor(). Rows left marked
 * pending are posted when the user moves to another row or the focus leaves the grid.
 */
#include "common/ScriptedDialogs.h"
#include "data/Database.h"
#include "models/RecordTableModel.h"
#include "ui/DataGrid.h"
#include "ui/PickListEdit.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kType = QStringLiteral("类型");
const QString kSize = QStringLiteral("规格型号");
const QString kQty = QStringLiteral("数量");
const QString kCopies = QStringLiteral("份数");
const QString kAmount = QStringLiteral("金额");
const QString kNote = QStringLiteral("备注");
const QString kId = QStringLiteral("id");

// A window with a lines grid (a hidden id column, text, number and integer
// columns, a footer with a caption and two red sums) and a box after it.
struct Fixture {
    ScriptedDialogs dialogs;
    // The order of the fields here is also the order of the columns passed to setColumns, so
    // cols[5] is 金额 and cols[6] is 备注 in later tests.
    RecordTableModel model{{kId, kType, kSize, kQty, kCopies, kAmount, kNote}};
    QWidget window;
    DataGrid* grid = nullptr;
    // Takes the focus when Enter ends an edit, or when a test moves the focus out of the grid.
    QLineEdit* after = nullptr;

    Fixture()
    {
        auto* layout = new QVBoxLayout(&window);
        grid = new DataGrid(dialogs, &window);
        grid->setObjectName(QStringLiteral("lines"));
        after = new QLineEdit(&window);
        after->setObjectName(QStringLiteral("after"));
        layout->addWidget(grid);
        layout->addWidget(after);

        // Hidden, but kept in every row so that sorting tests can follow records by id and find
        // can be shown to skip it.
        GridColumn id = GridColumn::integer(kId);
        id.visible = false;
        GridColumn type = GridColumn::text(kType, kType, 90);
        type.pickList = {QStringLiteral("出版"), QStringLiteral("出图")};
        // Draws the drop-down button even when the cell is not being edited, so a click on it
        // opens the list at once.
        type.alwaysShowButton = true;
        GridColumn size = GridColumn::text(kSize, QStringLiteral("规格"), 90);
        // A caption footer shows fixed text in place of a sum.
        size.footer = GridColumn::Footer::Caption;
        size.footerText = QStringLiteral("合计：");
        GridColumn qty = GridColumn::number(kQty, kQty);
        qty.footer = GridColumn::Footer::Sum;
        qty.footerColor = Qt::red;
        GridColumn copies = GridColumn::integer(kCopies, kCopies);
        // Two decimals, so this column's footer shows 19.80 where the 数量 footer shows 3.5.
        GridColumn amount = GridColumn::number(kAmount, kAmount, 80, 2);
        amount.footer = GridColumn::Footer::Sum;
        amount.footerColor = Qt::red;
        grid->setColumns({id, type, size, qty, copies, amount, GridColumn::text(kNote, kNote, 120)});
        grid->setModel(&model);
        // Every second row is tinted; rowColoursAndTint checks the second and fourth rows against
        // this colour.
        grid->setAlternateRowColor(DataGrid::lightGreen());
        window.resize(700, 300);
    }

    void addRows(const QList<QVariantList>& rows)
    {
        // setRows takes a std::vector, so the list is copied into one first.
        std::vector<QVariantList> r(rows.begin(), rows.end());
        model.setRows(std::move(r));
    }

    void show()
    {
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Tests that send keys to the view depend on the grid holding the focus.
        grid->setFocus();
    }

    QTableView* view() const { return grid->view(); }
    QLineEdit* editor() const { return grid->cellEditor(); }

    // Opens the editor of a cell, types text into it and presses Enter (or
    // another key that ends the edit: Tab stays in the grid).
    void type(int row, const QString& field, const QString& text, Qt::Key end = Qt::Key_Return)
    {
        // A QVERIFY failing here returns only from this helper, so the test goes on running.
        grid->setCurrentCell(row, field);
        grid->editCurrentCell();
        QLineEdit* e = editor();
        QVERIFY(e);
        e->clear();
        typeInto(e, text);
        QTest::keyClick(e, end);
    }

    // QTest types ASCII only; Chinese text goes in as an input method would put it.
    static void typeInto(QLineEdit* e, const QString& text)
    {
        // Any character at or above 128 sends the whole text through insert().
        bool ascii = true;
        for (QChar c : text)
            ascii = ascii && c.unicode() < 128;
        if (ascii)
            QTest::keyClicks(e, text);
        else
            e->insert(text);
    }

    QPoint cellCentre(int row, const QString& field) const
    {
        // The field gives the model column and the view gives that cell's rectangle in viewport
        // coordinates, used for mouse clicks and pixel samples.
        return view()->visualRect(model.index(row, grid->modelColumn(field))).center();
    }
};

} // namespace

class TestDataGrid : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void columnsFollowDefinitions()
    {
        Fixture f;
        // The hidden id is left out of visibleFields.
        QCOMPARE(f.grid->visibleFields(), (QStringList{kType, kSize, kQty, kCopies, kAmount, kNote}));
        // The header shows the title given in the column definition, not the field name.
        QCOMPARE(f.model.headerData(f.model.fieldIndex(kSize), Qt::Horizontal).toString(), QStringLiteral("规格"));
        QVERIFY(!f.grid->isColumnVisible(kId));
        f.grid->setColumnVisible(kNote, false);
        QVERIFY(!f.grid->isColumnVisible(kNote));
        QCOMPARE(f.grid->visibleFields().last(), kAmount);
    }

    // Ctrl+F asks what to find and goes to the next visible cell showing it,
    // round to the top; F3 finds the same again; hidden columns are not searched.
    void findGoesToTheNextCell()
    {
        Fixture f;
        f.addRows({{1, u"出版"_s, u"A4"_s, 1, 1, 2.0, u"加急"_s},
                   {2, u"出图"_s, u"A1"_s, 3, 1, 6.0, QString()},
                   {3, u"出版"_s, u"A3"_s, 2, 1, 4.0, u"加急 蓝图"_s}});
        f.grid->setFindEnabled(true);
        f.show();
        f.grid->setCurrentCell(0, kType);
        // Queued answer to the find prompt opened by Ctrl+F.
        f.dialogs.inputs.enqueue(u"加急"_s);
        QTest::keyClick(f.view(), Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(f.dialogs.last()->title, u"查找"_s);
        QCOMPARE(f.grid->currentRow(), 0);
        // The search starts after the current cell (row 0, 类型), so the first match is row 0's 备注
        // "加急".
        QCOMPARE(f.view()->currentIndex().column(), f.grid->modelColumn(kNote));
        QTest::keyClick(f.view(), Qt::Key_F3);
        // Row 2's 备注 "加急 蓝图" matches because it contains the text.
        QCOMPARE(f.grid->currentRow(), 2);
        QTest::keyClick(f.view(), Qt::Key_F3);
        // Past the last match, the search wraps round to row 0.
        QCOMPARE(f.grid->currentRow(), 0);
        // The next "3" is row 1's quantity; ids are hidden and never searched.
        QVERIFY(f.grid->find(u"3"_s));
        QCOMPARE(f.grid->currentRow(), 1);
        QCOMPARE(f.view()->currentIndex().column(), f.grid->modelColumn(kQty));
        // Cleared so that last() can only be the not-found message.
        f.dialogs.clear();
        QVERIFY(!f.grid->find(u"没有"_s));
        QCOMPARE(f.dialogs.last()->text, u"找不到“没有”。"_s);
        // A failed find leaves the current cell where it was.
        QCOMPARE(f.grid->currentRow(), 1);
    }

    void footerSumsFollowEdits()
    {
        Fixture f;
        f.addRows({{1, u"A"_s, u"a4"_s, 2.5, 2, 16.5, u""_s},
                   {2, u"B"_s, u"a3"_s, 1, 1, 3.3, u""_s},
                   {3, u"C"_s, u""_s, QVariant(), 1, QVariant(), u""_s}});
        QCOMPARE(f.grid->footerText(kSize), QStringLiteral("合计："));
        // 2.5 + 1, with row 2's empty quantity left out of the sum.
        QCOMPARE(f.grid->footerText(kQty), QStringLiteral("3.5"));
        // 16.5 + 3.3 = 19.8, shown with the column's two decimals.
        QCOMPARE(f.grid->footerText(kAmount), QStringLiteral("19.80"));
        QCOMPARE(f.grid->footerText(kNote), QString());

        // Setting a value directly in the model also updates the footer: 19.8 + 0.2 = 20.00.
        f.model.setValue(2, kAmount, 0.2);
        QCOMPARE(f.grid->footerText(kAmount), QStringLiteral("20.00"));
        f.show();
        f.type(2, kQty, QStringLiteral("4"));
        QCOMPARE(f.model.value(2, kQty).toDouble(), 4.0);
        // 2.5 + 1 + 4 = 7.5.
        QCOMPARE(f.grid->footerText(kQty), QStringLiteral("7.5"));
        f.model.removeRowAt(0);
        // With row 0 gone, 1 + 4 = 5, and no decimals are shown for a whole number.
        QCOMPARE(f.grid->footerText(kQty), QStringLiteral("5"));
        QCOMPARE(f.grid->columnSum(kAmount), 3.5);
        f.model.clear();
        // A grid with no rows still shows the sum footer, as 0.00.
        QCOMPARE(f.grid->footerText(kAmount), QStringLiteral("0.00"));
    }

    void externalFooterValue()
    {
        ScriptedDialogs dialogs;
        DataGrid grid(dialogs);
        RecordTableModel model({QStringLiteral("状态"), QStringLiteral("总金额")});
        GridColumn state = GridColumn::text(QStringLiteral("状态"));
        state.footer = GridColumn::Footer::Caption;
        state.footerText = QStringLiteral("合计：");
        GridColumn total = GridColumn::number(QStringLiteral("总金额"), {}, 80, 2);
        // An External footer is not computed from the rows; it shows only what setFooterValue
        // gives it.
        total.footer = GridColumn::Footer::External;
        grid.setColumns({state, total});
        grid.setModel(&model);
        model.setRows({{u"未打印"_s, 10.0}});
        // Empty until a value is set, whatever the rows hold.
        QCOMPARE(grid.footerText(QStringLiteral("总金额")), QString());
        // The sum over a million forms comes from the database, not from the loaded rows.
        grid.setFooterValue(QStringLiteral("总金额"), 123456.785);
        // Rounded to the column's two decimals: 123456.785 shows as 123456.79.
        QCOMPARE(grid.footerText(QStringLiteral("总金额")), QStringLiteral("123456.79"));
        model.setValue(0, QStringLiteral("总金额"), 99.0);
        // Changing a row leaves the external value as it was.
        QCOMPARE(grid.footerText(QStringLiteral("总金额")), QStringLiteral("123456.79"));
    }

    void titleClickSorts()
    {
        Fixture f;
        f.addRows({{1, u"B"_s, u""_s, 2, 1, 5.0, u""_s},
                   {2, u"A"_s, u""_s, 10, 1, QVariant(), u""_s},
                   {3, u"C"_s, u""_s, 1, 1, 20.0, u""_s}});
        f.show();
        QSignalSpy spy(f.grid, &DataGrid::sortRequested);
        QHeaderView* header = f.view()->horizontalHeader();
        const auto clickTitle = [&](const QString& field) {
            const int c = f.grid->modelColumn(field);
            // Clicks 10 px into the column's title section, halfway down the header.
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(c) + 10, header->height() / 2));
        };
        const auto column = [&](const QString& field) {
            QVariantList out;
            for (int r = 0; r < f.model.rowCount(); ++r)
                out.append(f.model.value(r, field));
            return out;
        };
        // Rows start as ids 1, 2, 3 with 数量 2, 10, 1 and 金额 5, empty, 20.
        f.grid->setCurrentCell(0, kType); // row with id 1
        clickTitle(kQty);
        // Ascending 数量: 1 (id 3), 2 (id 1), 10 (id 2).
        QCOMPARE(column(kId), (QVariantList{3, 1, 2}));
        QCOMPARE(f.model.value(f.grid->currentRow(), kId).toInt(), 1); // the current row follows its record
        clickTitle(kQty);
        // A second click on the same title turns the order round to descending.
        QCOMPARE(column(kId), (QVariantList{2, 1, 3}));
        clickTitle(kAmount); // a new title starts ascending, empty first
        QCOMPARE(column(kId), (QVariantList{2, 1, 3}));
        clickTitle(kAmount);
        QCOMPARE(column(kId), (QVariantList{3, 1, 2}));
        // Each click emits sortRequested with the field and the order, so four clicks give four
        // signals.
        QCOMPARE(spy.count(), 4);
        QCOMPARE(spy.at(0).at(0).toString(), kQty);
        QCOMPARE(spy.at(1).at(1).value<Qt::SortOrder>(), Qt::DescendingOrder);
        QCOMPARE(spy.at(3).at(1).value<Qt::SortOrder>(), Qt::DescendingOrder);
    }

    void rowColoursAndTint()
    {
        Fixture f;
        f.addRows({{1, u""_s, u""_s, QVariant(), QVariant(), QVariant(), u""_s},
                   {2, u""_s, u""_s, QVariant(), QVariant(), QVariant(), u""_s},
                   {3, u""_s, u""_s, QVariant(), QVariant(), QVariant(), u""_s},
                   {4, u""_s, u""_s, QVariant(), QVariant(), QVariant(), u""_s}});
        // Clears the current cell so that no selection highlight covers the sampled pixels.
        f.view()->setCurrentIndex({});
        f.window.show();
        const auto colourAt = [&](int row) {
            const QImage img = f.view()->viewport()->grab().toImage();
            // Samples the centre of the 备注 cell in a grab of the viewport.
            return QColor(img.pixel(f.cellCentre(row, kNote)));
        };
        const QColor base = colourAt(0);
        // Rows 1 and 3 are the tinted ones; rows 0 and 2 keep the view's base colour.
        QCOMPARE(colourAt(1), DataGrid::lightGreen());
        QCOMPARE(colourAt(2), base);
        QCOMPARE(colourAt(3), DataGrid::lightGreen());
        // A row styler wins over the tint; rows it leaves alone keep it.
        f.grid->setRowStyler([&](int row) {
            RowStyle s;
            if (f.model.value(row, kId).toInt() == 2)
                s.background = QColor(253, 226, 187);
            else if (f.model.value(row, kId).toInt() == 3)
                s.background = QColor(128, 128, 128);
            // A default RowStyle sets no background, so the row keeps its tint or base colour.
            return s;
        });
        QCOMPARE(colourAt(1), QColor(253, 226, 187));
        QCOMPARE(colourAt(2), QColor(128, 128, 128));
        QCOMPARE(colourAt(3), DataGrid::lightGreen());
        QCOMPARE(colourAt(0), base);
    }

    void pickListProviderRefilledOnEachDropDown()
    {
        Fixture f;
        f.addRows({{1, u"出版"_s, u""_s, QVariant(), 1, QVariant(), u""_s},
                   {2, u"空"_s, u""_s, QVariant(), 1, QVariant(), u""_s}});
        QList<int> asked;
        QStringList sizes{QStringLiteral("A4"), QStringLiteral("A3")};
        GridColumn size = *f.grid->column(kSize);
        QList<GridColumn> cols = f.grid->columns();
        // The provider is added to a copy of the columns, then the whole list is set again.
        for (GridColumn& c : cols)
            if (c.field == kSize)
                c.pickProvider = [&](int row) {
                    asked.append(row);
                    // Rows whose 类型 is 空 get an empty list, tried in the second half of the test.
                    return f.model.value(row, kType).toString() == QStringLiteral("空") ? QStringList() : sizes;
                };
        f.grid->setColumns(cols);
        f.show();

        f.grid->setCurrentCell(0, kSize);
        f.grid->editCurrentCell();
        auto* edit = qobject_cast<PickListEdit*>(f.editor());
        QVERIFY(edit);
        // Opening the editor alone does not ask the provider; the first click on the button does.
        QTest::mouseClick(edit->button(), Qt::LeftButton);
        QVERIFY(edit->isPopupVisible());
        QCOMPARE(edit->popupList()->count(), 2);
        QTest::mouseClick(edit->button(), Qt::LeftButton); // closes
        sizes.append(QStringLiteral("A0"));
        QTest::mouseClick(edit->button(), Qt::LeftButton); // asked again, new list
        // One call per opening of the list, both for row 0, and none on closing.
        QCOMPARE(asked, (QList<int>{0, 0}));
        // The A0 appended after the first opening shows, so the list is refilled each time it
        // opens.
        QCOMPARE(edit->popupList()->count(), 3);
        QTest::keyClick(edit->popupList(), Qt::Key_Down);
        // Down then Return takes A3 and closes the list.
        QTest::keyClick(edit->popupList(), Qt::Key_Return);
        QVERIFY(!edit->isPopupVisible());
        QCOMPARE(edit->text(), QStringLiteral("A3"));
        // Enter commits the editor, and by the Enter rule the focus then goes to the next control.
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(f.model.value(0, kSize).toString(), QStringLiteral("A3"));
        QVERIFY(f.after->hasFocus());

        // Nothing found: one blank entry, which empties the cell.
        f.grid->setCurrentCell(1, kSize);
        // Passing true opens the editor with its list already dropped down.
        f.grid->editCurrentCell(true);
        edit = qobject_cast<PickListEdit*>(f.editor());
        QVERIFY(edit && edit->isPopupVisible());
        QCOMPARE(edit->popupList()->count(), 1);
        // The one entry is blank, so picking it empties the cell.
        QCOMPARE(edit->popupList()->item(0)->text(), QString());
        QCOMPARE(asked, (QList<int>{0, 0, 1}));
    }

    void alwaysShownButtonOpensList()
    {
        Fixture f;
        f.addRows({{1, u""_s, u""_s, QVariant(), 1, QVariant(), u""_s}});
        f.show();
        const QRect cell = f.view()->visualRect(f.model.index(0, f.grid->modelColumn(kType)));
        // Clicks 5 px inside the right edge of the 类型 cell, where the always-shown button is
        // drawn.
        QTest::mouseClick(f.view()->viewport(), Qt::LeftButton, {}, QPoint(cell.right() - 5, cell.center().y()));
        // The editor and its list open asynchronously, hence the QTRY waits.
        QTRY_VERIFY(f.editor());
        auto* edit = qobject_cast<PickListEdit*>(f.editor());
        QVERIFY(edit);
        QTRY_VERIFY(edit->isPopupVisible());
        QCOMPARE(edit->popupList()->count(), 2);
        QTest::mouseClick(edit->popupList()->viewport(), Qt::LeftButton, {},
                          edit->popupList()->visualItemRect(edit->popupList()->item(1)).center());
        // The second entry of the pick list 出版, 出图.
        QCOMPARE(edit->text(), QStringLiteral("出图"));
    }

    void numberColumnsRefuseText_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        // The stored column is what the cell holds afterwards: 7.0 or 1 from the row when the text
        // is refused.
        QTest::addColumn<QString>("error"); // empty: accepted
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("letters") << kQty << "abc"
                                 << "“数量”只能填写数字，“abc”不是数字。" << QVariant(7.0);
        QTest::newRow("decimal") << kQty << "2.5"
                                 << "" << QVariant(2.5);
        QTest::newRow("negative") << kQty << "-1"
                                  << "" << QVariant(-1.0);
        // Emptying a number cell stores a null value, not 0.
        QTest::newRow("emptied") << kQty << ""
                                 << "" << QVariant();
        QTest::newRow("two points") << kQty << "1.2.3"
                                    << "“数量”只能填写数字，“1.2.3”不是数字。" << QVariant(7.0);
        QTest::newRow("fraction in whole") << kCopies << "2.5"
                                           << "“份数”只能填写整数，“2.5”不是整数。" << QVariant(1);
        QTest::newRow("whole") << kCopies << "3"
                               << "" << QVariant(3);
        QTest::newRow("text column takes anything") << kNote << "abc"
                                                    << "" << QVariant(QStringLiteral("abc"));
    }
    void numberColumnsRefuseText()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, error);
        QFETCH(QVariant, stored);
        Fixture f;
        // The row starts with 数量 7.0 and 份数 1.
        f.addRows({{1, u"A"_s, u""_s, 7.0, 1, 0.0, u""_s}});
        f.show();
        f.type(0, field, typed);
        if (error.isEmpty()) {
            QVERIFY(f.dialogs.shown.isEmpty());
            // Accepted text closes the editor.
            QVERIFY(!f.editor() || !f.editor()->isVisible());
            QCOMPARE(f.model.value(0, field).toString(), stored.toString());
            // Null is compared on its own because a null value and an empty string both turn into
            // empty text.
            QCOMPARE(f.model.value(0, field).isNull(), stored.isNull());
            return;
        }
        QCOMPARE(f.dialogs.texts(), QStringList{error});
        QLineEdit* e = f.editor();
        QVERIFY(e && e->isVisible());
        // The editor keeps the bad text so the user can correct it.
        QCOMPARE(e->text(), typed); // the editor keeps the bad text
        QCOMPARE(f.grid->currentField(), field);
        QCOMPARE(f.model.value(0, field).toString(), stored.toString());
        // Refused text does not mark the row as edited.
        QVERIFY(!f.model.isPending(0));
        // Corrected, it goes in and Enter moves on.
        e->selectAll();
        QTest::keyClicks(e, QStringLiteral("5"));
        QTest::keyClick(e, Qt::Key_Return);
        QCOMPARE(f.model.value(0, field).toDouble(), 5.0);
        // Still only the first message, so the corrected value raised none.
        QCOMPARE(f.dialogs.shown.size(), 1);
    }

    void refusedTextSurvivesAClickElsewhere()
    {
        Fixture f;
        f.addRows({{1, u"A"_s, u""_s, 7.0, 1, 0.0, u""_s}, {2, u"B"_s, u""_s, 8.0, 1, 0.0, u""_s}});
        f.show();
        f.grid->setCurrentCell(0, kQty);
        QSignalSpy rows(f.grid, &DataGrid::currentRowChanged);
        f.grid->editCurrentCell();
        f.editor()->selectAll();
        QTest::keyClicks(f.editor(), QStringLiteral("x1"));
        // A click on another row tries to commit the bad text first.
        QTest::mouseClick(f.view()->viewport(), Qt::LeftButton, {}, f.cellCentre(1, kNote));
        QTRY_COMPARE(f.dialogs.texts(), QStringList{QStringLiteral("“数量”只能填写数字，“x1”不是数字。")});
        QTRY_VERIFY(f.editor() && f.editor()->isVisible());
        QCOMPARE(f.editor()->text(), QStringLiteral("x1"));
        // The refused commit keeps the grid on the cell being edited.
        QCOMPARE(f.grid->currentRow(), 0);
        QCOMPARE(f.grid->currentField(), kQty);
        QCOMPARE(f.model.value(0, kQty).toDouble(), 7.0);
        QCOMPARE(rows.last().at(0).toInt(), 0); // the owner hears that the row is back
    }

    void enterRule()
    {
        Fixture f;
        f.addRows({{1, u"A"_s, u""_s, 1, 1, 0.0, u""_s}, {2, u"B"_s, u""_s, 1, 1, 0.0, u""_s}});
        f.grid->setColumnVisible(kCopies, false);
        f.show();
        f.grid->setCurrentCell(0, kType);
        QStringList visited;
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(f.view(), i % 2 ? Qt::Key_Enter : Qt::Key_Return);
            visited.append(QStringLiteral("%1:%2").arg(f.grid->currentRow()).arg(f.grid->currentField()));
        }
        // Hidden columns are skipped; from the last column back to the first of the same row.
        QCOMPARE(visited, (QStringList{u"0:"_s + kSize, u"0:"_s + kQty, u"0:"_s + kAmount, u"0:"_s + kNote,
                                       u"0:"_s + kType, u"0:"_s + kSize}));
        // Moving between cells with Enter keeps the focus in the view; only an open editor sends
        // it to the next control.
        QVERIFY(f.view()->hasFocus());

        // In a cell editor, Enter commits the edit and moves the focus to the next control.
        f.type(1, kType, QStringLiteral("急"));
        QCOMPARE(f.model.value(1, kType).toString(), QStringLiteral("急"));
        QVERIFY(f.after->hasFocus());
        QCOMPARE(f.grid->currentRow(), 1);
        QCOMPARE(f.grid->currentField(), kType);
        QVERIFY(!f.editor() || !f.editor()->isVisible());
        // Tab in an editor stays in the grid and goes to the next cell.
        f.grid->setFocus();
        // Tab from 数量 skips the hidden 份数 and lands on 金额.
        f.type(1, kQty, QStringLiteral("4"), Qt::Key_Tab);
        QCOMPARE(f.model.value(1, kQty).toDouble(), 4.0);
        QCOMPARE(f.grid->currentField(), kAmount);
        QVERIFY(f.grid->isAncestorOf(QApplication::focusWidget()));
    }

    void postsOnRowChangeAndFocusLoss()
    {
        Fixture f;
        f.addRows({{1, u"A"_s, u""_s, 1, 1, 0.0, u""_s}, {2, u"B"_s, u""_s, 1, 1, 0.0, u""_s}});
        QList<QPair<int, QString>> written;
        // The poster records the row and its 备注, which shows which row was written and with what.
        f.model.setPoster([&](RecordTableModel& m, int row) { written.append({row, m.value(row, kNote).toString()}); });
        f.show();
        f.type(0, kSize, QStringLiteral("一"), Qt::Key_Tab);
        QVERIFY(f.model.isPending(0));
        QVERIFY(written.isEmpty()); // not while the user stays on the row
        f.grid->setCurrentCell(1, kNote);
        // Moving to row 1 posts row 0 once; its 备注 is still empty.
        QCOMPARE(written, (QList<QPair<int, QString>>{{0, QString()}}));
        QCOMPARE(f.model.value(0, kSize).toString(), QStringLiteral("一"));
        QVERIFY(!f.model.isPending(0));

        // An open editor is committed and posted when the focus leaves the grid.
        f.grid->editCurrentCell();
        Fixture::typeInto(f.editor(), QStringLiteral("二"));
        f.after->setFocus(Qt::TabFocusReason);
        // Focus loss may be handled after this call returns, hence the wait.
        QTRY_COMPARE(written.size(), 2);
        QCOMPARE(written.last(), (QPair<int, QString>{1, QStringLiteral("二")}));
        QCOMPARE(f.model.value(1, kNote).toString(), QStringLiteral("二"));

        // Leaving without changes writes nothing.
        f.grid->setFocus();
        f.grid->setCurrentCell(0, kNote);
        f.after->setFocus(Qt::TabFocusReason);
        // No row is pending, so leaving the grid posts nothing.
        QCOMPARE(written.size(), 2);
    }

    void failedPostKeepsTheRow()
    {
        Fixture f;
        f.addRows({{1, u"A"_s, u""_s, 1, 1, 0.0, u""_s}, {2, u"B"_s, u""_s, 1, 1, 0.0, u""_s}});
        bool fail = true;
        int writes = 0;
        f.model.setPoster([&](RecordTableModel&, int) {
            if (fail)
                throw DbError(QStringLiteral("database is locked"));
            ++writes;
        });
        QSignalSpy failed(f.grid, &DataGrid::postFailed);
        f.show();
        f.type(0, kQty, QStringLiteral("9"), Qt::Key_Tab);
        f.grid->setCurrentCell(1, kQty);
        QCOMPARE(f.dialogs.texts(), QStringList{QStringLiteral("database is locked")});
        QCOMPARE(failed.count(), 1);
        // The grid goes back to the row that failed, maybe asynchronously, hence QTRY.
        QTRY_COMPARE(f.grid->currentRow(), 0); // back to the row that was not written
        QVERIFY(f.model.isPending(0));
        QCOMPARE(f.model.value(0, kQty).toDouble(), 9.0); // with what the user typed

        // Focus loss fails the same way and keeps the values.
        f.after->setFocus(Qt::TabFocusReason);
        // A second failure, a second message; the row stays pending.
        QCOMPARE(f.dialogs.shown.size(), 2);
        QVERIFY(f.model.isPending(0));

        fail = false;
        f.grid->setFocus();
        f.grid->setCurrentCell(1, kQty);
        // With the poster working, leaving the row writes it once and clears every pending row.
        QCOMPARE(writes, 1);
        QVERIFY(!f.model.hasPending());
        QCOMPARE(f.grid->currentRow(), 1);
    }

    void appendBelowLastRowIsTheOwnersChoice()
    {
        Fixture f;
        f.addRows({{1, u"A"_s, u""_s, 1, 1, 0.0, u""_s}});
        int posted = 0;
        f.model.setPoster([&](RecordTableModel&, int) { ++posted; });
        f.show();
        f.grid->setCurrentCell(0, kQty);
        // Without an append handler, Down on the last row adds nothing.
        QTest::keyClick(f.view(), Qt::Key_Down);
        QCOMPARE(f.model.rowCount(), 1);
        f.grid->setAppendHandler([&]() {
            // appendRow returns the new row's index, used here to clear its pending mark.
            const int row = f.model.appendRow({{kCopies, 1}});
            f.model.setPending(row, false); // defaults are not an edit
            return true;
        });
        QTest::keyClick(f.view(), Qt::Key_Down);
        // Down with a handler appends a row and moves into it in the same column.
        QCOMPARE(f.model.rowCount(), 2);
        QCOMPARE(f.grid->currentRow(), 1);
        QCOMPARE(f.grid->currentField(), kQty);
        QCOMPARE(f.model.value(1, kCopies).toInt(), 1);
        // Down on a new line with nothing typed appends no other.
        QTest::keyClick(f.view(), Qt::Key_Down);
        QCOMPARE(f.model.rowCount(), 2);

        // Left without a change, the new line is given up, moving up or leaving the grid alike.
        QTest::keyClick(f.view(), Qt::Key_Up);
        QCOMPARE(f.model.rowCount(), 1);
        QCOMPARE(f.grid->currentRow(), 0);
        QTest::keyClick(f.view(), Qt::Key_Down);
        QCOMPARE(f.model.rowCount(), 2);
        // Leaving the grid drops an untouched new row the same way; nothing has been posted.
        f.after->setFocus(Qt::TabFocusReason);
        QCOMPARE(f.model.rowCount(), 1);
        QCOMPARE(posted, 0);

        // With something typed, it stays and is written when left: moving up,
        // or leaving the grid from the open cell editor.
        f.grid->setFocus();
        QTest::keyClick(f.view(), Qt::Key_Down);
        // Tab keeps the focus in the new row, so it is not yet posted.
        f.type(1, kQty, QStringLiteral("3"), Qt::Key_Tab);
        QTest::keyClick(f.view(), Qt::Key_Up);
        QCOMPARE(f.model.rowCount(), 2);
        QCOMPARE(posted, 1);
        QCOMPARE(f.model.value(1, kQty).toDouble(), 3.0);
        f.grid->setCurrentCell(1, kQty);
        QTest::keyClick(f.view(), Qt::Key_Down);
        // A key typed on the view opens the cell editor with that text.
        QTest::keyClicks(f.view(), QStringLiteral("4"));
        QVERIFY(f.editor());
        // Focus loss commits the open editor and posts the new row: three rows, two posts.
        f.after->setFocus(Qt::TabFocusReason);
        QCOMPARE(f.model.rowCount(), 3);
        QCOMPARE(posted, 2);
        QCOMPARE(f.model.value(2, kQty).toDouble(), 4.0);

        // On an empty grid, Down starts the first line in the first column.
        Fixture empty;
        // This handler leaves the new row pending, unlike the one above.
        empty.grid->setAppendHandler([&]() {
            empty.model.appendRow({{kCopies, 1}});
            return true;
        });
        empty.show();
        empty.grid->setFocus();
        QTest::keyClick(empty.view(), Qt::Key_Down);
        QCOMPARE(empty.model.rowCount(), 1);
        QCOMPARE(empty.grid->currentRow(), 0);
        // The first visible field is 类型, since id is hidden.
        QCOMPARE(empty.grid->currentField(), empty.grid->visibleFields().first());
    }

    void deleteKeyRunsTheOwnersDelete()
    {
        Fixture f;
        f.addRows({{1, u"A"_s, u""_s, 1, 1, 0.0, u""_s}, {2, u"B"_s, u""_s, 1, 1, 0.0, u""_s}});
        QList<int> asked;
        f.show();
        f.grid->setCurrentCell(1, kNote);
        // With no delete handler set, Delete does nothing.
        QTest::keyClick(f.view(), Qt::Key_Delete); // no handler: nothing
        f.grid->setDeleteHandler([&] { asked.append(f.grid->currentRow()); });
        QTest::keyClick(f.view(), Qt::Key_Delete);
        QTest::keyClick(f.view(), Qt::Key_Delete, Qt::ControlModifier);
        // Delete and Ctrl+Delete both call the handler, each on the current row 1.
        QCOMPARE(asked, (QList<int>{1, 1}));
        // In a cell editor Delete edits the text; a read-only grid deletes nothing.
        f.grid->editCurrentCell();
        Fixture::typeInto(f.editor(), QStringLiteral("ab"));
        QTest::keyClick(f.editor(), Qt::Key_Home);
        QTest::keyClick(f.editor(), Qt::Key_Delete);
        // Home then Delete removes the 'a' of "ab", so the key edits text in an open editor.
        QCOMPARE(f.editor()->text(), QStringLiteral("b"));
        // Escape closes the editor without committing "b".
        QTest::keyClick(f.editor(), Qt::Key_Escape);
        f.grid->setReadOnly(true);
        QTest::keyClick(f.view(), Qt::Key_Delete);
        // A read-only grid does not call the delete handler.
        QCOMPARE(asked.size(), 2);
    }

    void readOnlyGridAndColumns()
    {
        Fixture f;
        f.addRows({{1, u"A"_s, u""_s, 1, 1, 0.0, u""_s}});
        QList<GridColumn> cols = f.grid->columns();
        cols[5].readOnly = true; // 金额
        f.grid->setColumns(cols);
        f.show();
        f.grid->setCurrentCell(0, kAmount);
        f.grid->editCurrentCell();
        // No editor opens on a read-only column.
        QVERIFY(!f.editor());
        f.grid->setReadOnly(true);
        f.grid->setCurrentCell(0, kNote);
        f.grid->editCurrentCell();
        QVERIFY(!f.editor());
        QTest::keyClicks(f.view(), QStringLiteral("x"));
        // On a read-only grid a typed key neither opens an editor nor changes the cell.
        QCOMPARE(f.model.value(0, kNote).toString(), QString());
    }

    void editButtonWritesThroughTheModel()
    {
        Fixture f;
        f.addRows({{1, u"A"_s, u""_s, 1, 1, 0.0, u""_s}});
        QList<GridColumn> cols = f.grid->columns();
        int calledFor = -1;
        // An edit button gives the 备注 editor an ellipsis button that calls this with the row.
        cols[6].editButton = [&](int row) {
            calledFor = row;
            f.model.setValue(row, kNote, QStringLiteral("查到的"));
        };
        f.grid->setColumns(cols);
        f.show();
        f.grid->setCurrentCell(0, kNote);
        f.grid->editCurrentCell();
        auto* edit = qobject_cast<PickListEdit*>(f.editor());
        QVERIFY(edit && edit->buttonKind() == PickListEdit::Button::Ellipsis);
        QTest::mouseClick(edit->button(), Qt::LeftButton);
        QCOMPARE(calledFor, 0);
        // The editor shows what the callback wrote into the model.
        QCOMPARE(edit->text(), QStringLiteral("查到的"));
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(f.model.value(0, kNote).toString(), QStringLiteral("查到的"));
    }
};

QTEST_MAIN(TestDataGrid)
#include "test_datagrid.moc"
