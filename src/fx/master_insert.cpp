// The Plushen, Doriv, multiband, passive EQ and tape inserts: their running
// states in a slot, reading their kept records on the audio thread without
// allocating.
#include <string_view>

#include "fx/dyn_insert.hpp"
#include "fx/insert.hpp"
#include "fx/insert_state.hpp"
#include "fx/multiband.hpp"
#include "fx/opto.hpp"
#include "fx/passive_eq.hpp"
#include "fx/plushen.hpp"
#include "fx/tape.hpp"

namespace dyn {

namespace {

// One insert: the kind's name, its settings record and its running state.
// Settings that do not read keep the last ones that did.
template <class Params, class State, class Derived>
class MasterInsert : public insert::FxState {
public:
    // The kind pointer is stored as given, so its text must outlive the insert. The state is moved
    // in, which lets a state held by unique_ptr use the same constructor.
    MasterInsert(const char* kind, const Params& p, State st) : kind_(kind), settings_(p), st_(std::move(st)) {}
    const char* kind() const override { return kind_; }
    void process(const insert::Fx& fx, float* l, float* r, std::size_t n, float, double) override {
        // A record of another kind returns before the buffers are touched, so the audio passes
        // through unchanged.
        if (fx.kind() != kind_) return;
        // Decoding goes into next_ and is copied over only on success, so a failed read cannot
        // leave settings_ partly overwritten in mid-stream.
        if (read_kept(fx.data.settings, next_)) settings_ = next_;
        // The cast picks the subclass's run at compile time, so Derived must be the very class
        // that inherits from this instance of the template.
        static_cast<Derived*>(this)->run(l, r, n);
    }

protected:
    const char* kind_;
    Params settings_, next_;
    State st_;
};

using fx_master::read_kept;
using opto::read_kept;
using plushen::read_kept;

class OptoInsert final : public MasterInsert<opto::OptoParams, opto::OptoState, OptoInsert> {
public:
    using MasterInsert::MasterInsert;
    void run(float* l, float* r, std::size_t n) { st_.process(settings_, l, r, n); }
    std::optional<float> gain_reduction() const override { return st_.meter_db; }
};

class MultibandInsert final
    : public MasterInsert<fx_master::MultibandParams, fx_master::MultibandState, MultibandInsert> {
public:
    using MasterInsert::MasterInsert;
    void run(float* l, float* r, std::size_t n) { st_.process(settings_, l, r, n); }
    std::optional<float> gain_reduction() const override { return st_.gain_reduction(); }
};

class PassiveInsert final : public MasterInsert<fx_master::PassiveEqParams, fx_master::PassiveEqState, PassiveInsert> {
public:
    using MasterInsert::MasterInsert;
    void run(float* l, float* r, std::size_t n) { st_.process(settings_, l, r, n); }
};

class TapeInsert final : public MasterInsert<fx_master::TapeParams, fx_master::TapeState, TapeInsert> {
public:
    using MasterInsert::MasterInsert;
    void run(float* l, float* r, std::size_t n) { st_.process(settings_, l, r, n); }
};

// The state sits behind a pointer that run, the meter and the view key dereference without a test,
// so the maker must hand over a non-null one.
class PlushenInsert final
    : public MasterInsert<plushen::PlushenParams, std::unique_ptr<plushen::PlushenState>, PlushenInsert> {
public:
    using MasterInsert::MasterInsert;
    void run(float* l, float* r, std::size_t n) { st_->process(settings_, l, r, n); }
    std::optional<float> gain_reduction() const override { return st_->meter_db; }
    void set_view_key(std::uint64_t key) override { st_->view_key = key; }
};

// Make is a callable rather than a finished state, so nothing is made for settings that do not
// read; the caller then gets null.
template <class Insert, class Params, class Make>
std::unique_ptr<insert::FxState> build(const insert::Fx& fx, Make make) {
    Params p;
    if (!read_kept(fx.data.settings, p)) return nullptr;
    // The index is dereferenced unchecked, so fx.kind() must be in the kind list;
    // build_master_state has matched the name before it gets here. Taking the name from kind_names
    // keeps kind_ from pointing into the fx record.
    return std::make_unique<Insert>(insert::kind_names[*insert::kind_index(fx.kind())], p, make());
}

}  // namespace

// Null has two meanings here: a kind this function does not build, or one of its kinds whose
// settings failed to read.
std::unique_ptr<insert::FxState> build_master_state(const insert::Fx& fx, std::uint32_t sr) {
    const std::string_view k = fx.kind();
    if (k == "Opto") return build<OptoInsert, opto::OptoParams>(fx, [&] { return opto::OptoState::make(sr); });
    if (k == "Multiband")
        return build<MultibandInsert, fx_master::MultibandParams>(
            fx, [&] { return fx_master::MultibandState::make(sr); });
    if (k == "Passive")
        return build<PassiveInsert, fx_master::PassiveEqParams>(fx,
                                                                [&] { return fx_master::PassiveEqState::make(sr); });
    if (k == "Tape") return build<TapeInsert, fx_master::TapeParams>(fx, [&] { return fx_master::TapeState::make(sr); });
    if (k == "Plushen")
        return build<PlushenInsert, plushen::PlushenParams>(fx, [&] { return plushen::PlushenState::make(sr); });
    return nullptr;
}

// Works from the record alone, without a running state. The latency is one frame, whose length
// follows the resolution setting and the sample rate; another kind or unreadable settings report
// 0.
std::uint64_t plushen_latency(const insert::Fx& fx, std::uint32_t sample_rate) {
    plushen::PlushenParams p;
    if (fx.kind() != "Plushen" || !plushen::read_kept(fx.data.settings, p)) return 0;
    return plushen::frame_length(p.resolution, sample_rate);
}

// The delay depends on the sample rate alone, yet the settings must still read: where they do not,
// build makes no state, and the latency is 0 to match.
std::uint64_t tape_latency(const insert::Fx& fx, std::uint32_t sample_rate) {
    fx_master::TapeParams p;
    if (fx.kind() != "Tape" || !fx_master::read_kept(fx.data.settings, p)) return 0;
    return fx_master::tape_delay(sample_rate);
}

}  // namespace dyn
