// The window's way with the history: rows recorded on a thread of its own, and what it remembers
// of the file between commands so that rows met again are neither fingerprinted nor looked up.
#include "converters/StatementKinds.h"
#include "history/BackgroundRecorder.h"
#include "history/ConversionHistory.h"
#include "history/HistoryMemory.h"
#include "history/HistoryStore.h"

#include <QEventLoop>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

namespace tallemo::history {
namespace {

const QDateTime kConvertedAt(QDate(2024, 12, 1), QTime(12, 0, 5));

const StatementKind& card() {
    return *findBuiltInKind(u"card");
}

// Card rows of the given shops, each on 2024/11/03 for 500 yen, with CR LF.
QByteArray cardRows(const std::vector<const char*>& shops) {
    QByteArray rows;
    for (const char* shop : shops)
        rows += "2024/11/03\t" + QByteArray(shop) + "\t\t\t500\r\n";
    return rows;
}

struct LookedUp {
    int copiedBefore = 0;
    QByteArray newRows;
    std::optional<qint64> latest;
    bool operator==(const LookedUp&) const = default;
};

LookedUp take(ConversionHistory& history, const QByteArray& rows) {
    LookedUp pass;
    history.take(rows, [&pass](QByteArrayView row, bool copiedBefore) {
        if (!copiedBefore)
            pass.newRows += row;
    });
    pass.copiedBefore = history.copiedBefore();
    pass.latest = history.latestEarlierCopy();
    return pass;
}

// As the window does it: a look-up connection kept open, the memory, and the recorder; each
// conversion first settles the recording before it.
struct RememberingWindow {
    explicit RememberingWindow(const QString& path)
        : lookUps(path, [this] { return now; }), recorder(path, nullptr, {}) {}

    LookedUp convert(const QByteArray& rows) {
        const BackgroundRecorder::Settled settled = recorder.settle();
        if (settled.othersWrote || !settled.notices.isEmpty())
            memory.forgetCopies();
        ConversionHistory history(lookUps, card(), false, 0, &memory);
        LookedUp pass = take(history, rows);
        Recording recording{history.historyId(), history.rowsToRecord(), now};
        history.expectRecorded(recording.rows, now.toSecsSinceEpoch());
        recorder.record(std::move(recording));
        return pass;
    }

    QDateTime now = kConvertedAt;
    HistoryStore lookUps;
    HistoryMemory memory;
    BackgroundRecorder recorder;
};

// What the companion does: look up and record on one connection, at once.
LookedUp convertAtOnce(const QString& path, const QDateTime& now, const QByteArray& rows) {
    HistoryStore store(path, [now] { return now; });
    ConversionHistory history(store, card(), false);
    LookedUp pass = take(history, rows);
    EXPECT_TRUE(history.record()) << store.notices().join(u'\n').toStdString();
    return pass;
}

// Every conversion of the window must find what the companion finds on a file that went through
// the same conversions, also where another process wrote the file between two of them.
TEST(BackgroundRecording, RememberingWindowCountsAsTheFileSays) {
    struct Step {
        const char* name;
        QByteArray rows;
        bool byAnotherProcess = false;
    };
    const std::vector<Step> steps = {
        {"first paste: all new", cardRows({"A", "B", "B"})},
        {"same again: all remembered", cardRows({"A", "B", "B"})},
        {"a third B is new", cardRows({"A", "B", "B", "B", "C"})},
        {"another process copies D twice", cardRows({"D", "D"}), true},
        {"D counts as the other process left it", cardRows({"D", "D", "D", "A"})},
        {"another process copies A later", cardRows({"A"}), true},
        {"A's latest copy is the other process's", cardRows({"A"})},
        {"same again", cardRows({"A", "B", "B", "B", "C", "D", "D", "D"})},
    };
    const QTemporaryDir folder;
    const QString windowFile = folder.filePath(QStringLiteral("window.sqlite"));
    const QString companionFile = folder.filePath(QStringLiteral("companion.sqlite"));
    RememberingWindow window(windowFile);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        window.now = window.now.addDays(1);
        if (step.byAnotherProcess) {
            // Once the window's own recording is done, as a companion run would come after it.
            window.recorder.settle();
            convertAtOnce(windowFile, window.now, step.rows);
            convertAtOnce(companionFile, window.now, step.rows);
            continue;
        }
        const LookedUp expected = convertAtOnce(companionFile, window.now, step.rows);
        const LookedUp found = window.convert(step.rows);
        EXPECT_EQ(found.copiedBefore, expected.copiedBefore);
        EXPECT_EQ(found.newRows, expected.newRows);
        EXPECT_EQ(found.latest, expected.latest);
    }
}

TEST(BackgroundRecording, SettleSaysWhetherAnotherConnectionWrote) {
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("history.sqlite"));
    BackgroundRecorder recorder(path, nullptr, {});
    EXPECT_TRUE(recorder.settle().othersWrote) << "nothing is known of the file at first";
    EXPECT_FALSE(recorder.settle().othersWrote);

