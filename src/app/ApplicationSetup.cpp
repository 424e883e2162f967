/*
 * Gives the program its fixed title and prepares the running QApplication before any window
 * exists: the application name, Qt's own strings in Chinese, the default locale, one font for
 * every widget, the Fusion style and a filter that lets Enter press buttons.
 */
#include "app/ApplicationSetup.h"
#include "session/DataFolder.h"
#include "ui/EnterPressesButtons.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace application {

QString title()
{
    return QStringLiteral("澄砚出版印刷管理软件");
}

void setUp(QApplication& app)
{
    QApplication::setApplicationName(QStringLiteral("chengyan"));
    datafolder::keepNewFilesPrivate();

    // The app owns the translator, and it is installed only if Qt's Chinese file loads; otherwise
    // Qt's built-in strings stay in English.
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));

    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    // The second family is used where the first is not installed.
    font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("WenQuanYi Zen Hei")});
    font.setPixelSize(14);
    QApplication::setFont(font);
    QApplication::setStyle(QStringLiteral("Fusion"));
    // Enter on a focused button presses it, in every window.
    app.installEventFilter(new EnterPressesButtons(&app));
}

} // namespace application
