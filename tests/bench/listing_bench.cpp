// Reading and walking a listing of 100,000 entries, against simdjson's own DOM parse of the
// same text in the same run. Prints each time and their ratio, for this platform's token pass
// and, for comparison, for the portable one. For steady figures on a busy machine:
// --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true

#include "platform/portable/portable_listing_tokens.h"
#include "update/listing_reader.h"

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>

namespace {

constexpr int kEntries = 100'000;

// Laid out as the service writes it: one entry per file, indented, with the digest.
const std::string& ListingText() {
    static const std::string text = [] {
        std::string out = "[\n";
        char entry[512];
        for (int i = 0; i < kEntries; ++i) {
            std::snprintf(entry, sizeof entry,
                          " {\n  \"ObjectName\": \"file%06d.bin\",\n"
                          "  \"LastChanged\": \"2024-03-05T07:%02d:%02d.%03d\",\n"
                          "  \"Length\": %d,\n"
                          "  \"Sha256\": \"%064x\"\n }%s\n",
                          i, i / 60 % 60, i % 60, i % 1000, 1000 + i * 37, i,
                          i + 1 < kEntries ? "," : "");
            out += entry;
        }
        out += "]\n";
        return out;
    }();
    return text;
}

template <typename Read>
void ReadAndWalkWith(benchmark::State& state, Read readListing) {
    const std::string_view text = ListingText();
    for (auto _ : state) {
        const auto read = readListing(text);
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

void ReadAndWalk(benchmark::State& state) {
    ReadAndWalkWith(state, [](std::string_view text) { return qv::listing::ReadListing(text); });
}

void ReadAndWalkPortable(benchmark::State& state) {
    ReadAndWalkWith(state, [](std::string_view text) {
        return qv::listing::ReadListing(text, qv::listing::FindTokensPortably);
    });
}

void SimdjsonDomParse(benchmark::State& state) {
    const std::string_view text = ListingText();
    simdjson::dom::parser parser;  // reused, as simdjson advises and as the reader does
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
BENCHMARK(ReadAndWalkPortable)->Unit(benchmark::kMillisecond);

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
    const double portable = reporter.Time("ReadAndWalkPortable");
    const double baseline = reporter.Time("SimdjsonDomParse");
    if (ours > 0 && baseline > 0) {
        std::printf(
            "listing of %d entries (%zu bytes): read and walk %.2f ms, DOM parse %.2f ms, "
            "ratio %.2f\n",
            kEntries, ListingText().size(), ours, baseline, ours / baseline);
    }
    if (portable > 0 && baseline > 0) {
        std::printf("with the portable token pass: read and walk %.2f ms, ratio %.2f\n", portable,
                    portable / baseline);
    }
    benchmark::Shutdown();
    return 0;
}
