#pragma once

#include <QString>

// What a build of the program is: its version, the version of the database
// schema it works with, and the revision of its sources.
namespace version {

// The program's version, the project version of the build ("1.8.0").
QString number();

// The revision of the sources the build was made from (`git describe`, e.g.
// "bd7ca51e3f2a-dirty"; "unknown" when built outside a checkout). Defined in a
// file generated at build time that only the programs link, so that a new
// revision relinks two programs and no test.
QString sourceRevision();

// What `--version` prints and "关于" shows, one fact a line:
//   版本 1.8.0
//   数据库版本 3
//   源代码修订 bd7ca51e3f2a
QString text(const QString& sourceRevision);

} // namespace version
