/*
 * Finds installed LV2 plug-ins through lilv and runs them as effects or instruments. `World` loads
 * the descriptions once, and `scan` copies its list. `Instance::create` looks a plug-in up there,
 * checks its library and lets `Lv2Instance::make` prepare ports, buffers, features and one or two
 * running copies. For a block the caller sets controls and queues events with `add_midi`, then
 * `run` feeds the copies and adds or replaces the audio. Slow jobs go over one queue to a worker
 * thread, and answers return over another. `save` and `restore` carry control values and the
 * plug-in's own state as bytes.
 */
#include "platform/plugins/lv2.hpp"

#include <dlfcn.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/port-props/port-props.h>
#include <lv2/state/state.h>
#include <lv2/units/units.h>
#include <lv2/urid/urid.h>
#include <lv2/ui/ui.h>
#include <lv2/worker/worker.h>
#include <suil/suil.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <semaphore>
#include <thread>
#include <unordered_map>

namespace platform::plugins {

namespace {

// ------------------------------------------------------------------ URIDs

// The process's URI map: plug-ins map while they are made, never in `run`.
struct UriMap {
    std::mutex lock;
    std::unordered_map<std::string, LV2_URID> ids;
    std::vector<std::string> uris{""};  // id 0 is no URI

    // An id is the URI's place in `uris`: the first one mapped gets 1, and asking for it again
    // gives 1 again. Ids depend on the order of calls and can differ between runs, which is why
    // saved state holds the URIs themselves. Null gives 0.
    LV2_URID map(const char* uri) {
        if (!uri) return 0;
        std::lock_guard g(lock);
        auto [it, fresh] = ids.try_emplace(uri, static_cast<LV2_URID>(uris.size()));
        if (fresh) uris.emplace_back(uri);
        return it->second;
    }
    // Null for 0 and for an id that was not handed out; `store_cb` relies on this to refuse a key
    // or type it could not write down as text.
    const char* unmap(LV2_URID id) {
        std::lock_guard g(lock);
        return id > 0 && id < uris.size() ? uris[id].c_str() : nullptr;
    }
};

UriMap& uri_map() {
    static UriMap m;
    return m;
}

LV2_URID map_uri(LV2_URID_Map_Handle, const char* uri) { return uri_map().map(uri); }
const char* unmap_uri(LV2_URID_Unmap_Handle, LV2_URID id) { return uri_map().unmap(id); }

// The handles are null because the callbacks reach the one map through `uri_map`. Plug-ins and
// editors are given the addresses of these two structs, so they are kept outside the instances,
// which come and go.
LV2_URID_Map URID_MAP{nullptr, map_uri};
LV2_URID_Unmap URID_UNMAP{nullptr, unmap_uri};

// ------------------------------------------------------------------ world

// The lilv world with every installed bundle, loaded once; queries hold the lock.
struct World {
    // Taken by `scan`, `open_editor` and `Instance::create` around their lilv queries, since a
    // lilv world is not made for several threads at once. The methods below do not lock; their
    // caller must already hold it.
    std::mutex lock;
    LilvWorld* world = nullptr;
    // Filled once by the constructor, so a plug-in installed while the program runs does not
    // appear in it.
    std::vector<Info> found;
    // Built once by the constructor, so that a query does not have to make its URI node anew.
    struct Nodes {
        LilvNode *audio, *control, *input, *output, *atom, *midi_event, *instrument_class, *latency, *unit,
            *unit_symbol, *cv, *optional, *sample_rate, *toggled, *writable, *range, *label, *minimum, *maximum,
            *default_value, *patch_message, *designation, *control_designation, *side_chain, *group,
            *side_chain_of, *minor_version, *micro_version;
    } n{};

    World() {
        // The environment is settled first, before a plug-in's library can be opened through this
        // world.
        prepare_environment();
        world = lilv_world_new();
        lilv_world_load_all(world);
        n.audio = lilv_new_uri(world, LV2_CORE__AudioPort);
        n.control = lilv_new_uri(world, LV2_CORE__ControlPort);
        n.input = lilv_new_uri(world, LV2_CORE__InputPort);
        n.output = lilv_new_uri(world, LV2_CORE__OutputPort);
        n.atom = lilv_new_uri(world, LV2_ATOM__AtomPort);
        n.midi_event = lilv_new_uri(world, LV2_MIDI__MidiEvent);
        n.instrument_class = lilv_new_uri(world, LV2_CORE__InstrumentPlugin);
        n.latency = lilv_new_uri(world, LV2_CORE__reportsLatency);
        n.unit = lilv_new_uri(world, LV2_UNITS__unit);
        n.unit_symbol = lilv_new_uri(world, LV2_UNITS__symbol);
        n.cv = lilv_new_uri(world, LV2_CORE__CVPort);
        n.optional = lilv_new_uri(world, LV2_CORE__connectionOptional);
        n.sample_rate = lilv_new_uri(world, LV2_CORE__sampleRate);
        n.toggled = lilv_new_uri(world, LV2_CORE__toggled);
        n.writable = lilv_new_uri(world, LV2_PATCH__writable);
        n.range = lilv_new_uri(world, "http://www.w3.org/2000/01/rdf-schema#range");
        n.label = lilv_new_uri(world, "http://www.w3.org/2000/01/rdf-schema#label");
        n.minimum = lilv_new_uri(world, LV2_CORE__minimum);
        n.maximum = lilv_new_uri(world, LV2_CORE__maximum);
        n.default_value = lilv_new_uri(world, LV2_CORE__default);
        n.patch_message = lilv_new_uri(world, LV2_PATCH__Message);
        n.designation = lilv_new_uri(world, LV2_CORE__designation);
        n.control_designation = lilv_new_uri(world, LV2_CORE__control);
        n.side_chain = lilv_new_uri(world, "http://lv2plug.in/ns/lv2core#isSideChain");
        n.group = lilv_new_uri(world, LV2_PORT_GROUPS__group);
        n.side_chain_of = lilv_new_uri(world, LV2_PORT_GROUPS__sideChainOf);
        n.minor_version = lilv_new_uri(world, LV2_CORE__minorVersion);
        n.micro_version = lilv_new_uri(world, LV2_CORE__microVersion);
        // Comes last because `describe` compares ports with the nodes set above.
        build_list();
    }

    // The result belongs to the lilv world and must not be freed. It is null when no loaded bundle
    // describes `uri`.
    const LilvPlugin* plugin(const std::string& uri) {
        LilvNode* u = lilv_new_uri(world, uri.c_str());
        const LilvPlugin* p = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), u);
        lilv_node_free(u);
        return p;
    }

    bool midi_port(const LilvPlugin* p, const LilvPort* port) {
        // An event port counts only if it is an input and its description says that it takes MIDI
        // events.
        if (!lilv_port_is_a(p, port, n.atom) || !lilv_port_is_a(p, port, n.input)) return false;
        return lilv_port_supports_event(p, port, n.midi_event);
    }

    // A side-chain input: marked so itself, or in a port group that is the
    // side-chain of another group.
    bool side_chain(const LilvPlugin* p, const LilvPort* port) {
        if (lilv_port_has_property(p, port, n.side_chain)) return true;
        bool side = false;
        LilvNodes* groups = lilv_port_get_value(p, port, n.group);
        LILV_FOREACH(nodes, it, groups) {
            const LilvNode* g = lilv_nodes_get(groups, it);
            if (!lilv_node_is_uri(g)) continue;
            // Asks whether the port's group is declared the side-chain of some other group; which
            // one does not matter. `of` is a new node and has to be freed, while `g` belongs to
            // `groups`.
            LilvNode* of = lilv_world_get(world, g, n.side_chain_of, nullptr);
            if (of) side = true;
            lilv_node_free(of);
        }
        lilv_nodes_free(groups);
        return side;
    }

    // `audio_in` counts all audio inputs, side-chain keys among them, and `side_in` says how many
    // of those are keys: two main inputs and one key give 3 and 1.
    Info describe(const LilvPlugin* p) {
        Info i;
        i.uri = lilv_node_as_uri(lilv_plugin_get_uri(p));
        if (LilvNode* name = lilv_plugin_get_name(p)) {
            i.name = lilv_node_as_string(name);
            lilv_node_free(name);
        }
        if (LilvNode* maker = lilv_plugin_get_author_name(p)) {
            i.maker = lilv_node_as_string(maker);
            lilv_node_free(maker);
        }
        // A plug-in that states no version counts as 0.0.
        auto number = [&](const LilvNode* what) {
            std::uint32_t v = 0;
            if (LilvNodes* vs = lilv_plugin_get_value(p, what)) {
                const LilvNode* first = lilv_nodes_get_first(vs);
                // Only a positive whole number counts. The test also keeps a negative one from
                // turning into a huge unsigned version.
                if (first && lilv_node_is_int(first) && lilv_node_as_int(first) > 0)
                    v = static_cast<std::uint32_t>(lilv_node_as_int(first));
                lilv_nodes_free(vs);
            }
            return v;
        };
        i.minor_version = number(n.minor_version);
        i.micro_version = number(n.micro_version);
        const LilvPluginClass* cls = lilv_plugin_get_class(p);
        // Compares the class the plug-in states with the instrument class itself; parent classes
        // are not followed.
        i.instrument = cls && lilv_node_equals(lilv_plugin_class_get_uri(cls), n.instrument_class);
        i.audio_in = lilv_plugin_get_num_ports_of_class(p, n.audio, n.input, nullptr);
        i.audio_out = lilv_plugin_get_num_ports_of_class(p, n.audio, n.output, nullptr);
        for (std::uint32_t k = 0; k < lilv_plugin_get_num_ports(p); ++k) {
            const LilvPort* port = lilv_plugin_get_port_by_index(p, k);
            if (midi_port(p, port)) i.midi_in = true;
            if (lilv_port_is_a(p, port, n.audio) && lilv_port_is_a(p, port, n.input) && side_chain(p, port))
                ++i.side_in;
        }
        return i;
    }

