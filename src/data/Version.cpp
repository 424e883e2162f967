/*
 * Builds the version text from the build's version macro, the schema version and a given source
 * revision.
 */
#include "data/Version.h"

#include "data/Schema.h"

namespace version {

QString number()
{
    return QStringLiteral(CHENGYAN_VERSION);
}

QString text(const QString& sourceRevision)
{
    return QStringLiteral("版本 %1\n数据库版本 %2\n源代码修订 %3")
        .arg(number())
        .arg(schema::currentVersion())
        .arg(sourceRevision);
}

} // namespace version
