// 澄砚出版印刷管理软件: program entry.

#include "app/widgets/QtDialogService.h"
#include "app/widgets/TForm1.h"
#include "data/Clock.h"
#include "data/Database.h"
#include "session/DataFolder.h"
#include "session/Session.h"
#include "ui/EnterPressesButtons.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <unistd.h>

namespace {

void setUpLookAndTranslation(QApplication& app)
{
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));

    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("WenQuanYi Zen Hei")});
    font.setPixelSize(14);
    QApplication::setFont(font);
    QApplication::setStyle(QStringLiteral("Fusion"));
}

// Saves a picture of the active window and quits: lets a machine without a
// display show that the program starts (run under xvfb-run).
void scheduleScreenshot(const QString& file)
{
    QTimer::singleShot(1500, qApp, [file] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w)
            w = QApplication::activeWindow();
        const bool ok = w && w->grab().save(file);
        std::fprintf(ok ? stdout : stderr, ok ? "截图已保存: %s\n" : "截图失败: %s\n", qPrintable(file));
        std::fflush(stdout);
        ::_exit(ok ? 0 : 1);
    });
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("chengyan"));
    QApplication::setApplicationDisplayName(QStringLiteral("澄砚出版印刷管理软件"));
    QApplication::setApplicationVersion(QStringLiteral("1.8"));
    setUpLookAndTranslation(app);
    app.installEventFilter(new EnterPressesButtons(&app));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("澄砚出版印刷管理软件"));
    parser.addHelpOption();
    parser.addVersionOption();
    QCommandLineOption dataOption(QStringLiteral("data"),
                                  QStringLiteral("数据文件夹（默认 %1）").arg(datafolder::defaultPath()),
                                  QStringLiteral("DIR"), datafolder::defaultPath());
    QCommandLineOption screenshotOption(QStringLiteral("screenshot"),
                                        QStringLiteral("启动后把当前窗口保存为图片并退出"), QStringLiteral("FILE"));
    parser.addOption(dataOption);
    parser.addOption(screenshotOption);
    parser.process(app);

    const QString dataDir = QDir(parser.value(dataOption)).absolutePath();
    std::fprintf(stdout, "数据文件夹: %s\n", qPrintable(dataDir));
    std::fflush(stdout);

    std::unique_ptr<Database> db;
    try {
        db = datafolder::open(dataDir);
    } catch (const DbError& e) {
        QMessageBox::critical(nullptr, QApplication::applicationDisplayName(), e.text());
        return 1;
    }

    SystemClock clock;
    QtDialogService dialogs;
    Session session(*db, dataDir, clock, dialogs);

    TForm1 form(session);
    if (parser.isSet(screenshotOption))
        scheduleScreenshot(parser.value(screenshotOption));
    if (!form.runLogin())
        return 0; // abandoning the login ends the program, without a backup
    form.prepareAfterLogin();
    // The whole screen also where no window manager maximizes windows.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        form.setGeometry(screen->availableGeometry());
    form.showMaximized();
    return app.exec();
}