    void build_list() {
        const LilvPlugins* all = lilv_world_get_all_plugins(world);
        LILV_FOREACH(plugins, it, all) {
            const LilvPlugin* p = lilv_plugins_get(all, it);
            Info i = describe(p);
            // A plug-in without an audio output is left out of the list, and `make` refuses one as
            // well.
            if (i.audio_out == 0) continue;
            found.push_back(std::move(i));
        }
    }
};

World& world() {
    static World w;
    return w;
}

// ------------------------------------------------------------------ units

std::string unit_label(World& w, const LilvPort* port, const LilvPlugin* p) {
    // A unit is either a URI, looked up in the table below, or a node described in the plug-in's
    // own data, whose symbol is read instead. A port without a unit, or with a URI not in the
    // table, gets an empty text, as a plain coefficient does.
    LilvNodes* units = lilv_port_get_value(p, port, w.n.unit);
    std::string out;
    if (units && lilv_nodes_size(units) > 0) {
        const LilvNode* u = lilv_nodes_get_first(units);
        if (lilv_node_is_uri(u)) {
            static const std::pair<const char*, const char*> known[] = {
                {LV2_UNITS__db, "dB"},      {LV2_UNITS__hz, "Hz"},  {LV2_UNITS__khz, "kHz"},
                {LV2_UNITS__s, "s"},        {LV2_UNITS__ms, "ms"},  {LV2_UNITS__pc, "%"},
                {LV2_UNITS__cent, "ct"},    {LV2_UNITS__semitone12TET, "st"}, {LV2_UNITS__bpm, "BPM"},
                {LV2_UNITS__degree, "°"},   {LV2_UNITS__coef, ""},  {LV2_UNITS__frame, "frames"},
            };
            const std::string uri = lilv_node_as_uri(u);
            for (const auto& [k, label] : known)
                if (uri == k) out = label;
        } else {
            LilvNodes* sym = lilv_world_find_nodes(w.world, u, w.n.unit_symbol, nullptr);
            if (sym && lilv_nodes_size(sym) > 0) out = lilv_node_as_string(lilv_nodes_get_first(sym));
            lilv_nodes_free(sym);
        }
    }
    lilv_nodes_free(units);
    return out;
}

// ------------------------------------------------------------------ state bytes

// Little-endian words and length-prefixed texts, read back with bounds checks.
struct Writer {
    // `u32(258)` appends 2, 1, 0, 0, and `text("ab")` appends 2, 0, 0, 0, 97, 98. Going byte by
    // byte keeps the words the same whatever the machine's own byte order is.
    std::vector<std::uint8_t> out;
    void u32(std::uint32_t v) {
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    }
    void bytes(const void* p, std::size_t n) {
        u32(static_cast<std::uint32_t>(n));
        const auto* b = static_cast<const std::uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    }
    void text(const std::string& s) { bytes(s.data(), s.size()); }
};

struct Reader {
    // Refers to the caller's bytes, which must outlive the reader. Started within them, `pos` does
    // not pass the end, so `in.size() - pos` cannot wrap below zero. Once a read has failed `ok`
    // stays false, and callers test it before they use a result.
    const std::vector<std::uint8_t>& in;
    std::size_t pos = 0;
    bool ok = true;
    std::uint32_t u32() {
        if (in.size() - pos < 4) {
            ok = false;
            return 0;
        }
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v |= static_cast<std::uint32_t>(in[pos + k]) << (8 * k);
        pos += 4;
        return v;
    }
    std::vector<std::uint8_t> bytes() {
        const std::uint32_t n = u32();
        // The length is held against what is left before anything is allocated: a length word of
        // 1000 with 20 bytes to go fails here.
        if (!ok || in.size() - pos < n) {
            ok = false;
            return {};
        }
        std::vector<std::uint8_t> b(in.begin() + static_cast<std::ptrdiff_t>(pos),
                                    in.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
        return b;
    }
    std::string text() {
        auto b = bytes();
        return std::string(b.begin(), b.end());
    }
};

// Written and compared with its closing zero, 16 bytes in all. With another text here, `restore`
// would refuse the states saved until then.
constexpr char MAGIC[] = "TDL-LV2-STATE-1";

// ------------------------------------------------------------------ worker

// Byte queue of one producer and one consumer: a record is a length word and its bytes.
class Queue {
public:
    // Both counters only grow, so `w - r` is the number of bytes in use. A 12-byte message takes
    // 16 bytes with its length word, and an empty queue holds a message of 8188 at most. One that
    // does not fit is refused whole; nothing waits, as the audio thread must not be held up.
    bool push(const void* data, std::uint32_t n) {
        const std::size_t w = write_.load(std::memory_order_relaxed);
        const std::size_t r = read_.load(std::memory_order_acquire);
        if (SIZE - (w - r) < n + 4u) return false;
        put(w, &n, 4);
        put(w + 4, data, n);
        // Stored last and with release order: the consumer's acquire load then sees either the
        // whole record or none of it.
        write_.store(w + 4 + n, std::memory_order_release);
        return true;
    }
    // Takes one record into `buf` (room for SIZE bytes); false when empty.
    bool pop(std::uint8_t* buf, std::uint32_t& n) {
        const std::size_t r = read_.load(std::memory_order_relaxed);
        const std::size_t w = write_.load(std::memory_order_acquire);
        if (w == r) return false;
        get(r, &n, 4);
        get(r + 4, buf, n);
        // The room is given back only after the bytes have been copied out; any sooner, the
        // producer could write over them.
        read_.store(r + 4 + n, std::memory_order_release);
        return true;
    }
    bool empty() const { return write_.load(std::memory_order_acquire) == read_.load(std::memory_order_acquire); }
    static constexpr std::size_t SIZE = 8192;

private:
    void put(std::size_t at, const void* p, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        // A record may run over the end of the ring: four bytes put at 8190 land at 8190, 8191, 0
        // and 1. SIZE is a power of two, so the places stay right even if the counter itself
        // wraps.
        for (std::size_t i = 0; i < n; ++i) ring_[(at + i) % SIZE] = b[i];
    }
    void get(std::size_t at, void* p, std::size_t n) const {
        auto* b = static_cast<std::uint8_t*>(p);
        for (std::size_t i = 0; i < n; ++i) b[i] = ring_[(at + i) % SIZE];
    }
    std::array<std::uint8_t, SIZE> ring_{};
    std::atomic<std::size_t> write_{0}, read_{0};
};

// ------------------------------------------------------------------ instance

constexpr std::size_t ATOM_CAPACITY = 32768;

class Lv2Instance final : public Instance {
public:
    ~Lv2Instance() override {
        // The worker is stopped first, because it calls into `instances_[0]`. `stop_` is set
        // before the release, so the thread sees it on waking; requests still in the queue are
        // dropped.
        if (worker_.joinable()) {
            stop_.store(true);
            wake_.release();
            worker_.join();
        }
        for (std::size_t c = 0; c < instances_.size(); ++c) {
            LilvInstance* in = instances_[c];
            lilv_instance_deactivate(in);
            // A copy from `make_twin` is unknown to lilv: its own descriptor cleans it up, and the
            // struct around it was made with `new`. The others go back to lilv.
            if (c < own_.size() && own_[c]) {
                in->lv2_descriptor->cleanup(in->lv2_handle);
                delete in;
            } else {
                lilv_instance_free(in);
            }
        }
        // Closed after the copies, whose cleanup code lives in these libraries.
        for (void* lib : libs_) dlclose(lib);
    }

    // The second copy of a one-channel effect, made after lilv has made the
    // first: the plug-in's descriptor found in its library, whose instance
    // this state cleans up itself. Null (with nothing left open) where the
    // library has no plain descriptor list or refuses. Never made beside the
    // first: a plug-in's start may touch what is shared by the whole process
    // (some set the locale while they read their files).
    struct Twin {
        const LV2_Descriptor* desc = nullptr;
        LV2_Handle handle = nullptr;
        void* lib = nullptr;
    };
    // On return `t.desc` tells who owns the library. When it is set, `t.lib` is open and the
    // caller has to close it, even if `t.handle` is null because the plug-in would not start. When
    // it is null, the library has been closed again.
    void make_twin(const LilvPlugin* p, double rate, Twin& t) {
        char* lib_path = lilv_file_uri_parse(lilv_node_as_uri(lilv_plugin_get_library_uri(p)), nullptr);
        char* bundle = lilv_file_uri_parse(lilv_node_as_uri(lilv_plugin_get_bundle_uri(p)), nullptr);
        const std::string uri = lilv_node_as_uri(lilv_plugin_get_uri(p));
        void* lib = lib_path ? dlopen(lib_path, RTLD_NOW | RTLD_LOCAL) : nullptr;
        lilv_free(lib_path);
        const auto list = lib ? reinterpret_cast<LV2_Descriptor_Function>(dlsym(lib, "lv2_descriptor")) : nullptr;
        const LV2_Descriptor* desc = nullptr;
        // One library may hold several plug-ins, so the URI has to match; the list ends at the
        // first null.
        for (std::uint32_t i = 0; list && !desc; ++i) {
            const LV2_Descriptor* d = list(i);
            if (!d) break;
            if (d->URI && uri == d->URI) desc = d;
        }
        if (!desc || !bundle) {
            if (lib) dlclose(lib);
            lilv_free(bundle);
            return;
        }
        t.desc = desc;
        t.lib = lib;
        t.handle = desc->instantiate(desc, rate, bundle, feature_list_.data());
        lilv_free(bundle);
    }

