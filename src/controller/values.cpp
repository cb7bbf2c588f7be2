/*
 * Connects a Target to the studio value it names: desc gives its label, unit and range, get reads
 * it, set writes it and fmt_value turns it into text. Targets are checked against the project on
 * use, so one whose track, insert or slot has gone yields an empty result or false. Writes go
 * through the session's live calls, and commit_now closes the gesture they leave open. The clock,
 * the thread-local controller state, the selection rules and a short-lived cache of parameter
 * lists are here too. All of it expects the GUI thread.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "app/app.hpp"
#include "app/workers.hpp"
#include "au/au.hpp"
#include "controller/controller.hpp"
#include "edit/live_cmd.hpp"
#include "fx/glimmerloom/params.hpp"
#include "model/catalogue.hpp"

namespace wmc {

namespace {

// Null means the system clock. This is a plain global without a lock, so it is to be set while no
// other thread reads the time.
Instant (*clock_override)() = nullptr;

// Halves round away from zero, so a tempo of 120.5 splits into 121 and a fine part of -0.5.
double R(double x) { return std::round(x); }


// True for tracks that do not automate something. all_nodes and bank leave the others out.
bool regular(const model::Track& t) { return !t.automates.has_value(); }

// The buffer holds any float at the few decimals used here; snprintf would cut a longer text
// rather than overrun.
std::string fixed(double x, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, x);
    return buf;
}

// The parameter-list cache: catalogues kept for two seconds.
struct CacheEntry {
    // Track ids and insert ids may coincide, so this flag is part of the key.
    bool fx = false;
    std::uint64_t id = 0;
    Instant at = 0;
    std::vector<params::Info> list;
};
// One list per thread, hence no lock.
thread_local std::vector<CacheEntry> LISTS;

// Returns a copy of the list, so later changes to the cache cannot disturb a caller. Expired
// entries are removed before the search, which means that a hit is less than two seconds old and
// that a changed catalogue can go unnoticed for that long. build must give the list for exactly
// this key.
std::vector<params::Info> cached(bool fx, std::uint64_t id, const std::function<std::vector<params::Info>()>& build) {
    const Instant t = now();
    std::erase_if(LISTS, [&](const CacheEntry& e) { return t - e.at >= 2.0; });
    for (const auto& e : LISTS)
        if (e.fx == fx && e.id == id) return e.list;
    auto list = build();
    LISTS.push_back({fx, id, t, list});
    return list;
}

// The pointer leads into the channel's own list and holds until that list changes. Null means the
// channel has no such insert.
const insert::Insert* find_insert(const model::Channel& ch, std::uint64_t id) {
    for (const auto& i : ch.inserts)
        if (i.id == id) return &i;
    return nullptr;
}

bool is_glimmerloom(const insert::Fx& fx) { return fx.get<glimmerloom::GlimmerloomParams>() != nullptr; }

// An index beyond the table has no choices, so callers need no bounds check of their own.
std::size_t glx_choices(std::size_t n) { return n < glimmerloom::PARAMS.size() ? glimmerloom::PARAMS[n].texts.size() : 0; }

constexpr std::uint32_t AU_BIT = params::au_bit;

// The uid of an instrument's or an insert's hosted plug-in; 0 when it is none.
std::uint64_t uid_of(const instrument::Instrument& inst) {
    return inst.hosted() ? app::hosted_uid(inst.data.settings) : 0;
}
std::uint64_t uid_of(const insert::Fx& fx) {
    const json::Tagged* data = fx.hosted() ? fx.kept_data() : nullptr;
    // An insert can count as hosted and still have no kept data; that gives 0 as well.
    return data ? app::hosted_uid(data->settings) : 0;
}
// The running plug-in, when it is loaded.
template <class Of>
std::shared_ptr<au::AuUnit> hosted(const Of& of) {
    // A uid of 0 never reaches au::live. On a null result get reports no value and set leaves the
    // plug-in alone.
    const std::uint64_t uid = uid_of(of);
    return uid ? au::live(uid) : nullptr;
}

// A catalogue followed by the parameters of its hosted plug-in while it runs.
template <class Of>
std::vector<params::Info> with_hosted(std::vector<params::Info> list, const Of& of) {
    // Without a hosted plug-in the uid is 0, the condition fails and the list is returned as it
    // came.
    if (const std::uint64_t uid = uid_of(of)) {
        auto more = au::param_infos(uid);
        list.insert(list.end(), more.begin(), more.end());
    }
    return list;
}

std::vector<params::Info> inst_catalogue(const instrument::Instrument& inst) {
    return with_hosted(params::inst_list(inst), inst);
}
std::vector<params::Info> fx_catalogue(const insert::Fx& fx) { return with_hosted(params::fx_list(fx), fx); }

}  // namespace

// Works byte by byte. The cast is required because toupper is undefined for negative char values,
// which bytes above 127 can be.
std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The steady clock does not jump when the system time is changed, so differences between two
// readings are usable as ages.
Instant now() {
    if (clock_override) return clock_override();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void set_clock(Instant (*clock)()) { clock_override = clock; }

namespace detail {
// Each thread has a slot of its own, which starts empty and is filled by with_surf on first use.
std::optional<Surf>& surf_slot() {
    thread_local std::optional<Surf> slot;
    return slot;
}
// Kept apart from the slot, so with_surf can test for a nested borrow before it touches the state.
bool& surf_borrowed() {
    thread_local bool b = false;
    return b;
}
}  // namespace detail

// Must not run inside a with_surf step, as it destroys the state that step refers to. The
// parameter lists go too, so ids used again by a new project do not find old entries.
void reset_surf() {
    detail::surf_slot().reset();
    LISTS.clear();
}

// Shares its cache entry with desc, which uses the same key. An unknown track or one without an
// instrument gives an empty list that is not cached.
std::vector<params::Info> inst_params(const app::App& a, std::uint64_t track) {
    const auto* tr = a.project.track(track);
    if (!tr || !tr->instrument) return {};
    return cached(false, track, [&] { return inst_catalogue(*tr->instrument); });
}

// The cache key is the insert id alone, without the node, so insert ids must differ across
// channels.
std::vector<params::Info> fx_params(const app::App& a, const model::Node& n, std::uint64_t insert) {
    const auto* ch = a.project.channel(n);
    const auto* slot = ch ? find_insert(*ch, insert) : nullptr;
    if (!slot) return {};
    return cached(true, insert, [&] { return fx_catalogue(slot->fx); });
}

// The order is tracks, then buses, then the master, which the encoder steps through and the node
// screen counts. The master makes the result never empty.
std::vector<model::Node> all_nodes(const app::App& a) {
    std::vector<model::Node> out;
    for (const auto& t : a.project.tracks)
        if (regular(t)) out.push_back(model::NodeTrack{t.id});
    for (const auto& b : a.project.buses) out.push_back(model::NodeBus{b.id});
    out.push_back(model::NodeMaster{});
    return out;
}

// Decides which node the controller acts on: a valid focus first, then the selected track, then
// the first regular track and finally the master. Some node is always returned.
model::Node sel_node(const app::App& a) {
    const auto& p = a.project;
    // The focus may name a bus or track that has been deleted. It then fails these checks and
    // falls through to the selection.
    if (a.focus) {
        if (const auto* b = std::get_if<model::NodeBus>(&*a.focus); b && p.bus(b->value)) return *a.focus;
        if (const auto* t = std::get_if<model::NodeTrack>(&*a.focus)) {
            const auto* tr = p.track(t->value);
            if (tr && regular(*tr)) return *a.focus;
        }
        if (std::holds_alternative<model::NodeMaster>(*a.focus)) return model::NodeMaster{};
    }
    if (a.selected_track && p.track(*a.selected_track)) return model::NodeTrack{*a.selected_track};
    for (const auto& t : p.tracks)
        if (regular(t)) return model::NodeTrack{t.id};
    return model::NodeMaster{};
}

std::string node_name(const app::App& a, const model::Node& n) { return a.project.node_name(n); }

// Returns up to eight track ids, the group that holds the selected track. With index 10 selected
// the group starts at 8. When a bus or the master is selected it is the first group, and the last
// group may be shorter.
std::vector<std::uint64_t> bank(const app::App& a) {
    std::vector<std::uint64_t> ids;
    for (const auto& t : a.project.tracks)
        if (regular(t)) ids.push_back(t.id);
    std::size_t s = 0;
    const model::Node sel = sel_node(a);
    if (const auto* t = std::get_if<model::NodeTrack>(&sel)) {
        const auto it = std::find(ids.begin(), ids.end(), t->value);
        if (it != ids.end()) s = std::size_t(it - ids.begin()) / 8 * 8;
    }
    std::vector<std::uint64_t> out;
    for (std::size_t i = s; i < ids.size() && out.size() < 8; ++i) out.push_back(ids[i]);
    return out;
}

// The insert chosen in the app counts only if it is on this channel; otherwise the first one is
// taken. A channel without inserts gives nothing.
std::optional<std::uint64_t> insert_of(const app::App& a, const model::Node& n) {
    const auto* ch = a.project.channel(n);
    if (!ch) return std::nullopt;
    if (a.shown_insert && find_insert(*ch, *a.shown_insert)) return a.shown_insert;
    if (!ch->inserts.empty()) return ch->inserts.front().id;
    return std::nullopt;
}

// Splits a parameter name into owner and label at the last spaced middle dot, so "A · B · Gain"
// gives "A · B" and "Gain". Without a separator the whole name is the label and the fallback
// becomes the owner.
std::pair<std::string, std::string> split_name(const std::string& name, const std::string& fallback) {
    static const std::string SEP = " \xC2\xB7 ";
    const auto at = name.rfind(SEP);
    if (at == std::string::npos) return {fallback, name};
    return {name.substr(0, at), name.substr(at + SEP.size())};
}

// Guesses a unit from the parameter's name and range together, so that a word in the name is not
// enough by itself. The first match wins: a level from -60 to 6 is decibels, while a level from 0
// to 1 fails that test and ends as a percentage.
UnitKind guess_unit(const params::Info& e) {
    std::string t = e.name;
    for (char& c : t) c = char(std::tolower(static_cast<unsigned char>(c)));
    const auto has = [&](const char* w) { return t.find(w) != std::string::npos; };
    if (e.switch_) return UnitKind::OnOff;
    // Requires a logarithmic range starting at 10 or more. The word tone is less certain and needs
    // a high end above 1000 too.
    if (e.log && (has("freq") || has("cutoff") || has("hz") || (has("tone") && e.hi > 1000)) && e.lo >= 10)
        return UnitKind::Hz;
    if (e.lo < 0 && e.hi <= 36 &&
        (has("gain") || has("level") || has("volume") || has("send") || has("db") || has("trim") || has("makeup") ||
         has("threshold")))
        return UnitKind::Db;
    // Reached before the percentage test, and it accepts the exact range from -1 to 1 alone.
    if (has("pan") && e.lo == -1 && e.hi == 1) return UnitKind::Pan;
    if (e.lo == 0 && e.hi == 1) return UnitKind::Percent;
    return UnitKind::Plain;
}

// Returns the tempo of the last change at or before the playhead. With 120 at beat 0 and 90 at
// beat 16, beat 20 gives 90. The search runs from the back, so the list must be in beat order.
double tempo_now(const app::App& a) {
    const auto& p = a.project;
    const tempo::Map map{p.tempo_map, double(p.sample_rate), p.bpm};
    const double b = map.beat_at(double(a.shared->position.load()));
    // The small tolerance keeps rounding in beat_at from missing a change that lies exactly under
    // the playhead. Before the first change, or without one, the project tempo applies.
    for (auto it = p.tempo_map.rbegin(); it != p.tempo_map.rend(); ++it)
        if (it->beat <= b + 1e-9) return it->bpm;
    return p.bpm;
}

namespace {

// Lists the patches in their live order and skips ids that have no patch. A live patch value is an
// index into this list, so desc, get, set and fmt_value must all use it. The pointers lead into
// the project and hold until its patches change.
std::vector<const live::LivePatch*> patch_list(const model::Project& p) {
    std::vector<const live::LivePatch*> out;
    for (std::uint64_t id : p.live.order())
        for (const auto& patch : p.live.patches)
            if (patch.id == id) {
                out.push_back(&patch);
                break;
            }
    return out;
}

// Fills a description with a known range; the unit's number and count keep their defaults.
Desc fixed_desc(const char* label, std::string owner, UnitKind u, float lo, float hi, bool log = false) {
    Desc d;
    d.label = label;
    d.owner = std::move(owner);
    d.unit.kind = u;
    d.lo = lo;
    d.hi = hi;
    d.log = log;
    return d;
}

}  // namespace

// Describes a target, or gives nothing when the object it names is missing. Simple channel kinds
// are described without checking the channel, and get is what reports its absence.
std::optional<Desc> desc(const app::App& a, const Target& t) {
    const auto& p = a.project;
    const std::string owner = node_name(a, t.node);
    switch (t.kind) {
        case TK::Volume: return fixed_desc("Volume", owner, UnitKind::Db, -60, 6);
        case TK::Pan: return fixed_desc("Pan", owner, UnitKind::Pan, -1, 1);
        case TK::Width: return fixed_desc("Width", owner, UnitKind::Percent, 0, 2);
        case TK::Mute: return fixed_desc("Mute", owner, UnitKind::OnOff, 0, 1);
        case TK::Solo: return fixed_desc("Solo", owner, UnitKind::OnOff, 0, 1);
        case TK::Eq: return fixed_desc("EQ", owner, UnitKind::OnOff, 0, 1);
        case TK::Comp: return fixed_desc("Compressor", owner, UnitKind::OnOff, 0, 1);
        case TK::Send: {
            const auto* ch = p.channel(t.node);
            if (!ch || t.slot >= ch->sends.size()) return std::nullopt;
            const auto* bus = p.bus(ch->sends[t.slot].bus);
            Desc d = fixed_desc("", owner, UnitKind::Db, -60, 6);
            // When the bus cannot be found the label falls back to the send's number counted from
            // 1, so slot 0 reads > Send 1.
            d.label = "> " + (bus ? bus->name : "Send " + std::to_string(t.slot + 1));
            return d;
        }
        case TK::EqBand: {
            const auto* ch = p.channel(t.node);
            if (!ch || t.slot >= ch->eq.bands.size()) return std::nullopt;
            const std::string band = "Band " + std::to_string(t.slot + 1);
            Desc d;
            // Fields are 0 frequency, 1 gain, 2 Q and anything else the on switch, and get and set
            // read them the same way. Labels are assigned afterwards, since they are built at run
            // time.
            switch (t.field) {
                case 0: d = fixed_desc("", owner, UnitKind::Hz, 20, 20000, true), d.label = band + " Freq"; break;
                case 1: d = fixed_desc("", owner, UnitKind::Db, -24, 24), d.label = band + " Gain"; break;
                case 2: d = fixed_desc("", owner, UnitKind::Plain, 0.1f, 18, true), d.label = band + " Q"; break;
                default: d = fixed_desc("", owner, UnitKind::OnOff, 0, 1), d.label = band + " On"; break;
            }
            return d;
        }
        case TK::CompParam:
            // The slot order is shared with the arrays in get and set: threshold, ratio, knee,
            // attack, release, makeup, mix. A slot above 6 means mix in all three places, so a new
            // field must be added to each.
            switch (t.slot) {
                case 0: return fixed_desc("Threshold", owner, UnitKind::Db, -60, 0);
                case 1: return fixed_desc("Ratio", owner, UnitKind::Ratio, 1, 20, true);
                case 2: return fixed_desc("Knee", owner, UnitKind::Plain, 0, 24);
                case 3: return fixed_desc("Attack", owner, UnitKind::Ms, 0.05f, 200, true);
                case 4: return fixed_desc("Release", owner, UnitKind::Ms, 5, 2000, true);
                case 5: return fixed_desc("Makeup", owner, UnitKind::Db, -12, 24);
                default: return fixed_desc("Mix", owner, UnitKind::Percent, 0, 1);
            }
        case TK::InstParam: {
            const auto* tr = p.track(t.id);
            if (!tr || !tr->instrument) return std::nullopt;
            const auto& inst = *tr->instrument;
            // The list is a local copy, so the iterator into it stays valid until the return.
            const auto list = cached(false, t.id, [&] { return inst_catalogue(inst); });
            const auto it = std::find_if(list.begin(), list.end(), [&](const params::Info& e) { return e.id == t.param; });
            if (it == list.end()) return std::nullopt;
            Desc d;
            // The part of the name before the separator becomes the owner, and the instrument's
            // name stands in when there is none.
            std::tie(d.owner, d.label) = split_name(it->name, inst.name());
            d.unit.kind = guess_unit(*it);
            d.lo = it->lo;
            d.hi = it->hi;
            d.log = it->log;
            return d;
        }
        case TK::FxParam: {
            const auto* ch = p.channel(t.node);
            const auto* slot = ch ? find_insert(*ch, t.id) : nullptr;
            if (!slot) return std::nullopt;
            const auto list = cached(true, t.id, [&] { return fx_catalogue(slot->fx); });
            const auto it = std::find_if(list.begin(), list.end(), [&](const params::Info& e) { return e.id == t.param; });
            if (it == list.end()) return std::nullopt;
            Desc d;
            std::tie(d.owner, d.label) = split_name(it->name, std::string(slot->fx.name()));
            d.lo = it->lo;
            d.hi = it->hi;
            d.log = it->log;
            // For this effect, ids with 0x87 in bits 8 to 15 carry a table index in the low byte:
            // 0x8705 gives n 5. Switches are left to guess_unit, which makes them on or off.
            if (is_glimmerloom(slot->fx) && ((t.param >> 8) & 0xFF) == 0x87 && !it->switch_) {
                const std::uint16_t n = std::uint16_t(t.param & 0xFF);
                // An entry needs more than one text to be shown as a row of choices.
                d.unit.kind = n <= 95 && glx_choices(n) > 1 ? UnitKind::GlxChoice : UnitKind::GlxValue;
                d.unit.number = n;
            } else {
                d.unit.kind = guess_unit(*it);
            }
            return d;
        }
        case TK::Tempo: return fixed_desc("Tempo", "Song", UnitKind::Fixed, 40, 220);
        case TK::TempoFine: return fixed_desc("Tempo fine", "Song", UnitKind::Fixed, -1, 1);
        case TK::Click: return fixed_desc("Click", "Song", UnitKind::OnOff, 0, 1);
        case TK::ClickLevel: return fixed_desc("Click level", "Song", UnitKind::Db, -40, 6);
        case TK::Loop: return fixed_desc("Loop", "Song", UnitKind::OnOff, 0, 1);
        case TK::DelayComp: return fixed_desc("Delay comp", "Song", UnitKind::OnOff, 0, 1);
        case TK::LivePatch: {
            const auto n = patch_list(p).size();
            // Must come before the range is made, as n - 1 would wrap around for an empty list.
            // Three patches give a range of 0 to 2.
            if (n == 0) return std::nullopt;
            Desc d = fixed_desc("Live patch", "Live", UnitKind::LivePatch, 0, float(n - 1));
            d.unit.count = n;
            return d;
        }
    }
    return std::nullopt;
}

// Reads the present value, or nothing when there is none to read. Device and song kinds are
// settled in the first switch; the rest need a channel and go on to the second.
std::optional<float> get(const app::App& a, const Target& t) {
    const auto& p = a.project;
    const auto sw = [](bool b) { return b ? 1.0f : 0.0f; };
    switch (t.kind) {
        case TK::InstParam: {
            const auto* tr = p.track(t.id);
            if (!tr || !tr->instrument) return std::nullopt;
            if (t.param & AU_BIT) {
                const auto unit = hosted(*tr->instrument);
                if (!unit) return std::nullopt;
                return unit->param(params::au_param(t.param));
            }
            return params::inst_get(*tr->instrument, t.param);
        }
        case TK::FxParam: {
            const auto* ch = p.channel(t.node);
            const auto* slot = ch ? find_insert(*ch, t.id) : nullptr;
            if (!slot) return std::nullopt;
            // Bypass is the inverse of on, so a running insert reads 0. The id is tested ahead of
            // AU_BIT, so it is never taken for a parameter of a hosted plug-in.
            if (t.param == 0xFFFF) return sw(!slot->on);
            if (t.param & AU_BIT) {
                const auto unit = hosted(slot->fx);
                if (!unit) return std::nullopt;
                return unit->param(params::au_param(t.param));
            }
            return params::fx_get(*slot, t.param);
        }
        // The tempo is spread over two knobs, whole and fine. A tempo of 120.75 reads as 121 here
        // and -0.25 on the fine knob, and the two add up to the real value.
        case TK::Tempo: return float(R(tempo_now(a)));
        case TK::TempoFine: {
            const double x = tempo_now(a);
            return float(x - R(x));
        }
        case TK::Click: return sw(p.metronome);
        case TK::Loop: return sw(p.loop_on);
        case TK::DelayComp: return sw(p.delay_comp);
        case TK::ClickLevel: return p.click.volume_db;
        case TK::LivePatch: {
            const auto list = patch_list(p);
            // When no patch is current, or the current one is not in the list, the value is 0, the
            // first position.
            for (std::size_t i = 0; i < list.size(); ++i)
                if (p.live.current && list[i]->id == *p.live.current) return float(i);
            return 0.0f;
        }
        default: break;
    }
    const auto* ch = p.channel(t.node);
    if (!ch) return std::nullopt;
    switch (t.kind) {
        case TK::Volume: return ch->volume_db;
        case TK::Pan: return ch->pan;
        case TK::Width: return ch->width;
        case TK::Mute: return sw(ch->mute);
        case TK::Solo: return sw(ch->solo);
        case TK::Eq: return sw(ch->eq.on);
        case TK::Comp: return sw(ch->comp.on);
        case TK::Send:
            if (t.slot >= ch->sends.size()) return std::nullopt;
            return ch->sends[t.slot].level_db;
        case TK::EqBand: {
            if (t.slot >= ch->eq.bands.size()) return std::nullopt;
            const auto& b = ch->eq.bands[t.slot];
            return t.field == 0 ? b.hz : t.field == 1 ? b.db : t.field == 2 ? b.q : sw(b.on);
        }
        case TK::CompParam: {
            const auto& c = ch->comp;
            // The order must match the slot cases in desc; the min keeps a larger slot inside the
            // array.
            const float f[] = {c.threshold_db, c.ratio, c.knee_db, c.attack_ms, c.release_ms, c.makeup_db, c.mix};
            return f[std::min<std::size_t>(t.slot, 6)];
        }
        default: return std::nullopt;
    }
}

// Writes a value through the session and leaves the gesture open for commit_now. False means that
// the target is missing or the change was refused. Values other than the tempo are passed on
// without a range check, so the caller must keep them within the range from desc. It borrows the
// controller state for tempo changes and must not be called inside a with_surf step.
bool set(app::App& a, const Target& t, float v) {
    const auto& p = a.project;
    app::Session& s = a.session;
    // Switches turn on from 0.5 upward, the same threshold fmt_value uses for ON.
    const bool b = v >= 0.5f;
    switch (t.kind) {
        case TK::InstParam: {
            const auto* tr = p.track(t.id);
            if (!tr || !tr->instrument) return false;
            // A hosted plug-in's parameter lives in the running plug-in; its state reaches the project when saved.
            if (t.param & AU_BIT) {
                // With the plug-in not running the value is dropped, yet the call still reports
                // true.
                if (const auto unit = hosted(*tr->instrument)) unit->set_param(params::au_param(t.param), v);
                return true;
            }
            // The change is made on a copy that is handed to the session whole, so the project is
            // not altered behind its back.
            instrument::Instrument changed = *tr->instrument;
            if (!params::inst_set(changed, t.param, v)) return false;
            return s.set_instrument_live(t.id, changed);
        }
        case TK::FxParam: {
            const auto* ch = p.channel(t.node);
            const auto* slot = ch ? find_insert(*ch, t.id) : nullptr;
            if (!slot) return false;
            if (t.param != params::bypass_number && (t.param & AU_BIT)) {
                if (const auto unit = hosted(slot->fx)) unit->set_param(params::au_param(t.param), v);
                return true;
            }
            return s.set_insert_param_live(t.node, t.id, t.param, v);
        }
        case TK::Tempo:
        case TK::TempoFine: {
            const double x = tempo_now(a);
            // Each knob keeps the other's part. From 120.25, setting the whole knob to 130 gives
            // 130.25, and setting the fine knob to 0.5 gives 120.5. The fine result is rounded to
            // hundredths.
            double nw = t.kind == TK::Tempo ? std::clamp(x - R(x) + R(v), 20.0, 300.0) : R((R(x) + v) * 100) / 100;
            nw = std::clamp(nw, 20.0, 300.0);
            s.play_pos = a.shared->position.load();
            s.set_tempo_live(nw);
            // Tells commit_now that the gesture to close is a tempo change.
            with_surf([](Surf& surf) { surf.tempo_changed = true; });
            // This also lets the next redraw pass the gate in tick without waiting.
            a.replan = true;
            return true;
        }
        case TK::Click: s.set_song_switch_live(app::Session::SongSwitch::Metronome, b); return true;
        case TK::ClickLevel: s.click_level_live(v); return true;
        case TK::DelayComp: s.set_song_switch_live(app::Session::SongSwitch::DelayComp, b); return true;
        case TK::Loop:
            // The session offers a toggle and no setter, so it is called only when the state
            // differs. Otherwise a knob sending several values above 0.5 would flip the loop each
            // time.
            if (b != p.loop_on) s.toggle_loop(a.selection_span());
            return true;
        case TK::LivePatch: {
            const auto list = patch_list(p);
            // Rounds to the nearest patch and lifts negative values to 0. An index past the list
            // selects nothing and still counts as handled.
            const auto i = std::size_t(std::max(0.0, R(v)));
            if (i < list.size()) live::select(s, list[i]->id);
            return true;
        }
        default: break;
    }
    const auto* ch = p.channel(t.node);
    if (!ch) return false;
    using Switch = app::Session::ChannelSwitch;
    switch (t.kind) {
        case TK::Volume: return s.set_fader_live(t.node, v);
        case TK::Pan: return s.set_channel_pan_live(t.node, v);
        case TK::Width: s.set_width_live(t.node, v); return true;
        case TK::Mute: return s.set_channel_switch_live(t.node, Switch::Mute, b);
        case TK::Solo: return s.set_channel_switch_live(t.node, Switch::Solo, b);
        case TK::Eq: return s.set_channel_switch_live(t.node, Switch::Eq, b);
        case TK::Comp: return s.set_channel_switch_live(t.node, Switch::Comp, b);
        case TK::Send:
            if (t.slot >= ch->sends.size()) return false;
            s.set_send_level_live(t.node, t.slot, v);
            return true;
        case TK::EqBand: {
            if (t.slot >= ch->eq.bands.size()) return false;
            // Edits a copy of the whole EQ and hands it over, so one band field changes and the
            // others keep their values.
            eq::Eq e = ch->eq;
            auto& band = e.bands[t.slot];
            if (t.field == 0) band.hz = v;
            else if (t.field == 1) band.db = v;
            else if (t.field == 2) band.q = v;
            else band.on = b;
            s.set_eq_live(t.node, e);
            return true;
        }
        case TK::CompParam: {
            comp::Comp c = ch->comp;
            // Pointers into the local copy, in the slot order of desc; the chosen one is written
            // before the copy goes to the session.
            float* f[] = {&c.threshold_db, &c.ratio, &c.knee_db, &c.attack_ms, &c.release_ms, &c.makeup_db, &c.mix};
            *f[std::min<std::size_t>(t.slot, 6)] = v;
            s.set_comp_live(t.node, c);
            return true;
        }
        default: return false;
    }
}

// Turns a value into display text. The number matters for the two glimmerloom kinds alone, and the
// app is needed just to look up live patch names.
std::string fmt_value(UnitKind kind, std::uint16_t number, const app::App& a, float xf) {
    const double x = xf;
    switch (kind) {
        case UnitKind::Db:
            // The faders end at -60, so the lowest half decibel reads as silence.
            if (x <= -59.5) return "-inf dB";
            // Negative numbers bring their own minus sign. signbit also catches negative zero,
            // which would otherwise print as +-0.0.
            return (std::signbit(x) ? "" : "+") + fixed(x, 1) + " dB";
        case UnitKind::Pan:
            // The narrow band around zero reads as centred. Beyond it -0.3 becomes 30 L and 0.3
            // becomes 30 R.
            if (std::fabs(x) < 0.01) return "C";
            if (x < 0) return fixed(-100 * x, 0) + " L";
            return fixed(100 * x, 0) + " R";
        case UnitKind::Percent: return fixed(100 * x, 0) + "%";
        case UnitKind::Hz: return x >= 1000 ? fixed(x / 1000, 2) + " kHz" : fixed(x, 0) + " Hz";
        case UnitKind::Ms:
            // Decimals shrink as the value grows, so 3.456 reads 3.46 ms, 12.34 reads 12.3 ms and
            // 250 reads 250 ms.
            if (x >= 1000) return fixed(x / 1000, 2) + " s";
            if (x >= 100) return fixed(x, 0) + " ms";
            if (x >= 10) return fixed(x, 1) + " ms";
            return fixed(x, 2) + " ms";
        case UnitKind::Ratio: return fixed(x, 1) + ":1";
        case UnitKind::Fixed: return fixed(x, 2);
        case UnitKind::Plain: {
            const double m = std::fabs(x);
            // Keeps about three significant digits: 3.14, 31.4, 314.
            return fixed(x, m >= 100 ? 0 : m >= 10 ? 1 : 2);
        }
        case UnitKind::OnOff: return x >= 0.5 ? "ON" : "OFF";
        case UnitKind::GlxValue:
        case UnitKind::GlxChoice: {
            std::string s = glimmerloom::show(number, xf);
            for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
            return s;
        }
        case UnitKind::LivePatch: {
            const auto list = patch_list(a.project);
            const double r = R(x);
            const auto i = std::size_t(std::max(0.0, r));
            if (i < list.size()) return list[i]->name;
            // An index without a patch is shown as its position counted from 1.
            return std::to_string(static_cast<long long>(r) + 1);
        }
    }
    return {};
}

// Closes the open gesture and may be called at any time, as it does nothing when no edit is
// waiting. tick calls it once knob edits have rested, and dispatch calls it before undo or redo.
void commit_now(app::App& a) {
    // The flags are read and cleared in one borrow that ends before the session is called, so
    // session code is never run while the state is borrowed.
    const auto [pending, tempo] = with_surf([](Surf& s) {
        const auto r = std::make_pair(s.pending_since.has_value(), s.tempo_changed);
        s.pending_since.reset();
        s.tempo_changed = false;
        return r;
    });
    if (tempo) {
        // The tempo gesture may already have been closed elsewhere, so it is ended only while
        // still open.
        if (a.session.tempo_gesture()) a.session.end_tempo_change();
    } else if (pending) {
        a.session.end_device_gesture();
    }
}

}  // namespace wmc
