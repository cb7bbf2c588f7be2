#include "instruments/plyra/kind.hpp"

#include <array>

#include "base/params_gen.hpp"
#include "instruments/common/kind_ops.hpp"
#include "instruments/common/record_text.hpp"
#include "instruments/plyra/inst.hpp"

// The automatable parameters. The rows are numbered in project files (automation
// lane targets): their order, names and ranges are part of the file format.
namespace params_gen {

namespace {

using namespace rows;

// ---------------------------------------------------------------- Plyra
constexpr std::array plyra{
    u("Start", "start"),
    u("End", "end"),
    u("Loop in", "loop_start"),
    u("Loop out", "loop_end"),
    r("X-fade", 0, 0.5f, N, "xfade"),
    r("Tune", -24, 24, N, "tune"),
    u("Glide", "glide"),
    r("Volume", -36, 12, N, "volume_db"),
    r("Cutoff", 20, 20000, L, "cutoff"),
    u("Reso", "reso"),
    u("Drive", "drive"),
    r("Env", -6, 6, N, "env_amt"),
    u("Key", "key_track"),
    r("Aenv · A", 0.0005f, 10, L, "aenv.a"),
    r("Aenv · D", 0.005f, 10, L, "aenv.d"),
    u("Aenv · S", "aenv.s"),
    r("Aenv · R", 0.005f, 10, L, "aenv.r"),
    r("Fenv · A", 0.0005f, 10, L, "fenv.a"),
    r("Fenv · D", 0.005f, 10, L, "fenv.d"),
    u("Fenv · S", "fenv.s"),
    r("Fenv · R", 0.005f, 10, L, "fenv.r"),
    r("Lfo · Pitch", 0, 2, N, "lfo.pitch"),
    r("Lfo · Cutoff", 0, 4, N, "lfo.cutoff"),
    u("Lfo · Tremolo", "lfo.amp"),
    u("Lfo · Pan", "lfo.pan"),
    r("Lfo · Fade", 0, 5, N, "lfo.fade"),
    r("Lfo · Rate", 0.02f, 30, L, "lfo.rate"),
    u("Level", "vel_amp"),
    u("Filter", "vel_filter"),
    u("Vel start", "vel_start"),
};
static_assert(plyra.size() == 30);

}  // namespace

const std::span<const Row> plyra_rows = plyra;

}  // namespace params_gen

namespace sampler {

namespace {

const SamplerParams& plyra_new_sampler() {
    static const SamplerParams p{};
    return p;
}

// An empty body stands for a new sampler without a sample.
std::optional<SamplerParams> plyra_read(json::In& in) {
    if (record_text::skip_empty_object(in)) return std::nullopt;
    SamplerParams p;
    json_read(in, p);
    return p;
}

void plyra_write(json::Out& o, const SamplerParams& p) { json_write(o, p); }

std::size_t plyra_bytes(const SamplerParams& p) { return sizeof(p) + p.patch.capacity(); }

constexpr instrument::KindOps plyra_made() {
    instrument::KindOps ops =
        instrument::typed_ops<SamplerParams, plyra_new_sampler, plyra_read, plyra_write, plyra_bytes>();
    ops.make_state = [](const instrument::Instrument&, std::uint32_t rate) { return SamplerInst::make(rate); };
    ops.new_track = [] { return instrument::Instrument::of(SamplerParams{}); };
    return ops;
}

}  // namespace

constinit const instrument::KindOps plyra_ops = plyra_made();

}  // namespace sampler

namespace sampler {

constinit const params_gen::Table plyra_params{"Plyra", {}, 0, params_gen::plyra};

}  // namespace sampler
