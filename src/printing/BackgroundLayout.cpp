/*
 * Lays out the first page synchronously, then lays out the whole report on a worker thread.
 * start() tries one page on the calling thread; if that covers the whole report, no thread is
 * started. Otherwise the worker lays out the whole report from copied datasets and publishes the
 * result or an error under m_mutex. Publishing sets m_finished and wakes start(), which waits at
 * most waitMs. wait() joins the worker; the destructor sets m_cancel and joins it.
 */
#include "printing/BackgroundLayout.h"

#include <chrono>
#include <new>

namespace report {

namespace {

// Datasets of their own for the worker: a dataset remembers the columns it
// was asked for, which two threads must not do on one object.
ReportData ownCopy(const ReportData& data)
{
    ReportData copy;
    copy.variables = data.variables;
    for (auto it = data.datasets.cbegin(); it != data.datasets.cend(); ++it)
        copy.datasets.insert(it.key(), DataSet(it.value()));
    return copy;
}

} // namespace

std::shared_ptr<BackgroundLayout> BackgroundLayout::start(const Template& tpl, const ReportData& data, int waitMs)
{
    std::shared_ptr<BackgroundLayout> job(new BackgroundLayout);
    LayoutLimits first;
    first.maxPages = 1;
    bool complete = false;
    // complete tells whether the one-page limit still covered the whole report.
    job->m_first = layoutReport(tpl, data, first, &complete);
    if (complete) {
        // A short report is finished here and starts no thread.
        job->m_whole = job->m_first;
        job->m_finished = true;
        return job;
    }
    // The worker gets the raw pointer; this is sound because the destructor joins the thread
    // before the object goes away. The template is passed by value.
    job->m_worker = std::thread(&BackgroundLayout::run, job.get(), tpl, ownCopy(data));
    std::unique_lock lock(job->m_mutex);
    // Returns when the worker has finished or when waitMs has passed, whichever comes first.
    job->m_done.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return job->finished(); });
    return job;
}

BackgroundLayout::~BackgroundLayout()
{
    m_cancel = true;
    if (m_worker.joinable())
        m_worker.join();
}

void BackgroundLayout::run(Template tpl, ReportData data)
{
    PreparedReport whole;
    QString error;
    try {
        LayoutLimits limits;
        // The destructor sets this flag to stop a layout that is still running.
        limits.cancel = &m_cancel;
        whole = layoutReport(tpl, data, limits);
    } catch (const ReportError& e) {
        error = e.text();
    } catch (const std::bad_alloc&) {
        // Running out of memory becomes an error text instead of an exception on the worker
        // thread.
        error = QStringLiteral("报表排版失败：内存不足。");
    }
    {
        // The result, the error and the finished flag are stored together under the mutex before
        // waiters are woken.
        const std::lock_guard lock(m_mutex);
        m_whole = std::move(whole);
        m_error = error;
        m_finished = true;
    }
    m_done.notify_all();
}

const PreparedReport* BackgroundLayout::wait()
{
    if (m_worker.joinable())
        m_worker.join();
    const std::lock_guard lock(m_mutex);
    // An empty error means the whole report is in m_whole.
    return m_error.isEmpty() ? &m_whole : nullptr;
}

QString BackgroundLayout::error() const
{
    const std::lock_guard lock(m_mutex);
    return m_error;
}

} // namespace report
