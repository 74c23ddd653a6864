#pragma once

// What the in-process benchmarks share: Google Benchmark set up to interleave repetitions (so that a ratio
// compares figures taken side by side), a reporter that keeps each benchmark's median, and the SUMMARY
// lines that bench/run-benchmarks.sh gathers into its table.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace bench {

// Keeps the median of every benchmark (milliseconds) for the ratios printed at the end.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    SummaryReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    std::map<std::string, double> medianMs;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            const std::string& name = run.run_name.function_name;
            if ((run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") ||
                (run.run_type == Run::RT_Iteration && run.repetitions <= 1))
                medianMs[name] = seconds * 1e3;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// Initialises Google Benchmark with these arguments plus our defaults (7 interleaved repetitions, aggregates
// only), unless the arguments give their own. False when an argument is not understood.
inline bool InitializeBenchmarks(std::vector<char*> args) {
    bool repetitionsGiven = false, interleavingGiven = false;
    for (char* arg : args) {
        repetitionsGiven |= std::strncmp(arg, "--benchmark_repetitions", 23) == 0;
        interleavingGiven |= std::strncmp(arg, "--benchmark_enable_random_interleaving", 38) == 0;
    }
    static char repetitions[] = "--benchmark_repetitions=7";
    static char interleaving[] = "--benchmark_enable_random_interleaving=true";
    static char aggregatesOnly[] = "--benchmark_report_aggregates_only=true";
    if (!repetitionsGiven) args.push_back(repetitions);
    if (!interleavingGiven) args.push_back(interleaving);
    args.push_back(aggregatesOnly);
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    return !benchmark::ReportUnrecognizedArguments(count, args.data());
}

// A figure for the summary table, printed with the format.
inline std::string Text(const char* format, double value) {
    char text[128];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// One row of the summary table: the measure, the two figures compared, their ratio and the goal.
inline void Summary(const char* measure, const std::string& first, const std::string& second,
                    const std::string& ratio, const char* goal) {
    std::printf("SUMMARY|%s|%s|%s|%s|%s\n", measure, first.c_str(), second.c_str(), ratio.c_str(), goal);
}

}  // namespace bench
