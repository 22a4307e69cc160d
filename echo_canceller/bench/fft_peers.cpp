// The free real FFTs beside ours, each a forward and inverse pair of the sizes the engine uses; each peer is
// built only when its package is installed.
#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

#if defined(BREVANT_HAVE_FFTW)
#include <fftw3.h>
#endif
#if defined(BREVANT_HAVE_KISSFFT)
#include <kiss_fftr.h>
#endif

namespace {

// Either peer can be left out of the build. With neither present this helper has no caller, and
// the attribute keeps the compiler from warning.
[[maybe_unused]] void FillSignal(float* x, int n) {
    for (int i = 0; i < n; ++i)
        x[i] = std::sin(0.01f * static_cast<float>(i));
}

#if defined(BREVANT_HAVE_FFTW)
// Single precision, out of place, plans measured once per size.
void BM_FftwRealFft(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    float* time = fftwf_alloc_real(static_cast<size_t>(n));
    // A real transform of n points has n / 2 + 1 distinct complex bins, so 512 samples give 257.
    fftwf_complex* bins = fftwf_alloc_complex(static_cast<size_t>(n / 2 + 1));
    // Planning with FFTW_MEASURE runs trial transforms that overwrite time and bins, so the signal
    // is filled in only after both plans exist.
    fftwf_plan forward = fftwf_plan_dft_r2c_1d(n, time, bins, FFTW_MEASURE);
    fftwf_plan inverse = fftwf_plan_dft_c2r_1d(n, bins, time, FFTW_MEASURE);
    FillSignal(time, n);
    for (auto _ : state) {
        fftwf_execute(forward);
        // The complex-to-real transform may destroy bins, which is harmless here because the next
        // forward pass writes them again.
        fftwf_execute(inverse);
        benchmark::DoNotOptimize(time);
    }
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(inverse);
    // Memory from the fftwf_alloc functions must go back through fftwf_free, not free or delete.
    fftwf_free(bins);
    fftwf_free(time);
}
BENCHMARK(BM_FftwRealFft)
    ->Arg(512)
    ->Arg(1024)
    ->Arg(1536)
    ->Arg(2048)
    ->Arg(3072)
    ->Unit(benchmark::kMicrosecond);
#endif

#if defined(BREVANT_HAVE_KISSFFT)
void BM_KissRealFft(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    // A configuration serves one direction, chosen by the second argument, so the pair needs two.
    // With null memory arguments the library allocates each itself, and the caller must free it.
    kiss_fftr_cfg forward = kiss_fftr_alloc(n, 0, nullptr, nullptr);
    kiss_fftr_cfg inverse = kiss_fftr_alloc(n, 1, nullptr, nullptr);
    std::vector<float> time(static_cast<size_t>(n));
    std::vector<kiss_fft_cpx> bins(static_cast<size_t>(n / 2 + 1));
    FillSignal(time.data(), n);
    for (auto _ : state) {
        kiss_fftr(forward, time.data(), bins.data());
        kiss_fftri(inverse, bins.data(), time.data());
        benchmark::DoNotOptimize(time.data());
    }
    kiss_fftr_free(forward);
    kiss_fftr_free(inverse);
}
BENCHMARK(BM_KissRealFft)
    ->Arg(512)
    ->Arg(1024)
    ->Arg(1536)
    ->Arg(2048)
    ->Arg(3072)
    ->Unit(benchmark::kMicrosecond);
#endif

} // namespace
