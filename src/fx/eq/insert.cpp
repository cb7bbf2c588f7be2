/*
 * Builds the running state that matches the record an insert holds and passes audio blocks on to
 * it. The build function tests the record types in turn, and each wrapper hands the current
 * settings and both channel buffers to its state. The parametric EQ is told the sample rate with
 * each block, while the other two take it once, when built.
 */
#include "fx/eq/insert.hpp"

#include "fx/common/typed_insert.hpp"
#include "fx/eq/eq.hpp"
#include "fx/eq/passive.hpp"
#include "fx/eq/plushen.hpp"
#include "fx/insert.hpp"
#include "fx/insert_state.hpp"

namespace fx_eq {

namespace {

using fx_common::MasterInsert;

class EqInsert final : public insert::FxState {
public:
    EqInsert() : st_(eq::EqState::make()) {}
    const char* kind() const override { return "Eq"; }
    void process(const insert::Fx& fx, float* l, float* r, std::size_t n, float sr, double) override {
        // A record of another type leaves both buffers as they came.
        if (const eq::Eq* e = fx.get<eq::Eq>()) st_.process(*e, l, r, n, sr);
    }

private:
    eq::EqState st_;
};

class PassiveInsert final : public MasterInsert<fx_master::PassiveEqParams, fx_master::PassiveEqState> {
public:
    using MasterInsert::MasterInsert;

private:
    void run(const fx_master::PassiveEqParams& p, float* l, float* r, std::size_t n) override {
        st_.process(p, l, r, n);
    }
};

class PlushenInsert final : public MasterInsert<plushen::PlushenParams, std::unique_ptr<plushen::PlushenState>> {
public:
    using MasterInsert::MasterInsert;
    // Zero or a negative number of dB, as the state's process sets it from the deepest cut.
    std::optional<float> gain_reduction() const override { return st_->meter_db; }
    // Its editor's view is published under the insert's id.
    void set_insert_id(std::uint64_t insert_id) override { st_->view_key = insert_id; }

private:
    void run(const plushen::PlushenParams& p, float* l, float* r, std::size_t n) override {
        st_->process(p, l, r, n);
    }
};

}  // namespace

std::unique_ptr<insert::FxState> build_insert_state(const insert::Fx& fx, std::uint32_t sr) {
    if (sr == 0) return nullptr;
    if (fx.get<eq::Eq>()) return std::make_unique<EqInsert>();
    if (fx.get<fx_master::PassiveEqParams>())
        return std::make_unique<PassiveInsert>(fx_master::PassiveEqState::make(sr));
    if (fx.get<plushen::PlushenParams>()) return std::make_unique<PlushenInsert>(plushen::PlushenState::make(sr));
    return nullptr;
}

std::uint64_t plushen_latency(const insert::Fx& fx, std::uint32_t sample_rate) {
    const auto* p = fx.get<plushen::PlushenParams>();
    // At normal resolution 48 kHz gives 2048 samples and 96 kHz gives 4096.
    return p ? plushen::frame_length(p->resolution, sample_rate) : 0;
}

}  // namespace fx_eq
