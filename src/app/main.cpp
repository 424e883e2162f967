// 澄砚出版印刷管理软件: program entry.

#include "app/ApplicationSetup.h"
#include "app/widgets/QtDialogService.h"
#include "app/widgets/TForm1.h"
#include "data/Clock.h"
#include "data/Database.h"
#include "data/Version.h"
#include "session/DataFolder.h"
#include "session/Session.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QScreen>
#include <QTimer>

#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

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

// The password of a server that wants one, typed once at start.
std::optional<QString> askServerPassword(const ServerAddress& server, bool again)
{
    const QString who = server.user.isEmpty() ? QString() : QStringLiteral("用户 %1 ").arg(server.user);
    const QString text = (again ? QStringLiteral("密码不对。") : QString()) +
                         QStringLiteral("请输入数据库服务器 %1 上%2的密码：").arg(server.where(), who);
    bool ok = false;
    const QString password =
        QInputDialog::getText(nullptr, application::title(), text, QLineEdit::Password, QString(), &ok);
    if (!ok)
        return std::nullopt;
    return password;
}

// A window with a bar while a long schema update runs at start (the search
// index of a database with many forms is built once); it appears with the
// first report and closes with the program's first window.
class MigrationProgress {
public:
    void operator()(int version, qint64 done, qint64 total)
    {
        if (!m_dialog) {
            m_dialog = std::make_unique<QProgressDialog>();
            m_dialog->setWindowTitle(application::title());
            m_dialog->setCancelButton(nullptr);
            m_dialog->setMinimumDuration(0);
            m_dialog->setAutoClose(false);
            m_dialog->setAutoReset(false);
        }
        m_dialog->setLabelText(QStringLiteral("正在升级数据库到版本 %1，建立送货单的查询索引：%2 / %3\n"
                                              "中途关闭也不会丢失数据，下次启动时接着进行。")
                                   .arg(version)
                                   .arg(done)
                                   .arg(total));
        m_dialog->setMaximum(static_cast<int>(std::min<qint64>(total, INT_MAX)));
        m_dialog->setValue(static_cast<int>(std::min<qint64>(done, INT_MAX)));
        QCoreApplication::processEvents();
    }
    void close() { m_dialog.reset(); }

private:
    std::unique_ptr<QProgressDialog> m_dialog;
};

} // namespace

int main(int argc, char* argv[])
{
    // Answered before the application starts: it needs no display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-v") == 0) {
            std::printf("chengyan %s\n", qPrintable(version::text(version::sourceRevision())));
            return 0;
        }
    }
    QApplication app(argc, argv);
    application::setUp(app);
    // "关于" shows the same lines.
    QApplication::setApplicationVersion(version::text(version::sourceRevision()));

    QCommandLineParser parser;
    parser.setApplicationDescription(application::title());
    parser.addHelpOption();
    parser.addOption(QCommandLineOption({QStringLiteral("v"), QStringLiteral("version")},
                                        QStringLiteral("显示版本、数据库版本和源代码修订")));
    QCommandLineOption dataOption(QStringLiteral("data"),
                                  QStringLiteral("数据文件夹（默认 %1）").arg(datafolder::defaultPath()),
                                  QStringLiteral("DIR"), datafolder::defaultPath());
    QCommandLineOption screenshotOption(QStringLiteral("screenshot"),
                                        QStringLiteral("启动后把当前窗口保存为图片并退出"), QStringLiteral("FILE"));
    QCommandLineOption dbOption(QStringLiteral("db"),
                                QStringLiteral("服务器数据库，如 postgresql://用户@主机:5432/数据库"
                                               "（密码取自 ~/.pgpass 或 PGPASSWORD）"),
                                QStringLiteral("URI"));
    parser.addOption(dataOption);
    parser.addOption(dbOption);
    parser.addOption(screenshotOption);
    parser.process(app);

    const QString dataDir = QDir(parser.value(dataOption)).absolutePath();
    std::fprintf(stdout, "数据文件夹: %s\n", qPrintable(dataDir));
    std::fflush(stdout);
    const QString server = parser.value(dbOption);

    std::unique_ptr<Database> db;
    MigrationProgress migrating;
    try {
        db = datafolder::open(dataDir, server, askServerPassword, std::ref(migrating));
        migrating.close();
    } catch (const DbError& e) {
        migrating.close();
        QMessageBox::critical(nullptr, application::title(), e.text());
        return 1;
    }
    if (const QString notice = datafolder::readOnlyNotice(*db); !notice.isEmpty())
        QMessageBox::warning(nullptr, application::title(), notice);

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
    // The login window was the active one: without this, where no window
    // manager hands the activation on, the keys' Alt shortcuts find no window.
    form.activateWindow();
    return app.exec();
}
