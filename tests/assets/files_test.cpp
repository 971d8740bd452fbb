/*
 * Drives the asset loading service over small made-up packs: thunks queued by priority, whole-file
 * loads, streams in pieces and waits from another thread. Reading happens on worker threads, while
 * callbacks run inside tick, so a test starts its loads and then ticks until a value set by a
 * callback shows the end. While a Files::BlockingLoads lives, the same calls deliver inline
 * instead, with no tick needed. Callbacks write to locals of the test by reference, so those
 * locals have to outlive the loads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "assets/files.hpp"
#include "assets/pack_fixture.hpp"
#include "assets/temp_folder.hpp"
#include "foundation/error.hpp"

namespace korvel {
namespace {

using testing::MemoryPack;
using testing::pattern;

// Ticks until the condition holds; gives up (and fails) after a generous time so that a
// fault shows as a failure, not a hung test.
template <class Condition>
bool tick_until(Files& files, Condition condition) {
    // The steady clock is used so that a change of the system time can neither shorten nor stretch
    // the limit.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The condition is checked before the first tick, so one that already holds costs no tick and
    // leaves the queue as it was.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        files.tick();
        // The pause gives the workers time to read between ticks instead of spinning on the queue.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Collects problem reports in lines while it lives, then puts the earlier reporter back. The
// installed reporter holds this object's address, so the object must stay where it was built.
class SilentReports {
public:
    SilentReports() : previous_(set_asset_problem_reporter([this](const std::string& l) { lines.push_back(l); })) {}
    ~SilentReports() { set_asset_problem_reporter(previous_); }
    std::vector<std::string> lines;

private:
    // Declared after lines, so lines already exists when the initialiser installs the reporter
    // that writes to it.
    AssetProblemReporter previous_;
};

class FilesTest : public ::testing::Test {
protected:
    MemoryPack pack{{{"data/sounds/music.ogg", pattern(100000, 5)},
                     {"data/images/a.jpg", pattern(777, 9)},
                     {"data/sounds/empty.ogg", {}}}};
    // Declared after the pack because it keeps a pointer to it: members are destroyed in reverse
    // order, so the service goes before the data it reads.
    Files files{&pack.pack()};
    SilentReports reports;
};

// The true answer means that the thunk has already run; once init has been called, the same call
// answers false and queues it.
TEST_F(FilesTest, BeforeInitAThunkRunsAtOnceInThePostersThread) {
    int ran = 0;
    EXPECT_TRUE(files.exec_on_thread(FilePriority::low, [&] { ++ran; }));
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(files.pending(), 0u);
}

TEST_F(FilesTest, QueuedItemsRunOnePerTickHighThenSoonThenLow) {
    files.init();
    std::string order;
    // Posted from lowest to highest, so the order seen below can come from the priorities alone
    // and not from the order of posting.
    EXPECT_FALSE(files.exec_on_thread(FilePriority::low, [&] { order += "low "; }));
    files.exec_on_thread(FilePriority::soon, [&] { order += "soon "; });
    files.exec_on_thread(FilePriority::high, [&] { order += "high "; });
    files.tick();
    EXPECT_EQ(order, "high ");
    files.tick();
    EXPECT_EQ(order, "high soon ");
    files.tick();
    EXPECT_EQ(order, "high soon low ");
    // One more tick on an empty queue must run nothing a second time.
    files.tick();
    EXPECT_EQ(order, "high soon low ");
}

// A now item uses up the tick in which it runs: the soon item, though posted first, has to wait
// for the following one.
TEST_F(FilesTest, AFrameThatRunsNowItemsRunsNoQueuedItem) {
    files.init();
    std::string order;
    files.exec_on_thread(FilePriority::soon, [&] { order += "soon "; });
    files.exec_on_thread(FilePriority::now, [&] { order += "now "; });
    files.tick();
    EXPECT_EQ(order, "now ");
    files.tick();
    EXPECT_EQ(order, "now soon ");
}

TEST_F(FilesTest, AWholeFileLoadCallsSuccessOnTheMainThread) {
    files.init();
    std::optional<AssetBytes> got;
    std::thread::id where;
    // The optional doubles as the finished flag. No lock is needed, since the callback runs inside
    // tick on the same thread that checks the condition.
    files.non_blocking_file_to_u8vector({.filename = "data/images/a.jpg", .success = [&](AssetBytes b) {
        got = b;
        where = std::this_thread::get_id();
    }});
    ASSERT_TRUE(tick_until(files, [&] { return got.has_value(); }));
    EXPECT_EQ(raw_u8vector_to_u8vector(*got), pack.bytes_of("data/images/a.jpg"));
    EXPECT_EQ(where, std::this_thread::get_id());
}

// The first load's function answers nothing, so filename is used and 777 bytes come; the second
// answers the music file, which wins over filename with its 100000 bytes.
TEST_F(FilesTest, AComputedNameWinsUnlessItAnswersNothing) {
    files.init();
    std::vector<std::size_t> sizes;
    auto record = [&](AssetBytes b) { sizes.push_back(b.size()); };
    files.non_blocking_file_to_u8vector({.filename = "data/images/a.jpg",
                                         .compute_filename = [] { return std::optional<std::string>(); },
                                         .success = record});
    // Waiting here before the second load starts fixes the order of the two sizes, which the
    // workers would otherwise be free to swap.
    ASSERT_TRUE(tick_until(files, [&] { return sizes.size() == 1; }));
    files.non_blocking_file_to_u8vector({.filename = "data/images/a.jpg",
                                         .compute_filename = [] { return std::optional<std::string>("data/sounds/music.ogg"); },
                                         .success = record});
    ASSERT_TRUE(tick_until(files, [&] { return sizes.size() == 2; }));
    EXPECT_EQ(sizes, (std::vector<std::size_t>{777, 100000}));
}

TEST_F(FilesTest, AMissingFileCallsFailedInBothModes) {
    files.init();
    int failed = 0;
    files.non_blocking_file_to_u8vector({.filename = "data/images/none.jpg", .failed = [&] { ++failed; }});
    files.non_blocking_file_to_u8vector_stream({.filename = "data/sounds/none.ogg", .failed = [&] { ++failed; }});
    ASSERT_TRUE(tick_until(files, [&] { return failed == 2; }));
    {
        // Inside this scope both calls report failure before they return, which is why the count
        // of 4 is checked below without another tick.
        Files::BlockingLoads blocking(files);
        files.non_blocking_file_to_u8vector({.filename = "data/images/none.jpg", .failed = [&] { ++failed; }});
        files.non_blocking_file_to_u8vector_stream({.filename = "data/sounds/none.ogg", .failed = [&] { ++failed; }});
    }
    EXPECT_EQ(failed, 4);
    // The two background loads report in either order.
    EXPECT_NE(std::find(reports.lines.begin(), reports.lines.end(), "file-not-found! data/images/none.jpg"), reports.lines.end());
    EXPECT_NE(std::find(reports.lines.begin(), reports.lines.end(), "file-not-found! data/sounds/none.ogg"), reports.lines.end());
}

struct StreamLog {
    std::vector<std::size_t> lengths;
    std::vector<std::uint8_t> bytes;
    int done = 0;
    int failed = 0;
};

// Builds a stream that records what it is given in the log, which is held by reference and must
// outlive the stream. With go_on false it asks for the end after its first piece.
FileStream logging_stream(StreamLog& log, std::string name, bool go_on = true) {
    return {.filename = std::move(name),
            .process =
                [&log, go_on](AssetBytes piece, std::size_t length, StreamContinue next) {
                    // Recorded before next is called, so that the log stays in order even when
                    // next leads straight to the following piece.
                    log.lengths.push_back(length);
                    log.bytes.insert(log.bytes.end(), piece.bytes().begin(), piece.bytes().end());
                    next(go_on);
                },
            .done = [&log] { ++log.done; },
            .failed = [&log] { ++log.failed; }};
}

TEST_F(FilesTest, AStreamComesInPiecesOfTheBufferSizeThenDone) {
    // The 100000 bytes split into two full buffers of 40960 and a rest of 100000 - 81920 = 18080.
    const std::vector<std::size_t> expected{40960, 40960, 18080};
    {
        files.init();
        StreamLog log;
        files.non_blocking_file_to_u8vector_stream(logging_stream(log, "data/sounds/music.ogg"));
        ASSERT_TRUE(tick_until(files, [&] { return log.done == 1; }));
        EXPECT_EQ(log.lengths, expected);
        EXPECT_EQ(log.bytes, pack.bytes_of("data/sounds/music.ogg"));
    }
    {
        StreamLog log;
        int fed = 0;
        // The hook is called between inline pieces, not after the last: three pieces make two
        // calls.
        files.set_between_pieces([&] { ++fed; });
        Files::BlockingLoads blocking(files);
        files.non_blocking_file_to_u8vector_stream(logging_stream(log, "data/sounds/music.ogg"));
        EXPECT_EQ(log.lengths, expected);
        EXPECT_EQ(log.done, 1);
        EXPECT_EQ(fed, 2);
    }
}

// With no bytes to hand over, process is not called at all, and done is the one sign that the
// stream has ended.
TEST_F(FilesTest, AnEmptyFileStreamsNoPieceAndIsDone) {
    files.init();
    StreamLog log;
    files.non_blocking_file_to_u8vector_stream(logging_stream(log, "data/sounds/empty.ogg"));
    ASSERT_TRUE(tick_until(files, [&] { return log.done == 1; }));
    EXPECT_TRUE(log.lengths.empty());
}

TEST_F(FilesTest, ContinueFalseOrAForgottenHandleEndsTheStream) {
    files.init();
    StreamLog stopped;
    files.non_blocking_file_to_u8vector_stream(logging_stream(stopped, "data/sounds/music.ogg", false));
    StreamLog forgotten;
    // The handle is neither called nor kept, so its last copy goes when process returns, and that
    // has to end the stream as a false answer does.
    FileStream forgetful{.filename = "data/sounds/music.ogg",
                         .process = [&](AssetBytes, std::size_t length, StreamContinue) { forgotten.lengths.push_back(length); },
                         .done = [&] { ++forgotten.done; }};
    files.non_blocking_file_to_u8vector_stream(forgetful);
    ASSERT_TRUE(tick_until(files, [&] { return stopped.lengths.size() == 1 && forgotten.lengths.size() == 1; }));
    // Extra ticks give a wrongly requested second piece the chance to turn up before the counts
    // are checked.
    for (int i = 0; i < 50; ++i) files.tick();
    EXPECT_EQ(files.pending(), 0u);
    EXPECT_EQ(stopped.lengths.size(), 1u);
    EXPECT_EQ(forgotten.lengths.size(), 1u);
    // Being stopped early is not completion: done stays uncalled for both streams.
    EXPECT_EQ(stopped.done + forgotten.done, 0);

    Files::BlockingLoads blocking(files);
    StreamLog inline_forgotten;
    // Replaced so that the inline run counts into its own log, while the counts checked above stay
    // untouched.
    forgetful.process = [&](AssetBytes, std::size_t length, StreamContinue) { inline_forgotten.lengths.push_back(length); };
    files.non_blocking_file_to_u8vector_stream(forgetful);
    EXPECT_EQ(inline_forgotten.lengths.size(), 1u);
}

// Keeping the handle pauses the stream, even an inline one: the load call returns after one piece.
// The rest is asked for once the blocking scope is over, so it arrives through tick.
TEST_F(FilesTest, AnInlineStreamWhoseHandleIsKeptGoesOnWhenItIsCalled) {
    files.init();
    StreamLog log;
    std::optional<StreamContinue> kept;
    FileStream stream{.filename = "data/sounds/music.ogg",
                      .process =
                          [&](AssetBytes, std::size_t length, StreamContinue next) {
                              log.lengths.push_back(length);
                              kept = next;
                          },
                      .done = [&] { ++log.done; }};
    {
        Files::BlockingLoads blocking(files);
        files.non_blocking_file_to_u8vector_stream(stream);
    }
    ASSERT_EQ(log.lengths.size(), 1u);
    (*kept)();
    // Dropping the used handle marks that no piece is waiting. This relies on the call above
    // returning before the next piece is delivered, since process would by then have stored a new
    // handle here.
    kept.reset();
    // The condition also does the work: each time a tick has delivered a piece, it asks for the
    // next one, until done has been called.
    ASSERT_TRUE(tick_until(files, [&] {
        if (kept) {
            (*kept)();
            kept.reset();
        }
        return log.done == 1;
    }));
    EXPECT_EQ(log.lengths, (std::vector<std::size_t>{40960, 40960, 18080}));
}

TEST_F(FilesTest, ALooseFileStreamsFromDisk) {
    korvel::testing::TempFolder folder;
    folder.write("data/sounds/loose.ogg", pattern(50000, 3));
    // The pack has no entries, so the bytes can come only from the folder given beside it.
    MemoryPack empty({}, folder.path());
    Files loose_files(&empty.pack());
    loose_files.init();
    StreamLog log;
    loose_files.non_blocking_file_to_u8vector_stream(logging_stream(log, "data/sounds/loose.ogg"));
    ASSERT_TRUE(tick_until(loose_files, [&] { return log.done == 1; }));
    // 50000 bytes make one full buffer of 40960 and a rest of 9040, the same split a packed file
    // gets.
    EXPECT_EQ(log.lengths, (std::vector<std::size_t>{40960, 9040}));
    EXPECT_EQ(log.bytes, pattern(50000, 3));
}

// The thread that ticks cannot wait for its own next tick, so the procedure runs within the call.
// The true answer comes from done being called.
TEST_F(FilesTest, WaitingOnTheServiceThreadRunsInline) {
    files.init();
    int ran = 0;
    EXPECT_TRUE(files.exec_on_thread_and_wait(FilePriority::soon, [&](WaitCompletion done) {
        ++ran;
        done();
    }));
    EXPECT_EQ(ran, 1);
}

// ---- threads (also run under ThreadSanitizer) ------------------------------------------

TEST(FileServiceThreads, AnotherThreadWaitsUntilTheMainThreadHasRunItsItem) {
    MemoryPack pack({});
    Files files(&pack.pack());
    files.init();
    const auto main_thread = std::this_thread::get_id();
    // Atomic because the other thread raises it while this one polls. Each increase follows a
    // finished call, so 2 means both waits were released.
    std::atomic<int> answers{0};
    std::thread::id ran_on;
    // Starts as true so that the false expected at the end must have come from the call.
    bool dropped_answer = true;
    std::thread other([&] {
        EXPECT_TRUE(files.exec_on_thread_and_wait(FilePriority::soon, [&](WaitCompletion done) {
            ran_on = std::this_thread::get_id();
            done();
        }));
        ++answers;
        // A procedure that drops its completion releases the waiter with false.
        dropped_answer = files.exec_on_thread_and_wait(FilePriority::soon, [](WaitCompletion) {});
        ++answers;
    });
    ASSERT_TRUE(tick_until(files, [&] { return answers.load() == 2; }));
    other.join();
    EXPECT_EQ(ran_on, main_thread);
    EXPECT_FALSE(dropped_answer);
}

// Here the load is started before init. Its worker has read the file, but the success stays queued
// until this thread has called init and ticked.
TEST(FileServiceThreads, WorkerPostsBeforeInitWaitForTheMainThread) {
    MemoryPack pack({{"data/images/a.jpg", pattern(10, 1)}});
    Files files(&pack.pack());
    std::thread::id ran_on;
    files.non_blocking_file_to_u8vector({.filename = "data/images/a.jpg",
                                         .success = [&](AssetBytes) { ran_on = std::this_thread::get_id(); }});
    // tick_until would run the queued callback, so this loop watches pending with a time limit of
    // its own.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (files.pending() == 0 && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
    ASSERT_EQ(files.pending(), 1u);
    // A default thread id stands for no thread, so this shows that the callback has not run yet.
    EXPECT_EQ(ran_on, std::thread::id());
    files.init();
    files.tick();
    EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST(FileServiceThreads, ManyLoadsAndStreamsCallBackOnTheMainThreadOnly) {
    std::vector<korvel::testing::PackEntry> entries;
    for (int i = 0; i < 24; ++i) {
        // The sizes run from 1000 to 1000 + 9000 * 23 = 208000 bytes, so with buffers of 4096 a
        // stream takes between 1 and 51 pieces and the loads finish at widely different times.
        entries.push_back({"data/sounds/s" + std::to_string(i) + ".ogg", pattern(1000 + 9000 * i, std::uint8_t(i))});
    }
    MemoryPack pack(entries);
    Files files(&pack.pack(), 3);
    files.init();
    const auto main_thread = std::this_thread::get_id();
    // Plain integers suffice as long as the callbacks stay on this thread; one that strayed would
    // raise off_thread, and ThreadSanitizer could report the race.
    int loads = 0, streams_done = 0, off_thread = 0;
    std::size_t streamed = 0, expected = 0;
    for (const auto& e : entries) {
        expected += e.bytes.size();
        // The expected size is copied into the callback, and a load counts only if it matches, so
        // a wrong length keeps loads below 24 and the wait fails.
        files.non_blocking_file_to_u8vector({.filename = e.name, .success = [&, size = e.bytes.size()](AssetBytes b) {
            if (std::this_thread::get_id() != main_thread) ++off_thread;
            if (b.size() == size) ++loads;
        }});
        files.non_blocking_file_to_u8vector_stream(
            {.filename = e.name,
             .process = [&](AssetBytes, std::size_t length, StreamContinue next) {
                 if (std::this_thread::get_id() != main_thread) ++off_thread;
                 streamed += length;
                 next();
             },
             .done = [&] { ++streams_done; },
             .buffer_size = 4096});
    }
    ASSERT_TRUE(tick_until(files, [&] { return loads == 24 && streams_done == 24; }));
    EXPECT_EQ(streamed, expected);
    EXPECT_EQ(off_thread, 0);
}

// A load's own work (decoding) runs on the worker that read the file, and what it made is
// the main thread's when the success comes; inline, both run in the caller. A throwing work
// fails the load.
TEST(FileServiceThreads, ALoadsWorkRunsOnItsWorkerBeforeTheSuccessOnTheMainThread) {
    std::vector<korvel::testing::PackEntry> entries;
    for (int i = 0; i < 16; ++i) entries.push_back({"data/sounds/w" + std::to_string(i) + ".ogg", pattern(5000 + 700 * i, std::uint8_t(i))});
    MemoryPack pack(entries);
    Files files(&pack.pack(), 3);
    files.init();
    const auto main_thread = std::this_thread::get_id();
    struct Made {
        std::thread::id on;
        std::size_t sum = 0;
    };
    int good = 0, failed = 0;
    auto load = [&](const std::string& name, bool throws) {
        // Shared by the work and the success callbacks, so the result lives on after load returns
        // and passes from the worker to the main thread.
        auto made = std::make_shared<Made>();
        files.non_blocking_file_to_u8vector(
            {.filename = name,
             .success = [&, made](AssetBytes b) {
                 std::size_t sum = 0;
                 for (std::uint8_t x : b.bytes()) sum += x;
                 // Counts a load when the sums agree and the work ran where it should. In the
                 // background, on differs from main_thread and blocking is false, so true != false
                 // holds; inline both sides flip, and false != true holds as well.
                 good += made->sum == sum && (made->on != main_thread) != files.non_blocking_is_blocking() ? 1 : 0;
             },
             .failed = [&] { ++failed; },
             .work = [made, throws](const AssetBytes& b) {
                 // Thrown before anything is stored, and expected to arrive as a call of failed in
                 // place of success.
                 if (throws) throw Error("undecodable");
                 made->on = std::this_thread::get_id();
                 for (std::uint8_t x : b.bytes()) made->sum += x;
             }});
    };
    for (const auto& e : entries) load(e.name, false);
    load(entries[0].name, true);
    // Sixteen good loads and one that throws make 17. A load with a wrong sum raises neither
    // count, so it shows as a timeout here.
    ASSERT_TRUE(tick_until(files, [&] { return good + failed == 17; }));
    EXPECT_EQ(good, 16);
    EXPECT_EQ(failed, 1);
    {
        Files::BlockingLoads inline_loads(files);
        load(entries[1].name, false);
        load(entries[1].name, true);
    }
    EXPECT_EQ(good, 17);
    EXPECT_EQ(failed, 2);
}

// There is nothing to compare at the end: the test passes when every round's destructor returns
// without a crash or a hang. The pack is declared outside the loop and so outlives each service.
TEST(FileServiceThreads, DestroyingTheServiceWithLoadsInFlightIsSafe) {
    MemoryPack pack({{"data/sounds/long.ogg", pattern(400000, 1)}});
    for (int round = 0; round < 5; ++round) {
        Files files(&pack.pack());
        files.init();
        for (int i = 0; i < 8; ++i) {
            files.non_blocking_file_to_u8vector_stream(
                {.filename = "data/sounds/long.ogg",
                 .process = [](AssetBytes, std::size_t, StreamContinue next) { next(); },
                 .buffer_size = 1024});
            // A load with no callbacks at all is accepted too.
            files.non_blocking_file_to_u8vector({.filename = "data/sounds/long.ogg"});
        }
        // Rounds tick 0, 3, 6, 9 and 12 times, so the service is destroyed at different stages of
        // its work, the first time before a single callback could be delivered by a tick.
        for (int t = 0; t < round * 3; ++t) files.tick();
    }
}

}  // namespace
}  // namespace korvel