    std::string why_not_instantiated(const LilvPlugin*, double rate) const {
        char hz[32];
        std::snprintf(hz, sizeof hz, "%.0f", rate);
        return std::string("it refused to start at ") + hz + " Hz";
    }

    // The order of the steps matters: sort the ports, size the buffers, build the features,
    // instantiate, connect, activate, start the worker. From `connect` on the plug-in holds plain
    // addresses into `audio_`, `atoms_`, `values_per_` and `cv_`, so none of these may be resized
    // afterwards. On false `create` drops the object.
    bool make(World& w, const LilvPlugin* p, double rate, const std::string& folder, std::string& error) {
        plugin_ = p;
        rate_ = rate;
        folder_ = folder;
        info_ = w.describe(p);
        const std::uint32_t N = lilv_plugin_get_num_ports(p);
        values_.assign(N, 0.0f);
        lo_.assign(N, -INFINITY);
        hi_.assign(N, INFINITY);
        kinds_.assign(N, Kind::Other);
        std::vector<float> mins(N), maxs(N), defs(N);
        // Limits and defaults that the plug-in does not declare come back as NaN, which the tests
        // below look for.
        lilv_plugin_get_port_ranges_float(p, mins.data(), maxs.data(), defs.data());
        for (std::uint32_t k = 0; k < N; ++k) {
            const LilvPort* port = lilv_plugin_get_port_by_index(p, k);
            symbols_.push_back(lilv_node_as_string(lilv_port_get_symbol(p, port)));
            const bool in = lilv_port_is_a(p, port, w.n.input);
            if (lilv_port_is_a(p, port, w.n.audio)) {
                kinds_[k] = in ? Kind::AudioIn : Kind::AudioOut;
                (in ? audio_in_ : audio_out_).push_back(k);
                if (in) {
                    const bool side = w.side_chain(p, port);
                    side_.push_back(side);
                    // Counts main inputs only. For the inputs main, key, main the places are 0, 0
                    // and 1 and `mains_` ends at 2, so `run` still gives the second main input the
                    // right side.
                    main_pos_.push_back(side ? 0 : mains_++);
                }
            } else if (lilv_port_is_a(p, port, w.n.control)) {
                kinds_[k] = in ? Kind::ControlIn : Kind::ControlOut;
                // The declared default, failing that the minimum, failing that 0.
                float d = std::isnan(defs[k]) ? (std::isnan(mins[k]) ? 0.0f : mins[k]) : defs[k];
                float lo = mins[k], hi = maxs[k];
                // Such a port states its figures as parts of the sample rate: a maximum of 0.5
                // becomes 24000 at 48000 Hz.
                if (lilv_port_has_property(p, port, w.n.sample_rate)) {
                    lo *= static_cast<float>(rate);
                    hi *= static_cast<float>(rate);
                    d *= static_cast<float>(rate);
                }
                // A default outside the declared range (a mistake some
                // descriptions make) starts at the nearest end instead.
                if (std::isfinite(lo) && std::isfinite(hi) && lo <= hi) {
                    // Only a range with two finite ends is enforced. Otherwise `lo_` and `hi_`
                    // stay infinite, and `set_control` lets each finite value through unchanged.
                    lo_[k] = lo;
                    hi_[k] = hi;
                    d = std::clamp(d, lo, hi);
                }
                if (!std::isfinite(d)) d = 0.0f;
                values_[k] = d;
                if (in) {
                    Control c;
                    c.index = k;
                    c.symbol = lilv_node_as_string(lilv_port_get_symbol(p, port));
                    if (LilvNode* nm = lilv_port_get_name(p, port)) {
                        c.name = lilv_node_as_string(nm);
                        lilv_node_free(nm);
                    }
                    c.unit = unit_label(w, port, p);
                    // A missing end is shown as 0 or 1. These figures are for display and do not
                    // limit the port, whose `lo_` and `hi_` stay infinite in that case.
                    c.min = std::isnan(lo) ? 0.0f : lo;
                    c.max = std::isnan(hi) ? 1.0f : hi;
                    c.def = d;
                    controls_.push_back(std::move(c));
                }
            } else if (lilv_port_is_a(p, port, w.n.atom)) {
                kinds_[k] = in ? Kind::AtomIn : Kind::AtomOut;
                // The first MIDI input is the one `add_midi` fills. Further ones are connected too
                // but get no MIDI.
                if (in && w.midi_port(p, port) && midi_port_ < 0) midi_port_ = static_cast<std::int64_t>(k);
                if (in && patch_port_ < 0 && (lilv_port_supports_event(p, port, w.n.patch_message) ||
                                              control_designated(w, p, port)))
                    patch_port_ = static_cast<std::int64_t>(k);
                if (!in && patch_out_ < 0 && lilv_port_supports_event(p, port, w.n.patch_message))
                    patch_out_ = static_cast<std::int64_t>(k);
            } else if (lilv_port_is_a(p, port, w.n.cv)) {
                kinds_[k] = Kind::Cv;
            } else if (!lilv_port_has_property(p, port, w.n.optional)) {
                error = "it has a port of a kind the studio cannot feed (" + symbols_.back() + ")";
                return false;
            }
        }
        if (lilv_plugin_has_latency(p)) latency_port_ = lilv_plugin_get_latency_port_index(p);
        // Where no input is marked for patch messages they go to the MIDI input. With neither, the
        // plug-in's properties are not offered at all.
        if (patch_port_ < 0) patch_port_ = midi_port_;
        if (patch_port_ >= 0) patch_params(w, p);
        if (info_.audio_out == 0) {
            error = "it has no audio output";
            return false;
        }
        // A one-channel effect runs twice, once per side.
        const std::size_t copies = (!info_.instrument && info_.audio_out == 1 && mains_ == 1) ? 2 : 1;
        // Each copy's list holds the audio inputs first, then the outputs, so its first output is
        // at `audio_in_.size()`; `connect` and `run` both count on that.
        const std::size_t bufs = std::max<std::size_t>(audio_in_.size() + audio_out_.size(), 1) + 4;
        for (std::size_t c = 0; c < copies; ++c) {
            audio_.emplace_back();
            for (std::size_t b = 0; b < bufs; ++b) audio_.back().emplace_back(MAX_FRAMES, 0.0f);
            // Atoms need eight-byte alignment, which buffers of 64-bit words give; 32768 / 8 makes
            // 4096 words for each port.
            atoms_.emplace_back();
            for (std::uint32_t k = 0; k < N; ++k)
                if (kinds_[k] == Kind::AtomIn || kinds_[k] == Kind::AtomOut)
                    atoms_.back().emplace_back(k, std::vector<std::uint64_t>(ATOM_CAPACITY / 8, 0));
            values_per_.push_back(values_);
        }
        cv_.assign(MAX_FRAMES, 0.0f);

        // Has to come before the first instantiation, which takes `feature_list_`, and before
        // `make_twin`, which passes the same list.
        if (!features(w, p, error)) return false;
        LilvInstance* first = lilv_plugin_instantiate(p, rate, feature_list_.data());
        Twin twin;
        if (first && copies == 2) make_twin(p, rate, twin);
        if (first) {
            instances_.push_back(first);
            own_.push_back(false);
        }
        // The library is noted even when the plug-in refused to start, so that the destructor
        // closes it.
        if (twin.desc) {
            libs_.push_back(twin.lib);
            if (twin.handle) {
                // Lilv's helpers for connecting, activating and running are inline and use only
                // the descriptor and the handle, so this struct can stand beside lilv's own. The
                // third field is lilv's private part and stays null, which is why `own_` has to
                // mark the copy for its own way of cleaning up.
                instances_.push_back(new LilvInstance{twin.desc, twin.handle, nullptr});
                own_.push_back(true);
            }
        }
        if (!first) {
            error = why_not_instantiated(p, rate);
            return false;
        }
        // (the second copy the usual way where its library's descriptor
        // could not be had, or it refused on its own thread)
        while (instances_.size() < copies) {
            LilvInstance* in = lilv_plugin_instantiate(p, rate, feature_list_.data());
            if (!in) {
                error = why_not_instantiated(p, rate);
                return false;
            }
            instances_.push_back(in);
            own_.push_back(false);
        }
        const void* wi = lilv_instance_get_extension_data(instances_[0], LV2_WORKER__interface);
        worker_iface_ = static_cast<const LV2_Worker_Interface*>(wi);
        state_iface_ =
            static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(instances_[0], LV2_STATE__interface));
        // Ports are connected before activation, and the worker starts after both: it reads
        // `instances_` without a lock, so the list must no longer change.
        for (std::size_t c = 0; c < copies; ++c) connect(c);
        for (LilvInstance* in : instances_) lilv_instance_activate(in);
        if (worker_iface_) worker_ = std::thread([this] { work_loop(); });
        // One silent run settles what the plug-in reports (its latency).
        std::vector<float> l(64, 0.0f), r(64, 0.0f);
        run(l.data(), r.data(), 64, Use::Effect);
        return true;
    }

    const Info& info() const override { return info_; }
    const std::vector<Control>& controls() const override { return controls_; }

