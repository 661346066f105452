// Decoding a variant near the 20,480-byte limit, per field read, beside the bare extraction of
// the same field widths from the same bytes: what the decoder costs above reading its bits.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numeric>

#include "tests/variant/variant_builder.h"
#include "variant/bits.h"
#include "variant/validate.h"
#include "variant/variant.h"

namespace {

using namespace quellix::testing;

// Full counts of conditions, actions and triggers, and a string table of 127 texts whose
// buffer fills the variant up to the byte limit.
built_variant large_variant() {
  variant_plan plan = rich_variant_plan();
  const auto conditions = every_condition();
  const auto actions = every_action();
  const auto triggers = every_trigger();
  plan.conditions.clear();
  plan.actions.clear();
  plan.triggers.clear();
  for (size_t i = 0; i < 1000; ++i) plan.conditions.push_back(conditions[i % conditions.size()]);
  for (size_t i = 0; i < quellix::action_limit; ++i) plan.actions.push_back(actions[i % actions.size()]);
  for (size_t i = 0; i < 500; ++i) plan.triggers.push_back(triggers[i % triggers.size()]);

  std::vector<std::string> texts_of_table;
  for (int i = 0; i < 127; ++i) texts_of_table.push_back("text number " + std::to_string(i));
  plan.strings = texts(texts_of_table);
  const size_t base = build_variant(plan).bytes.size();
  if (base < quellix::variant_byte_limit) plan.strings.buffer.resize(plan.strings.buffer.size() + (quellix::variant_byte_limit - base), 'x');
  return build_variant(plan);
}

const built_variant& variant() {
  static const built_variant built = [] {
    built_variant b = large_variant();
    const uint64_t bits = std::accumulate(b.widths.begin(), b.widths.end(), uint64_t{0});
    if (validate_variant(b.bytes.data(), b.bytes.size()) != 0 || bits != b.bits) {
      std::fprintf(stderr, "bench_variant: the large variant is not valid or its widths do not add up\n");
      std::abort();
    }
    return b;
  }();
  return built;
}

void set_counters(benchmark::State& state) {
  const built_variant& v = variant();
  state.counters["fields"] = static_cast<double>(v.widths.size());
  state.counters["bytes"] = static_cast<double>(v.bytes.size());
  // Seconds per field read, shown with an SI prefix (n = nanoseconds).
  state.counters["per_field"] = benchmark::Counter(static_cast<double>(v.widths.size()),
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

void BM_DecodeVariant(benchmark::State& state) {
  const built_variant& v = variant();
  for (auto _ : state) {
    auto decoded = quellix::decode_variant(v.bytes.data(), v.bytes.size());
    benchmark::DoNotOptimize(decoded);
  }
  set_counters(state);
}

void BM_ValidateVariant(benchmark::State& state) {
  const built_variant& v = variant();
  for (auto _ : state) benchmark::DoNotOptimize(validate_variant(v.bytes.data(), v.bytes.size()));
  set_counters(state);
}

// The baseline: the same widths in the same order through the bare reader, nothing else.
void BM_PlainExtraction(benchmark::State& state) {
  const built_variant& v = variant();
  for (auto _ : state) {
    quellix::bit_reader reader(v.bytes.data(), v.bytes.size());
    uint64_t sum = 0;
    for (uint8_t width : v.widths) {
      auto value = reader.read_bits(width);
      sum += *value;
    }
    benchmark::DoNotOptimize(sum);
  }
  set_counters(state);
}

// On a shared machine the fastest repetition is the one least disturbed by others
// (--benchmark_repetitions=N shows it as _min).
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(BM_PlainExtraction)->ComputeStatistics("min", fastest);
BENCHMARK(BM_DecodeVariant)->ComputeStatistics("min", fastest);
BENCHMARK(BM_ValidateVariant)->ComputeStatistics("min", fastest);

}  // namespace

BENCHMARK_MAIN();
