# Writes OUT, the one source file that holds the revision of the sources this
# build was made from: `git describe` of the checkout ("-dirty" when it has
# changes that are not committed), else the cache variable
# CHENGYAN_SOURCE_REVISION (a build from a source archive), else "unknown".
# The file is rewritten only when the revision changes, so a build recompiles
# this one file and relinks the two programs, and nothing else.
#   cmake -DSOURCE_DIR=... -DOUT=... [-DREVISION=...] -P SourceRevision.cmake
set(revision "${REVISION}")
if(revision STREQUAL "")
  find_package(Git QUIET)
  if(GIT_FOUND AND EXISTS "${SOURCE_DIR}/.git")
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" describe --always --dirty --abbrev=12
                    OUTPUT_VARIABLE revision OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
endif()
if(revision STREQUAL "")
  set(revision "unknown")
endif()
set(content "// Generated at build time: the revision of the sources of this build.
#include \"data/Version.h\"

QString version::sourceRevision()
{
    return QStringLiteral(\"${revision}\");
}
")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL content)
  file(WRITE "${OUT}" "${content}")
endif()
