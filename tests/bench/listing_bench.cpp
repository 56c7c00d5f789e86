// Reading and walking a listing of 100,000 entries in 60 MiB, against simdjson's DOM parse of
// the same text in the same run. Prints each time and their ratio. For steady figures on a busy
// machine: --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true

#include "update/listing_reader.h"

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>

namespace {

constexpr int kEntries = 100'000;
constexpr std::size_t kListingBytes = std::size_t{60} << 20;

// Laid out as the service writes it: one entry per file, indented, with its digest and, filling
// each entry to its share of the size, the patches that lead to it from earlier builds (keys
// that the reader passes over).
const std::string& ListingText() {
    static const std::string text = [] {
        std::string out = "[\n";
        char piece[512];
        for (int i = 0; i < kEntries; ++i) {
            std::snprintf(piece, sizeof piece,
                          " {\n  \"ObjectName\": \"file%06d.bin\",\n"
                          "  \"LastChanged\": \"2024-03-05T07:%02d:%02d.%03d\",\n"
                          "  \"Length\": %d,\n"
                          "  \"Sha256\": \"%064x\",\n  \"Patches\": [",
                          i, i / 60 % 60, i % 60, i % 1000, 1000 + i * 37, i);
            out += piece;
            const std::size_t share = kListingBytes / kEntries * (i + 1);
            for (int patch = 0; out.size() < share; ++patch) {
                std::snprintf(piece, sizeof piece,
                              "%s\n   {\"From\": \"%064x\", \"Name\": \"patches/file%06d.%d\", "
                              "\"Length\": %d, \"Sha256\": \"%064x\"}",
                              patch ? "," : "", i + patch, i, patch, 100 + patch, i * 7 + patch);
                out += piece;
            }
            out += i + 1 < kEntries ? "]\n },\n" : "]\n }\n";
        }
        out += "]\n";
        return out;
    }();
    return text;
}

void ReadAndWalk(benchmark::State& state) {
    const std::string_view text = ListingText();
    for (auto _ : state) {
        const auto read = qv::listing::ReadListing(text);
        if (read.error != qv::listing::ReadError::None) state.SkipWithError("listing refused");
        std::size_t seen = 0;
        for (const auto& entry : read.listing.entries()) {
            const auto name = qv::listing::FindValue(entry, "ObjectName");
            const auto changed = qv::listing::FindValue(entry, "LastChanged");
            const auto length = qv::listing::FindValue(entry, "Length");
            seen += name->size() + changed->size() + length->size();
        }
        benchmark::DoNotOptimize(seen);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void SimdjsonDomParse(benchmark::State& state) {
    const std::string_view text = ListingText();
    simdjson::dom::parser parser;  // reused, as simdjson advises
    for (auto _ : state) {
        simdjson::dom::element root;
        // Given as a view, like the reader's input: without room for padding after it, simdjson
        // takes its own padded copy first, as it must for any text it does not own.
        if (parser.parse(text.data(), text.size()).get(root)) {
            state.SkipWithError("simdjson refused");
        }
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

BENCHMARK(SimdjsonDomParse)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadAndWalk)->Unit(benchmark::kMillisecond);

// Passes every run on to the console and keeps each benchmark's times: the median of its
// repetitions when there are several (noise on a shared machine skews a mean), else its run.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median || (run.run_type == Run::RT_Iteration && !medians.contains(Name(run)))) {
                times[Name(run)] = run.GetAdjustedRealTime();
                if (median) medians.insert(Name(run));
            }
        }
    }
    double Time(const std::string& name) const {
        const auto found = times.find(name);
        return found == times.end() ? 0 : found->second;
    }

  private:
    static std::string Name(const Run& run) { return run.run_name.function_name; }
    std::map<std::string, double> times;
    std::set<std::string> medians;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.Time("ReadAndWalk");
    const double baseline = reporter.Time("SimdjsonDomParse");
    if (ours > 0 && baseline > 0) {
        std::printf(
            "listing of %d entries (%zu bytes): read and walk %.2f ms, DOM parse %.2f ms, "
            "ratio %.2f (bound: 30)\n",
            kEntries, ListingText().size(), ours, baseline, ours / baseline);
    }
    benchmark::Shutdown();
    return 0;
}
