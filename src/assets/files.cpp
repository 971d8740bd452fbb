/*
 * Moves file loading onto worker threads and brings the results back as callbacks for the ticking
 * thread. A loader submits a job to the shared Core, a worker reads and posts an item to the
 * mailbox, and tick sorts the mailbox into two queues and runs items. A stream has no loop of its
 * own there: each piece carries a handle, and the decision made on it submits the next read.
 * Blocking mode reads in the caller's thread and bypasses the mailbox. Mailbox and jobs have a
 * mutex each; the two queues have none and belong to the ticking thread.
 */
#include "assets/files.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <fstream>
#include <future>
#include <utility>

#include "foundation/error.hpp"

namespace korvel {

// ---- the shared core: mailbox and worker pool ---------------------------------------------

struct Files::Core {
    explicit Core(int worker_count) {
        // Threads start in the constructor body, when the mutexes and queues they use already
        // exist. A count of 0 or less still gives one worker, or jobs would never run.
        for (int i = 0; i < std::max(1, worker_count); ++i) workers.emplace_back([this] { work(); });
    }

    void post(Item item) {
        std::lock_guard lock(mailbox_mutex);
        mailbox.push_back(std::move(item));
    }

    std::optional<Item> take() {
        std::lock_guard lock(mailbox_mutex);
        if (mailbox.empty()) return std::nullopt;
        Item item = std::move(mailbox.front());
        mailbox.pop_front();
        return item;
    }

    void submit(std::function<void()> job) {
        {
            std::lock_guard lock(jobs_mutex);
            // Once stopping is set, a late job is dropped without running or calling back.
            if (stopping) return;
            jobs.push_back(std::move(job));
        }
        jobs_ready.notify_one();
    }

    void stop() {
        {
            std::lock_guard lock(jobs_mutex);
            stopping = true;
        }
        jobs_ready.notify_all();
        // Joining waits for the job each worker is in the middle of; jobs still queued are not
        // started. The service must therefore not be destroyed from one of its own workers, which
        // would join itself.
        for (auto& worker : workers) worker.join();
        // Destroyed outside the locks: a dropped stream piece resolves its handle.
        std::deque<std::function<void()>> dropped_jobs;
        // Dropping an unrun item also frees a thread blocked in exec_on_thread_and_wait: its token
        // goes away and answers false.
        std::deque<Item> dropped_items;
        {
            std::lock_guard lock(jobs_mutex);
            dropped_jobs.swap(jobs);
        }
        {
            std::lock_guard lock(mailbox_mutex);
            dropped_items.swap(mailbox);
        }
    }

    void work();

    std::atomic<bool> initialised{false};
    std::atomic<std::thread::id> service_thread{};

    mutable std::mutex mailbox_mutex;
    std::deque<Item> mailbox;

