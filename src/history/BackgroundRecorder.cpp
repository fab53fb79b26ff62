#include "history/BackgroundRecorder.h"

#include "history/HistoryStore.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <exception>

namespace tallemo::history {

namespace {

// As the window's own stores do when their thread is idle: the log is copied into the file when
// no recording has come for this long (see store::SqliteStore::checkpoint).
constexpr std::chrono::milliseconds kIdleCheckpoint{1000};
// The recording is nobody's wait until the next command: on a busy machine the window's own
// thread, still repainting after its command, goes first.
constexpr int kRecordingNiceness = 10;

QString failedWriteNotice(const QString& reason) {
    return QStringLiteral("コピー履歴を書き込めませんでした（%1）").arg(reason);
}

} // namespace

BackgroundRecorder::BackgroundRecorder(QString path, QObject* context,
                                       std::function<void()> finished)
    : m_path(std::move(path)), m_thread([this] { work(); }) {
    if (context != nullptr && finished)
        QObject::connect(&m_news, &RecordingNews::arrived, context, std::move(finished),
                         Qt::QueuedConnection);
}

BackgroundRecorder::~BackgroundRecorder() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void BackgroundRecorder::record(Recording recording) {
    std::unique_lock lock(m_mutex);
    m_wake.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
    m_jobs.push_back(Job{std::move(recording), {}});
    lock.unlock();
    m_wake.notify_all();
}

BackgroundRecorder::Settled BackgroundRecorder::settle() {
    bool checked = false;
    std::unique_lock lock(m_mutex);
    m_jobs.push_back(Job{std::nullopt, [this, &checked] {
                             const std::lock_guard doneLock(m_mutex);
                             checked = true;
                         }});
    m_wake.notify_all();
    m_wake.wait(lock, [&checked] { return checked; });
    Settled settled{std::exchange(m_notices, {}), m_othersWrote};
    m_othersWrote = false;
    return settled;
}

QStringList BackgroundRecorder::takeNotices() {
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_notices, {});
}

void BackgroundRecorder::work() {
    // Linux gives each thread a niceness of its own; failing to lower it changes nothing else.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kRecordingNiceness);
    std::unique_lock lock(m_mutex);
    while (true) {
        const bool woken = m_wake.wait_for(lock, kIdleCheckpoint,
                                           [this] { return !m_jobs.empty() || m_stopping; });
        if (!woken) {
            lock.unlock();
            if (m_store)
                m_store->checkpoint();
            lock.lock();
            // Nothing more to copy until the next recording.
            m_wake.wait(lock, [this] { return !m_jobs.empty() || m_stopping; });
        }
        if (m_jobs.empty())
            break; // stopping, with every recording done
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_busy = true;
        lock.unlock();
        runJob(job);
        lock.lock();
        m_busy = false;
        lock.unlock();
        if (job.done)
            job.done();
        m_wake.notify_all();
        lock.lock();
    }
    lock.unlock();
    // Closed on the thread that opened it; closing copies the log into the file.
    m_store.reset();
}

void BackgroundRecorder::openStore() {
    // Opened again when the path names another file now (moved aside or deleted meanwhile), or
    // when it could not be opened last time.
    if (m_store && m_store->isOpen() && m_store->stillOpensItsPath())
        return;
    m_store.reset();
    m_dataVersion.reset();
    m_store = std::make_unique<HistoryStore>(m_path, [this] { return m_time; });
}

void BackgroundRecorder::noteVersion(std::optional<qint64> version) {
    const bool changed = !version || !m_dataVersion || *version != *m_dataVersion;
    m_dataVersion = version;
    if (changed) {
        const std::lock_guard lock(m_mutex);
        m_othersWrote = true;
    }
}

void BackgroundRecorder::runJob(Job& job) {
    QStringList notices;
    try {
        m_time = job.recording ? job.recording->time : QDateTime::currentDateTime();
        // Each recording says its own; what opening the file says is said by the look-ups'
        // connection, except where only this one opens it.
        if (m_store)
            m_store->forgetNotices();
        openStore();
        if (!job.recording) {
            noteVersion(m_store->dataVersion());
            return;
        }
        const Recording& recording = *job.recording;
        std::optional<qint64> versionBefore;
        const bool recorded = m_store->record(recording.historyId, recording.rows,
                                              recording.time.toSecsSinceEpoch(), &versionBefore);
        noteVersion(recorded ? versionBefore : std::nullopt);
        notices = m_store->notices();
    } catch (const std::exception& error) {
        noteVersion(std::nullopt);
        notices << failedWriteNotice(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        noteVersion(std::nullopt);
        notices << failedWriteNotice(QStringLiteral("不明なエラー"));
    }
    if (notices.isEmpty())
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_notices << notices;
    }
    emit m_news.arrived();
}

} // namespace tallemo::history
