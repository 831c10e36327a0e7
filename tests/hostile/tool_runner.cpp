// Batches, child processes with a time limit and a file size limit, and the checks.
#include "report/output_buffer.h"
#include "hostile/tool_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/output.h"
#include "driver/command_line.h"
#include "driver/file_report.h"
#include "report/json_report.h"
#include "report/text_report.h"
#include "support/json_syntax.h"
#include "support/terminal_check.h"

// Feeds many inputs to the dumper in child processes and turns whatever goes wrong into findings.
// Inputs are grouped into one batch per child for each switch set, written to a temporary
// directory and named on the child's command line. The child either executes the tool or calls the
// dump code directly, with its output sent to files that the parent reads once it has ended. A
// batch with a problem is queued again as single files, so that a finding names one input. The
// queue, the directory and the findings belong to one runner object, which works in a single
// thread.
extern char** environ;

namespace tarsel::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One child process: a switch set and the inputs it is run on. The first two members are set when
// the job is queued, the others by Start and the polling loop.
struct Job {
    std::string switches;
    // Indices into the runner's cases, so a queued job holds no input bytes.
    std::vector<size_t> cases;
    // While running:
    pid_t pid = -1;
    Clock::time_point started;
    std::vector<std::string> paths;
    // Parallel to paths: the size of each input, from which the bound of its report is worked out.
    std::vector<uint64_t> sizes;
    std::string outPath;
    std::string errPath;
    bool timedOut = false;
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    // An empty or unopened file inserts nothing and sets the stream's fail bit, but str() still
    // gives "", so both read as empty.
    ss << in.rdbuf();
    return ss.str();
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The arguments of a switch set, which separates them by blanks.
std::vector<std::string> SwitchArguments(const std::string& switches) {
    std::vector<std::string> args;
    std::istringstream in(switches);
    // Extraction skips runs of blanks: "-R --modern" gives two arguments, and "" gives none, which
    // is the run without switches.
    for (std::string a; in >> a;) args.push_back(a);
    return args;
}

// The child's side of an in-process run: what main and PrintFileReport do, except that the
// file is read into the heap and no fault handler is installed.
int DumpInChild(const std::string& switches, const std::vector<std::string>& paths) {
    // All strings go in before the loop below takes their addresses; a later push_back could
    // reallocate and leave argv dangling.
    std::vector<std::string> store = {"tarsel"};
    for (auto& a : SwitchArguments(switches)) store.push_back(a);
    std::vector<char*> argv;
    for (auto& a : store) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The fork copied the parent's global Options, so they go back to their defaults before this
    // job's switches are parsed.
    Options = OptionsRecord{};
    ParseCommandLine(static_cast<int>(store.size()), argv.data());
    SetOutputSink(nullptr);
    TextReport report;
    JsonReport json;
    for (size_t i = 0; i < paths.size(); ++i) {
        std::string text = ReadAll(paths[i]);
        std::vector<uint8_t> bytes(text.begin(), text.end());  // exactly the file's size
        if (Options.json) {
            // What PrintFileReport reports around the walk.
            json.BeginFile();
            {
                // The inner braces end this block's lifetime before the walk starts, so the walk's
                // data doesn't land inside "file".
                auto block = json.Block("file");
                json.Datum("path", Value::FileText(paths[i]));
                json.Datum("size", Value::Uint(bytes.size()));
            }
            DumpFileContents(json, ByteView(bytes.data(), bytes.size()));
            json.EndFile();
            continue;
        }
        report.Text("Dump of file %s (%zu bytes).\n\n", paths[i].c_str(), bytes.size());
        DumpFileContents(report, ByteView(bytes.data(), bytes.size()));
        // The separator stands between reports only: three files give two of them, and the last
        // report ends without one.
        if (i + 1 < paths.size()) report.Raw(std::string(86, '=') + "\n");
    }
    // The caller leaves through _exit, which flushes no stdio buffers, so the report has to be
    // written out here.
    FlushOutput();
    return 0;
}

// Makes a file name from a case label: "8 types x 64 names" becomes "8_types_x_64_names". The cast
// matters because isalnum is undefined for negative char values. Labels that agree after this
// mapping and the cut at 120 characters share one file.
std::string SafeName(const std::string& label) {
    std::string s;
    for (char c : label) s += std::isalnum(static_cast<unsigned char>(c)) || c == '.' ? c : '_';
    return s.substr(0, 120);
}

// Holds references to the settings and cases, so both must outlive it. Run queues the jobs and
// polls them; Start launches one, and Finish judges it and may queue more.
class Runner {
public:
    Runner(const RunnerSettings& settings, const std::vector<HostileCase>& cases)
        : settings_(settings), cases_(cases) {
        char tmpl[] = "/tmp/tarsel-hostile-XXXXXX";
        // mkdtemp fills in the X's in place. On failure dir_ stays empty, which Run reports as a
        // finding and the destructor takes as nothing to remove.
        if (mkdtemp(tmpl)) dir_ = tmpl;
        // The environment of the children: a fixed time zone, and the sanitizer options of
        // this process, if any.
        env_ = {"TZ=UTC", "PATH=/usr/bin:/bin"};
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
            if (const char* v = getenv(name)) env_.push_back(std::string(name) + "=" + v);
        }
    }
    ~Runner() {
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }

