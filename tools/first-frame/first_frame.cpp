// korvel-first-frame: how long the real program takes from its start to its first frame.
//
//   korvel-first-frame [--runs N] [--warmup W] [--timeout S] -- PROGRAM [ARGS...] [-- PROGRAM [ARGS...]]...
//
// Starts each PROGRAM W times unmeasured (so the start is warm: the files are in the page
// cache), then N times measured, each time from just before exec to the return of its first
// buffer swap, and ends it there. Prints every run and the minimum, median and maximum in
// seconds. With several programs, the measured runs take turns, one run of each program
// after the other, so that a change in the machine's load falls on all of them alike; each
// later program's line adds the median of its differences from the first one's runs of the
// same round.
// Needs a display; under a virtual one:
//   xvfb-run -a -s "-screen 0 1000x700x24" korvel-first-frame --
//       build/release/src/app/korvel -window -- build/release/tools/first-frame/korvel-bare-window
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

[[noreturn]] void usage(const std::string& why) {
    std::fprintf(stderr,
                 "korvel-first-frame: %s\nusage: korvel-first-frame [--runs N] [--warmup W] [--timeout S] -- PROGRAM [ARGS...] "
                 "[-- PROGRAM [ARGS...]]...\n",
                 why.c_str());
    std::exit(2);
}

int count_of(const char* text, const char* option, int low) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < low || v > 1000)
        usage(std::string(option) + " needs a whole number from " + std::to_string(low) + " to 1000, not \"" + text + "\"");
    return int(v);
}

std::int64_t now_ns() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Ends the program: asked first, forced after a second.
void stop(pid_t pid) {
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// One start: the seconds to the first swap, or nothing when the program ended or timed out
// before it swapped (the reason is printed).
std::optional<double> first_frame(char** argv, int timeout_s) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        std::perror("korvel-first-frame: pipe");
        return std::nullopt;
    }
    const std::int64_t start = now_ns();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("korvel-first-frame: fork");
        return std::nullopt;
    }
    if (pid == 0) {
        // The write end must survive the exec; the read end must not.
        const int fd = dup(fds[1]);
        setenv("KORVEL_FIRST_SWAP_FD", std::to_string(fd).c_str(), 1);
        const char* before = std::getenv("LD_PRELOAD");
        std::string preload = KORVEL_FIRST_SWAP_LIBRARY;
        if (before && *before) preload += std::string(":") + before;
        setenv("LD_PRELOAD", preload.c_str(), 1);
        execvp(argv[0], argv);
        std::fprintf(stderr, "korvel-first-frame: cannot start %s: %s\n", argv[0], std::strerror(errno));
        _exit(127);
    }
    close(fds[1]);
    std::int64_t swapped = 0;
    pollfd p{fds[0], POLLIN, 0};
    const int ready = poll(&p, 1, timeout_s * 1000);
    const bool got = ready > 0 && read(fds[0], &swapped, sizeof swapped) == ssize_t(sizeof swapped);
    close(fds[0]);
    stop(pid);
    if (!got) {
        std::fprintf(stderr, "korvel-first-frame: %s\n",
                     ready == 0 ? "no frame before the time-out" : "the program ended before its first frame");
        return std::nullopt;
    }
    return double(swapped - start) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 10, warmup = 2, timeout_s = 30;
    int at = 1;
    for (; at < argc; ++at) {
        const std::string a = argv[at];
        if (a == "--") {
            ++at;
            break;
        }
        if (at + 1 >= argc) usage(a + " needs a value");
        if (a == "--runs") runs = count_of(argv[++at], "--runs", 1);
        else if (a == "--warmup") warmup = count_of(argv[++at], "--warmup", 0);
        else if (a == "--timeout") timeout_s = count_of(argv[++at], "--timeout", 1);
        else usage("unknown option " + a);
    }
    if (at >= argc) usage("no program to start");
    if (!std::getenv("DISPLAY")) usage("no display (run it under xvfb-run)");
    // Each further "--" starts another program's command line; exec needs each one ended
    // by a null, so the separators are replaced by it.
    std::vector<char**> programs{argv + at};
    for (int i = at; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") != 0) continue;
        argv[i] = nullptr;
        if (i + 1 >= argc) usage("no program after the last --");
        programs.push_back(argv + i + 1);
    }
    for (char** program : programs)
        if (!program[0]) usage("an empty program between two --");

    for (int i = 0; i < warmup; ++i)
        for (char** program : programs)
            if (!first_frame(program, timeout_s)) return 1;
    std::vector<std::vector<double>> seconds(programs.size());
    for (int i = 0; i < runs; ++i) {
        for (std::size_t k = 0; k < programs.size(); ++k) {
            const auto s = first_frame(programs[k], timeout_s);
            if (!s) return 1;
            if (programs.size() == 1)
                std::printf("run %d: %.3f s\n", i + 1, *s);
            else
                std::printf("run %d, %s: %.3f s\n", i + 1, programs[k][0], *s);
            seconds[k].push_back(*s);
        }
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    for (std::size_t k = 0; k < programs.size(); ++k) {
        const auto [low, high] = std::minmax_element(seconds[k].begin(), seconds[k].end());
        std::printf("first frame after %d warm starts: min %.3f s, median %.3f s, max %.3f s", runs, *low,
                    median(seconds[k]), *high);
        if (k > 0) {
            std::vector<double> differences;
            for (int i = 0; i < runs; ++i) differences.push_back(seconds[k][i] - seconds[0][i]);
            std::printf(", median difference from the first %+.3f s", median(differences));
        }
        if (programs.size() > 1) std::printf(" -- %s", programs[k][0]);
        std::printf("\n");
    }
    return 0;
}
