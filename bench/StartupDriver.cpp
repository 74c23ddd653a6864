// Times start-up to the first painted frame, side by side in one run:
//   - the editor (fresh, empty HOME: the built-in templates) against a minimal Qt program;
//   - the editor with 20 A4 templates at 300 dpi against the editor with one such template, on a first
//     start (a fresh HOME each time) and on a repeat start (one HOME kept across starts, so whatever the
//     first start left in the cache folder is there), with the peak memory of each;
//   - "steady" memory: what stays resident once every template is ready and the program is idle;
//   - the editor whose w0.png is a 16 x 16 PNG with its pixel stream running 1 GiB past its rows, against
//     the same w0.png plain (both written by glimbard_bench_decode).
// Each child is started with fork/exec from here; the child's probe prints the time since the moment
// just before the fork, and the child's peak memory comes from wait4. Run it inside `xvfb-run -a`.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <ftw.h>
#include <numeric>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace {

constexpr int kManyTemplates = 20;
constexpr int kChildTimeoutMs = 120'000;

struct Options {
    int runs = 15;
    int warmups = 2;
    int settleRuns = 3;
    std::string templateCache = "/tmp/glimbard-bench-templates-v1";
};

long long NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

std::string OwnFolder() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return ".";
    path[length] = '\0';
    std::string full(path);
    return full.substr(0, full.rfind('/'));
}

void RemoveTree(const std::string& path) {
    nftw(
        path.c_str(),
        [](const char* item, const struct stat*, int, FTW*) { return ::remove(item); }, 16, FTW_DEPTH | FTW_PHYS);
}

std::string TemplatePath(const std::string& folder, int n) {
    return folder + "/w" + std::to_string(n) + ".png";
}

bool CopyFile(const std::string& from, const std::string& to) {
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = out >= 0;
    char buffer[1 << 16];
    for (ssize_t got; ok && (got = read(in, buffer, sizeof buffer)) > 0;)
        ok = write(out, buffer, static_cast<std::size_t>(got)) == got;
    close(in);
    if (out >= 0) close(out);
    return ok;
}

std::string ReadStart(const std::string& path, std::size_t limit) {
    std::string text;
    if (FILE* file = std::fopen(path.c_str(), "r")) {
        text.resize(limit);
        text.resize(std::fread(text.data(), 1, limit, file));
        std::fclose(file);
    }
    return text;
}

struct RunResult {
    bool ok = false;
    double ms = 0;
    long maxRssKiB = 0;        // wait4: the child's whole life
    long rssAtFrameKiB = 0;    // the child's own high-water mark when the frame was done
    long settledRssKiB = 0;    // resident once every template was ready (settling children only)
    std::string failure;
};

// Makes a HOME holding `templates` template files (none: no Documents folder at all); empty on failure.
std::string MakeHome(const std::string& runDir, int templates, const std::string& templateCache) {
    const std::string home = runDir + "/home";
    mkdir(home.c_str(), 0700);
    if (templates > 0) {
        const std::string documents = home + "/Documents";
        const std::string settings = documents + "/Glimbard";
        mkdir(documents.c_str(), 0700);
        mkdir(settings.c_str(), 0700);
        for (int n = 0; n < templates; ++n) {
            const std::string from = TemplatePath(templateCache, n);
            const std::string to = TemplatePath(settings, n);
            // A hard link costs nothing; the bytes are the same as a copy's.
            if (link(from.c_str(), to.c_str()) != 0 && !CopyFile(from, to)) return {};
        }
    }
    return home;
}

