// solar-iv-measure --compare on two listings of 100 runs (120,001 lines, 4.8 MB each), the
// whole command in this process as a user starts it, its report counted and dropped:
//   - Identical: two files of the same bytes, read through to their ends;
//   - OneDigitOneLine: the second with one digit changed in run 50 and one line gone from
//     run 70, so that the alignment has work to do.
// Goal: well under a second per comparison. The counter peak_rss_kB shows that neither file
// is held: it stays near the program's own size, far below the files' 9.6 MB.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>

#include "batch/batch_command.h"

#ifndef SOLAR_IV_GOLDEN_LISTING
#error "SOLAR_IV_GOLDEN_LISTING must name a listing of one run"
#endif

namespace solar {
namespace {

constexpr int kRuns = 100;
constexpr std::size_t kHeaderBytes = 30;  // the 28 header bytes and CR LF

/// Counts the bytes written and keeps none.
class CountingBuffer final : public std::streambuf {
 public:
  std::size_t bytes = 0;

 protected:
  int overflow(int c) override {
    ++bytes;
    return c;
  }
  std::streamsize xsputn(const char*, std::streamsize n) override {
    bytes += static_cast<std::size_t>(n);
    return n;
  }
};

/// The two listings, written once into a directory of their own.
struct Listings {
  std::filesystem::path directory;
  std::string same, other, edited;

  Listings() {
    std::ifstream in(SOLAR_IV_GOLDEN_LISTING, std::ios::binary);
    const std::string listing{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string header = listing.substr(0, kHeaderBytes);
    const std::string run = listing.substr(kHeaderBytes);
    // Run 50's point at 0.4 V with one digit of its current changed; run 70 without it.
    const std::size_t at = run.find("\r\n0.4 ") + 2;
    const std::size_t end = run.find("\r\n", at) + 2;
    std::string changed = run;
    changed[end - 5] = changed[end - 5] == '1' ? '2' : '1';
    const std::string shortened = run.substr(0, at) + run.substr(end);

    directory = std::filesystem::temp_directory_path() /
                ("solar-iv-compare-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(directory);
    same = (directory / "a.txt").string();
    other = (directory / "b.txt").string();
    edited = (directory / "c.txt").string();
    std::ofstream a(same, std::ios::binary), b(other, std::ios::binary),
        c(edited, std::ios::binary);
    a << header;
    b << header;
    c << header;
    for (int k = 1; k <= kRuns; ++k) {
      a << run;
      b << run;
      c << (k == 50 ? changed : k == 70 ? shortened : run);
    }
  }
  ~Listings() {
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
  }
};

const Listings& Files() {
  static const Listings listings;
  return listings;
}

long PeakRssKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void Compare(benchmark::State& state, const std::string& newFile, int expected) {
  const std::string& old = Files().same;
  const char* argv[] = {"solar-iv-measure", "--compare", old.c_str(), newFile.c_str()};
  for (auto _ : state) {
    CountingBuffer report;
    std::ostream out(&report);
    std::ostringstream err;
    const int status = RunBatchCommand(4, argv, out, err);
    if (status != expected) state.SkipWithError(("unexpected status; " + err.str()).c_str());
    benchmark::DoNotOptimize(report.bytes);
  }
  state.counters["lines_per_s"] =
      benchmark::Counter(2.0 * (1 + 1200.0 * kRuns), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_rss_kB"] = static_cast<double>(PeakRssKilobytes());
}

void Identical(benchmark::State& state) {
  Compare(state, Files().other, 0);
}

void OneDigitOneLine(benchmark::State& state) {
  Compare(state, Files().edited, 1);
}

BENCHMARK(Identical)->Unit(benchmark::kMillisecond);
BENCHMARK(OneDigitOneLine)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace solar

BENCHMARK_MAIN();
