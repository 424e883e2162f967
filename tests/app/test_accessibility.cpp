// Every input widget of the windows can be reached by assistive technology:
// it has a caption label as its buddy or an accessible name.

#include "app/widgets/TForm1.h"
#include "app/widgets/TepassForm.h"
#include "app/widgets/TloginForm.h"
#include "app/widgets/Tsjbk_form.h"
#include "app/widgets/Tsjhf_form.h"
#include "common/TestSupport.h"
#include "forms/widgets/TcxxgForm.h"
#include "forms/widgets/Tsetlm_Form.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QTest>

namespace {

// Input widgets of a window that have neither a buddy label nor an accessible name.
QStringList unnamedInputs(QWidget* window)
{
    QSet<const QWidget*> buddies;
    for (QLabel* l : window->findChildren<QLabel*>())
        if (l->buddy())
            buddies.insert(l->buddy());
    QStringList missing;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        const bool input = qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
                           qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QAbstractItemView*>(w);
        if (!input)
            continue;
        // Parts of a composite control: the combo's own line edit, a spin box's
        // line edit, editors and lists inside views and pop-ups.
        bool part = false;
        for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
            if (qobject_cast<QComboBox*>(p) || qobject_cast<QAbstractSpinBox*>(p) ||
                qobject_cast<QAbstractItemView*>(p) || p->isWindow())
                part = true;
        if (part || !w->accessibleName().isEmpty() || buddies.contains(w))
            continue;
        // A view inside a named container (the data grid) counts as named.
        if (qobject_cast<QAbstractItemView*>(w) && w->parentWidget() && !w->parentWidget()->accessibleName().isEmpty())
            continue;
        missing << QStringLiteral("%1 (%2)").arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()));
    }
    return missing;
}

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void checkerFindsAnUnnamedInput()
    {
        QWidget window;
        auto* named = new QLineEdit(&window);
        auto* label = new QLabel(QStringLiteral("名称："), &window);
        label->setBuddy(named);
        (new QLineEdit(&window))->setObjectName(QStringLiteral("orphan"));
        QCOMPARE(unnamedInputs(&window), QStringList{QStringLiteral("orphan (QLineEdit)")});
    }

    void windowsNameTheirInputs()
    {
        TestEnv env;
        env.loginAs();
        TForm1 main(env.session());
        TloginForm login(env.session());
        TepassForm users(env.session());
        Tsjbk_form backup(env.session());
        Tsjhf_form restore(env.session());
        TcxxgForm record(env.session());
        Tsetlm_Form columns(env.session());
        for (QWidget* w : QList<QWidget*>{&main, &login, &users, &backup, &restore, &record, &columns}) {
            const QStringList missing = unnamedInputs(w);
            QVERIFY2(missing.isEmpty(),
                     qPrintable(w->objectName() + QStringLiteral(": ") + missing.join(QStringLiteral(", "))));
        }
    }
};

QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
