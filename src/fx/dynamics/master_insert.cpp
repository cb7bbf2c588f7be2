// The Doriv and multiband inserts: their running states in a slot, reading
// the typed settings passed with each block.
#include "fx/dynamics/insert.hpp"
#include "fx/insert.hpp"
#include "fx/insert_state.hpp"
#include "fx/common/typed_insert.hpp"
#include "fx/dynamics/multiband.hpp"
#include "fx/dynamics/opto.hpp"

namespace dyn {

namespace {

using fx_common::MasterInsert;

class OptoInsert final : public MasterInsert<opto::OptoParams, opto::OptoState> {
public:
    using MasterInsert::MasterInsert;
    // The meter holds the deepest reduction of the last block, in decibels at or below zero, and
    // is refreshed by run.
    std::optional<float> gain_reduction() const override { return st_.meter_db; }

private:
    void run(const opto::OptoParams& p, float* l, float* r, std::size_t n) override { st_.process(p, l, r, n); }
};

class MultibandInsert final : public MasterInsert<fx_master::MultibandParams, fx_master::MultibandState> {
public:
    using MasterInsert::MasterInsert;
    // A muted band still counts here, because its compressor keeps running behind a level of zero.
    std::optional<float> gain_reduction() const override { return st_.gain_reduction(); }
    std::optional<std::array<float, 4>> bands() const override { return st_.published; }

private:
    // Settings arrive with each block and the state works on the two buffers in place.
    void run(const fx_master::MultibandParams& p, float* l, float* r, std::size_t n) override {
        st_.process(p, l, r, n);
    }
};

}  // namespace

std::unique_ptr<insert::FxState> build_master_state(const insert::Fx& fx, std::uint32_t sr) {
    // The settings type held by the slot picks the insert. Any type other than these two gives
    // null, which the caller has to handle.
    if (fx.get<opto::OptoParams>()) return std::make_unique<OptoInsert>(opto::OptoState::make(sr));
    if (fx.get<fx_master::MultibandParams>())
        return std::make_unique<MultibandInsert>(fx_master::MultibandState::make(sr));
    return nullptr;
}

}  // namespace dyn
