/*
 * Tests the two field pickers. For PickListEdit, the button or F4 calls the provider on every
 * opening and places the list under the field, right-aligned with the button. Choosing an item
 * writes it as if it were typed, Escape keeps the text, an empty list holds one blank entry, and
 * the Ellipsis kind only signals. DateBox::parse is driven by a data table of accepted and
 * rejected texts. Picking a calendar day writes it in the box's date format and emits textEdited.
 */
#include "ui/DateBox.h"
#include "ui/PickListEdit.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

class TestPickers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pickListOpensUnderTheFieldAndCopiesTheChoice()
    {
        QWidget window;
        // The stretch keeps the field at the top of the window, which leaves room below it for the
        // popup.
        auto* layout = new QVBoxLayout(&window);
        auto* edit = new PickListEdit(&window);
        layout->addWidget(edit);
        layout->addStretch();
        window.resize(300, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        int asked = 0;
        // Counting the calls shows that the provider is called again on each opening and its items
        // are not kept.
        edit->setProvider([&asked]() {
            ++asked;
            return QStringList{QStringLiteral("设计院"), QStringLiteral("规划局")};
        });
        QSignalSpy edited(edit, &QLineEdit::textEdited);
        QSignalSpy chosen(edit, &PickListEdit::itemChosen);
        QTest::mouseClick(edit->button(), Qt::LeftButton);
        QVERIFY(edit->isPopupVisible());
        QCOMPARE(asked, 1);
        QListWidget* list = edit->popupList();
        const QRect field(edit->mapToGlobal(QPoint(0, 0)), edit->size());
        const QPoint buttonRight = edit->button()->mapToGlobal(QPoint(edit->button()->width(), 0));
        // QRect::bottom() is the last pixel row of the field, so +1 is the first row under it.
        QCOMPARE(list->geometry().top(), field.bottom() + 1);
        // QRect::right() is inclusive, so right()+1 must equal the x just past the button's right
        // edge.
        QCOMPARE(list->geometry().right() + 1, buttonRight.x());
        QVERIFY(list->width() >= edit->width());
        QVERIFY(list->width() <= 2 * edit->width());

        // Down moves from the first item to the second, which Return then writes into the field.
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
        QVERIFY(!edit->isPopupVisible());
        QCOMPARE(edit->text(), QStringLiteral("规划局"));
        QCOMPARE(edited.count(), 1); // as if typed: filters and data-aware boxes hear it
        QCOMPARE(chosen.count(), 1);

        // Reopened: asked again, the current text is preselected; Escape keeps the text.
        QTest::keyClick(edit, Qt::Key_F4);
        // Opening with F4 calls the provider a second time.
        QCOMPARE(asked, 2);
        // The item equal to the field's current text is selected when the list opens.
        QCOMPARE(list->currentItem()->text(), QStringLiteral("规划局"));
        QTest::keyClick(list, Qt::Key_Escape);
        QVERIFY(!edit->isPopupVisible());
        QCOMPARE(edit->text(), QStringLiteral("规划局"));
    }

    void staticItemsAndBlankEntry()
    {
        PickListEdit edit;
        edit.resize(120, 24);
        edit.show();
        edit.showPopup();
        // With neither items nor a provider, the popup still holds a single empty entry.
        QCOMPARE(edit.popupList()->count(), 1);
        QCOMPARE(edit.popupList()->item(0)->text(), QString());
        edit.hidePopup();
        edit.setItems({QStringLiteral("单面"), QStringLiteral("双面")});
        edit.setText(QStringLiteral("x"));
        edit.showPopup();
        // Once items are set, the list holds just those two: the typed "x" adds no entry and no
        // blank entry appears.
        QCOMPARE(edit.popupList()->count(), 2);
        // choose() replaces "x" with the item even though "x" is not in the list.
        edit.choose(QStringLiteral("双面"));
        QCOMPARE(edit.text(), QStringLiteral("双面"));
    }

    void ellipsisButtonOnlySignals()
    {
        PickListEdit edit(nullptr, PickListEdit::Button::Ellipsis);
        edit.show();
        QSignalSpy clicked(&edit, &PickListEdit::buttonClicked);
        QTest::mouseClick(edit.button(), Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        // With the Ellipsis kind a click only emits buttonClicked; no list opens.
        QVERIFY(!edit.isPopupVisible());
    }

    void dateTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date"); // invalid: not a date
        QTest::newRow("iso") << "2024-05-01" << QDate(2024, 5, 1);
        QTest::newRow("slashes short") << "2024/5/1" << QDate(2024, 5, 1);
        QTest::newRow("dots") << "2024.12.31" << QDate(2024, 12, 31);
        // Eight digits with no separators are read as year, month and day; February 29 is valid in
        // a leap year.
        QTest::newRow("compact") << "20240229" << QDate(2024, 2, 29);
        QTest::newRow("chinese") << "2024年05月31日" << QDate(2024, 5, 31);
        // Blanks around the text are ignored before parsing.
        QTest::newRow("blanks around") << " 2024-5-1 " << QDate(2024, 5, 1);
        QTest::newRow("empty") << "" << QDate();
        // February 29 is rejected in a year that is not a leap year.
        QTest::newRow("no such day") << "2023-02-29" << QDate();
        QTest::newRow("month 13") << "2024-13-01" << QDate();
        QTest::newRow("words") << "昨天" << QDate();
        QTest::newRow("half typed") << "2024-05" << QDate();
        // Text after a valid date makes the whole input fail: the full text must be a date.
        QTest::newRow("sql text") << "2024-05-01' or 1=1" << QDate();
    }
    void dateTexts()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        const auto parsed = DateBox::parse(text);
        // An invalid QDate in the table marks the rows where parse must return no value.
        QCOMPARE(parsed.has_value(), date.isValid());
        if (date.isValid())
            QCOMPARE(*parsed, date);
    }

    void datePickedIsWrittenAsTyped()
    {
        DateBox box;
        box.resize(140, 24);
        box.show();
        // setPickerDate only sets the calendar's starting day; the text stays empty.
        box.setPickerDate(QDate(2024, 4, 3));
        QVERIFY(box.text().isEmpty()); // the picker's day does not touch the text
        QSignalSpy edited(&box, &QLineEdit::textEdited);
        QTest::mouseClick(box.button(), Qt::LeftButton);
        QVERIFY(box.calendar()->isVisible());
        QCOMPARE(box.calendar()->selectedDate(), QDate(2024, 4, 3));
        // pick() closes the calendar and writes the day in the default format, emitting textEdited
        // once as if it were typed.
        box.pick(QDate(2024, 5, 20));
        QVERIFY(!box.calendar()->isVisible());
        QCOMPARE(box.text(), QStringLiteral("2024-05-20"));
        QCOMPARE(edited.count(), 1);
        QCOMPARE(box.date(), std::optional<QDate>(QDate(2024, 5, 20)));
        box.setText(QStringLiteral("不是日期"));
        QVERIFY(!box.date());
        // setDate writes the day using the format set here, not the default one.
        box.setDateFormat(QStringLiteral("yyyy/M/d"));
        box.setDate(QDate(2024, 6, 1));
        QCOMPARE(box.text(), QStringLiteral("2024/6/1"));
    }
};

QTEST_MAIN(TestPickers)
#include "test_pickers.moc"
