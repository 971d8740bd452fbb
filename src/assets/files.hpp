// The file service: reads asset files away from the main thread and hands the results back
// to it in a controlled order, so that textures and sounds stream in while frames go on.
//
// - A mailbox of work items that the main thread drains once a frame (Files::tick), with
//   four priorities: `now` runs during the tick at once, `high` goes to the front of the
//   first queue, `soon` to its back, `low` to the back of a second queue; a tick that ran no
//   `now` item then runs one queued item, first queue before second.
// - Whole-file loads and streamed loads read on a small fixed pool of worker threads and
//   post every callback (success, process, done, failed) to the mailbox, so callbacks run on
//   the main thread only; a whole-file load's own work (decoding) runs on the worker.
// - While a Files::BlockingLoads guard lives, loads run inline in the caller's thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "assets/asset_pack.hpp"

namespace korvel {

enum class FilePriority : std::uint8_t { now, high, soon, low };

namespace detail {
struct StreamState;
struct ContinueToken;
struct CompletionToken;
}  // namespace detail

// The handle a stream's `process` receives: call it (with true, the default) to let the next
// piece come, or with false to end the stream. Copies share one decision; only the first
// call counts. When the last copy goes away uncalled, that counts as continue(false), so a
// receiver that forgets it ends the stream instead of stalling it.
class StreamContinue {
public:
    explicit StreamContinue(std::shared_ptr<detail::ContinueToken> token) : token_(std::move(token)) {}
    void operator()(bool go_on = true) const;

private:
    std::shared_ptr<detail::ContinueToken> token_;
};

// The completion handle of Files::exec_on_thread_and_wait: the waiting thread goes on when
// it is called, or when its last copy goes away uncalled.
class WaitCompletion {
public:
    explicit WaitCompletion(std::shared_ptr<detail::CompletionToken> token) : token_(std::move(token)) {}
    void operator()() const;

private:
    std::shared_ptr<detail::CompletionToken> token_;
};

// A whole-file load. The file name is compute_filename() when that is given and answers a
// name, else `filename`, else "no-file-name!".
struct FileLoad {
    std::string filename{};
    std::function<std::optional<std::string>()> compute_filename{};
    std::function<void(AssetBytes)> success{};
    std::function<void()> failed{};
    std::optional<FilePriority> priority{};  // of `success`; none means high
    // Work on the bytes (decoding) done by the worker that read them, before `success` is
    // posted; inline before `success` while loads block. It must touch nothing the main
    // thread uses. Throwing counts as a failed load.
    std::function<void(const AssetBytes&)> work{};
};

// A streamed load: the file in pieces of buffer_size bytes (the last one shorter), each
// handed to `process` with its length and the handle that lets the next one come; `done`
// after the last piece. The first piece is posted at high priority, the others at soon.
struct FileStream {
    std::string filename{};
    std::function<std::optional<std::string>()> compute_filename{};
    std::function<void(AssetBytes piece, std::size_t length, StreamContinue next)> process{};
    std::function<void()> done{};
    std::function<void()> failed{};
    std::size_t buffer_size = 40960;
};

class Files {
public:
    // Reads through `pack` (the program's look-up when none) on `workers` threads.
    explicit Files(const AssetPack* pack = nullptr, int workers = 2);
    ~Files();  // stops the workers; loads still running are dropped without callbacks
    Files(const Files&) = delete;
    Files& operator=(const Files&) = delete;

    // Makes the calling thread the one that runs work items (the main thread, when the frame
    // loop starts). Before this, items posted by any thread but a worker run at once.
    void init();
    bool is_initialised() const;

    // Runs the thunk at once when the service has no thread yet (and the caller is not one
    // of its workers, whose items wait for the main thread); otherwise posts it with the
    // priority. Answers true when the thunk ran at once.
    bool exec_on_thread(FilePriority priority, std::function<void()> thunk);

    // Runs `procedure` on the service's thread with a completion handle and waits until the
    // handle is called. Called before init, or from the service's own thread (which would
    // wait for itself for ever), it runs inline. Answers true when the handle was called,
    // false when it was dropped uncalled.
    bool exec_on_thread_and_wait(FilePriority priority, std::function<void(WaitCompletion)> procedure);

    // The main thread's once-a-frame step (see the header comment).
    void tick();

    // Loads a whole file in the background; `success` receives its bytes on the main
    // thread. A file found nowhere or a read that fails posts `failed` at soon.
    void non_blocking_file_to_u8vector(FileLoad load);
    // Streams a file in pieces; a file found nowhere or a failing read posts `failed` at soon.
    void non_blocking_file_to_u8vector_stream(FileStream stream);

    // While one lives, both loaders run inline in the calling thread (used when the caller
    // needs the bytes at once, such as the start-up preload). Main thread only.
    class BlockingLoads {
    public:
        explicit BlockingLoads(Files& files) : files_(files), previous_(files.blocking_) { files.blocking_ = true; }
        ~BlockingLoads() { files_.blocking_ = previous_; }
        BlockingLoads(const BlockingLoads&) = delete;
        BlockingLoads& operator=(const BlockingLoads&) = delete;

    private:
        Files& files_;
        bool previous_;
    };
    bool non_blocking_is_blocking() const { return blocking_; }

    // Called between the pieces of an inline stream, so that playing sounds keep being fed
    // while a file loads synchronously (the audio engine installs its source update).
    void set_between_pieces(std::function<void()> hook) { between_pieces_ = std::move(hook); }

    // Work items waiting in the mailbox and the two queues (tests and debugging).
    std::size_t pending() const;

private:
    friend struct detail::StreamState;
    struct Item {
        FilePriority priority;
        std::function<void()> thunk;
    };
    // What the workers and the streams share with the service; outlives the service while a
    // stream handle still refers to it.
    struct Core;

    void post(FilePriority priority, std::function<void()> thunk);
    bool on_worker_thread() const;
    const AssetPack& pack() const;
    static std::string name_of(const std::function<std::optional<std::string>()>& compute, const std::string& filename);

    const AssetPack* pack_;
    std::shared_ptr<Core> core_;
    std::deque<std::function<void()>> queue_a_;  // high and soon
    std::deque<std::function<void()>> queue_b_;  // low
    bool blocking_ = false;
    std::function<void()> between_pieces_;
};

// The program's file service.
Files& files();

}  // namespace korvel
