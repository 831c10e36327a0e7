// Times short-lived commands side by side: each round starts every command once, in turn (in
// a shuffled order, another each round), with posix_spawn, its output sent to /dev/null, and
// waits for it. The wall time of each start (spawn to exit) and the minor page faults of the
// child are kept; the table gives per command the median and the 10th and 90th percentile
// of the wall time in microseconds, the median page faults, and the median time over that
// of the first command. Taking turns, the commands share whatever else the machine is doing.
//
//   spawn_timer [--rounds N] [--warmup N] [--files LIST] LABEL=COMMAND [ARG...]
//               [-- LABEL=COMMAND ...]
//
// Commands are separated by "--"; the first word of each carries its label. With --files,
// a round runs each command once for every file named in LIST (one a line), the file as its
// last argument, one process per file (file by file, the commands in turn), and the time and
// faults of a command in the round are those of its whole pass. A command that cannot be
// started or exits with a status other than 0 ends the run (status 1).
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Command {
    std::string label;
    std::vector<std::string> words;
    std::vector<double> micros;
    std::vector<long> faults;
};

double Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

struct Run {
    double micros = 0;
    long faults = 0;
};

// Runs the command once (with `file` as its last argument when there is one); false when it
// cannot be started or does not exit with 0.
bool RunOnce(Command& c, std::string* file, Run& run) {
    std::vector<char*> argv;
    for (std::string& w : c.words) argv.push_back(w.data());
    if (file) argv.push_back(file->data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    double t0 = Now();
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        std::fprintf(stderr, "%s: cannot start %s: %s\n", c.label.c_str(), argv[0],
                     std::strerror(rc));
        return false;
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return false;
    double t1 = Now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s: exit status %d%s%s\n", c.label.c_str(), status,
                     file ? " on " : "", file ? file->c_str() : "");
        return false;
    }
    run.micros += t1 - t0;
    run.faults += usage.ru_minflt;
    return true;
}

template <class T>
T Quantile(std::vector<T> v, double q) {
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 1000, warmup = 20;
    std::vector<Command> commands;
    std::vector<std::string> files;
    bool fresh = true;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (commands.empty() && a == "--rounds" && i + 1 < argc) {
            rounds = std::atoi(argv[++i]);
        } else if (commands.empty() && a == "--warmup" && i + 1 < argc) {
            warmup = std::atoi(argv[++i]);
        } else if (commands.empty() && a == "--files" && i + 1 < argc) {
            FILE* list = std::fopen(argv[++i], "r");
            if (!list) {
                std::fprintf(stderr, "cannot read %s\n", argv[i]);
                return 2;
            }
            char line[4096];
            while (std::fgets(line, sizeof line, list)) {
                std::string name = line;
                while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
                if (!name.empty()) files.push_back(name);
            }
            std::fclose(list);
        } else if (a == "--") {
            fresh = true;
        } else if (fresh) {
            size_t eq = a.find('=');
            if (eq == std::string::npos || eq + 1 == a.size()) {
                std::fprintf(stderr, "expected LABEL=COMMAND, got %s\n", a.c_str());
                return 2;
            }
            commands.push_back({a.substr(0, eq), {a.substr(eq + 1)}, {}, {}});
            fresh = false;
        } else {
            commands.back().words.push_back(a);
        }
    }
    if (commands.empty() || rounds < 1) {
        std::fprintf(stderr, "usage: spawn_timer [--rounds N] [--warmup N] [--files LIST] "
                             "LABEL=CMD [ARG...] [-- LABEL=CMD ...]\n");
        return 2;
    }
    std::vector<size_t> order(commands.size());
    for (size_t c = 0; c < order.size(); ++c) order[c] = c;
    std::mt19937 shuffler(20261225);  // the same orders in every run
    for (int r = 0; r < warmup + rounds; ++r) {
        std::vector<Run> runs(commands.size());
        // Each turn takes the commands in another order, so that none always runs first or
        // right after the same neighbour (a peer that leaves the caches cold, say).
        auto turn = [&](std::string* file) {
            std::shuffle(order.begin(), order.end(), shuffler);
            for (size_t c : order) {
                if (!RunOnce(commands[c], file, runs[c])) return false;
            }
            return true;
        };
        if (files.empty()) {
            if (!turn(nullptr)) return 1;
        } else {
            // File by file, the commands in turn: they share the machine's ups and downs
            // at the scale of one process, not of a whole pass.
            for (std::string& f : files) {
                if (!turn(&f)) return 1;
            }
        }
        if (r < warmup) continue;
        for (size_t c = 0; c < commands.size(); ++c) {
            commands[c].micros.push_back(runs[c].micros);
            commands[c].faults.push_back(runs[c].faults);
        }
    }
    double first = Quantile(commands[0].micros, 0.5);
    std::printf("label\tmedian_us\tp10_us\tp90_us\tfaults\tratio\n");
    for (const Command& c : commands) {
        double median = Quantile(c.micros, 0.5);
        std::printf("%s\t%.1f\t%.1f\t%.1f\t%ld\t%.3f\n", c.label.c_str(), median,
                    Quantile(c.micros, 0.1), Quantile(c.micros, 0.9), Quantile(c.faults, 0.5),
                    median / first);
    }
    return 0;
}