    const std::pair<Fingerprint, int> row{Fingerprint{1}, 1};
    recorder.record({QStringLiteral("card"), {row}, kConvertedAt});
    EXPECT_FALSE(recorder.settle().othersWrote) << "its own recording is no other's";

    HistoryStore other(path, nullptr);
    ASSERT_TRUE(other.record(QStringLiteral("card"), {&row, 1}));
    EXPECT_TRUE(recorder.settle().othersWrote);
    EXPECT_FALSE(recorder.settle().othersWrote);

    // The file moved aside or deleted: a new one is another's.
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(path + suffix);
    HistoryStore fresh(path, nullptr);
    EXPECT_TRUE(recorder.settle().othersWrote);
}

// The window's destructor finishes the recording before it closes: rows delivered just before
// quitting are in the file.
TEST(BackgroundRecording, RecordingPendingWhenTheRecorderGoesIsFinished) {
    const QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("history.sqlite"));
    std::vector<std::pair<Fingerprint, int>> rows;
    for (int k = 0; k < 20000; ++k) {
        Fingerprint fingerprint{};
        std::memcpy(fingerprint.data(), &k, sizeof k);
        rows.emplace_back(fingerprint, 1 + k % 3);
    }
    {
        BackgroundRecorder recorder(path, nullptr, {});
        recorder.record({QStringLiteral("card"), rows, kConvertedAt});
    }
    HistoryStore store(path, nullptr);
    std::vector<Fingerprint> fingerprints;
    int recordedCounts = 0;
    for (const auto& [fingerprint, count] : rows) {
        fingerprints.push_back(fingerprint);
        recordedCounts += count;
    }
    std::size_t found = 0;
    int counts = 0;
    store.lookUp(fingerprints,
                 [&](const Fingerprint& /*fingerprint*/, const EarlierCopies& copies) {
                     ++found;
                     counts += copies.mostInOne;
                     EXPECT_EQ(copies.lastCopied, kConvertedAt.toSecsSinceEpoch());
                 });
    EXPECT_EQ(found, rows.size());
    EXPECT_EQ(counts, recordedCounts);
}

// A recording that cannot be written says so through the owner's event loop, as a write on the
// command would have said it, and the recorder goes on.
TEST(BackgroundRecording, FailedRecordingIsSaidWhenItFinishes) {
    const QTemporaryDir folder;
    // A folder that cannot be made, whoever runs the test: its parent is a file.
    QFile file(folder.filePath(QStringLiteral("a-file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString path = folder.filePath(QStringLiteral("a-file/history.sqlite"));

    QObject context;
    int calls = 0;
    std::optional<BackgroundRecorder> recorder;
    recorder.emplace(path, &context, [&calls] { ++calls; });
    const std::pair<Fingerprint, int> row{Fingerprint{1}, 1};
    recorder->record({QStringLiteral("card"), {row}, kConvertedAt});

    QEventLoop loop;
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (calls > 0)
            loop.quit();
    });
    poll.start(5);
    loop.exec();
    ASSERT_EQ(calls, 1);
    const QStringList notices = recorder->takeNotices();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].startsWith(QStringLiteral("コピー履歴を書き込めませんでした（")))
        << notices[0].toStdString();
    EXPECT_TRUE(recorder->takeNotices().isEmpty()) << "each is said once";

    // The next one fails alike, and settle() hands its notice to whoever waits.
    recorder->record({QStringLiteral("card"), {row}, kConvertedAt});
    const BackgroundRecorder::Settled settled = recorder->settle();
    EXPECT_EQ(settled.notices.size(), 1);
    EXPECT_TRUE(settled.othersWrote) << "nothing is known of a file that could not be written";
    recorder.reset();
}

} // namespace
} // namespace tallemo::history
