#pragma once

#include "history/RowFingerprint.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace tallemo::history {

class HistoryStore;

// Carries the news of a finished recording from the recorder's thread to its owner's: a signal
// emitted on one thread reaches a receiver of another through the receiver's event loop.
class RecordingNews : public QObject {
    Q_OBJECT

signals:
    void arrived();
};

// One conversion's rows to record, as ConversionHistory gives them.
struct Recording {
    QString historyId;
    std::vector<std::pair<Fingerprint, int>> rows;
    QDateTime time; // of the copy
};

// Records a window's conversions in the history on a thread of its own, with a connection of its
// own, so that the command is done once its rows are delivered: writing them was a third of a
// long statement's command. One recording at a time, in the order given; whoever reads the
// history next waits for the pending one first (settle()), and the destructor finishes it.
// Nothing thrown on the recorder's thread leaves it: a failure becomes a notice like a failed
// write.
class BackgroundRecorder {
public:
    // finished: called on context's thread, through its event loop, after a recording that has
    // notices to give (a failed write, a damaged file moved aside); takeNotices() has them. The
    // context must outlive the recorder.
    BackgroundRecorder(QString path, QObject* context, std::function<void()> finished);
    ~BackgroundRecorder();
    BackgroundRecorder(const BackgroundRecorder&) = delete;
    BackgroundRecorder& operator=(const BackgroundRecorder&) = delete;
    BackgroundRecorder(BackgroundRecorder&&) = delete;
    BackgroundRecorder& operator=(BackgroundRecorder&&) = delete;

    // Queues the rows, after the recording before has finished.
    void record(Recording recording);

    struct Settled {
        // What the recordings since the last call had to say and nobody took yet.
        QStringList notices;
        // Whether the file may hold what this recorder did not write, since the last call: another
        // connection committed, a recording failed, or the file was replaced. True the first time.
        bool othersWrote = true;
    };
    // Waits for the pending recording, then says what became of the file since the last call.
    Settled settle();

    // The notices of the recordings finished so far that nobody took yet.
    QStringList takeNotices();

private:
    struct Job {
        std::optional<Recording> recording; // nothing: settle()'s check
        std::function<void()> done;         // on the recorder's thread, after the work
    };
    void work();
    void runJob(Job& job);
    void openStore();
    // After the store's own writes and checks: whether another connection committed since.
    void noteVersion(std::optional<qint64> version);

    QString m_path;
    RecordingNews m_news;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_busy = false;
    bool m_stopping = false;
    QStringList m_notices;     // guarded by m_mutex
    bool m_othersWrote = true; // guarded by m_mutex

    // The recorder's thread's own.
    std::unique_ptr<HistoryStore> m_store;
    std::optional<qint64> m_dataVersion;
    QDateTime m_time;

    std::thread m_thread; // last: started when everything above is ready
};

} // namespace tallemo::history
