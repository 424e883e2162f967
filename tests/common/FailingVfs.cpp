/*
 * Wraps the process's default SQLite VFS in one named failing and registers it as the new default.
 * Its files pass every method to the real file underneath, except xWrite, which first asks the
 * shared Plan whether this write should fail. arm() resets the Plan, nextWrite counts writes to
 * paths starting with the prefix and returns the planned error by count, and writes() and failed()
 * read the counters back. The Plan is read and changed only under one mutex. arm() calls
 * install(), so arming before a database opens routes later connections through the wrapper.
 */
#include "common/FailingVfs.h"

#include <QByteArray>

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace failingvfs {

namespace {

// Shared by all connections: under is the path prefix in UTF-8, nth the 1-based write to fail
// from, code the SQLite result to return, once whether only the nth fails; writes and failed are
// what writes() and failed() report.
struct Plan {
    std::mutex mutex;
    QByteArray under;
    bool armed = false;
    bool once = false;
    int nth = 0;
    int code = SQLITE_FULL;
    int writes = 0;
    bool failed = false;
};

Plan& plan()
{
    // A function-local static is built on first use, so the mutex exists before any write reaches
    // nextWrite.
    static Plan p;
    return p;
}

// The VFS that was default when install ran; every forwarded call goes to it.
sqlite3_vfs* g_base = nullptr;
sqlite3_vfs g_vfs;

// Our file: the base file system's file follows it in the same allocation.
struct File {
    // base must come first: SQLite gives out a pointer to the start of the allocation, and own()
    // casts that pointer back to File.
    sqlite3_file base;
    // Valid until xClose; null for SQLite's nameless temporary files.
    const char* name;
    // The real file starts right after File in memory, which is why install adds sizeof(File) to
    // the base's szOsFile.
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

File* own(sqlite3_file* f)
{
    return reinterpret_cast<File*>(f);
}

// The result of the next write to the file `name`: SQLITE_OK to let it through.
int nextWrite(const char* name)
{
    Plan& p = plan();
    std::lock_guard lock(p.mutex);
    // A nameless temporary file, or a path not starting with under, passes without being counted.
    if (!p.armed || !name || std::strncmp(name, p.under.constData(), static_cast<size_t>(p.under.size())) != 0)
        return SQLITE_OK;
    ++p.writes;
    // With nth 3, writes 1 and 2 pass; with once only write 3 fails, otherwise write 3 and every
    // later one fail. An nth of 0 or less makes every counted write fail, unless once is set, when
    // none does.
    const bool fail = p.once ? p.writes == p.nth : p.writes >= p.nth;
    if (!fail)
        return SQLITE_OK;
    p.failed = true;
    return p.code;
}

int xClose(sqlite3_file* f)
{
    return own(f)->real()->pMethods->xClose(own(f)->real());
}
int xRead(sqlite3_file* f, void* buf, int n, sqlite3_int64 off)
{
    return own(f)->real()->pMethods->xRead(own(f)->real(), buf, n, off);
}
int xWrite(sqlite3_file* f, const void* buf, int n, sqlite3_int64 off)
{
    // A refused write never reaches the real file; SQLite sees only the error code.
    if (const int rc = nextWrite(own(f)->name); rc != SQLITE_OK)
        return rc;
    return own(f)->real()->pMethods->xWrite(own(f)->real(), buf, n, off);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    return own(f)->real()->pMethods->xTruncate(own(f)->real(), size);
}
int xSync(sqlite3_file* f, int flags)
{
    return own(f)->real()->pMethods->xSync(own(f)->real(), flags);
}
int xFileSize(sqlite3_file* f, sqlite3_int64* size)
{
    return own(f)->real()->pMethods->xFileSize(own(f)->real(), size);
}
int xLock(sqlite3_file* f, int level)
{
    return own(f)->real()->pMethods->xLock(own(f)->real(), level);
}
int xUnlock(sqlite3_file* f, int level)
{
    return own(f)->real()->pMethods->xUnlock(own(f)->real(), level);
}
int xCheckReservedLock(sqlite3_file* f, int* out)
{
    return own(f)->real()->pMethods->xCheckReservedLock(own(f)->real(), out);
}
int xFileControl(sqlite3_file* f, int op, void* arg)
{
    return own(f)->real()->pMethods->xFileControl(own(f)->real(), op, arg);
}
int xSectorSize(sqlite3_file* f)
{
    return own(f)->real()->pMethods->xSectorSize(own(f)->real());
}
int xDeviceCharacteristics(sqlite3_file* f)
{
    return own(f)->real()->pMethods->xDeviceCharacteristics(own(f)->real());
}
int xShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out)
{
    return own(f)->real()->pMethods->xShmMap(own(f)->real(), region, size, extend, out);
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags)
{
    return own(f)->real()->pMethods->xShmLock(own(f)->real(), offset, n, flags);
}
void xShmBarrier(sqlite3_file* f)
{
    own(f)->real()->pMethods->xShmBarrier(own(f)->real());
}
int xShmUnmap(sqlite3_file* f, int deleteFlag)
{
    return own(f)->real()->pMethods->xShmUnmap(own(f)->real(), deleteFlag);
}
int xFetch(sqlite3_file* f, sqlite3_int64 off, int n, void** out)
{
    return own(f)->real()->pMethods->xFetch(own(f)->real(), off, n, out);
}
int xUnfetch(sqlite3_file* f, sqlite3_int64 off, void* p)
{
    return own(f)->real()->pMethods->xUnfetch(own(f)->real(), off, p);
}

// Memory-mapped reads and writes would pass by xWrite: versions 1 and 2 of
// the methods have none.
const sqlite3_io_methods kMethods = {2,
                                     xClose,
                                     xRead,
                                     xWrite,
                                     xTruncate,
                                     xSync,
                                     xFileSize,
                                     xLock,
                                     xUnlock,
                                     xCheckReservedLock,
                                     xFileControl,
                                     xSectorSize,
                                     xDeviceCharacteristics,
                                     xShmMap,
                                     xShmLock,
                                     xShmBarrier,
                                     xShmUnmap,
                                     nullptr,
                                     nullptr};

int xOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
{
    File* file = own(f);
    // The real file is opened in the space after File, with the flags SQLite asked for.
    const int rc = g_base->xOpen(g_base, name, file->real(), flags, outFlags);
    if (rc != SQLITE_OK || !file->real()->pMethods) {
        // Clearing pMethods tells SQLite not to call xClose on a file that never opened, so a
        // failed open is not closed twice.
        f->pMethods = nullptr;
        return rc;
    }
    // Kept for the prefix match in nextWrite.
    file->name = name;
    f->pMethods = &kMethods;
    return SQLITE_OK;
}

int xDelete(sqlite3_vfs*, const char* name, int syncDir)
{
    // The VFS-level calls go straight to the base: only writes to files can fail.
    return g_base->xDelete(g_base, name, syncDir);
}
int xAccess(sqlite3_vfs*, const char* name, int flags, int* out)
{
    return g_base->xAccess(g_base, name, flags, out);
}
int xFullPathname(sqlite3_vfs*, const char* name, int n, char* out)
{
    return g_base->xFullPathname(g_base, name, n, out);
}
void* xDlOpen(sqlite3_vfs*, const char* name)
{
    return g_base->xDlOpen(g_base, name);
}
void xDlError(sqlite3_vfs*, int n, char* out)
{
    g_base->xDlError(g_base, n, out);
}
void (*xDlSym(sqlite3_vfs*, void* h, const char* sym))(void)
{
    return g_base->xDlSym(g_base, h, sym);
}
void xDlClose(sqlite3_vfs*, void* h)
{
    g_base->xDlClose(g_base, h);
}
int xRandomness(sqlite3_vfs*, int n, char* out)
{
    return g_base->xRandomness(g_base, n, out);
}
int xSleep(sqlite3_vfs*, int us)
{
    return g_base->xSleep(g_base, us);
}
int xCurrentTime(sqlite3_vfs*, double* out)
{
    return g_base->xCurrentTime(g_base, out);
}
int xGetLastError(sqlite3_vfs*, int n, char* out)
{
    return g_base->xGetLastError(g_base, n, out);
}
int xCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out)
{
    return g_base->xCurrentTimeInt64(g_base, out);
}

} // namespace

