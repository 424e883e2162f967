// chengyan-admin init / check

#include "AdminCommands.h"

#include "data/Database.h"
#include "data/Schema.h"
#include "session/DataFolder.h"

#include <QFileInfo>

#include <cstdio>

namespace admin {

int init(const QStringList& args)
{
    if (!require(args, {QStringLiteral("data")}, "init --data DIR"))
        return 2;
    const QString dir = option(args, QStringLiteral("data"));
    const bool existed = QFileInfo::exists(datafolder::databaseFile(dir));
    try {
        auto db = datafolder::open(dir);
        std::printf("%s: %s (版本 %d)\n", existed ? "已是最新" : "已创建", qPrintable(db->filePath()),
                    schema::storedVersion(*db));
    } catch (const DbError& e) {
        std::fprintf(stderr, "初始化失败: %s\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}

int check(const QStringList& args)
{
    if (!require(args, {QStringLiteral("data")}, "check --data DIR"))
        return 2;
    const QString file = datafolder::databaseFile(option(args, QStringLiteral("data")));
    if (!QFileInfo::exists(file)) {
        std::fprintf(stderr, "数据库不存在: %s\n", qPrintable(file));
        return 1;
    }
    QStringList problems;
    try {
        auto db = Database::openSqlite(file);
        problems = schema::check(*db);
    } catch (const DbError& e) {
        problems << e.text();
    }
    if (!problems.isEmpty()) {
        std::fprintf(stderr, "数据库有问题: %s\n", qPrintable(file));
        for (const QString& p : problems)
            std::fprintf(stderr, "  %s\n", qPrintable(p));
        return 1;
    }
    std::printf("数据库完好: %s\n", qPrintable(file));
    return 0;
}

} // namespace admin
