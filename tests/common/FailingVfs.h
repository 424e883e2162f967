#pragma once

#include <QString>

// A file system for SQLite that stands in for a disk which fills up or fails:
// it passes every call to the platform's own file system and makes writes
// fail on demand. It is installed as the default of the process, so that
// every connection (the program's, and the raw ones of backups and restores)
// goes through it; it does nothing until armed.
namespace failingvfs {

// Installs the file system (once per process).
void install();

// From the `nth` write on (1 = the next one) to a file whose path starts with
// `under` (empty: every file), writes fail with the SQLite result `code`
// (SQLITE_FULL for a full disk, SQLITE_IOERR_WRITE for a failing one). With
// `once`, only the nth write fails and the disk works again afterwards.
void arm(const QString& under, int nth, int code, bool once = false);
// The disk works again.
void disarm();
// Writes to watched files since arm(), failed ones included.
int writes();
// Whether a write failed since arm().
bool failed();

// Arms on construction, disarms when it goes.
class Armed {
public:
    Armed(const QString& under, int nth, int code, bool once = false) { arm(under, nth, code, once); }
    ~Armed() { disarm(); }
    Armed(const Armed&) = delete;
    Armed& operator=(const Armed&) = delete;
};

} // namespace failingvfs