void install()
{
    static std::once_flag done;
    std::call_once(done, [] {
        sqlite3_initialize();
        g_base = sqlite3_vfs_find(nullptr);
        std::memset(&g_vfs, 0, sizeof g_vfs);
        // The memset leaves the version 3 system-call hooks unset; version 2 reaches
        // xCurrentTimeInt64.
        g_vfs.iVersion = 2;
        g_vfs.szOsFile = static_cast<int>(sizeof(File)) + g_base->szOsFile;
        g_vfs.mxPathname = g_base->mxPathname;
        g_vfs.zName = "failing";
        g_vfs.xOpen = xOpen;
        g_vfs.xDelete = xDelete;
        g_vfs.xAccess = xAccess;
        g_vfs.xFullPathname = xFullPathname;
        g_vfs.xDlOpen = xDlOpen;
        g_vfs.xDlError = xDlError;
        g_vfs.xDlSym = xDlSym;
        g_vfs.xDlClose = xDlClose;
        g_vfs.xRandomness = xRandomness;
        g_vfs.xSleep = xSleep;
        g_vfs.xCurrentTime = xCurrentTime;
        g_vfs.xGetLastError = xGetLastError;
        g_vfs.xCurrentTimeInt64 = xCurrentTimeInt64;
        // The 1 makes this the default VFS, so connections opened without naming one use it.
        sqlite3_vfs_register(&g_vfs, 1);
    });
}

void arm(const QString& under, int nth, int code, bool once)
{
    install();
    Plan& p = plan();
    std::lock_guard lock(p.mutex);
    p.under = under.toUtf8();
    p.nth = nth;
    p.code = code;
    p.once = once;
    // Resetting the count here makes nth count from this arming, not from an earlier one.
    p.writes = 0;
    p.failed = false;
    p.armed = true;
}

void disarm()
{
    Plan& p = plan();
    std::lock_guard lock(p.mutex);
    // The counters stay as they are, so writes() and failed() still report the last armed period.
    p.armed = false;
}

int writes()
{
    Plan& p = plan();
    std::lock_guard lock(p.mutex);
    return p.writes;
}

bool failed()
{
    Plan& p = plan();
    std::lock_guard lock(p.mutex);
    return p.failed;
}

} // namespace failingvfs
