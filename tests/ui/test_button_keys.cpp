// Enter on a focused button presses it, as Space does.

#include "ui/EnterPressesButtons.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

class TestButtonKeys : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Installed on the application, so the filter sees the key events of every widget in every
    // test.
    void initTestCase() { qApp->installEventFilter(new EnterPressesButtons(qApp)); }

    void enterPressesTheFocusedButton_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("clicks");
        // Each key is tried on a push button, a tool button and a push button inside a QDialog,
        // and each must press the button exactly once.
        for (const auto& [name, key] : {std::pair{"Return", Qt::Key_Return}, std::pair{"Enter", Qt::Key_Enter},
                                        std::pair{"Space", Qt::Key_Space}}) {
            QTest::addRow("push button, %s", name) << "push" << int(key) << 1;
            QTest::addRow("tool button, %s", name) << "tool" << int(key) << 1;
            QTest::addRow("push button in a dialog, %s", name) << "dialog" << int(key) << 1;
        }
        // A check box pressed by Return would be toggled; it takes no click here, so Return goes
        // on to the window.
        QTest::newRow("check box, Return: left to the window") << "check" << int(Qt::Key_Return) << 0;
        QTest::newRow("check box, Space") << "check" << int(Qt::Key_Space) << 1;
    }
    void enterPressesTheFocusedButton()
    {
        QFETCH(QString, kind);
        QFETCH(int, key);
        QFETCH(int, clicks);
        QDialog dialog;
        QWidget plain;
        QWidget* window = kind == QStringLiteral("dialog") ? static_cast<QWidget*>(&dialog) : &plain;
        auto* layout = new QHBoxLayout(window);
        QAbstractButton* button = nullptr;
        if (kind == QStringLiteral("tool"))
            button = new QToolButton(window);
        else if (kind == QStringLiteral("check"))
            button = new QCheckBox(QStringLiteral("显示类别"), window);
        else
            button = new QPushButton(QStringLiteral("确定 &T"), window);
        // The button is set to take keyboard focus so that setFocus() below gives it the focus.
        button->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(button);
        layout->addWidget(new QPushButton(QStringLiteral("关闭 &X"), window));
        window->show();
        QApplication::setActiveWindow(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
        button->setFocus();
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        QTest::keyClick(button, Qt::Key(key));
        // An exact count: a second press, for example by the dialog's own Return handling as well
        // as the filter, would fail.
        QCOMPARE(clicked.count(), clicks);
    }

    void disabledOrUnfocusedButtonsStayUp()
    {
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        auto* first = new QPushButton(QStringLiteral("一"), &window);
        auto* second = new QPushButton(QStringLiteral("二"), &window);
        layout->addWidget(first);
        layout->addWidget(second);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        first->setFocus();
        QSignalSpy firstClicked(first, &QAbstractButton::clicked);
        QSignalSpy secondClicked(second, &QAbstractButton::clicked);
        // The key is sent straight to the second button, but it does not have the focus, so it is
        // not pressed.
        QTest::keyClick(second, Qt::Key_Return); // not the focused one
        QCOMPARE(secondClicked.count(), 0);
        // Return with Ctrl held does not press the button.
        QTest::keyClick(first, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(firstClicked.count(), 0);
        first->setEnabled(false);
        // A disabled button is not pressed even though the key is sent to it.
        QTest::keyClick(first, Qt::Key_Return);
        QCOMPARE(firstClicked.count(), 0);
    }
};

QTEST_MAIN(TestButtonKeys)
#include "test_button_keys.moc"
