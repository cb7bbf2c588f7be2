// The running amp: two pairs of preamp-and-power chains (the second pair
// takes over on a model change and is crossfaded in), a noise gate, mono,
// stereo and double-tracked modes, and a cabinet convolved from generated
// close and off-axis microphone responses. Everything is allocated when the
// state is made; processing allocates nothing.
//
// `make`, the constructors, `CabKernel::make` and `cab_ir` allocate and run
// off the audio thread; `process`, `configure` and the convolver's `process`
// run on the audio thread and allocate, lock and block on nothing.
#pragma once

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "fx/amp/amp.hpp"
#include "fx/amp/kernels.hpp"
#include "sound/oversample.hpp"

namespace fft {
class Real;
}

namespace fx_amp {

// The per-call settings of one chain.
struct ChainParams {
    double drive0 = 1.0, drive1 = 1.0;    // preamp drive at the start and end of the block
    double master0 = 1.0, master1 = 1.0;  // power drive likewise
    double bass = 0.5, mid = 0.5, treble = 0.5;
    double presence_db = 2.0;
    double bright = 0.0;  // 0..1
};

// A model's preamp drive and power drive at the knob's two ends.
std::pair<double, double> drive_range(AmpModel m);
std::pair<double, double> master_range(AmpModel m);

// One channel of the amp: input filters at the host rate, then eight times
// oversampled preamp stages, tone stack, presence and power stage.
class Chain {
public:
    static constexpr std::size_t MAX_BLOCK = 64;
    static Chain make();
    // Sets up a model at a rate and clears every memory (allocates nothing).
    void configure(AmpModel model, double fs);
    // Runs n <= 64 samples; a model other than the configured one configures first.
    void run(AmpModel model, const ChainParams& p, const float* in, float* out, std::size_t n, double fs,
             double input_factor, double bias_factor);
    // Runs two chains of one model side by side (stereo and double-tracked):
    // the same as running each, the second with its own input and bias factors.
    static void run_pair(Chain& a, Chain& b, AmpModel model, const ChainParams& p, const float* in_a,
                         const float* in_b, float* out_a, float* out_b, std::size_t n, double fs,
                         double input_factor_b, double bias_factor_b);
    // Chooses the oversampled core's build (the processor's by default); none
    // runs it one sample at a time with the library's exp, log and tanh, the
    // reference the kernels are measured against.
    void use_kernels(const kern::Kernels* k) { kernels_ = k; }

private:
    kern::Setup front(AmpModel model, const ChainParams& p, const float* in, std::size_t n, double fs,
                      double input_factor, double bias_factor);
    void up(std::size_t n);
    static void up_pair(Chain& a, Chain& b, std::size_t n);
    void core_exact(const kern::Setup& su, std::size_t m);
    void down(float* out, std::size_t n);
    static void down_pair(Chain& a, Chain& b, float* out_a, float* out_b, std::size_t n);
    void back(AmpModel model, float* out, std::size_t n);