    void set_control(std::uint32_t index, float value) override {
        if (!std::isfinite(value)) return;
        // Ids of patch parameters carry bit 29, which tells them from port indices. An id that
        // matches no parameter is ignored.
        if (index & PATCH_ID) {
            if (Patch* pp = patch(index)) {
                if (pp->lo <= pp->hi) value = std::clamp(value, pp->lo, pp->hi);
                // Automation sets its value every block: only a change is sent.
                if (pp->touched.load(std::memory_order_relaxed) && pp->value.load(std::memory_order_relaxed) == value)
                    return;
                // The value goes first and the flags follow with release order. `run` takes them
                // the other way round, so once it sees a flag it also finds the value. A change
                // that arrives while `run` is collecting goes out then or with the next block.
                pp->value.store(value, std::memory_order_relaxed);
                pp->touched.store(true, std::memory_order_relaxed);
                pp->pending.store(true, std::memory_order_release);
                patches_pending_.store(true, std::memory_order_release);
            }
            return;
        }
        // Only control inputs can be set; for an output port or an index out of range the call
        // does nothing.
        if (index >= kinds_.size() || kinds_[index] != Kind::ControlIn) return;
        value = std::clamp(value, lo_[index], hi_[index]);
        // Both copies of a one-channel effect get the same setting, so left and right are treated
        // alike.
        for (auto& v : values_per_) v[index] = value;
    }
    float control(std::uint32_t index) const override {
        if (index & PATCH_ID) {
            for (const auto& pp : patches_)
                if (pp->id == index) return pp->value.load(std::memory_order_relaxed);
            return 0.0f;
        }
        // `set_control` writes the same value to each copy, so the first one answers for both. An
        // index out of range gives 0.
        return index < values_per_[0].size() ? values_per_[0][index] : 0.0f;
    }

    bool add_midi(std::uint32_t frame, const std::uint8_t* bytes, std::size_t n) override {
        // Takes messages of one to three bytes; SysEx and empty messages are refused, as is a
        // plug-in without a MIDI input.
        if (midi_port_ < 0 || n == 0 || n > 3) return false;
        auto* seq = sequence(0, static_cast<std::uint32_t>(midi_port_));
        if (!seq) return false;
        struct {
            LV2_Atom_Event ev;
            std::uint8_t msg[4];
        } e{};
        e.ev.time.frames = frame;
        e.ev.body.size = static_cast<std::uint32_t>(n);
        e.ev.body.type = midi_type_;
        std::memcpy(e.msg, bytes, n);
        // Appends without sorting, so the caller has to add events in the order of their frames,
        // and before the `run` they belong to. A three-byte message takes 24 bytes: 16 for time
        // and header, 3 of data and 5 of padding. A full buffer gives false and keeps what it
        // held.
        return lv2_atom_sequence_append_event(seq, ATOM_CAPACITY - sizeof(LV2_Atom), &e.ev) != nullptr;
    }

    void run(float* left, float* right, std::uint32_t n, Use use) override {
        // The buffers hold MAX_FRAMES; frames beyond that stay as they are in `left` and `right`.
        n = std::min(n, MAX_FRAMES);
        const std::size_t copies = instances_.size();
        // Collected once, ahead of the loop, because taking a flag also clears it, and both copies
        // must get the same values. `outgoing_` has MAX_PATCHES places and `patch_params` stops at
        // that number, so `sending` cannot run past its end.
        std::size_t sending = 0;
        if (patches_pending_.exchange(false, std::memory_order_acquire))
            for (const auto& pp : patches_)
                if (pp->pending.exchange(false, std::memory_order_acquire))
                    outgoing_[sending++] = {pp.get(), pp->value.load(std::memory_order_relaxed)};
        for (std::size_t c = 0; c < copies; ++c) {
            if (sending > 0) send_patches(c, sending);
            auto& bufs = audio_[c];
            // Inputs: one side per copy of a one-channel effect, the mid for
            // a single main input, left and right in turn for more; keys and
            // an instrument track's inputs hear silence.
            for (std::size_t i = 0; i < audio_in_.size(); ++i) {
                float* dst = bufs[i].data();
                if (side_[i] || use == Use::Instrument) {
                    std::memset(dst, 0, n * sizeof(float));
                } else if (copies == 2) {
                    std::memcpy(dst, c == 0 ? left : right, n * sizeof(float));
                } else if (mains_ == 1) {
                    // Half the sum keeps a sound that is equal on both sides at its level: 0.8 and
                    // 0.8 stay 0.8, while 0.8 and 0.4 give 0.6.
                    for (std::uint32_t k = 0; k < n; ++k) dst[k] = 0.5f * (left[k] + right[k]);
                } else {
                    // Four main inputs hear left, right, left, right.
                    std::memcpy(dst, main_pos_[i] % 2 == 0 ? left : right, n * sizeof(float));
                }
            }
            // Atom outputs take the whole room; inputs keep their queued events.
            for (auto& [port, buf] : atoms_[c])
                if (kinds_[port] == Kind::AtomOut) {
                    auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(buf.data());
                    // The plug-in reads its room from here and then writes its own size and type
                    // over it, so both have to be set again before each run.
                    seq->atom.size = ATOM_CAPACITY - sizeof(LV2_Atom);
                    seq->atom.type = chunk_type_;
                }
            // Answers from the worker are handed over on the thread that runs the plug-in, and
            // before the run, so that this block can already use them.
            if (worker_iface_ && c == 0) deliver_responses();
            lilv_instance_run(instances_[c], n);
            if (worker_iface_ && c == 0 && worker_iface_->end_run) worker_iface_->end_run(instances_[c]->lv2_handle);
            if (c == 0 && patch_out_ >= 0 && !patches_.empty()) read_patches();
            // What was queued has now been played; left in place, the same notes would sound again
            // in the next block.
            for (auto& [port, buf] : atoms_[c])
                if (kinds_[port] == Kind::AtomIn) clear_sequence(buf);
        }
        // Outputs: added on an instrument track or where nothing came in,
        // over the pair otherwise (the plug-in already heard it).
        const std::size_t ins = audio_in_.size();
        const float* ol = audio_[0][ins].data();
        const float* orr = copies == 2 ? audio_[1][ins].data() : audio_out_.size() > 1 ? audio_[0][ins + 1].data() : ol;
        if (use == Use::Instrument || mains_ == 0) {
            for (std::uint32_t i = 0; i < n; ++i) {
                left[i] += ol[i];
                right[i] += orr[i];
            }
        } else {
            std::memcpy(left, ol, n * sizeof(float));
            std::memcpy(right, orr, n * sizeof(float));
        }
    }

    std::size_t copies() const override { return instances_.size(); }

    bool working() const override {
        // `in_work_` is read before the queue. The worker lowers it only after `work` has returned
        // and its answers are queued, so a job that has just ended still shows as an answer
        // waiting, and there is no moment between in which it looks done.
        return worker_iface_ && (in_work_.load(std::memory_order_acquire) > 0 || !responses_.empty());
    }

    std::uint32_t latency() const override {
        if (latency_port_ < 0) return 0;
        const float v = values_per_[0][static_cast<std::size_t>(latency_port_)];
        // A negative or non-finite report counts as no latency. The upper limit keeps the
        // conversion to a whole number in range; 512.7 becomes 512.
        return std::isfinite(v) && v > 0.0f ? static_cast<std::uint32_t>(std::min(v, 1e7f)) : 0;
    }

    void set_folder(const std::string& folder) override {
        std::lock_guard g(folder_lock_);
        folder_ = folder;
    }

