// Registers a drawing benchmark once per way the canvas can draw: each copy of the pixel kernels
// this CPU runs (avx512, avx2, baseline) with one and with two drawing threads. Times are wall
// time; CPU time counts every thread of the process, the canvas's helper included.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

#include "platform/canvas/canvas.h"

namespace bench_canvas {

struct Variant {
    KernelSet kernels;
    int threads;
};

// Sets the canvas up as the variant says for one benchmark run, and back to its defaults after.
class VariantScope {
  public:
    VariantScope(benchmark::State& state, Variant variant) {
        if (!use_kernel_set(variant.kernels)) {
            state.SkipWithError("this CPU lacks the instructions of these kernels");
        }
        set_drawing_threads(variant.threads);
    }
    ~VariantScope() {
        use_best_kernel_set();
        set_drawing_threads(2);
    }
    VariantScope(const VariantScope&) = delete;
    VariantScope& operator=(const VariantScope&) = delete;
};

// Registers name/<kernels>/threads:<n> for every variant; run(state, variant) is the benchmark.
template <class Run>
void register_variants(const std::string& name, Run run, double min_time) {
    for (const KernelSet set : {KernelSet::avx512, KernelSet::avx2, KernelSet::baseline}) {
        for (const int threads : {2, 1}) {
            const Variant variant{set, threads};
            const std::string full =
                name + "/" + kernel_set_name(set) + "/threads:" + std::to_string(threads);
            benchmark::RegisterBenchmark(full.c_str(),
                                         [run, variant](benchmark::State& state) {
                                             const VariantScope scope(state, variant);
                                             run(state);
                                         })
                ->Unit(benchmark::kMillisecond)
                ->MinTime(min_time)
                ->UseRealTime()
                ->MeasureProcessCPUTime();
        }
    }
}

}  // namespace bench_canvas