    std::array<oversample::Oversampler, 3> os_;
    std::vector<float> host_, f2_, f4_;
    std::vector<double> d2_, d4_, d8_;
    Bq hp_, pre_bell_, bright_;
    double last_bright_ = -1.0, last_presence_ = -99.0;
    double last_b_ = -1.0, last_m_ = -1.0, last_t_ = -1.0;
    kern::Core core_{};
    std::array<double, 4> hp_c_{}, lp_c_{};
    double p_att_ = 0.0, p_rel_ = 0.0, dc_c_ = 0.0, bias_c_ = 0.0;
    int model_ = -1;
    bool at_rest_ = false;  // the shapers' memories still hold configure's zeros
    double fs_ = 0.0;
    const kern::Kernels* kernels_ = &kern::kernels();
};

// A cabinet response prepared for zero-latency convolution: the first 64
// taps run directly, the rest in 64-sample partitions in the frequency domain.
// Spectra are kept as real and imaginary parts apart, BINS to a partition
// (the P + 1 bins rounded up to whole vectors, the rest zero).
struct CabKernel {
    static constexpr std::size_t P = 64;
    static constexpr std::size_t BINS = P + 4;
    std::size_t parts = 0;                    // frequency-domain partitions after the head
    std::array<std::vector<float>, 2> head;   // per response, reversed first P taps
    std::array<std::vector<float>, 2> re, im;  // per response, parts x BINS
    std::size_t length = 0;
    static CabKernel make(const std::vector<float>& close, const std::vector<float>& off_axis, fft::Real& fft);
};

// One channel's running convolution with both responses of a kernel.
struct CabConvolver {
    std::vector<float> hist;  // last P inputs, twice over, for a contiguous read
    std::size_t hpos = 0;
    std::vector<float> block;  // the two newest input blocks
    std::size_t pos = 0;
    std::vector<float> fre, fim;  // input spectra, newest at `newest`
    std::size_t newest = 0;
    std::array<std::vector<float>, 2> tail_out;
    std::array<std::vector<float>, 2> acc_re, acc_im;
    static CabConvolver make(const CabKernel& k);
    void clear();
    // Convolves n samples with both responses.
    void process(const CabKernel& k, fft::Real& fft, const float* in, float* out0, float* out1, std::size_t n);
};

// The cabinet's response for a microphone close (0) or off-axis (1): floor(0.03 fs) samples.
std::vector<float> cab_ir(std::size_t cab, int mic, double fs);

class AmpState {
public:
    explicit AmpState(std::uint32_t sample_rate);
    ~AmpState();
    AmpState(const AmpState&) = delete;
    AmpState& operator=(const AmpState&) = delete;
    void process(const AmpParams& p, float* left, float* right, std::size_t n);
    // Chooses every chain's core build (see Chain::use_kernels).
    void use_kernels(const kern::Kernels* k);

private:
    struct Unit {
        CabKernel kernel;
        std::array<CabConvolver, 2> conv;
        std::array<std::uint64_t, 2> tail{};
        std::array<bool, 2> used{};
        std::uint64_t tail_len = 0;
    };
    void chunk(const AmpParams& p, float* left, float* right, std::size_t c);
    // A chunk's passes, in order; the first returns the stereo mode it runs in.
    [[gnu::always_inline]] inline AmpStereo follow_settings(const AmpParams& p, std::size_t c);
    [[gnu::always_inline]] inline void gate_inputs(const AmpParams& p, AmpStereo mode, const float* left,
                                                   const float* right, std::size_t c);
    [[gnu::always_inline]] inline void run_chains(bool bright, AmpStereo mode, std::size_t channels, double flen,
                                                  std::size_t c);
    [[gnu::always_inline]] inline void cabinets(AmpStereo mode, std::size_t channels, double flen, std::size_t c);
    [[gnu::always_inline]] inline void output(AmpStereo mode, float* left, float* right, std::size_t c);
    void cabinet(Unit& u, std::size_t k, float* io, std::size_t c, double mic0, double mic1);

    double fs_;
    std::unique_ptr<fft::Real> fft_;
    std::array<Chain, 4> chains_;
    std::size_t pair_ = 0;
    AmpModel model_ = AmpModel::Crunch, other_model_ = AmpModel::Crunch;
    Cab cab_ = Cab::Closed4x12, prev_cab_ = Cab::Closed4x12;
    std::vector<Unit> units_;  // Open1x12 .. Bass4x10
    std::vector<float> ring_;
    std::size_t ring_pos_ = 0, double_delay_ = 0;
    std::array<std::vector<float>, 2> in_, out_, other_;
    std::vector<float> conv0_, conv1_, flush_, gates_, copy_;
    double env_ = 0.0, gain_ = 1.0;
    bool open_ = true;
    std::uint64_t hold_ = 0, hold_len_ = 0, fade_len_ = 0;
    double att_ = 0.0, rel_ = 0.0, open_c_ = 0.0, close_c_ = 0.0;
    struct Smooth {
        double gain = 0.5, master = 0.5, level = 0.0, mic = 0.3, bass = 0.5, mid = 0.5, treble = 0.5, presence = 0.5;
    } cur_, prev_;
    bool first_ = true;
    std::uint64_t model_fade_ = 0, cab_fade_ = 0;
    bool was_mono_ = true;
};

}  // namespace fx_amp