// Starts one child and waits for its report. With keptHome empty it gets a fresh HOME holding
// `templates` template files; otherwise it starts in keptHome, as left by the starts before it.
RunResult RunChild(const std::string& program, int templates, const std::string& templateCache, bool settle,
                   const std::string& keptHome = {}) {
    RunResult result;
    char dirTemplate[] = "/tmp/glimbard-bench-run-XXXXXX";
    if (!mkdtemp(dirTemplate)) {
        result.failure = "mkdtemp failed";
        return result;
    }
    const std::string runDir = dirTemplate;
    const std::string log = runDir + "/stderr.log";
    const std::string home = keptHome.empty() ? MakeHome(runDir, templates, templateCache) : keptHome;
    if (home.empty()) {
        result.failure = "cannot place the templates";
        RemoveTree(runDir);
        return result;
    }

    // Everything the child needs is made before the clock starts, so that only fork and exec lie between
    // the start time and the child's own start.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string item = *entry;
        const std::string name = item.substr(0, item.find('='));
        if (name == "HOME" || name.rfind("XDG_", 0) == 0 || name == "QT_QPA_PLATFORM" ||
            name.rfind("GLIMBARD_BENCH_", 0) == 0)
            continue;
        environment.push_back(item);
    }
    environment.push_back("HOME=" + home);
    if (settle) environment.push_back("GLIMBARD_BENCH_SETTLE=1");
    environment.push_back("GLIMBARD_BENCH_START_NS=00000000000000000000");  // filled in just before the fork
    std::vector<char*> envp;
    for (auto& item : environment) envp.push_back(item.data());
    envp.push_back(nullptr);
    char* startEntry = envp[envp.size() - 2];
    std::string programCopy = program;
    char* argv[] = {programCopy.data(), nullptr};

    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        result.failure = "pipe failed";
        RemoveTree(runDir);
        return result;
    }
    const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);

    const long long start = NowNs();
    std::snprintf(startEntry, std::strlen(startEntry) + 1, "GLIMBARD_BENCH_START_NS=%lld", start);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        if (logFd >= 0) dup2(logFd, STDERR_FILENO);
        execve(argv[0], argv, envp.data());
        _exit(127);
    }
    close(pipeFds[1]);
    if (logFd >= 0) close(logFd);
    if (pid < 0) {
        close(pipeFds[0]);
        result.failure = "fork failed";
        RemoveTree(runDir);
        return result;
    }

    std::string output;
    const long long deadline = NowNs() + static_cast<long long>(kChildTimeoutMs) * 1'000'000;
    bool timedOut = false;
    for (;;) {
        const long long left = (deadline - NowNs()) / 1'000'000;
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd waitFor{pipeFds[0], POLLIN, 0};
        const int ready = poll(&waitFor, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        char buffer[4096];
        const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        output.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeFds[0]);
    if (timedOut) kill(pid, SIGKILL);
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }

    long long frameNs = -1;
    if (const auto at = output.find("first-frame-ns "); at != std::string::npos)
        frameNs = std::atoll(output.c_str() + at + 15);
    if (const auto at = output.find("peak-rss-at-frame-kib "); at != std::string::npos)
        result.rssAtFrameKiB = std::atol(output.c_str() + at + 22);
    if (const auto at = output.find("settled-rss-kib "); at != std::string::npos)
        result.settledRssKiB = std::atol(output.c_str() + at + 16);
    result.maxRssKiB = usage.ru_maxrss;
    if (timedOut) {
        result.failure = "no frame within " + std::to_string(kChildTimeoutMs / 1000) + " s";
    } else if (frameNs < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        result.failure = "no frame reported (status " + std::to_string(status) + ")";
    } else {
        result.ok = true;
        result.ms = static_cast<double>(frameNs) / 1e6;
    }
    if (!result.ok) {
        result.failure += "; stderr:\n" + ReadStart(log, 4000);
    }
    RemoveTree(runDir);
    return result;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double Mean(const std::vector<double>& values) {
    if (values.empty()) return 0;
    return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

struct Variant {
    Variant(std::string name_, std::string program_, int templates_, bool repeat_ = false, std::string folder_ = {})
        : name(std::move(name_)), program(std::move(program_)), templates(templates_), repeat(repeat_),
          folder(std::move(folder_)) {}

    std::string name;
    std::string program;
    int templates;  // template files in HOME; 0: an empty HOME
    bool repeat = false;  // started again and again in one HOME (keptHome), after a first start there
    std::string folder;   // where its templates come from; empty: the template cache
    std::string keptHome;
    std::vector<double> ms;
    std::vector<double> maxRssMiB;
    std::vector<double> rssAtFrameMiB;
    std::vector<double> settledPeakMiB;  // wait4, for a child that waited for every template
    std::vector<double> steadyMiB;       // resident once idle with every template ready
};

void Usage() {
    std::fprintf(stderr,
                 "usage: glimbard_bench_startup [--runs N] [--warmups N] [--settle-runs N] [--template-cache DIR]\n"
                 "Run inside xvfb-run -a; the child programs are taken from this program's folder.\n");
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--runs" && hasValue) options.runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--warmups" && hasValue) options.warmups = std::max(0, std::atoi(argv[++i]));
        else if (arg == "--settle-runs" && hasValue) options.settleRuns = std::max(0, std::atoi(argv[++i]));
        else if (arg == "--template-cache" && hasValue) options.templateCache = argv[++i];
        else {
            Usage();
            return 2;
        }
    }
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "No DISPLAY: run this inside xvfb-run -a.\n");
        return 2;
    }

    const std::string folder = OwnFolder();
    const std::string editor = folder + "/glimbard_bench_startup_editor";
    const std::string minimal = folder + "/glimbard_bench_startup_minimal";
    const std::string decodeBench = folder + "/glimbard_bench_decode";
    for (const auto& program : {editor, minimal, folder + "/glimbard_bench_make_templates", decodeBench}) {
        if (access(program.c_str(), X_OK) != 0) {
            std::fprintf(stderr, "Missing %s (build the bench targets first).\n", program.c_str());
            return 2;
        }
    }

    // The templates are made by a program of their own, so that this driver stays small: a forked
    // child's peak memory (wait4) starts from the driver's resident size at the fork.
    const std::string maker = folder + "/glimbard_bench_make_templates";
    const std::string makeTemplates =
        "'" + maker + "' '" + options.templateCache + "' " + std::to_string(kManyTemplates);
    std::fflush(stdout);
    if (std::system(makeTemplates.c_str()) != 0) {
        std::fprintf(stderr, "Could not make the templates.\n");
        return 1;
    }

    const std::string smallTemplates = options.templateCache + "/small";
    const std::string writeSmall = "'" + decodeBench + "' --write-templates '" + smallTemplates + "'";
    if (std::system(writeSmall.c_str()) != 0) {
        std::fprintf(stderr, "Could not write the 16 x 16 templates.\n");
        return 1;
    }

    std::vector<Variant> variants = {
        {"minimal Qt program", minimal, 0},
        {"editor, empty HOME", editor, 0},
        {"editor, 1 A4, first start", editor, 1},
        {"editor, 20 A4, first start", editor, kManyTemplates},
        {"editor, 1 A4, repeat start", editor, 1, true},
        {"editor, 20 A4, repeat start", editor, kManyTemplates, true},
        {"editor, w0 16x16 plain", editor, 1, false, smallTemplates + "/plain"},
        {"editor, w0 1 GiB past rows", editor, 1, false, smallTemplates + "/past-rows"},
    };
    const auto cacheOf = [&options](const Variant& variant) {
        return variant.folder.empty() ? options.templateCache : variant.folder;
    };
    // A repeat start's HOME, and the first start in it that leaves what any later start may find there.
    char keptRoot[] = "/tmp/glimbard-bench-kept-XXXXXX";
    if (!mkdtemp(keptRoot)) {
        std::fprintf(stderr, "mkdtemp failed\n");
        return 1;
    }
    for (Variant& variant : variants) {
        if (!variant.repeat) continue;
        const std::string runDir = std::string(keptRoot) + "/" + std::to_string(variant.templates);
        mkdir(runDir.c_str(), 0700);
        variant.keptHome = MakeHome(runDir, variant.templates, cacheOf(variant));
        const RunResult first = variant.keptHome.empty() ? RunResult{}
                                                         : RunChild(variant.program, variant.templates,
                                                                    cacheOf(variant), true, variant.keptHome);
        if (!first.ok) {
            std::fprintf(stderr, "%s (first start): %s\n", variant.name.c_str(),
                         variant.keptHome.empty() ? "cannot place the templates" : first.failure.c_str());
            RemoveTree(keptRoot);
            return 1;
        }
    }

    std::printf("Start-up to the first painted frame: %d warm-up and %d timed rounds, the four children in turn.\n",
                options.warmups, options.runs);
    // Other work on the machine slows the children unevenly: say how busy it was.
    std::printf("Load average at start: %s", ReadStart("/proc/loadavg", 64).c_str());
    std::fflush(stdout);
    for (int round = 0; round < options.warmups + options.runs; ++round) {
        const bool timed = round >= options.warmups;
        for (std::size_t k = 0; k < variants.size(); ++k) {
            // Rotate the order so that no child always runs right after the same one.
            Variant& variant = variants[(k + static_cast<std::size_t>(round)) % variants.size()];
            const RunResult run =
                RunChild(variant.program, variant.templates, cacheOf(variant), false, variant.keptHome);
            if (!run.ok) {
                std::fprintf(stderr, "%s: %s\n", variant.name.c_str(), run.failure.c_str());
                RemoveTree(keptRoot);
                return 1;
            }
            if (!timed) continue;
            variant.ms.push_back(run.ms);
            variant.maxRssMiB.push_back(static_cast<double>(run.maxRssKiB) / 1024.0);
            variant.rssAtFrameMiB.push_back(static_cast<double>(run.rssAtFrameKiB) / 1024.0);
        }
    }
    // The timed children end at their first frame; these wait for every template to be decoded.
    const std::size_t kSettled = 6;  // the A4 ones
    for (int round = 0; round < options.settleRuns; ++round) {
        for (std::size_t k = 2; k < kSettled; ++k) {
            Variant& variant = variants[k];
            const RunResult run =
                RunChild(variant.program, variant.templates, cacheOf(variant), true, variant.keptHome);
            if (!run.ok) {
                std::fprintf(stderr, "%s (settled): %s\n", variant.name.c_str(), run.failure.c_str());
                RemoveTree(keptRoot);
                return 1;
            }
            variant.settledPeakMiB.push_back(static_cast<double>(run.maxRssKiB) / 1024.0);
            variant.steadyMiB.push_back(static_cast<double>(run.settledRssKiB) / 1024.0);
        }
    }
    RemoveTree(keptRoot);

    std::printf("Load average at end:   %s", ReadStart("/proc/loadavg", 64).c_str());
    // Peak memory twice: wait4's figure for the whole child (it counts from the fork, which is why this
    // driver stays small) and the child's own high-water mark when the frame was done.
    std::printf("\n%-26s %10s %10s %10s %10s %12s %12s\n", "child", "median ms", "mean ms", "min ms", "max ms",
                "RSS wait4", "RSS own");
    for (const Variant& variant : variants) {
        std::printf("%-26s %10.1f %10.1f %10.1f %10.1f %8.1f MiB %8.1f MiB\n", variant.name.c_str(),
                    Median(variant.ms), Mean(variant.ms), *std::min_element(variant.ms.begin(), variant.ms.end()),
                    *std::max_element(variant.ms.begin(), variant.ms.end()), Median(variant.maxRssMiB),
                    Median(variant.rssAtFrameMiB));
    }
    if (options.settleRuns > 0) {
        std::printf("\nOnce every template is ready (%d settled starts each):\n", options.settleRuns);
        std::printf("%-30s %14s %14s\n", "child", "peak (wait4)", "steady (idle)");
        for (std::size_t k = 2; k < kSettled; ++k)
            std::printf("%-30s %10.1f MiB %10.1f MiB\n", variants[k].name.c_str(), Median(variants[k].settledPeakMiB),
                        Median(variants[k].steadyMiB));
    }

    // Lines for the summary table of run-benchmarks.sh: measure | first figure | second figure | ratio | goal.
    const auto summary = [](const char* measure, const std::string& first, const std::string& second, double ratio,
                            const char* goal) {
        std::printf("SUMMARY|%s|%s|%s|%.2f|%s\n", measure, first.c_str(), second.c_str(), ratio, goal);
    };
    const auto figure = [](const char* label, double value, const char* unit) {
        char text[128];
        std::snprintf(text, sizeof text, "%s %.1f %s", label, value, unit);
        return std::string(text);
    };
    const auto compare = [&](const char* measure, const char* unit, double many, double one, const char* goal) {
        summary(measure, figure("20:", many, unit), figure("1:", one, unit), many / one, goal);
    };
    const Variant& plain = variants[0];
    const Variant& editorEmpty = variants[1];
    const Variant& oneFirst = variants[2];
    const Variant& manyFirst = variants[3];
    const Variant& oneRepeat = variants[4];
    const Variant& manyRepeat = variants[5];
    const Variant& smallPlain = variants[6];
    const Variant& smallPastRows = variants[7];
    std::printf("\n");
    summary("Start-up to first frame (median)", figure("editor", Median(editorEmpty.ms), "ms"),
            figure("minimal Qt", Median(plain.ms), "ms"), Median(editorEmpty.ms) / Median(plain.ms), "<= 1.5");
    summary("Start-up to first frame (mean)", figure("editor", Mean(editorEmpty.ms), "ms"),
            figure("minimal Qt", Mean(plain.ms), "ms"), Mean(editorEmpty.ms) / Mean(plain.ms), "<= 1.5");
    summary("Start-up, 1 A4 repeat start vs minimal", figure("1 A4", Median(oneRepeat.ms), "ms"),
            figure("minimal Qt", Median(plain.ms), "ms"), Median(oneRepeat.ms) / Median(plain.ms), "<= 1.5");
    summary("Start-up, 1 A4 first start vs minimal", figure("1 A4", Median(oneFirst.ms), "ms"),
            figure("minimal Qt", Median(plain.ms), "ms"), Median(oneFirst.ms) / Median(plain.ms), "(report)");
    summary("Start-up, w0.png 1 GiB past rows vs plain", figure("past rows", Median(smallPastRows.ms), "ms"),
            figure("plain", Median(smallPlain.ms), "ms"), Median(smallPastRows.ms) / Median(smallPlain.ms), "<= 2");
    compare("Start-up, 20 vs 1 A4, repeat start", "ms", Median(manyRepeat.ms), Median(oneRepeat.ms), "<= 1.5");
    compare("Start-up, 20 vs 1 A4, first start", "ms", Median(manyFirst.ms), Median(oneFirst.ms), "<= 1.5");
    if (options.settleRuns > 0) {
        compare("Steady RSS, 20 vs 1 A4, repeat start", "MiB", Median(manyRepeat.steadyMiB),
                Median(oneRepeat.steadyMiB), "<= 1.5");
        compare("Steady RSS, 20 vs 1 A4, first start", "MiB", Median(manyFirst.steadyMiB), Median(oneFirst.steadyMiB),
                "<= 1.5");
        compare("Peak RSS, 20 vs 1 A4, repeat start", "MiB", Median(manyRepeat.settledPeakMiB),
                Median(oneRepeat.settledPeakMiB), "<= 1.5");
        compare("Peak RSS, 20 vs 1 A4, first start", "MiB", Median(manyFirst.settledPeakMiB),
                Median(oneFirst.settledPeakMiB), "(report)");
    }
    return 0;
}