    std::mutex jobs_mutex;
    std::condition_variable jobs_ready;
    std::deque<std::function<void()>> jobs;
    // Guarded by jobs_mutex, so that a worker cannot miss the change between testing its wait
    // condition and falling asleep.
    bool stopping = false;
    std::vector<std::thread> workers;
};

namespace {
// The Core whose worker this thread is, null on other threads. Used only for comparison, so
// workers of one service are not taken for those of another.
thread_local const void* current_worker_core = nullptr;
}

void Files::Core::work() {
    current_worker_core = this;
    while (true) {
        std::function<void()> job;
        {
            std::unique_lock lock(jobs_mutex);
            jobs_ready.wait(lock, [this] { return stopping || !jobs.empty(); });
            // Tested before the queue, so stopping abandons waiting jobs instead of finishing
            // them.
            if (stopping) return;
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        // Runs without the lock, so a job may submit another and the other workers can take
        // theirs. A job must handle its own exceptions, since one leaving the thread would
        // terminate the program.
        job();
    }
}

// ---- handles ---------------------------------------------------------------------------

namespace detail {

// The one decision shared by all copies of a StreamContinue. The destructor resolves to "stop",
// which has no effect when a call has already decided.
struct ContinueToken {
    explicit ContinueToken(std::shared_ptr<StreamState> s) : state(std::move(s)) {}
    ~ContinueToken() { resolve(false); }
    void resolve(bool go_on);

    std::atomic<bool> decided{false};
    std::shared_ptr<StreamState> state;
};

struct CompletionToken {
    ~CompletionToken() { finish(false); }
    void finish(bool called) {
        // A promise accepts one value and throws on a second; the exchange lets only the first of
        // several calls, or the destructor, set it.
        if (!done.exchange(true)) promise.set_value(called);
    }
    std::atomic<bool> done{false};
    std::promise<bool> promise;
};

// One streamed load. Its reading steps run one at a time (each next step is started only by
// the decision on the piece before), on a worker or, in inline mode, in the caller's thread.
struct StreamState : std::enable_shared_from_this<StreamState> {
    enum class Decision { pending, go, stop };

    // Weak, because jobs and mailbox items inside the Core hold the stream: a strong pointer would
    // form a cycle. With the service gone, posting and going on do nothing.
    std::weak_ptr<Files::Core> core;
    FileStream request;
    std::string name;

    AssetBytes bytes;        // the entry from the pack, cut into views
    bool from_file = false;  // else a loose file read piece by piece
    std::ifstream file;
    // Bytes handed out so far, which for a pack entry is also the offset of the next piece.
    std::uint64_t position = 0;

    // Inline mode: while the caller's loop is inside `process`, a decision is only recorded
    // for the loop to act on; once the loop has let go, a decision to go on starts a worker.
    std::mutex mutex;
    bool inline_active = false;
    bool inside_process = false;
    Decision decision = Decision::pending;

    // Finds the file; false when it is found nowhere.
    bool open(const AssetPack& pack) {
        // Only locates: a loose file is opened here but read later, piece by piece, instead of
        // being loaded whole.
        AssetPack::Location where = pack.locate(name);
        if (auto* found = std::get_if<AssetBytes>(&where)) {
            bytes = std::move(*found);
            return true;
        }
        if (auto* loose = std::get_if<std::filesystem::path>(&where)) {
            file.open(*loose, std::ios::binary);
            if (!file) throw Error("cannot open " + loose->string());
            from_file = true;
            return true;
        }
        return false;
    }

    // The next piece, or nothing after the last one.
    std::optional<AssetBytes> next_piece() {
        // A size of 0 would yield empty pieces without ever advancing.
        const std::size_t size = std::max<std::size_t>(1, request.buffer_size);
        if (!from_file) {
            if (position >= bytes.size()) return std::nullopt;
            // With 100000 bytes and pieces of 40960, the ends are 40960, 81920 and 100000, so the
            // last piece has 18080 bytes; the next call finds position at the end and answers
            // nothing.
            const std::size_t end = std::min<std::size_t>(bytes.size(), position + size);
            AssetBytes piece = subraw_u8vector(bytes, position, end);
            position = end;
            return piece;
        }
        std::vector<std::uint8_t> buffer(size);
        file.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(size));
        // A short read at the end of the file sets eof and fail but not bad, so it is no error:
        // gcount gives the shorter length, and the read after it gives 0, which ends the stream.
        if (file.bad()) throw Error("cannot read " + name);
        buffer.resize(static_cast<std::size_t>(file.gcount()));
        if (buffer.empty()) return std::nullopt;
        position += buffer.size();
        return own_bytes(std::move(buffer));
    }

    void post(FilePriority priority, std::function<void()> thunk) {
        if (auto c = core.lock()) c->post({priority, std::move(thunk)});
    }

    void post_failed() {
        post(FilePriority::soon, [failed = request.failed] {
            if (failed) failed();
        });
    }

    // One worker step: read the next piece and post it, or post `done` after the last.
    void step() {
        try {
            // Taken before next_piece advances position: 0 marks the first piece, which alone is
            // posted at high.
            const std::uint64_t start = position;
            std::optional<AssetBytes> piece = next_piece();
            if (!piece) {
                post(FilePriority::soon, [done = request.done] {
                    if (done) done();
                });
                return;
            }
            auto token = std::make_shared<ContinueToken>(shared_from_this());
            // The item owns a handle. If process neither calls nor keeps one, or the item is
            // dropped unrun, the last copy goes with the item and the stream ends without done.
            post(start == 0 ? FilePriority::high : FilePriority::soon,
                 [self = shared_from_this(), piece = std::move(*piece), next = StreamContinue(std::move(token))] {
                     if (self->request.process) self->request.process(piece, piece.size(), next);
                 });
        } catch (const std::exception& e) {
            report_asset_problem("streaming " + name + " failed: " + e.what());
            post_failed();
        }
    }

    void resolved(bool go_on) {
        {
            std::lock_guard lock(mutex);
            // The mutex settles who takes the next step when another thread decides as process
            // returns. A decision before the loop takes the lock is recorded and the loop goes on;
            // one after it finds inline_active false and submits a worker step, whose pieces then
            // arrive through tick. Never both, so reads do not overlap.
            if (inline_active && inside_process) {
                decision = go_on ? Decision::go : Decision::stop;
                return;
            }
        }
        if (!go_on) return;  // the stream ends: nothing more is read or posted
        if (auto c = core.lock()) c->submit([self = shared_from_this()] { self->step(); });
    }
};

void ContinueToken::resolve(bool go_on) {
    if (decided.exchange(true)) return;
    // Only the first caller gets here. Moving the state out means that a receiver keeping a used
    // handle does not keep the stream's bytes or open file alive.
    std::shared_ptr<StreamState> s = std::move(state);
    if (s) s->resolved(go_on);
}

}  // namespace detail

void StreamContinue::operator()(bool go_on) const {
    if (token_) token_->resolve(go_on);
}

void WaitCompletion::operator()() const {
    if (token_) token_->finish(true);
}

// ---- the service -----------------------------------------------------------------------

Files::Files(const AssetPack* pack, int workers) : pack_(pack) {
    // The program's look-up must outlive the workers that read through it.
    if (!pack_) asset_pack();
    core_ = std::make_shared<Core>(workers);
}

Files::~Files() { core_->stop(); }

const AssetPack& Files::pack() const { return pack_ ? *pack_ : asset_pack(); }

void Files::init() {
    // Stored before the flag, so a thread that sees initialised as true also sees the right thread
    // id.
    core_->service_thread.store(std::this_thread::get_id());
    core_->initialised.store(true);
}

bool Files::is_initialised() const { return core_->initialised.load(); }

bool Files::on_worker_thread() const { return current_worker_core == core_.get(); }

void Files::post(FilePriority priority, std::function<void()> thunk) { core_->post({priority, std::move(thunk)}); }

bool Files::exec_on_thread(FilePriority priority, std::function<void()> thunk) {
    // Items from a worker wait for the main thread even before init: their callbacks must
    // never run on a worker.
    if (!is_initialised() && !on_worker_thread()) {
        if (thunk) thunk();
        return true;
    }
    post(priority, std::move(thunk));
    return false;
}

bool Files::exec_on_thread_and_wait(FilePriority priority, std::function<void(WaitCompletion)> procedure) {
    const bool on_service_thread = is_initialised() && core_->service_thread.load() == std::this_thread::get_id();
    if ((!is_initialised() && !on_worker_thread()) || on_service_thread) {
        // Waiting here for an item only this thread can run would never end.
        if (procedure) procedure(WaitCompletion(std::make_shared<detail::CompletionToken>()));
        return true;
    }
    auto token = std::make_shared<detail::CompletionToken>();
    std::future<bool> answered = token->promise.get_future();
    // The token is moved, not copied, into the item: a copy left in this waiting thread would keep
    // it alive, and a handle dropped uncalled could never end the wait. The future has to be taken
    // before that move.
    post(priority, [procedure = std::move(procedure), token = std::move(token)]() mutable {
        auto completion = WaitCompletion(std::move(token));
        if (procedure) procedure(completion);
    });
    return answered.get();
}

// Posting soon S, high H1, high H2 and low L gives the first queue H2, H1, S and the second L.
// With nothing else posted, four ticks run them in that order, one each; the later of two high
// items goes first.
void Files::tick() {
    bool ran_now = false;
    // Drains until empty, so a now item posted by another now item still runs in this tick.
    while (std::optional<Item> item = core_->take()) {
        switch (item->priority) {
            case FilePriority::now:
                ran_now = true;
                if (item->thunk) item->thunk();
                break;
            case FilePriority::high: queue_a_.push_front(std::move(item->thunk)); break;
            case FilePriority::soon: queue_a_.push_back(std::move(item->thunk)); break;
            case FilePriority::low: queue_b_.push_back(std::move(item->thunk)); break;
        }
    }
    if (ran_now) return;
    // Low items get a turn only when the first queue is empty, so a steady flow of high and soon
    // work holds them back.
    std::deque<std::function<void()>>& queue = queue_a_.empty() ? queue_b_ : queue_a_;
    if (queue.empty()) return;
    std::function<void()> thunk = std::move(queue.front());
    queue.pop_front();
    if (thunk) thunk();
}

// The lock covers the mailbox alone; the queues are read without one, so call this from the thread
// that ticks.
std::size_t Files::pending() const {
    std::lock_guard lock(core_->mailbox_mutex);
    return core_->mailbox.size() + queue_a_.size() + queue_b_.size();
}

std::string Files::name_of(const std::function<std::optional<std::string>()>& compute, const std::string& filename) {
    if (compute) {
        // A computed name wins even when it is empty; only nullopt falls back to the filename.
        if (std::optional<std::string> computed = compute()) return *computed;
    }
    return filename.empty() ? "no-file-name!" : filename;
}

namespace {

void say_not_found(const std::string& name) { report_asset_problem("file-not-found! " + name); }

}  // namespace

// The name is worked out in the calling thread in both modes, so compute_filename never runs on a
// worker because of this call.
void Files::non_blocking_file_to_u8vector(FileLoad load) {
    const std::string name = name_of(load.compute_filename, load.filename);
    if (blocking_) {
        std::optional<AssetBytes> bytes;
        try {
            bytes = pack().extract(name);
            if (bytes && load.work) load.work(*bytes);
        } catch (const std::exception& e) {
            report_asset_problem("loading " + name + " failed: " + e.what());
            if (load.failed) load.failed();
            return;
        }
        if (!bytes) {
            say_not_found(name);
            if (load.failed) load.failed();
            return;
        }
        // Outside the try block, so an exception from success reaches the caller and is not
        // reported as a failed load.
        if (load.success) load.success(std::move(*bytes));
        return;
    }
    const FilePriority priority = load.priority.value_or(FilePriority::high);
    // The raw core pointer stays valid because the destructor joins the workers before releasing
    // the Core. The pack is likewise borrowed and must outlive the service.
    core_->submit([core = core_.get(), &pack = pack(), name, load = std::move(load), priority] {
        auto failed = [&] {
            core->post({FilePriority::soon, [failed = load.failed] {
                            if (failed) failed();
                        }});
        };
        try {
            std::optional<AssetBytes> bytes = pack.extract(name);
            if (!bytes) {
                say_not_found(name);
                failed();
                return;
            }
            // Work comes before the post, so its results are ready when success runs, and a throw
            // here leads to failed instead of success.
            if (load.work) load.work(*bytes);
            core->post({priority, [success = load.success, bytes = std::move(*bytes)] {
                            if (success) success(bytes);
                        }});
        } catch (const std::exception& e) {
            report_asset_problem("loading " + name + " failed: " + e.what());
            failed();
        }
    });
}

void Files::non_blocking_file_to_u8vector_stream(FileStream stream) {
    auto state = std::make_shared<detail::StreamState>();
    state->core = core_;
    // Must come before the request is moved from on the next line.
    state->name = name_of(stream.compute_filename, stream.filename);
    state->request = std::move(stream);

    if (!blocking_) {
        core_->submit([state, &pack = pack()] {
            try {
                if (!state->open(pack)) {
                    say_not_found(state->name);
                    state->post_failed();
                    return;
                }
            } catch (const std::exception& e) {
                report_asset_problem("streaming " + state->name + " failed: " + e.what());
                state->post_failed();
                return;
            }
            // Opening and the first read share one job; step reports its own errors, so it needs
            // no try here.
            state->step();
        });
        return;
    }

    // Inline: the same steps in this thread, feeding playing sounds between pieces.
    using Decision = detail::StreamState::Decision;
    const auto& request = state->request;
    try {
        if (!state->open(pack())) {
            say_not_found(state->name);
            if (request.failed) request.failed();
            return;
        }
    } catch (const std::exception& e) {
        report_asset_problem("streaming " + state->name + " failed: " + e.what());
        if (request.failed) request.failed();
        return;
    }
    // Set without the mutex, as no handle exists yet through which another thread could reach the
    // stream.
    state->inline_active = true;
    for (bool first = true;; first = false) {
        std::optional<AssetBytes> piece;
        try {
            piece = state->next_piece();
        } catch (const std::exception& e) {
            report_asset_problem("streaming " + state->name + " failed: " + e.what());
            if (request.failed) request.failed();
            return;
        }
        if (!piece) {
            if (request.done) request.done();
            return;
        }
        // Runs only between two pieces: a stream of three calls it twice, and never after the
        // last.
        if (!first && between_pieces_) between_pieces_();
        {
            std::lock_guard lock(state->mutex);
            state->inside_process = true;
            // Cleared before the new handle exists, so the go given for the previous piece cannot
            // count for this one.
            state->decision = Decision::pending;
        }
        {
            StreamContinue next(std::make_shared<detail::ContinueToken>(state));
            const std::size_t length = piece->size();
            if (request.process) request.process(std::move(*piece), length, next);
        }  // our handle goes here: when it was the last, that decided "stop"
        Decision decision;
        {
            std::lock_guard lock(state->mutex);
            state->inside_process = false;
            decision = state->decision;
            // The receiver kept its handle: the rest of the stream comes when it decides.
            if (decision == Decision::pending) state->inline_active = false;
        }
        // Stop and pending both leave without calling done; after pending, the kept handle brings
        // the rest.
        if (decision != Decision::go) return;
    }
}

// Built on first use, which starts the default two workers; they are joined when the static is
// destroyed at program exit.
Files& files() {
    static Files service;
    return service;
}

}  // namespace korvel
