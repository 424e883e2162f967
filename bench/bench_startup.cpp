// Start-up at scale: from a successful login to a usable main window (the
// tree, the working order, the records tab's pick lists and the first
// activation), with the generated forms (default 100,000; other counts as
// arguments, e.g. `bench_startup 1000000`) and a tree of 10,000 nodes, which
// is added to the generated folder once, beside a new, empty data folder
// measured in the same run. The resident memory after the window is up is
// printed beside that of the empty folder.

#include "BenchSupport.h"
#include "FormsData.h"
#include "TreeData.h"

#include "app/widgets/TForm1.h"
#include "data/Clock.h"
#include "session/DataFolder.h"
#include "session/Session.h"
#include "session/SilentDialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Resident memory of this process in MiB (VmRSS).
double residentMiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

struct Started {
    double ms = 0;
    double rssMiB = 0;
};

// Opens the folder, then times what follows a login until the main window
// has been shown and activated and its events are done.
Started startUp(const QString& dir)
{
    auto db = datafolder::open(dir);
    SystemClock clock;
    SilentDialogs dialogs;
    Session session(*db, dir, clock, dialogs);
    CurrentUser user;
    user.name = user.typedName = QStringLiteral("管理");
    user.right = QStringLiteral("管理");
    QElapsedTimer t;
    t.start();
    session.setUser(user);
    TForm1 form(session);
    form.prepareAfterLogin();
    form.showMaximized();
    form.activateWindow();
    QApplication::processEvents();
    QApplication::processEvents();
    Started s;
    s.ms = t.nsecsElapsed() / 1e6;
    s.rssMiB = residentMiB();
    return s;
}

// The median of five starts: one start is at the mercy of the scheduler.
Started medianStart(const QString& dir)
{
    std::vector<Started> runs;
    for (int i = 0; i < 5; ++i)
        runs.push_back(startUp(dir));
    std::sort(runs.begin(), runs.end(), [](const Started& a, const Started& b) { return a.ms < b.ms; });
    return runs[runs.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    bench::offscreenUnlessSet();
    QApplication app(argc, argv);
    const QList<int> sizes = bench::sizesFromArgs(argc, argv, {100000});
    QTemporaryDir empty;
    // The same tree without forms: what the forms add to a start.
    QTemporaryDir treeOnly;
    treedata::addTree(*datafolder::open(treeOnly.path()));
    // The first start of the process pays for Qt's own start (fonts,
    // styles): it is not counted on either side.
    startUp(empty.path());
    const Started base = medianStart(empty.path());
    const Started tree = medianStart(treeOnly.path());
    bench::report("login_to_main_window_tree_only", tree.ms, "ms", base.ms, "an empty data folder");
    for (int n : sizes) {
        const QString dir = formsdata::sqliteFolder(n);
        // Once, so that a schema update of the generated folder is not timed.
        treedata::ensureTree(*datafolder::open(dir));
        const Started big = medianStart(dir);
        const QByteArray tag = QByteArray::number(n);
        bench::report(("login_to_main_window@" + tag).constData(), big.ms, "ms", tree.ms,
                      "the same tree without forms");
        bench::report(("login_to_main_window_vs_empty@" + tag).constData(), big.ms, "ms", base.ms,
                      "an empty data folder");
        bench::report(("resident_memory_after_start@" + tag).constData(), big.rssMiB, "MiB", base.rssMiB,
                      "after the empty folder's start, same process");
    }
    return 0;
}
