// The title bar of every window reads exactly the window's caption.

#include "app/ApplicationSetup.h"
#include "app/widgets/TAboutForm.h"
#include "app/widgets/TForm1.h"
#include "app/widgets/TepassForm.h"
#include "app/widgets/TloginForm.h"
#include "app/widgets/Tsjbk_form.h"
#include "app/widgets/Tsjhf_form.h"
#include "common/TestSupport.h"
#include "forms/widgets/TSprnForm.h"
#include "forms/widgets/TcxxgForm.h"
#include "forms/widgets/Tsetlm_Form.h"
#include "printing/PreparedReport.h"
#include "printing/widgets/ReportDesigner.h"
#include "printing/widgets/ReportPreview.h"

#include <QApplication>
#include <QTest>

namespace {

// What a title bar shows for a window: Qt appends " — " and the application
// display name, when one has been set, to every caption that does not already
// end with it. Without one set, the display name reads as the application name.
QString titleBarText(const QWidget& w)
{
    const QString display = QGuiApplication::applicationDisplayName();
    if (display == QCoreApplication::applicationName() || w.windowTitle().endsWith(display))
        return w.windowTitle();
    return w.windowTitle() + QStringLiteral(" \u2014 ") + display;
}

} // namespace

class TestWindowTitles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { application::setUp(*qApp); }

    void titleBarsReadTheCaptions()
    {
        TestEnv env;
        env.loginAs();
        TForm1 main(env.session());
        TloginForm login(env.session());
        TepassForm users(env.session());
        Tsjbk_form backup(env.session());
        Tsjhf_form restore(env.session());
        TAboutForm about;
        TSprnForm formats(env.session(), FormPrintData());
        Tsetlm_Form columns(env.session());
        TcxxgForm record(env.session());
        report::PreparedReport pages;
        pages.title = QStringLiteral("送货单");
        ReportPreview preview(pages, env.dialogs());
        ReportDesigner designer(env.dialogs());
        QVERIFY(designer.openFile(env.dir() + QStringLiteral("/送货单.fr3")));

        const QList<QPair<QWidget*, QString>> windows = {
            {&main, QStringLiteral("澄砚出版印刷管理软件V1.8 专业版")},
            {&login, QStringLiteral("登录")},
            {&users, QStringLiteral("增加用户、设置权限、密码")},
            {&backup, QStringLiteral("数据备份")},
            {&restore, QStringLiteral("数据恢复")},
            {&about, QStringLiteral("关于")},
            {&formats, QStringLiteral("选择送货单打印格式")},
            {&columns, QStringLiteral("设置送货清单表格显示栏目")},
            {&record, QStringLiteral("审批单记录查看、修改")},
            {&preview, QStringLiteral("打印预览 - 送货单")},
            {&designer, QStringLiteral("报表设计 - 送货单.fr3")},
        };
        for (const auto& [window, caption] : windows)
            QCOMPARE(titleBarText(*window), caption);
    }
};

QTEST_MAIN(TestWindowTitles)
#include "test_window_titles.moc"
