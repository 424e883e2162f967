// Every input widget of the windows can be reached by assistive technology:
// the name a screen reader reads for it comes from its caption label (a buddy
// beside it) or from an accessible name.

#include "app/widgets/TForm1.h"
#include "app/widgets/TepassForm.h"
#include "app/widgets/TloginForm.h"
#include "app/widgets/Tsjbk_form.h"
#include "app/widgets/Tsjhf_form.h"
#include "common/TestSupport.h"
#include "forms/widgets/TSprnForm.h"
#include "forms/widgets/TcxxgForm.h"
#include "forms/widgets/Tsetlm_Form.h"
#include "invoices/widgets/TForm2.h"
#include "invoices/widgets/TfpglForm.h"
#include "invoices/widgets/Tghdwform.h"
#include "invoices/widgets/TjsForm.h"
#include "invoices/widgets/TsetfpForm.h"
#include "printing/PreparedReport.h"
#include "printing/widgets/ReportDesigner.h"
#include "printing/widgets/ReportPreview.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QTest>

namespace {

// The name assistive technology reads for a widget. A buddy label counts only
// where it has the same parent as the widget: Qt looks for it there.
QString readName(QWidget* w)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// Input widgets of a window for which assistive technology reads no name.
QStringList unnamedInputs(QWidget* window)
{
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
        if (part || !readName(w).trimmed().isEmpty())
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
        // A buddy whose label lies in another container is not found by a screen reader.
        auto* box = new QWidget(&window);
        auto* far = new QLineEdit(box);
        far->setObjectName(QStringLiteral("farFromItsLabel"));
        (new QLabel(QStringLiteral("日期："), &window))->setBuddy(far);
        QCOMPARE(unnamedInputs(&window),
                 QStringList({QStringLiteral("orphan (QLineEdit)"), QStringLiteral("farFromItsLabel (QLineEdit)")}));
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
        TSprnForm formats(env.session(), FormPrintData());
        report::PreparedReport pages;
        ReportPreview preview(pages, env.dialogs());
        ReportDesigner designer(env.dialogs());
        QVERIFY(designer.openFile(env.dir() + QStringLiteral("/送货单.fr3")));
        TfpglForm invoices(env.session());
        QStringList missing;
        for (QWidget* w : QList<QWidget*>{&main, &login, &users, &backup, &restore, &record, &columns, &formats,
                                          &preview, &designer, &invoices, invoices.buyersWindow(),
                                          invoices.calculator(), invoices.settingsWindow(), invoices.paymentWindow()}) {
            for (const QString& input : unnamedInputs(w))
                missing << w->objectName() + QStringLiteral(": ") + input;
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
    }
};

QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