    std::vector<Finding> Run() {
        if (dir_.empty()) return {{"(runner)", "", "cannot create a temporary directory", ""}};
        for (const auto& switches : settings_.switchSets) {
            // The step is the batch size, which must be above zero for the loop to end. With 130
            // cases and batches of 64, each switch set gets jobs of 64, 64 and 2.
            for (size_t i = 0; i < cases_.size(); i += settings_.batchSize) {
                Job job;
                job.switches = switches;
                for (size_t k = i; k < std::min(cases_.size(), i + settings_.batchSize); ++k) {
                    job.cases.push_back(k);
                }
                pending_.push_back(std::move(job));
            }
        }
        // hardware_concurrency may return 0 when the count is unknown, which becomes 1; a machine
        // with 32 threads is held to 8 children.
        size_t parallel = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
        std::vector<Job> running;
        // Both containers must be empty to stop, because finishing a running job can put new
        // single-file jobs into the queue.
        while (!pending_.empty() || !running.empty()) {
            while (running.size() < parallel && !pending_.empty()) {
                Job job = std::move(pending_.front());
                pending_.pop_front();
                if (Start(job)) running.push_back(std::move(job));
            }
            bool progressed = false;
            for (size_t i = 0; i < running.size();) {
                int status = 0;
                Job& job = running[i];
                pid_t done = waitpid(job.pid, &status, WNOHANG);
                // The child has not been reaped yet, so its pid can't have passed to another
                // process. The blocking waitpid after the kill collects it and fills in the
                // status.
                if (done == 0 && Clock::now() - job.started > Limit(job)) {
                    kill(job.pid, SIGKILL);
                    job.timedOut = true;
                    done = waitpid(job.pid, &status, 0);
                }
                if (done == 0) {
                    ++i;
                    continue;
                }
                Finish(job, status);
                // The next job slides into position i, so i isn't advanced. The reference `job` is
                // dead from here on.
                running.erase(running.begin() + static_cast<ptrdiff_t>(i));
                progressed = true;
            }
            if (!progressed) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return findings_;
    }

private:
    Clock::duration Limit(const Job& job) const {
        // A batch gets twice the time of one file; a batch that runs out is run file by
        // file, each with the full limit.
        return std::chrono::seconds(settings_.timeoutSeconds * (job.cases.size() > 1 ? 2 : 1));
    }

    bool Start(Job& job) {
        // The serial number grows with every start, so a file that is run again after its batch
        // never meets the names of an earlier job.
        std::string stem = dir_ + "/" + std::to_string(serial_++);
        job.outPath = stem + ".out";
        job.errPath = stem + ".err";
        // The file size limit for the whole batch: 64 KiB plus, for each input, its report bound
        // and 100 bytes. It stops a runaway report while it is being written; the bound of each
        // single file is checked afterwards.
        uint64_t limit = 1 << 16;
        for (size_t k = 0; k < job.cases.size(); ++k) {
            std::vector<uint8_t> bytes = cases_[job.cases[k]].bytes();
            std::string path = stem + "-" + std::to_string(k);
            WriteAll(path, bytes);
            job.paths.push_back(path);
            job.sizes.push_back(bytes.size());
            limit += ReportBound(bytes.size()) + 100;
        }
        // In tool mode the command's first element becomes argv[0] and is passed to execve, which
        // searches no PATH, so it has to be a path to the program. An in-process run leaves the
        // command unused.
        std::vector<std::string> args = settings_.command;
        for (auto& a : SwitchArguments(job.switches)) args.push_back(a);
        args.insert(args.end(), job.paths.begin(), job.paths.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& e : env_) envp.push_back(e.data());
        envp.push_back(nullptr);

        // Close-on-exec applies to these two descriptors only; the copies that dup2 makes as 1 and
        // 2 don't inherit the flag and stay open in the executed tool.
        int out = open(job.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        int err = open(job.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        job.started = Clock::now();
        job.pid = fork();
        if (job.pid == 0) {
            // Set after the fork, so the limit binds the child alone. It applies to each file
            // separately: standard output and standard error may each reach it.
            struct rlimit fsize = {limit, limit};
            setrlimit(RLIMIT_FSIZE, &fsize);
            dup2(out, 1);
            dup2(err, 2);
            // _exit keeps the child from running the parent's exit handlers and from flushing
            // stdio buffers copied by the fork. This path also keeps the parent's environment, as
            // env_ is passed to execve alone.
            if (settings_.inProcess) _exit(DumpInChild(job.switches, job.paths));
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        close(out);
        close(err);
        if (job.pid < 0) {
            Report(job, job.cases[0], "fork failed");
            Cleanup(job);
            return false;
        }
        return true;
    }

    // The first problem of a finished run, or "".
    std::string Problem(const Job& job, int status, const std::string& out,
                        const std::string& err) const {
        // How the process ended comes first: a killed child leaves a cut report, whose missing
        // lines would otherwise be named as the problem.
        std::string problem = EndProblem(job, status);
        if (!problem.empty()) return err.empty() ? problem : problem + "\n" + err.substr(0, 3000);
        return ReportProblem(job, out, err);
    }

    // How the process ended, when it did not end by exit status 0.
    std::string EndProblem(const Job& job, int status) const {
        // Tested before the signal, since a job that ran out of time was ended by our own SIGKILL
        // and would read as a crash.
        if (job.timedOut) {
            return "still running after " + std::to_string(Limit(job) / std::chrono::seconds(1)) +
                   " s: killed";
        }
        if (WIFSIGNALED(status)) {
            int sig = WTERMSIG(status);
            if (sig == SIGXFSZ) return "report longer than the bound: ended by SIGXFSZ";
            return std::string("ended by signal ") + strsignal(sig);
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            return "exit status " + std::to_string(WEXITSTATUS(status));
        }
        return "";
    }

    // What is wrong with the output of a process that ended well.
    std::string ReportProblem(const Job& job, const std::string& out,
                              const std::string& err) const {
        if (!err.empty()) return "standard error:\n" + err.substr(0, 3000);
        if (out.find(kMemoryFaultText) != std::string::npos) return "memory fault recovered";
        if (size_t i = FirstUnsafeByte(out); i != std::string::npos) {
            char b[64];
            snprintf(b, sizeof b, "control byte 0x%02X in the report at %zu",
                     static_cast<unsigned char>(out[i]), i);
            return b;
        }
        std::vector<std::string> switches = SwitchArguments(job.switches);
        if (std::find(switches.begin(), switches.end(), "--json") != switches.end()) {
            return JsonProblem(job, out);
        }
        // Each file's part of the report runs from its "Dump of file" line to the next.
        std::vector<size_t> starts;
        for (const auto& path : job.paths) {
            // Each search starts after the previous match, which enforces the order of the files.
            // The " (" after the path keeps "7-1" from matching the line of "7-10".
            size_t at = out.find("Dump of file " + path + " (",
                                 starts.empty() ? 0 : starts.back() + 1);
            if (at == std::string::npos) return "no \"Dump of file\" line for " + path;
            starts.push_back(at);
        }
        // The end of the output closes the last part: starts of 0 and 900 in 2000 bytes give
        // lengths 900 and 1100. A separator line counts toward the file before it.
        starts.push_back(out.size());
        for (size_t k = 0; k < job.paths.size(); ++k) {
            uint64_t length = starts[k + 1] - starts[k];
            if (length > ReportBound(job.sizes[k]) + 100) {
                return "report of " + std::to_string(length) + " bytes for an input of " +
                       std::to_string(job.sizes[k]);
            }
        }
        return "";
    }

    // What is wrong with the JSON Lines of a --json run: every line one strict JSON
    // document, one per file in order, each within the bound of its file, none that ends
    // with a recovered memory fault.
    std::string JsonProblem(const Job& job, const std::string& out) const {
        if (std::string fault = JsonLinesError(out); !fault.empty()) return "not JSON: " + fault;
        size_t start = 0;
        for (size_t k = 0; k < job.paths.size(); ++k) {
            size_t end = out.find('\n', start);
            if (end == std::string::npos) return "no document for " + job.paths[k];
            std::string_view line(out.data() + start, end + 1 - start);
            // The document must begin with this text, hence the comparison with position 0. The
            // path is compared unescaped, which works because the runner's own paths hold no
            // quotes, backslashes or control characters.
            if (line.find("{\"schema\":\"tarsel-report/1\",\"file\":{\"path\":\"" + job.paths[k] +
                          "\"") != 0) {
                return "the document of " + job.paths[k] + " is not next";
            }
            if (line.size() > ReportBound(job.sizes[k]) + 100) {
                return "document of " + std::to_string(line.size()) + " bytes for an input of " +
                       std::to_string(job.sizes[k]);
            }
            start = end + 1;
        }
        // `start` is now just past the last expected newline, so bytes beyond it belong to a
        // document no file accounts for.
        if (start != out.size()) return "more documents than files";
        if (out.find("\"code\":\"memory_fault\"") != std::string::npos) return "memory fault recovered";
        return "";
    }

    void Finish(Job& job, int status) {
        std::string out = ReadAll(job.outPath);
        std::string err = ReadAll(job.errPath);
        std::string problem = Problem(job, status, out, err);
        if (!problem.empty()) {
            // A batch's problem isn't reported itself: each of its files is queued alone, and what
            // a file shows there becomes the finding. A single-file job is never split, so the
            // requeueing ends.
            if (job.cases.size() > 1) {
                for (size_t c : job.cases) {
                    Job single;
                    single.switches = job.switches;
                    single.cases = {c};
                    pending_.push_back(std::move(single));
                }
            } else {
                Report(job, job.cases[0], problem);
            }
        }
        Cleanup(job);
    }

    // Saves the input outside dir_, which the destructor deletes, so it is still there after the
    // run. The bytes are generated anew here, so a case's function must return the same bytes on
    // every call for the saved file to match the one that was run.
    void Report(const Job& job, size_t c, const std::string& problem) {
        std::string saved = "/tmp/tarsel-hostile-failures/" + SafeName(cases_[c].label);
        std::error_code ec;
        fs::create_directories("/tmp/tarsel-hostile-failures", ec);
        WriteAll(saved, cases_[c].bytes());
        findings_.push_back({cases_[c].label,
                         (settings_.inProcess ? "in process" : "tool") +
                             (job.switches.empty() ? std::string() : ", " + job.switches),
                         problem, saved});
    }

    void Cleanup(const Job& job) {
        for (const auto& p : job.paths) unlink(p.c_str());
        unlink(job.outPath.c_str());
        unlink(job.errPath.c_str());
    }

    const RunnerSettings& settings_;
    const std::vector<HostileCase>& cases_;
    std::string dir_;
    std::vector<std::string> env_;
    std::deque<Job> pending_;
    std::vector<Finding> findings_;
    size_t serial_ = 0;
};

}  // namespace

RunnerSettings ToolSettings() {
    RunnerSettings s;
    s.command = {TARSEL_BINARY};
    return s;
}

RunnerSettings InProcessSettings() {
    RunnerSettings s;
    s.inProcess = true;
    s.batchSize = 64;  // a fork of a sanitizer process costs more than the dumps
    return s;
}

std::vector<Finding> RunHostile(const RunnerSettings& settings,
                                const std::vector<HostileCase>& cases) {
    // The temporary Runner lives until the findings are returned, then its destructor removes the
    // directory.
    return Runner(settings, cases).Run();
}

// Runs the same cases and switch sets twice, first through the tool and then in process, one after
// the other. Findings keep that order, and an input that fails both ways appears twice, told apart
// by its run text.
std::vector<Finding> RunBothWays(const std::vector<HostileCase>& cases,
                                 const std::vector<std::string>& switchSets) {
    RunnerSettings tool = ToolSettings();
    RunnerSettings inProcess = InProcessSettings();
    tool.switchSets = inProcess.switchSets = switchSets;
    std::vector<Finding> findings = RunHostile(tool, cases);
    std::vector<Finding> more = RunHostile(inProcess, cases);
    findings.insert(findings.end(), more.begin(), more.end());
    return findings;
}

// Gives "" for no findings. Beyond `limit` entries the rest are only counted: 23 findings with a
// limit of 20 end in "... and 3 more".
std::string Describe(const std::vector<Finding>& findings, size_t limit) {
    std::string text;
    for (size_t i = 0; i < findings.size() && i < limit; ++i) {
        const Finding& f = findings[i];
        text += f.label + " [" + f.run + "]: " +
                f.problem + "\n  input saved as " + f.savedAs + "\n";
    }
    if (findings.size() > limit) {
        text += "... and " + std::to_string(findings.size() - limit) + " more\n";
    }
    return text;
}

}  // namespace tarsel::test
