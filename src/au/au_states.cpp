// The running states the engine drives for hosted plug-ins: an instrument
// fed with the track's MIDI, and an insert effect processing in place.

#include <map>
#include <set>

#include "au/au.hpp"
#include "au/external.hpp"
#include "engine/dsp.hpp"
#include "fx/hosted/kinds.hpp"
#include "fx/insert.hpp"
#include "fx/insert_state.hpp"
#include "instruments/common/inst_state.hpp"
#include "instruments/common/instrument.hpp"
#include "instruments/hosted/kind.hpp"

namespace au {

namespace {

// Latency last reported by each plug-in (by uid), for plans built before or
// without a running instance.
std::mutex LATENCY_LOCK;
std::map<std::uint64_t, std::uint64_t> LATENCY;

std::set<std::uint64_t> TOLD_LATENCY;  // under LATENCY_LOCK: uids said to be beyond the limit

void remember_latency(std::uint64_t uid, std::uint64_t frames) {
    std::lock_guard g(LATENCY_LOCK);
    LATENCY[uid] = frames;
}

static_assert(MAX_LATENCY == dsp::Delay::MAX, "plug-ins are compensated as far as the delay lines reach");

// The latency compensated for the unit, saying once per plug-in when it
// reports more than the delay lines can make up.
std::uint64_t compensated(std::uint64_t uid, const AuUnit& unit) {
    const std::uint32_t reported = unit.reported_latency();
    if (reported > MAX_LATENCY) {
        bool tell = false;
        {
            std::lock_guard g(LATENCY_LOCK);
            tell = TOLD_LATENCY.insert(uid).second;
        }
        if (tell)
            note(unit.name() + " reports a latency of " + std::to_string(reported) +
                 " frames; the studio compensates at most " + std::to_string(MAX_LATENCY) +
                 " frames, so its channel plays the rest late");
    }
    return unit.latency();
}

// Instantiates and registers the record's plug-in, noting a failure.
std::shared_ptr<AuUnit> load(const json::Value& settings, std::uint32_t rate) {
    std::string error;
    auto rec = from_value(settings, &error);
    if (!rec) {
        note("a plug-in record does not read: " + error);
        return nullptr;
    }
    auto unit = AuUnit::make(*rec, rate, error);
    if (!unit) {
        note(error);
        return nullptr;
    }
    register_unit(rec->uid, unit);
    remember_latency(rec->uid, compensated(rec->uid, *unit));
    return unit;
}

class AuInst final : public instrument::InstState {
public:
    explicit AuInst(std::shared_ptr<AuUnit> u) : unit_(std::move(u)) {}
    void process(const instrument::Instrument& record, const instrument::AudioTable&, const midi::EvList& events,
                 std::optional<instrument::Pair>, const instrument::Context&, float* left, float* right,
                 std::size_t n, float, double) override {
        if (!unit_ || record.kind() != instrument::audio_unit_kind.name) return;
        unit_->play(left, right, n, events);
    }
    Kind kind() const override { return Kind::AudioUnit; }
    void set_plugin_param(std::uint32_t id, float value) override {
        if (unit_) unit_->set_param(id, value);
    }

private:
    std::shared_ptr<AuUnit> unit_;  // none: the plug-in did not load, the track is silent
};

class AuFx final : public insert::FxState {
public:
    explicit AuFx(std::shared_ptr<AuUnit> u) : unit_(std::move(u)) {}
    const char* kind() const override { return fx_kinds::AudioUnit::name; }
    void process(const insert::Fx& settings, float* left, float* right, std::size_t n, float, double) override {
        // An instrument in an effect slot hears the signal at its audio
        // inputs and gives its output in its place; one without audio inputs
        // adds its sound to the signal.
        if (settings.kind() == fx_kinds::AudioUnit::name) unit_->process(left, right, n);
    }
    void set_plugin_param(std::uint32_t id, float value) override { unit_->set_param(id, value); }

private:
    std::shared_ptr<AuUnit> unit_;
};

std::unique_ptr<instrument::InstState> make_inst(const instrument::Instrument& record, std::uint32_t rate) {
    if (record.external()) return external::make_state(record);
    if (!record.hosted()) return nullptr;
    return std::make_unique<AuInst>(load(record.data.settings, rate));
}

std::unique_ptr<insert::FxState> build_fx(const insert::Fx& settings, std::uint32_t rate) {
    const json::Tagged* data = settings.kept_data();
    if (!data) return nullptr;
    auto unit = load(data->settings, rate);
    if (!unit) return nullptr;
    return std::make_unique<AuFx>(std::move(unit));
}

std::uint64_t fx_latency(const insert::Fx& settings, std::uint32_t) {
    const json::Tagged* data = settings.kept_data();
    if (!data) return 0;
    auto uid = json::whole_number(json::field(&data->settings, "uid", 3), UINT64_MAX);
    if (!uid) return 0;
    if (auto unit = live(*uid)) return compensated(*uid, *unit);
    std::lock_guard g(LATENCY_LOCK);
    auto it = LATENCY.find(*uid);
    return it == LATENCY.end() ? 0 : it->second;
}

}  // namespace

void install() {
    instrument::set_hosted_maker(make_inst);
    insert::set_hosted(insert::HostedFx{build_fx, fx_latency});
}

}  // namespace au
