#pragma once

#include "printing/PreparedReport.h"
#include "printing/ReportLayout.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace report {

// A long report laid out on a worker thread while its first page is already
// shown: a statement of a thousand pages opens at once and fills in behind.
// The first page is laid out on the calling thread, so that a template that
// cannot be laid out is refused before anything is shown.
class BackgroundLayout {
public:
    // Lays out the first page and starts the rest; waits up to waitMs for the
    // whole, so that a short report comes complete. Throws ReportError.
    static std::shared_ptr<BackgroundLayout> start(const Template& tpl, const ReportData& data, int waitMs = 100);
    // Stops the worker and waits for it.
    ~BackgroundLayout();
    BackgroundLayout(const BackgroundLayout&) = delete;
    BackgroundLayout& operator=(const BackgroundLayout&) = delete;

    // The first page, the page count still unknown.
    const PreparedReport& firstPages() const { return m_first; }
    // Whether the worker has ended, with the whole report or with an error.
    bool finished() const { return m_finished.load(); }
    // Waits for the worker; the whole report, or nullptr after an error
    // (error() says which).
    const PreparedReport* wait();
    QString error() const;

private:
    BackgroundLayout() = default;
    void run(Template tpl, ReportData data);

    PreparedReport m_first;
    PreparedReport m_whole;
    QString m_error;
    mutable std::mutex m_mutex;
    std::condition_variable m_done;
    std::atomic_bool m_finished{false};
    std::atomic_bool m_cancel{false};
    std::thread m_worker;
};

} // namespace report
