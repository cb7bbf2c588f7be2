// The Plushen, Doriv, multiband, passive EQ and tape inserts: their running
// states in a slot, reading the typed settings passed with each block.
#include "fx/dynamics/insert.hpp"
#include "fx/insert.hpp"
#include "fx/insert_state.hpp"
#include "fx/dynamics/multiband.hpp"
#include "fx/dynamics/opto.hpp"
#include "fx/eq/passive.hpp"
#include "fx/eq/plushen.hpp"
#include "fx/delay/tape.hpp"

namespace dyn {

namespace {

// One insert: its running state, run with the settings of its own kind
// (settings of another kind leave the block unchanged).
template <class Params, class State>
class MasterInsert : public insert::FxState {
public:
    explicit MasterInsert(State st) : st_(std::move(st)) {}
    const char* kind() const override { return insert::KindOf<Params>::name; }
    void process(const insert::Fx& fx, float* l, float* r, std::size_t n, float, double) override {
        if (const Params* p = fx.get<Params>()) run(*p, l, r, n);
    }

protected:
    virtual void run(const Params& p, float* l, float* r, std::size_t n) = 0;
    State st_;
};

class OptoInsert final : public MasterInsert<opto::OptoParams, opto::OptoState> {
public:
    using MasterInsert::MasterInsert;
    std::optional<float> gain_reduction() const override { return st_.meter_db; }

private:
    void run(const opto::OptoParams& p, float* l, float* r, std::size_t n) override { st_.process(p, l, r, n); }
};

class MultibandInsert final : public MasterInsert<fx_master::MultibandParams, fx_master::MultibandState> {
public:
    using MasterInsert::MasterInsert;
    std::optional<float> gain_reduction() const override { return st_.gain_reduction(); }
    std::optional<std::array<float, 4>> bands() const override { return st_.published; }

private:
    void run(const fx_master::MultibandParams& p, float* l, float* r, std::size_t n) override {
        st_.process(p, l, r, n);
    }
};

class PassiveInsert final : public MasterInsert<fx_master::PassiveEqParams, fx_master::PassiveEqState> {
public:
    using MasterInsert::MasterInsert;

private:
    void run(const fx_master::PassiveEqParams& p, float* l, float* r, std::size_t n) override {
        st_.process(p, l, r, n);
    }
};

class TapeInsert final : public MasterInsert<fx_master::TapeParams, fx_master::TapeState> {
public:
    using MasterInsert::MasterInsert;

private:
    void run(const fx_master::TapeParams& p, float* l, float* r, std::size_t n) override { st_.process(p, l, r, n); }
};

class PlushenInsert final : public MasterInsert<plushen::PlushenParams, std::unique_ptr<plushen::PlushenState>> {
public:
    using MasterInsert::MasterInsert;
    std::optional<float> gain_reduction() const override { return st_->meter_db; }
    // Its editor's view is published under the insert's id.
    void set_insert_id(std::uint64_t insert_id) override { st_->view_key = insert_id; }

private:
    void run(const plushen::PlushenParams& p, float* l, float* r, std::size_t n) override {
        st_->process(p, l, r, n);
    }
};

}  // namespace

std::unique_ptr<insert::FxState> build_master_state(const insert::Fx& fx, std::uint32_t sr) {
    if (fx.get<opto::OptoParams>()) return std::make_unique<OptoInsert>(opto::OptoState::make(sr));
    if (fx.get<fx_master::MultibandParams>())
        return std::make_unique<MultibandInsert>(fx_master::MultibandState::make(sr));
    if (fx.get<fx_master::PassiveEqParams>())
        return std::make_unique<PassiveInsert>(fx_master::PassiveEqState::make(sr));
    if (fx.get<fx_master::TapeParams>()) return std::make_unique<TapeInsert>(fx_master::TapeState::make(sr));
    if (fx.get<plushen::PlushenParams>()) return std::make_unique<PlushenInsert>(plushen::PlushenState::make(sr));
    return nullptr;
}

std::uint64_t plushen_latency(const insert::Fx& fx, std::uint32_t sample_rate) {
    const auto* p = fx.get<plushen::PlushenParams>();
    return p ? plushen::frame_length(p->resolution, sample_rate) : 0;
}

std::uint64_t tape_latency(const insert::Fx& fx, std::uint32_t sample_rate) {
    return fx.get<fx_master::TapeParams>() ? fx_master::tape_delay(sample_rate) : 0;
}

}  // namespace dyn