    std::unique_ptr<Editor> open_editor(const std::string& title, std::string& error) override {
        // The editor is given the plug-in's handle and callbacks that hold `this`, so it has to be
        // closed before this instance is destroyed.
        EditorSource src;
        src.name = info_.name;
        src.plugin_uri = info_.uri;
        {
            World& w = world();
            // Held for the lilv queries only. It is released at the end of this block, before
            // `Editor::open` starts the editor's own code.
            std::lock_guard g(w.lock);
            LilvNode* host_type = lilv_new_uri(w.world, LV2_UI__X11UI);
            LilvUIs* uis = lilv_plugin_get_uis(plugin_);
            bool any = false;
            LILV_FOREACH(uis, it, uis) {
                const LilvUI* ui = lilv_uis_get(uis, it);
                any = true;
                const LilvNode* type = nullptr;
                // Takes the first interface that suil can put into an X11 window and whose two
                // paths can be read. The call fills in `type`, which suil needs again when the
                // editor is made.
                if (!lilv_ui_is_supported(ui, suil_ui_supported, host_type, &type) || !type) continue;
                char* bundle = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_bundle_uri(ui)), nullptr);
                char* binary = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)), nullptr);
                if (bundle && binary) {
                    src.ui_uri = lilv_node_as_uri(lilv_ui_get_uri(ui));
                    src.ui_type_uri = lilv_node_as_uri(type);
                    src.bundle_path = bundle;
                    src.binary_path = binary;
                }
                lilv_free(bundle);
                lilv_free(binary);
                if (!src.ui_uri.empty()) break;
            }
            lilv_uis_free(uis);
            lilv_node_free(host_type);
            if (src.ui_uri.empty()) {
                // Tells a plug-in that has no editor from one whose editors were all passed over.
                error = any ? info_.name + " has an editor made for a toolkit the studio cannot show"
                            : info_.name + " has no editor of its own";
                return nullptr;
            }
        }
        src.lv2_handle = instances_[0]->lv2_handle;
        src.extension_data = instances_[0]->lv2_descriptor->extension_data;
        src.map = &URID_MAP;
        src.unmap = &URID_UNMAP;
        // Outputs are listed as well as inputs, so that meters and the like in the editor follow
        // the plug-in.
        for (std::uint32_t k = 0; k < kinds_.size(); ++k)
            if (kinds_[k] == Kind::ControlIn || kinds_[k] == Kind::ControlOut) src.controls.push_back(k);
        // Called only with ports taken from `controls`, hence no check of the index.
        src.read = [this](std::uint32_t k) { return values_per_[0][k]; };
        src.write = [this](std::uint32_t k, float v) { set_control(k, v); };
        src.index_of = [this](const char* symbol) {
            for (std::size_t k = 0; k < symbols_.size(); ++k)
                if (symbols_[k] == symbol) return static_cast<std::uint32_t>(k);
            return UINT32_MAX;
        };
        return Editor::open(src, title, error);
    }

    std::optional<std::vector<std::uint8_t>> save(std::string& error) override {
        // The layout, which `restore` reads back in the same order: MAGIC, the number of controls,
        // for each its symbol and a four-byte value, then the number of properties, for each its
        // key and type as URIs, its flags and its value. Texts and values each follow a length
        // word.
        Writer w;
        w.out.insert(w.out.end(), MAGIC, MAGIC + sizeof(MAGIC));
        // Control ports, then the patch parameters the studio has set (the
        // others are the plug-in's own to keep in its state).
        std::vector<const Control*> ports;
        for (const auto& c : controls_) {
            const Patch* pp = (c.index & PATCH_ID) ? patch(c.index) : nullptr;
            if (!(c.index & PATCH_ID) || (pp && pp->touched.load())) ports.push_back(&c);
        }
        w.u32(static_cast<std::uint32_t>(ports.size()));
        for (const Control* c : ports) {
            w.text(c->symbol);
            float v = control(c->index);
            w.bytes(&v, 4);
        }
        Props props;
        if (state_iface_ && state_iface_->save) {
            ensure_folder();
            const LV2_Feature* fs[] = {&map_feature_, &unmap_feature_, &map_path_feature_, &make_path_feature_,
                                       &free_path_feature_, nullptr};
            // The plug-in calls `store_cb` for each property while this call lasts, and `props`
            // collects them.
            const LV2_State_Status st = state_iface_->save(instances_[0]->lv2_handle, store_cb, &props,
                                                           LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, fs);
            // Nothing is returned if the plug-in fails: a state with only the controls in it would
            // look complete when read back.
            if (st != LV2_STATE_SUCCESS) {
                error = info_.name + " would not give its state";
                return std::nullopt;
            }
        }
        w.u32(static_cast<std::uint32_t>(props.items.size()));
        for (const auto& p : props.items) {
            w.text(p.key);
            w.text(p.type);
            w.u32(p.flags);
            w.bytes(p.value.data(), p.value.size());
        }
        return std::move(w.out);
    }

    bool restore(const std::vector<std::uint8_t>& bytes, std::string& error) override {
        if (bytes.size() < sizeof(MAGIC) || std::memcmp(bytes.data(), MAGIC, sizeof(MAGIC)) != 0) {
            error = "the saved state of " + info_.name + " is not a state of this studio";
            return false;
        }
        // Reading starts behind MAGIC, which the test above has found to be there in full.
        // Everything is taken apart into `ports` and `props` before the plug-in is touched, so
        // damaged bytes change nothing.
        Reader r{bytes, sizeof(MAGIC)};
        std::vector<std::pair<std::string, float>> ports;
        const std::uint32_t np = r.u32();
        // A wrong count cannot run on for long: the first read past the end clears `ok` and ends
        // the loop.
        for (std::uint32_t i = 0; r.ok && i < np; ++i) {
            std::string sym = r.text();
            auto v = r.bytes();
            if (v.size() != 4) r.ok = false;
            float f = 0.0f;
            if (r.ok) std::memcpy(&f, v.data(), 4);
            ports.emplace_back(std::move(sym), f);
        }
        Props props;
        const std::uint32_t nq = r.ok ? r.u32() : 0;
        for (std::uint32_t i = 0; r.ok && i < nq; ++i) {
            Props::Item it;
            it.key = r.text();
            it.type = r.text();
            it.flags = r.u32();
            it.value = r.bytes();
            props.items.push_back(std::move(it));
        }
        // Bytes left over count as damage too, as the counts then do not fit the contents.
        if (!r.ok || r.pos != bytes.size()) {
            error = "the saved state of " + info_.name + " is damaged";
            return false;
        }
        if (state_iface_ && state_iface_->restore && !props.items.empty()) {
            for (auto& it : props.items) {
                // The saved URIs are mapped anew, because ids from the run that saved them mean
                // nothing in this one.
                it.key_id = uri_map().map(it.key.c_str());
                it.type_id = uri_map().map(it.type.c_str());
            }
            ensure_folder();
            const LV2_Feature* fs[] = {&map_feature_, &unmap_feature_, &map_path_feature_, &free_path_feature_,
                                       nullptr};
            const LV2_State_Status st = state_iface_->restore(instances_[0]->lv2_handle, retrieve_cb, &props,
                                                              LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, fs);
            if (st != LV2_STATE_SUCCESS) {
                error = info_.name + " refused its saved state";
                return false;
            }
        }
        // Done after the plug-in's own state, so that the control values saved by the studio have
        // the last word. `set_control` applies the present ranges, and patch parameters go out
        // with the next run. A symbol the plug-in does not have is passed over.
        for (const auto& [sym, v] : ports)
            for (const auto& c : controls_)
                if (c.symbol == sym && std::isfinite(v)) set_control(c.index, v);
        return true;
    }

private:
    // Settled for each port in `make` and fixed from then on; `connect` and `run` choose by it
    // what a port is given.
    enum class Kind : std::uint8_t { AudioIn, AudioOut, ControlIn, ControlOut, AtomIn, AtomOut, Cv, Other };

    // A patch parameter: a property of the plug-in's that the host sets with
    // patch:Set messages on the plug-in's control atom port.
    struct Patch {
        // `set_control` and `run` may be on different threads, so what changes is atomic. The id,
        // key, type and range are set in `patch_params`, before the first run, and stay as they
        // are.
        std::uint32_t id = 0;
        LV2_URID key = 0, type = 0;
        std::atomic<float> value{0.0f};
        std::atomic<bool> pending{false};  // to be sent with the next run
        std::atomic<bool> touched{false};  // set by the studio at least once
        float lo = 0.0f, hi = -1.0f;       // the declared range (none when lo > hi)
    };
    struct Outgoing {
        // The value is copied when a run begins, so both copies are sent the same one even if
        // `set_control` changes it in between.
        Patch* param = nullptr;
        float value = 0.0f;
    };

    Patch* patch(std::uint32_t id) const {
        // A plain search: there are at most MAX_PATCHES entries.
        for (const auto& pp : patches_)
            if (pp->id == id) return pp.get();
        return nullptr;
    }

    static bool control_designated(World& w, const LilvPlugin* p, const LilvPort* port) {
        LilvNodes* d = lilv_port_get_value(p, port, w.n.designation);
        bool yes = false;
        LILV_FOREACH(nodes, it, d) yes = yes || lilv_node_equals(lilv_nodes_get(d, it), w.n.control_designation);
        lilv_nodes_free(d);
        return yes;
    }

    static float number_of(const LilvNode* v, float otherwise) {
        // A boolean reads as 1 or 0. A missing node, or one that is neither number nor boolean,
        // gives `otherwise`.
        if (!v) return otherwise;
        if (lilv_node_is_float(v) || lilv_node_is_int(v)) return lilv_node_as_float(v);
        if (lilv_node_is_bool(v)) return lilv_node_as_bool(v) ? 1.0f : 0.0f;
        return otherwise;
    }

    // The plug-in's writable properties of a number type, listed after its
    // control ports. Their ids carry PATCH_ID and part of the property URI's
    // hash, so that saved automation finds them again.
    void patch_params(World& w, const LilvPlugin* p) {
        const LV2_URID types[] = {uri_map().map(LV2_ATOM__Float), uri_map().map(LV2_ATOM__Int),
                                  uri_map().map(LV2_ATOM__Bool), uri_map().map(LV2_ATOM__Double),
                                  uri_map().map(LV2_ATOM__Long)};
        LilvNodes* props = lilv_world_find_nodes(w.world, lilv_plugin_get_uri(p), w.n.writable, nullptr);
        LILV_FOREACH(nodes, it, props) {
            const LilvNode* prop = lilv_nodes_get(props, it);
            // Once MAX_PATCHES properties are taken the others are passed over, because
            // `outgoing_` has no place for more.
            if (!lilv_node_is_uri(prop) || patches_.size() >= MAX_PATCHES) continue;
            LilvNode* range = lilv_world_get(w.world, prop, w.n.range, nullptr);
            // A property without a range gets type 0, which equals none of the listed types since
            // mapped ids start at 1, so the next test drops it.
            const LV2_URID type = range && lilv_node_is_uri(range) ? uri_map().map(lilv_node_as_uri(range)) : 0;
            lilv_node_free(range);
            if (std::find(std::begin(types), std::end(types), type) == std::end(types)) continue;
            const std::string uri = lilv_node_as_uri(prop);
            // The 32-bit FNV-1a hash of the URI, cut to its low 29 bits and marked with PATCH_ID:
            // a hash of 0xE1234567 gives 0x01234567 and then the id 0x21234567. It depends on the
            // text alone, so a property has the same id in each run.
            std::uint32_t h = 2166136261u;
            for (unsigned char ch : uri) h = (h ^ ch) * 16777619u;
            const std::uint32_t id = PATCH_ID | (h & (PATCH_ID - 1));
            // Two URIs that share these 29 bits could not be told apart later, so the second one
            // is not offered.
            if (patch(id)) continue;
            LilvNode* label = lilv_world_get(w.world, prop, w.n.label, nullptr);
            LilvNode* lo = lilv_world_get(w.world, prop, w.n.minimum, nullptr);
            LilvNode* hi = lilv_world_get(w.world, prop, w.n.maximum, nullptr);
            LilvNode* def = lilv_world_get(w.world, prop, w.n.default_value, nullptr);
            const bool boolean = type == types[2];
            Control c;
            c.index = id;
            c.symbol = uri;
            // Without a label the end of the URI serves: one ending in "#gain" gives "gain", and
            // one with neither '#' nor '/' is used whole.
            c.name = label ? lilv_node_as_string(label) : uri.substr(uri.find_last_of("#/") + 1);
            c.min = boolean ? 0.0f : number_of(lo, 0.0f);
            c.max = boolean ? 1.0f : number_of(hi, 1.0f);
            c.def = number_of(def, c.min);
            // With only one end declared, or none, the control shows 0 or 1 for the missing end,
            // but values are not limited; the entry then keeps its `lo` above its `hi`.
            const bool ranged = !boolean && lo && hi;
            for (LilvNode* node : {label, lo, hi, def}) lilv_node_free(node);
            auto pp = std::make_unique<Patch>();
            pp->id = id;
            pp->key = uri_map().map(uri.c_str());
            pp->type = type;
            if ((ranged || boolean) && std::isfinite(c.min) && std::isfinite(c.max) && c.min <= c.max) {
                pp->lo = c.min;
                pp->hi = c.max;
                c.def = std::clamp(c.def, c.min, c.max);
            }
            // Stored without setting `pending` or `touched`: the plug-in starts with its own value
            // and is told nothing until the studio sets one.
            pp->value.store(c.def);
            patches_.push_back(std::move(pp));
            controls_.push_back(std::move(c));
        }
        lilv_nodes_free(props);
        // Without parameters the forge is not set up. `send_patches` and `read_patches` are
        // reached only when `patches_` has entries, so they can count on it.
        if (patches_.empty()) return;
        lv2_atom_forge_init(&forge_, &URID_MAP);
        patch_set_ = uri_map().map(LV2_PATCH__Set);
        patch_property_ = uri_map().map(LV2_PATCH__property);
        patch_value_ = uri_map().map(LV2_PATCH__value);
        scratch_.assign(ATOM_CAPACITY / 8, 0);
    }

    // Audio thread: the queued patch:Set messages go first into the control
    // port's sequence of copy `c` (at frame 0), before the MIDI queued there.
    void send_patches(std::size_t c, std::size_t count) {
        auto* seq = sequence(c, static_cast<std::uint32_t>(patch_port_));
        if (!seq) return;
        // The events are written to `scratch_` because nothing can be put in front of those
        // already in the port's buffer. The old ones are copied in behind the new, which are at
        // frame 0, so the sequence stays in order of time.
        auto* buf = reinterpret_cast<std::uint8_t*>(scratch_.data());
        lv2_atom_forge_set_buffer(&forge_, buf, ATOM_CAPACITY);
        LV2_Atom_Forge_Frame seq_frame;
        if (!lv2_atom_forge_sequence_head(&forge_, &seq_frame, 0)) return;
        for (std::size_t i = 0; i < count; ++i) {
            const Outgoing& o = outgoing_[i];
            LV2_Atom_Forge_Frame obj;
            lv2_atom_forge_frame_time(&forge_, 0);
            lv2_atom_forge_object(&forge_, &obj, 0, patch_set_);
            lv2_atom_forge_key(&forge_, patch_property_);
            lv2_atom_forge_urid(&forge_, o.param->key);
            lv2_atom_forge_key(&forge_, patch_value_);
            // The value takes the type the property declares: 2.6 goes out as 3 for an Int or a
            // Long, and 0.5 as true for a Bool.
            if (o.param->type == forge_.Int) lv2_atom_forge_int(&forge_, static_cast<std::int32_t>(std::lround(o.value)));
            else if (o.param->type == forge_.Bool) lv2_atom_forge_bool(&forge_, o.value >= 0.5f);
            else if (o.param->type == forge_.Double) lv2_atom_forge_double(&forge_, o.value);
            else if (o.param->type == forge_.Long) lv2_atom_forge_long(&forge_, std::llround(o.value));
            else lv2_atom_forge_float(&forge_, o.value);
            lv2_atom_forge_pop(&forge_, &obj);
        }
        LV2_ATOM_SEQUENCE_FOREACH(seq, ev) {
            lv2_atom_forge_frame_time(&forge_, ev->time.frames);
            lv2_atom_forge_write(&forge_, &ev->body, sizeof(LV2_Atom) + ev->body.size);
        }
        lv2_atom_forge_pop(&forge_, &seq_frame);
        if (forge_.offset == 0 || forge_.offset > ATOM_CAPACITY) return;  // did not fit: the old events stay
        std::memcpy(seq, buf, forge_.offset);
    }

    // Audio thread: values the plug-in reports with patch:Set on its output.
    void read_patches() {
        for (auto& [port, buf] : atoms_[0]) {
            if (port != static_cast<std::uint32_t>(patch_out_)) continue;
            auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(buf.data());
            // If the plug-in wrote nothing, the type is still the chunk that `run` put there and
            // there is nothing to read. A size beyond the buffer is not followed either.
            if (seq->atom.type != seq_type_ || seq->atom.size > ATOM_CAPACITY - sizeof(LV2_Atom)) return;
            LV2_ATOM_SEQUENCE_FOREACH(seq, ev) {
                if (ev->body.type != forge_.Object) continue;
                const auto* obj = reinterpret_cast<const LV2_Atom_Object*>(&ev->body);
                if (obj->body.otype != patch_set_) continue;
                const LV2_Atom* prop = nullptr;
                const LV2_Atom* value = nullptr;
                // Looks up both parts of the message in one pass; a part that is missing leaves
                // its pointer null.
                lv2_atom_object_get(obj, patch_property_, &prop, patch_value_, &value, 0);
                if (!prop || !value || prop->type != forge_.URID) continue;
                const LV2_URID key = reinterpret_cast<const LV2_Atom_URID*>(prop)->body;
                for (const auto& pp : patches_) {
                    if (pp->key != key) continue;
                    float v = 0.0f;
                    if (value->type == forge_.Float) v = reinterpret_cast<const LV2_Atom_Float*>(value)->body;
                    else if (value->type == forge_.Int || value->type == forge_.Bool)
                        v = static_cast<float>(reinterpret_cast<const LV2_Atom_Int*>(value)->body);
                    else if (value->type == forge_.Double)
                        v = static_cast<float>(reinterpret_cast<const LV2_Atom_Double*>(value)->body);
                    else if (value->type == forge_.Long)
                        v = static_cast<float>(reinterpret_cast<const LV2_Atom_Long*>(value)->body);
                    else
                        continue;
                    // A value the studio has set but not yet sent wins over the plug-in's report,
                    // which still speaks of the old one. `touched` is left alone, so a value that
                    // was only reported is not written by `save`.
                    if (!pp->pending.load(std::memory_order_acquire)) pp->value.store(v, std::memory_order_relaxed);
                }
            }
        }
    }

    struct Props {
        // The URIs are what gets saved. The two ids are filled in by `restore`, for the current
        // run only.
        struct Item {
            std::string key, type;
            std::uint32_t flags = 0;
            std::vector<std::uint8_t> value;
            LV2_URID key_id = 0, type_id = 0;
        };
        std::vector<Item> items;
    };

    static LV2_State_Status store_cb(LV2_State_Handle h, std::uint32_t key, const void* value, std::size_t size,
                                     std::uint32_t type, std::uint32_t flags) {
        auto* props = static_cast<Props*>(h);
        const char* k = uri_map().unmap(key);
        const char* t = uri_map().unmap(type);
        // An id that is not in the map has no URI to save, and without one the property could not
        // be found again.
        if (!k || !t) return LV2_STATE_ERR_BAD_TYPE;
        Props::Item it;
        it.key = k;
        it.type = t;
        it.flags = flags;
        const auto* b = static_cast<const std::uint8_t*>(value);
        // Copied, because the plug-in lends its memory only for the length of the call.
        it.value.assign(b, b + size);
        props->items.push_back(std::move(it));
        return LV2_STATE_SUCCESS;
    }

    static const void* retrieve_cb(LV2_State_Handle h, std::uint32_t key, std::size_t* size, std::uint32_t* type,
                                   std::uint32_t* flags) {
        auto* props = static_cast<Props*>(h);
        for (const auto& it : props->items)
            if (it.key_id == key) {
                if (size) *size = it.value.size();
                if (type) *type = it.type_id;
                if (flags) *flags = it.flags;
                // Points into `props`, which `restore` keeps unchanged until the plug-in's call
                // has returned.
                return it.value.data();
            }
        return nullptr;
    }

    // Paths the plug-in keeps: relative to the state folder when inside it.
    static char* abstract_path(LV2_State_Map_Path_Handle h, const char* absolute) {
        auto* self = static_cast<Lv2Instance*>(h);
        namespace fs = std::filesystem;
        const std::string folder = self->folder();
        std::string out = absolute ? absolute : "";
        if (!folder.empty() && absolute) {
            // With the folder "/s", the file "/s/a.wav" is kept as "a.wav". "/t/b.wav" would come
            // out as "../t/b.wav", so its absolute path is kept instead.
            const fs::path rel = fs::path(absolute).lexically_normal().lexically_relative(fs::path(folder));
            if (!rel.empty() && *rel.begin() != "..") out = rel.string();
        }
        // The plug-in owns the text and gives it back through `free_path`; `strdup` goes with the
        // `free` there.
        return strdup(out.c_str());
    }

    // A kept path back to a file: relative ones stay inside the state folder
    // (one that would climb out names nothing: an empty path).
    static char* absolute_path(LV2_State_Map_Path_Handle h, const char* abstract) {
        auto* self = static_cast<Lv2Instance*>(h);
        std::string in = abstract ? abstract : "";
        // `abstract_path` leaves files outside the folder absolute, and such paths come back
        // unchanged.
        if (!in.empty() && in[0] == '/') return strdup(in.c_str());
        auto p = confined_path(self->folder(), in);
        return strdup(p ? p->c_str() : "");
    }

    // A new file of the plug-in's own: always inside the state folder.
    static char* make_path(LV2_State_Make_Path_Handle h, const char* path) {
        auto* self = static_cast<Lv2Instance*>(h);
        std::string in = path ? path : "";
        while (!in.empty() && in[0] == '/') in.erase(0, 1);
        auto p = confined_path(self->folder(), in);
        std::string out = p ? *p : self->folder() + "/unnamed";
        std::error_code ec;
        // Makes only the directories on the way, so that the plug-in can create the file itself.
        std::filesystem::create_directories(std::filesystem::path(out).parent_path(), ec);
        return strdup(out.c_str());
    }

    static void free_path(LV2_State_Free_Path_Handle, char* path) { std::free(path); }

    std::string folder() {
        // Gives out a copy made under the lock, since `set_folder` may replace the text while
        // another thread uses it.
        std::lock_guard g(folder_lock_);
        return folder_;
    }
    void ensure_folder() {
        // A failure is not reported here; it shows when the plug-in cannot write its files.
        std::error_code ec;
        const std::string f = folder();
        if (!f.empty()) std::filesystem::create_directories(f, ec);
    }

    static LV2_Worker_Status schedule_cb(LV2_Worker_Schedule_Handle h, std::uint32_t size, const void* data) {
        auto* self = static_cast<Lv2Instance*>(h);
        // Counted before the push: afterwards the worker might finish the job and lower the count
        // first, and `working` could miss a job that is already queued. A push that fails takes
        // the count back, and the plug-in learns that there was no room.
        self->in_work_.fetch_add(1, std::memory_order_acq_rel);
        if (!self->requests_.push(data, size)) {
            self->in_work_.fetch_sub(1, std::memory_order_acq_rel);
            return LV2_WORKER_ERR_NO_SPACE;
        }
        self->wake_.release();
        return LV2_WORKER_SUCCESS;
    }

    static LV2_Worker_Status respond_cb(LV2_Worker_Respond_Handle h, std::uint32_t size, const void* data) {
        auto* self = static_cast<Lv2Instance*>(h);
        // Called by the plug-in from within `work`, on the worker thread, which is the only
        // producer of `responses_`. A full queue is reported back and nothing waits.
        return self->responses_.push(data, size) ? LV2_WORKER_SUCCESS : LV2_WORKER_ERR_NO_SPACE;
    }

    void work_loop() {
        // A record always fits, as a queue cannot hold one larger than its own size.
        std::vector<std::uint8_t> buf(Queue::SIZE);
        while (true) {
            wake_.acquire();
            if (stop_.load()) return;
            std::uint32_t n = 0;
            // Empties the queue on each waking. Releases left over from requests already taken
            // find it empty, and the thread goes back to waiting.
            while (requests_.pop(buf.data(), n)) {
                worker_iface_->work(instances_[0]->lv2_handle, respond_cb, this, n, buf.data());
                in_work_.fetch_sub(1, std::memory_order_acq_rel);
            }
        }
    }

    void deliver_responses() {
        std::uint32_t n = 0;
        // The records are taken out even when the plug-in has no `work_response`; otherwise
        // `working` would stay true. They go through a member buffer, so nothing is allocated
        // during a run.
        while (responses_.pop(response_buf_.data(), n))
            if (worker_iface_->work_response) worker_iface_->work_response(instances_[0]->lv2_handle, n, response_buf_.data());
    }

    bool features(World& w, const LilvPlugin* p, std::string& error) {
        // URIs are mapped here, while the plug-in is being made, so that `run` works with ready
        // ids and does not take the map's lock.
        midi_type_ = uri_map().map(LV2_MIDI__MidiEvent);
        chunk_type_ = uri_map().map(LV2_ATOM__Chunk);
        seq_type_ = uri_map().map(LV2_ATOM__Sequence);
        const LV2_URID int_type = uri_map().map(LV2_ATOM__Int);
        const LV2_URID float_type = uri_map().map(LV2_ATOM__Float);
        // The options hold pointers to these members and not copies of the values, so they have to
        // live as long as the plug-in does.
        max_block_ = static_cast<std::int32_t>(MAX_FRAMES);
        // A run may be as short as one frame and as long as MAX_FRAMES.
        min_block_ = 1;
        nominal_block_ = 512;
        seq_size_ = static_cast<std::int32_t>(ATOM_CAPACITY);
        rate_f_ = static_cast<float>(rate_);
        options_ = {
            {LV2_OPTIONS_INSTANCE, 0, uri_map().map(LV2_BUF_SIZE__maxBlockLength), sizeof(std::int32_t), int_type,
             &max_block_},
            {LV2_OPTIONS_INSTANCE, 0, uri_map().map(LV2_BUF_SIZE__minBlockLength), sizeof(std::int32_t), int_type,
             &min_block_},
            {LV2_OPTIONS_INSTANCE, 0, uri_map().map(LV2_BUF_SIZE__nominalBlockLength), sizeof(std::int32_t),
             int_type, &nominal_block_},
            {LV2_OPTIONS_INSTANCE, 0, uri_map().map(LV2_BUF_SIZE__sequenceSize), sizeof(std::int32_t), int_type,
             &seq_size_},
            {LV2_OPTIONS_INSTANCE, 0, uri_map().map(LV2_PARAMETERS__sampleRate), sizeof(float), float_type, &rate_f_},
            {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
        };
        schedule_ = LV2_Worker_Schedule{this, schedule_cb};
        map_path_ = LV2_State_Map_Path{this, abstract_path, absolute_path};
        make_path_ = LV2_State_Make_Path{this, make_path};
        free_path_ = LV2_State_Free_Path{nullptr, free_path};
        map_feature_ = {LV2_URID__map, &URID_MAP};
        unmap_feature_ = {LV2_URID__unmap, &URID_UNMAP};
        map_path_feature_ = {LV2_STATE__mapPath, &map_path_};
        make_path_feature_ = {LV2_STATE__makePath, &make_path_};
        free_path_feature_ = {LV2_STATE__freePath, &free_path_};
        static LV2_Feature bounded{LV2_BUF_SIZE__boundedBlockLength, nullptr};
        static LV2_Feature pow2{LV2_BUF_SIZE__powerOf2BlockLength, nullptr};
        static LV2_Feature fixed{LV2_BUF_SIZE__fixedBlockLength, nullptr};
        (void)pow2;
        (void)fixed;
        options_feature_ = {LV2_OPTIONS__options, options_.data()};
        schedule_feature_ = {LV2_WORKER__schedule, &schedule_};
        // Ends with a null, as the plug-in expects. Of the block length features only the bounded
        // one is offered, because `run` takes blocks of changing length.
        feature_list_ = {&map_feature_,  &unmap_feature_,     &options_feature_, &schedule_feature_,
                         &bounded,       &make_path_feature_, &map_path_feature_, &free_path_feature_,
                         nullptr};
        LilvNodes* req = lilv_plugin_get_required_features(p);
        LILV_FOREACH(nodes, it, req) {
            const char* uri = lilv_node_as_uri(lilv_nodes_get(req, it));
            bool have = false;
            for (const LV2_Feature* f : feature_list_)
                if (f && std::strcmp(f->URI, uri) == 0) have = true;
            // Neither calls for a feature struct here. Inputs and outputs always lie in separate
            // buffers, so a plug-in that cannot work in place is served already.
            if (std::strcmp(uri, LV2_CORE__isLive) == 0 || std::strcmp(uri, LV2_CORE__inPlaceBroken) == 0) have = true;
            if (!have) {
                // Put together before `req` is freed, since `uri` points into it.
                error = std::string("it needs a host feature the studio lacks (") + uri + ")";
                lilv_nodes_free(req);
                return false;
            }
        }
        lilv_nodes_free(req);
        (void)w;
        return true;
    }

    LV2_Atom_Sequence* sequence(std::size_t copy, std::uint32_t port) {
        // Null when the port has no atom buffer. The result is the very buffer the port is
        // connected to, so what is written there is what the plug-in reads.
        for (auto& [k, buf] : atoms_[copy])
            if (k == port) return reinterpret_cast<LV2_Atom_Sequence*>(buf.data());
        return nullptr;
    }

    void clear_sequence(std::vector<std::uint64_t>& buf) {
        auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(buf.data());
        // An empty sequence still has its body header, so its size is that of the header and not
        // 0. A unit of 0 means that times are in frames.
        seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
        seq->atom.type = seq_type_;
        seq->body.unit = 0;
        seq->body.pad = 0;
    }

    void connect(std::size_t c) {
        LilvInstance* in = instances_[c];
        auto& bufs = audio_[c];
        // Counted up in port order, the order in which `make` filled `audio_in_` and `audio_out_`,
        // so the buffers match those lists.
        std::size_t ai = 0, ao = 0;
        for (std::uint32_t k = 0; k < kinds_.size(); ++k) {
            switch (kinds_[k]) {
                case Kind::AudioIn: lilv_instance_connect_port(in, k, bufs[ai++].data()); break;
                case Kind::AudioOut: lilv_instance_connect_port(in, k, bufs[audio_in_.size() + ao++].data()); break;
                case Kind::ControlIn:
                case Kind::ControlOut: lilv_instance_connect_port(in, k, &values_per_[c][k]); break;
                case Kind::AtomIn:
                case Kind::AtomOut:
                    for (auto& [port, buf] : atoms_[c])
                        if (port == k) {
                            clear_sequence(buf);
                            lilv_instance_connect_port(in, k, buf.data());
                        }
                    break;
                case Kind::Cv: lilv_instance_connect_port(in, k, cv_.data()); break;
                // Only ports that may stay unconnected get here; `make` refused the plug-in for
                // others.
                case Kind::Other: lilv_instance_connect_port(in, k, nullptr); break;
            }
        }
    }

    // Belongs to the lilv world; used again by `open_editor`.
    const LilvPlugin* plugin_ = nullptr;
    double rate_ = 48000.0;
    Info info_;
    std::vector<Control> controls_;
    std::vector<Kind> kinds_;
    std::vector<std::string> symbols_;  // by port index
    // Copied into `values_per_` for each copy by `make`; later changes go there and not here.
    std::vector<float> values_;                     // defaults, by port
    std::vector<float> lo_, hi_;                    // declared ranges of control inputs, by port
    std::vector<bool> side_;                        // by audio input: a side-chain key
    std::vector<std::uint32_t> main_pos_;           // by audio input: its place among the main inputs
    std::uint32_t mains_ = 0;                       // main (not side-chain) audio inputs
    // Control ports are connected straight to these floats: writing one sets the control, and
    // outputs such as the latency are read from the same place.
    std::vector<std::vector<float>> values_per_;    // control values of each copy, by port
    std::vector<std::uint32_t> audio_in_, audio_out_;
    std::vector<std::vector<std::vector<float>>> audio_;  // per copy: inputs then outputs
    // Per copy, each atom port's index with its buffer of ATOM_CAPACITY bytes.
    std::vector<std::vector<std::pair<std::uint32_t, std::vector<std::uint64_t>>>> atoms_;
    std::vector<float> cv_;
    std::int64_t latency_port_ = -1;
    std::int64_t midi_port_ = -1;
    std::int64_t patch_port_ = -1, patch_out_ = -1;  // the atom ports that take and tell patch messages
    // The mark is a single bit, so the 29 bits below it are left for the hash.
    static constexpr std::uint32_t PATCH_ID = 1u << 29;
    static constexpr std::size_t MAX_PATCHES = 256;
    std::vector<std::unique_ptr<Patch>> patches_;
    // Of fixed size, so that a run allocates nothing.
    std::array<Outgoing, MAX_PATCHES> outgoing_{};
    std::atomic<bool> patches_pending_{false};
    LV2_Atom_Forge forge_{};
    LV2_URID patch_set_ = 0, patch_property_ = 0, patch_value_ = 0;
    // `send_patches` builds the new sequence here before it copies it over the port's buffer.
    std::vector<std::uint64_t> scratch_;
    std::vector<LilvInstance*> instances_;
    std::vector<bool> own_;    // per instance: made from the descriptor here, cleaned up here
    std::vector<void*> libs_;  // libraries opened here for those, closed last

    std::mutex folder_lock_;
    std::string folder_;

    LV2_URID midi_type_ = 0, chunk_type_ = 0, seq_type_ = 0;
    std::int32_t max_block_ = 0, min_block_ = 0, nominal_block_ = 0, seq_size_ = 0;
    float rate_f_ = 0.0f;
    std::vector<LV2_Options_Option> options_;
    LV2_Worker_Schedule schedule_{};
    LV2_State_Map_Path map_path_{};
    LV2_State_Make_Path make_path_{};
    LV2_State_Free_Path free_path_{};
    LV2_Feature map_feature_{}, unmap_feature_{}, options_feature_{}, schedule_feature_{}, map_path_feature_{},
        make_path_feature_{}, free_path_feature_{};
    std::vector<const LV2_Feature*> feature_list_;

    const LV2_Worker_Interface* worker_iface_ = nullptr;
    const LV2_State_Interface* state_iface_ = nullptr;
    // Each has one producer and one consumer. Requests go from the thread that runs the plug-in to
    // the worker, responses the other way.
    Queue requests_, responses_;
    std::array<std::uint8_t, Queue::SIZE> response_buf_{};
    // Released once per accepted request and once more by the destructor.
    std::counting_semaphore<1 << 20> wake_{0};
    std::atomic<bool> stop_{false};
    std::atomic<std::int32_t> in_work_{0};  // requests scheduled and not yet worked
    std::thread worker_;
};

// The folder name of the plug-in's bundle, for messages.
std::string bundle_name(const LilvPlugin* p) {
    std::string name = "its bundle";
    if (char* path = lilv_file_uri_parse(lilv_node_as_uri(lilv_plugin_get_bundle_uri(p)), nullptr)) {
        std::filesystem::path b(path);
        // A bundle's path ends in a slash and so has no last name: "/x/foo.lv2/" has to become
        // "/x/foo.lv2" before "foo.lv2" can be taken from it.
        if (!b.has_filename()) b = b.parent_path();
        if (!b.filename().empty()) name = b.filename().string();
        lilv_free(path);
    }
    return name;
}

// Opens the plug-in's library for good, or says why it cannot be used: the
// file is missing, does not load, or holds no such plug-in.
bool open_library(const LilvPlugin* p, const std::string& uri, std::string& error) {
    const LilvNode* lib = lilv_plugin_get_library_uri(p);
    // Covers a description without a library as well as one whose URI is not a local file.
    char* path = lib ? lilv_file_uri_parse(lilv_node_as_uri(lib), nullptr) : nullptr;
    if (!path) {
        error = "its description in " + bundle_name(p) + " names no library";
        return false;
    }
    const std::string file = path;
    // The path is copied above and given back at once, so the returns below have nothing to free.
    lilv_free(path);
    const std::string shown = std::filesystem::path(file).filename().string();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        error = "its library " + shown + " is missing from " + bundle_name(p);
        return false;
    }
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NODELETE);
    if (!handle) {
        error = "its library " + shown + " does not load here: it is damaged, built for another system, or "
                "needs a library that is not installed";
        return false;
    }
    using Entry = const LV2_Descriptor* (*)(std::uint32_t);
    auto entry = reinterpret_cast<Entry>(dlsym(handle, "lv2_descriptor"));
    bool there = false;
    // The limit ends the search in a library whose list has no closing null.
    for (std::uint32_t k = 0; entry && k < 100000; ++k) {
        const LV2_Descriptor* d = entry(k);
        if (!d) break;
        if (d->URI && uri == d->URI) there = true;
    }
    // Such a library lists its plug-ins through another entry point, so that it holds this one is
    // not checked here.
    if (!entry) there = dlsym(handle, "lv2_lib_descriptor") != nullptr;  // listed another way: lilv decides
    dlclose(handle);  // the library stays: it was opened not to be unloaded
    if (!there) {
        error = "its library " + shown + " does not hold it";
        return false;
    }
    return true;
}

}  // namespace

// `Instance::create` takes this after the world's lock. Code that holds it must therefore not call
// `scan` or `create`: each side could end up waiting for the other.
std::mutex& instantiation_lock() {
    static std::mutex m;
    return m;
}

// Changes nothing when the user has chosen a Qt platform or when there is a display of either
// kind. Called when the world is made, ahead of the first plug-in.
void prepare_environment() {
    // Plug-ins built on Qt abort without a display unless told to draw off screen.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
}

std::vector<Info> scan() {
    World& w = world();
    // The first call to `world` loads each installed bundle, which can take a while; later ones
    // only copy the list. The copy is made under the lock and belongs to the caller.
    std::lock_guard g(w.lock);
    return w.found;
}

std::optional<std::string> confined_path(const std::string& folder, const std::string& relative) {
    namespace fs = std::filesystem;
    if (folder.empty() || relative.empty() || relative[0] == '/') return std::nullopt;
    // Judged after normalising: "a/../b" becomes "b" and is taken, "a/../../b" becomes "../b" and
    // is refused, and "a/.." becomes "." and names the folder itself, which is refused too.
    const fs::path rel = fs::path(relative).lexically_normal();
    if (rel.empty() || rel.is_absolute()) return std::nullopt;
    for (const auto& part : rel)
        if (part == "..") return std::nullopt;
    if (rel == ".") return std::nullopt;
    // The path is only put together; whether something exists there is left to the caller.
    return (fs::path(folder) / rel).string();
}

std::unique_ptr<Instance> Instance::create(const std::string& uri, double sample_rate, const std::string& folder,
                                           std::string& error) {
    World& w = world();
    // Both locks are held until the plug-in is made, so two instances are not started at the same
    // time through here.
    std::lock_guard g(w.lock);
    std::lock_guard made(instantiation_lock());
    const LilvPlugin* p = w.plugin(uri);
    if (!p) {
        error = "it is not installed";
        return nullptr;
    }
    // Checked before the library is opened, so that a broken description is reported as such and
    // not as a failure to start.
    if (!lilv_plugin_verify(p)) {
        error = "its description in " + bundle_name(p) + " is incomplete or damaged";
        return nullptr;
    }
    // A plug-in's library stays loaded for the rest of the run once used:
    // many keep state in their statics (toolkits among them) that does not
    // survive being unloaded and loaded again.
    if (!open_library(p, uri, error)) return nullptr;
    auto inst = std::make_unique<Lv2Instance>();
    if (!inst->make(w, p, sample_rate, folder, error)) return nullptr;
    return inst;
}

}  // namespace platform::plugins
