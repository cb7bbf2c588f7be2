/*
 * Gives the model its JSON form and its behaviour: peaks and readiness of audio, lookups by id,
 * comparison, parsing, and moving content when the tempo changes. The describe templates list the
 * members of a record once, and the json_write and json_read functions near them use that list in
 * both directions. Clip and Project also list their members by hand in their comparisons, so a new
 * member has to be added in both places. Retiming works from an older copy of the project and
 * writes the results into this one.
 */
#include "model/model.hpp"

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "arrange/stretch.hpp"
#include "automation/autorec_json.hpp"
#include "instruments/plyra/inst.hpp"
#include "json/codec.hpp"

// ================================================================ records

template <>
struct json::EnumNames<model::ClickSound> {
    static constexpr const char* name = "ClickSound";
    static constexpr std::array<const char*, 5> values{"Beep", "Wood", "Rim", "Hat", "Cowbell"};
};
template <>
struct json::VariantName<model::Dest> {
    static constexpr const char* name = "Dest";
};
template <>
struct json::VariantName<model::Node> {
    static constexpr const char* name = "Node";
};

namespace model {

const std::array<Colour, 11> track_palette{{
    {0xE2, 0x52, 0x40},
    {0xEC, 0x84, 0x34},
    {0xE6, 0xBE, 0x3C},
    {0x9E, 0xC4, 0x46},
    {0x54, 0xB8, 0x68},
    {0x38, 0xB6, 0xA6},
    {0x40, 0xA0, 0xDE},
    {0x56, 0x70, 0xE4},
    {0x8C, 0x60, 0xE0},
    {0xC4, 0x58, 0xD2},
    {0xE2, 0x54, 0x96},
}};

// Removing const in the constraint lets one description accept a const record for writing and a
// mutable one for reading. The same pattern repeats for the records below.
template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, HwOut>
void describe(V& v, S& s) {
    v.req("ch", s.ch);
    v.req("stereo", s.stereo);
}

template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, SendSlot>
void describe(V& v, S& s) {
    v.req("bus", s.bus);
    v.req("level_db", s.level_db);
    v.req("pre_fader", s.pre_fader);
    v.req("on", s.on);
    v.def("hw", s.hw, std::optional<HwOut>{});
}

// Records also have an array form in which a member is known by its place, so the order of these
// calls is part of the format.
template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, Channel>
void describe(V& v, S& s) {
    v.req("volume_db", s.volume_db);
    v.req("pan", s.pan);
    v.req("width", s.width);
    v.req("mute", s.mute);
    v.req("solo", s.solo);
    v.req("phase_invert", s.phase_invert);
    v.req("output", s.output);
    v.req("sends", s.sends);
    v.req("eq", s.eq);
    v.req("comp", s.comp);
    v.def("inserts", s.inserts, std::vector<insert::Insert>{});
    v.def("comp_first", s.comp_first, false);
    v.def("dyn_post", s.dyn_post, false);
}

template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, ClickTrack>
void describe(V& v, S& s) {
    v.def("volume_db", s.volume_db, 0.0f);
    v.def("pan", s.pan, 0.0f);
    v.def("sound", s.sound, ClickSound::Beep);
    v.def("accent", s.accent, true);
    v.def("record_only", s.record_only, false);
}

template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, EnvPt>
void describe(V& v, S& s) {
    v.req("t", s.t);
    v.req("db", s.db);
}

template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, CcPt>
void describe(V& v, S& s) {
    v.req("t", s.t);
    v.req("ctl", s.ctl);
    v.req("v", s.v);
}

// freeze_print hashes clips through this description, so changing a name, the order or a default
// here also changes the fingerprints of tracks that are already frozen.
template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, Clip>
void describe(V& v, S& s) {
    v.req("id", s.id);
    v.req("source", s.source);
    v.req("name", s.name);
    v.req("start", s.start);
    v.req("offset", s.offset);
    v.req("len", s.len);
    v.req("gain_db", s.gain_db);
    v.req("fade_in", s.fade_in);
    v.req("fade_out", s.fade_out);
    v.req("muted", s.muted);
    // Optional, yet its place in the array form must be filled.
    v.req("color", s.color);
    v.def("notes", s.notes, NoteList{});
    v.def("takes", s.takes, std::vector<takes::Take>{});
    v.def("comp", s.comp, std::vector<takes::CompSeg>{});
    v.def("xfade", s.xfade, std::int64_t{0});
    v.def("env", s.env, std::vector<EnvPt>{});
    v.def("cc", s.cc, std::vector<CcPt>{});
    v.def("warp", s.warp, std::optional<warp::Warp>{});
    v.skip("stretch", s.stretch, std::optional<double>{});
    v.skip("sliced", s.sliced, false);
}

template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, Folder>
void describe(V& v, S& s) {
    v.req("open", s.open);
    v.req("bus", s.bus);
    v.def("stack", s.stack, false);
}

template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, MidiIn>
void describe(V& v, S& s) {
    v.req("port", s.port);
    v.req("channel", s.channel);
}

template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, Freeze>
void describe(V& v, S& s) {
    v.req("source", s.source);
    v.req("print", s.print);
    v.def("stale", s.stale, false);
}

template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, Track>
void describe(V& v, S& s) {
    v.req("id", s.id);
    v.req("name", s.name);
    v.req("color", s.color);
    v.req("height", s.height);
    v.req("clips", s.clips);
    v.req("ch", s.ch);
    v.def("instrument", s.instrument, std::optional<instrument::Instrument>{});
    v.def("arm", s.arm, false);
    v.def("listen", s.listen, false);
    v.def("input", s.input, std::uint8_t{0});
    v.def("stereo_in", s.stereo_in, false);
    v.def("group", s.group, std::optional<std::uint64_t>{});
    // The member carries an underscore because auto is a C++ keyword; the document uses the plain
    // word.
    v.def("auto", s.auto_, std::vector<automation::Lane>{});
    v.skip("icon", s.icon, std::optional<trackicon::TrackIcon>{});
    v.def("auto_mode", s.auto_mode, autorec::Mode::Read);
    v.def("auto_open", s.auto_open, false);
    v.def("folder", s.folder, std::optional<Folder>{});
    v.def("parent", s.parent, std::optional<std::uint64_t>{});
    v.def("midi_in", s.midi_in, MidiIn{});
    v.def("midi_fx", s.midi_fx, std::vector<MidiFxEntry>{});
    v.def("freeze", s.freeze, std::optional<Freeze>{});
    v.def("automates", s.automates, std::optional<Node>{});
}

template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, Bus>
void describe(V& v, S& s) {
    v.req("id", s.id);
    v.req("name", s.name);
    v.req("color", s.color);
    v.req("ch", s.ch);
}

// The last four members carry defaults of their own: solo, pan and automation count as linked when
// absent, while arm does not.
template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, Group>
void describe(V& v, S& s) {
    v.req("id", s.id);
    v.req("name", s.name);
    v.req("color", s.color);
    v.req("edit", s.edit);
    v.req("volume", s.volume);
    v.req("mute_solo", s.mute_solo);
    v.def("solo", s.solo, true);
    v.def("pan", s.pan, true);
    v.def("automation", s.automation, true);
    v.def("arm", s.arm, false);
}

}  // namespace model

namespace model {

template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, Source>
void describe(V& v, S& s) {
    // The path is described through a wrapper around s.path rather than as a plain string, and the
    // wrapper needs a name of its own to be passed like the other members.
    auto path = json::path_field(s.path);
    v.req("id", s.id);
    v.req("path", path);
    v.req("name", s.name);
    v.skip("bpm", s.bpm, std::optional<double>{});
}

// Decoded and stretched audio are not described, so a parsed project comes without them and
// clip_audio finds nothing until they are filled in.
template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, Project>
void describe(V& v, S& s) {
    v.req("version", s.version);
    v.req("name", s.name);
    v.req("sample_rate", s.sample_rate);
    v.req("bpm", s.bpm);
    v.req("beats_per_bar", s.beats_per_bar);
    v.skip("tempo_map", s.tempo_map, std::vector<tempo::TempoPoint>{});
    v.req("tracks", s.tracks);
    v.req("buses", s.buses);
    v.req("master", s.master);
    v.req("loop_on", s.loop_on);
    v.req("loop_start", s.loop_start);
    v.req("loop_end", s.loop_end);
    v.req("metronome", s.metronome);
    v.def("click", s.click, ClickTrack{});
    v.req("sources", s.sources);
    v.def("groups", s.groups, std::vector<Group>{});
    v.req("next_id", s.next_id);
    v.def("delay_comp", s.delay_comp, true);
    v.def("live", s.live, live::LiveSet{});
}

// Dest and Node are variants and go through the codec; the records below go through their describe
// templates, which are instantiated here.
void json_write(json::Out& o, const Dest& v) { json::Codec<Dest>::write(o, v); }
void json_read(json::In& in, Dest& v) { json::Codec<Dest>::read(in, v); }
void json_write(json::Out& o, const Node& v) { json::Codec<Node>::write(o, v); }
void json_read(json::In& in, Node& v) { json::Codec<Node>::read(in, v); }
void json_write(json::Out& o, const Channel& v) { json::write_record(o, v); }
void json_read(json::In& in, Channel& v) { json::read_record(in, v); }
void json_write(json::Out& o, const Clip& v) { json::write_record(o, v); }
void json_read(json::In& in, Clip& v) { json::read_record(in, v); }
void json_write(json::Out& o, const Track& v) { json::write_record(o, v); }
void json_read(json::In& in, Track& v) { json::read_record(in, v); }
void json_write(json::Out& o, const Project& v) { json::write_record(o, v); }
void json_read(json::In& in, Project& v) { json::read_record(in, v); }

// ================================================================ behaviour

Channel Channel::defaults() {
    Channel c;
    c.eq = eq::Eq::defaults();
    c.comp = comp::Comp::defaults();
    return c;
}

bool Clip::operator==(const Clip& o) const {
    auto same_notes = [](const NoteList& a, const NoteList& b) {
        // The same shared list is equal without looking at its notes. Otherwise the contents
        // decide, but a null list differs from an empty one.
        if (a == b) return true;
        if (!a || !b) return false;
        return *a == *b;
    };
    return id == o.id && source == o.source && name == o.name && start == o.start && offset == o.offset &&
           len == o.len && gain_db == o.gain_db && fade_in == o.fade_in && fade_out == o.fade_out &&
           muted == o.muted && color == o.color && same_notes(notes, o.notes) && takes == o.takes &&
           comp == o.comp && xfade == o.xfade && env == o.env && cc == o.cc && warp == o.warp &&
           stretch == o.stretch && sliced == o.sliced;
}

// The fade-in has priority and the fade-out gets what remains: with length 100, fades of 80 and 50
// become 80 and 20. A negative length counts as 0 and clears both.
void Clip::clamp_fades() {
    const std::int64_t l = std::max<std::int64_t>(len, 0);
    fade_in = std::clamp<std::int64_t>(fade_in, 0, l);
    fade_out = std::clamp<std::int64_t>(fade_out, 0, l - fade_in);
}

namespace {
// The frames of decoded audio as the sample players read them: channel 0 on
// the left, channel 1 (or channel 0 again for mono) on the right, as many
// frames as both hold.
sampler::Sample player_frames(const Audio& a) {
    // The sample borrows pointers into the audio's channels, so the audio must outlive it and its
    // channels must not be resized meanwhile.
    sampler::Sample s;
    if (a.channels.empty() || a.channels.front().empty()) return s;
    const auto& l = a.channels.front();
    const auto& r = a.channels.size() > 1 ? a.channels[1] : l;
    s.left = l.data();
    s.right = r.empty() ? l.data() : r.data();
    s.n = r.empty() ? l.size() : std::min(l.size(), r.size());
    return s;
}
// Registers the reader during static initialisation; the comma expression exists only to give the
// call a value to store.
[[maybe_unused]] const bool player_frames_set = (sampler::set_audio_reader(&player_frames), true);
}  // namespace

namespace {

// Widens [lo, hi] to the samples of one block. A NaN compares false and is
// passed over. Four lanes at a time where the processor has them: a lane's
// maximum `x > hi ? x : hi` is the same choice made four times, and the
// lanes hold no NaN, so the result is that of the plain loop bit for bit.
void block_peak(const float* x, std::size_t n, float& lo, float& hi) {
    std::size_t i = 0;
#if defined(__SSE2__)
    if (n >= 4) {
        // The lanes start from the range so far, so the result widens it and does not replace it.
        __m128 vlo = _mm_set1_ps(lo), vhi = _mm_set1_ps(hi);
        for (; i + 4 <= n; i += 4) {
            const __m128 v = _mm_loadu_ps(x + i);
            // The operand order matters: these instructions return the second operand when either
            // is NaN, so the running value must come second to survive a NaN sample.
            vhi = _mm_max_ps(v, vhi);
            vlo = _mm_min_ps(v, vlo);
        }
        alignas(16) float l[4], h[4];
        _mm_store_ps(l, vlo);
        _mm_store_ps(h, vhi);
        for (int k = 0; k < 4; ++k) {
            if (h[k] > hi) hi = h[k];
            if (l[k] < lo) lo = l[k];
        }
    }
#endif
    // Takes what is left after the groups of four: of 10 samples, the last 2. Without SSE2 it
    // takes all of them.
    for (; i < n; ++i) {
        if (x[i] > hi) hi = x[i];
        if (x[i] < lo) lo = x[i];
    }
}

// The peaks of every 256 frames over all lanes: `widen(c, from, to, lo, hi)`
// widens [lo, hi] to lane c's frames [from, to).
template <class Widen>
void add_peaks(Audio& a, std::size_t n, std::size_t lanes, Widen widen) {
    // Rounds up so that a short last block has its place: 600 frames give 3 blocks, of 256, 256
    // and 88 frames.
    a.peaks.reserve((n + 255) / 256);
    for (std::size_t b = 0; b < n; b += 256) {
        const std::size_t e = std::min(b + 256, n);
        // Starting at 0 means the range always includes silence: a block whose samples run from
        // 0.2 to 0.5 is stored as 0 to 0.5.
        float lo = 0.0f, hi = 0.0f;
        for (std::size_t c = 0; c < lanes; ++c) widen(c, b, e, lo, hi);
        a.peaks.emplace_back(lo, hi);
    }
}

}  // namespace

Audio Audio::make(std::string name, std::vector<std::vector<float>> channels) {
    Audio a;
    a.name = std::move(name);
    const std::size_t n = channels.empty() ? 0 : channels.front().size();
    // The first channel sets the length; longer channels are cut to it and shorter ones are filled
    // with zeros, so the peak pass can read the same range from all of them.
    for (auto& c : channels) c.resize(n, 0.0f);
    a.channels = std::move(channels);
    // The channels must already have been moved into the audio, because the callback reads them
    // from there.
    add_peaks(a, n, a.channels.size(), [&](std::size_t c, std::size_t b, std::size_t e, float& lo, float& hi) {
        block_peak(a.channels[c].data() + b, e - b, lo, hi);
    });
    return a;
}

// The chunk count is rounded up to cover a partial last chunk. The extra word means there is at
// least one even for zero frames, and the bits start cleared, so no chunk is ready at first.
Resident::Resident(std::size_t frames)
    : chunks_(frames / CHUNK + (frames % CHUNK != 0)),
      bits_(std::make_unique<std::atomic<std::uint64_t>[]>(chunks_ / 64 + 1)) {}

bool Resident::ready(std::size_t from, std::size_t to) const {
    // An empty range needs no data and is ready wherever it lies, even past the end.
    if (from >= to) return true;
    // The last chunk is found from to - 1, because to itself is not read; a range ending exactly
    // on a chunk boundary does not wait for the next chunk.
    const std::size_t a = from / CHUNK, b = (to - 1) / CHUNK;
    if (b >= chunks_) return false;
    for (std::size_t w = a / 64; w <= b / 64; ++w) {
        // Only the first and last words are partly used. Chunks 70 to 130 need bits 6 to 63 of
        // word 1 and bits 0 to 2 of word 2.
        const std::size_t lo = w == a / 64 ? a % 64 : 0, hi = w == b / 64 ? b % 64 : 63;
        // Builds ones from bit lo to bit hi: for 2 and 4 it is binary 11111 without 11, giving
        // 11100. Bit 63 is handled apart because a shift by 64 is undefined.
        const std::uint64_t want = (hi == 63 ? ~std::uint64_t{0} : (std::uint64_t{1} << (hi + 1)) - 1) &
                                   ~((std::uint64_t{1} << lo) - 1);
        if ((bits_[w].load(std::memory_order_seq_cst) & want) != want) return false;
    }
    return true;
}

// Changes one bit atomically, so marks made at the same time for other chunks in the same word are
// not lost. A chunk number past the end is ignored.
void Resident::mark(std::size_t k, bool ready) {
    if (k >= chunks_) return;
    const std::uint64_t bit = std::uint64_t{1} << (k % 64);
    if (ready)
        bits_[k / 64].fetch_or(bit, std::memory_order_seq_cst);
    else
        bits_[k / 64].fetch_and(~bit, std::memory_order_seq_cst);
}

Audio Audio::in_place(std::string name, std::shared_ptr<const Pcm> pcm) {
    Audio a;
    a.name = std::move(name);
    a.pcm = std::move(pcm);
    // Matches the block size of add_peaks, which never asks for more than 256 frames at once;
    // raising that size means raising this one.
    float block[256];
    add_peaks(a, a.frames(), a.lanes(), [&](std::size_t c, std::size_t b, std::size_t e, float& lo, float& hi) {
        for (std::size_t i = b; i < e; ++i) block[i - b] = a.at(c, i);
        block_peak(block, e - b, lo, hi);
    });
    return a;
}

std::vector<std::vector<float>> Audio::lists(std::size_t from, std::size_t to) const {
    const std::size_t n = frames();
    // The end is limited first and the start then to the end, so a range that is reversed or past
    // the audio gives empty lists. With 100 frames, 150 to 300 becomes 100 to 100.
    to = std::min(to, n);
    from = std::min(from, to);
    std::vector<std::vector<float>> out(lanes());
    for (std::size_t c = 0; c < out.size(); ++c) {
        if (!pcm) {
            out[c].assign(channels[c].begin() + std::ptrdiff_t(from), channels[c].begin() + std::ptrdiff_t(to));
            continue;
        }
        out[c].resize(to - from);
        for (std::size_t i = from; i < to; ++i) out[c][i - from] = at(c, i);
    }
    return out;
}

// Returns the same reference when it is null or already holds sample lists, so the result may be
// shared with the caller's audio. The peaks are copied because the samples they describe are the
// same.
AudioRef with_lists(const AudioRef& audio) {
    if (!audio || !audio->pcm) return audio;
    auto out = std::make_shared<Audio>();
    out->name = audio->name;
    out->channels = audio->lists(0, audio->frames());
    out->peaks = audio->peaks;
    return out;
}

// The points must be sorted by time. Before the first and after the last the end values hold, and
// between them the level runs straight in decibels: from 0 dB at 0 to -6 dB at 100, frame 50 gives
// -3 dB.
float env_db(const std::vector<EnvPt>& points, std::int64_t t) {
    if (points.empty()) return 0.0f;
    if (t <= points.front().t) return points.front().db;
    if (t >= points.back().t) return points.back().db;
    // last point a with a.t <= t
    auto it = std::upper_bound(points.begin(), points.end(), t,
                               [](std::int64_t x, const EnvPt& p) { return x < p.t; });
    // The early returns leave t strictly between the first and last times, so both it - 1 and it
    // are valid points.
    const EnvPt& a = *(it - 1);
    const EnvPt& b = *it;
    std::int64_t d = b.t - a.t;
    if (d < 2) d = 1;
    return a.db + (b.db - a.db) * static_cast<float>(t - a.t) / static_cast<float>(d);
}

Project Project::make(std::uint32_t sample_rate) {
    Project p;
    p.version = 1;
    p.name = "Untitled";
    p.sample_rate = sample_rate;
    p.bpm = 120.0;
    p.beats_per_bar = 4;
    p.master = Channel::defaults();
    p.click = ClickTrack{};
    p.metronome = false;
    p.loop_on = false;
    p.delay_comp = true;
    p.live = live::LiveSet{};
    p.next_id = 1;
    p.loop_start = 0;
    // Repeats the tempo and beats per bar set above as plain numbers, so they must change
    // together. At 48000 Hz a bar is 96000 frames and the four-bar loop ends at 384000.
    const double bar = static_cast<double>(sample_rate) * 60.0 / 120.0 * 4.0;
    p.loop_end = 4 * static_cast<std::int64_t>(std::round(bar));
    for (int i = 0; i < 4; ++i) p.add_track();
    return p;
}

// Keeps the settings of make but drops its four tracks, and sets next_id back to 1 so that ids
// start afresh.
Project Project::empty(std::uint32_t sample_rate) {
    Project p = make(sample_rate);
    p.tracks.clear();
    p.next_id = 1;
    return p;
}

// Prefers the stretched version, but falls back to the plain decoded audio while that is not
// there. The result is null when neither is found, so callers must check it.
AudioRef Project::clip_audio(const Clip& clip) const {
    if (auto key = stretch::key(*this, clip)) {
        auto it = stretched_audio.find(*key);
        if (it != stretched_audio.end()) return it->second;
    }
    auto it = decoded_audio.find(clip.source);
    if (it != decoded_audio.end()) return it->second;
    return nullptr;
}

// Searches in order and returns the first match. The pointer leads into the vector, so adding or
// removing elements can invalidate it.
template <class T, class L>
static T* find_by_id(L& list, std::uint64_t id) {
    for (auto& x : list)
        if (x.id == id) return &x;
    return nullptr;
}

Track* Project::track(std::uint64_t id) { return find_by_id<Track>(tracks, id); }
const Track* Project::track(std::uint64_t id) const { return find_by_id<const Track>(tracks, id); }
Bus* Project::bus(std::uint64_t id) { return find_by_id<Bus>(buses, id); }
const Bus* Project::bus(std::uint64_t id) const { return find_by_id<const Bus>(buses, id); }
Source* Project::source(std::uint64_t id) { return find_by_id<Source>(sources, id); }
const Source* Project::source(std::uint64_t id) const { return find_by_id<const Source>(sources, id); }
Group* Project::group(std::uint64_t id) { return find_by_id<Group>(groups, id); }

int Project::track_index(std::uint64_t id) const {
    for (std::size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].id == id) return static_cast<int>(i);
    return -1;
}

int Project::bus_index(std::uint64_t id) const {
    for (std::size_t i = 0; i < buses.size(); ++i)
        if (buses[i].id == id) return static_cast<int>(i);
    return -1;
}

// A track that automates nothing else uses its own channel. A named track or bus that no longer
// exists gives null, and any remaining kind of node means the master.
const Channel* Project::automated_channel(const Track& t) const {
    if (!t.automates) return &t.ch;
    if (const auto* nt = std::get_if<NodeTrack>(&*t.automates)) {
        const Track* other = track(nt->value);
        return other ? &other->ch : nullptr;
    }
    if (const auto* nb = std::get_if<NodeBus>(&*t.automates)) {
        const Bus* b = bus(nb->value);
        return b ? &b->ch : nullptr;
    }
    return &master;
}

Channel* Project::automated_channel(const Track& t) {
    // Casting const away is allowed here because this overload is only reached on a project that
    // is not const.
    return const_cast<Channel*>(static_cast<const Project&>(*this).automated_channel(t));
}

// Compares document content only; audio held in memory is left out, so decoding a source does not
// make two projects differ.
bool Project::same_document(const Project& o) const {
    return version == o.version && name == o.name && sample_rate == o.sample_rate && bpm == o.bpm &&
           beats_per_bar == o.beats_per_bar && tempo_map == o.tempo_map && tracks == o.tracks &&
           buses == o.buses && master == o.master && loop_on == o.loop_on && loop_start == o.loop_start &&
           loop_end == o.loop_end && metronome == o.metronome && click == o.click && sources == o.sources &&
           groups == o.groups && next_id == o.next_id && delay_comp == o.delay_comp && live == o.live;
}

// ================================================================ the file

bool write_project_json_pretty(const Project& p, std::string& out, std::string* error) {
    return json::write_document(out, p, true, error);
}
// The fingerprints hash this compact text, so its layout matters beyond saving; the pretty form
// would hash differently.
bool write_project_json(const Project& p, std::string& out, std::string* error) {
    return json::write_document(out, p, false, error);
}
bool write_clip_list(std::string& out, const std::vector<Clip>& clips, std::string* error) {
    return json::write_document(out, clips, false, error);
}
bool write_midi_fx_list(std::string& out, const std::vector<MidiFxEntry>& chain, std::string* error) {
    return json::write_document(out, chain, false, error);
}
bool write_insert_list(std::string& out, const std::vector<insert::Insert>& inserts, std::string* error) {
    return json::write_document(out, inserts, false, error);
}

ParseResult parse_project(std::string_view text) {
    ParseResult r;
    // Reads into a local project, so after an error the result carries only the message and no
    // half-read document.
    Project p;
    std::string err = json::read_document(text, p);
    if (!err.empty()) {
        r.error = std::move(err);
        return r;
    }
    r.project = std::move(p);
    return r;
}

}  // namespace model

// ================================================================ retiming

namespace model {

tempo::Map Project::tempo_view() const {
    tempo::Map m;
    m.points = tempo_map;
    m.rate = static_cast<double>(sample_rate);
    m.bpm = bpm;
    return m;
}

double Project::beat_at(std::int64_t frame) const { return tempo_view().beat_at(static_cast<double>(frame)); }

// Rounds to a whole frame, so going from a frame to a beat and back relies on this rounding to
// land on a frame again.
std::int64_t Project::at_beat(double beat) const { return tempo::round_frame(tempo_view().time_at(beat)); }

namespace {

// The order of the values must match the members of ClipTimes, since they are filled by position.
tempo::ClipTimes times_of(const Clip& c) { return {c.start, c.offset, c.len, c.fade_in, c.fade_out}; }

void set_times(Clip& c, const tempo::ClipTimes& t) {
    c.start = t.start;
    c.offset = t.offset;
    c.len = t.len;
    c.fade_in = t.fade_in;
    c.fade_out = t.fade_out;
}

const Clip* find_clip(const Track& t, std::uint64_t id) {
    for (const auto& c : t.clips)
        if (c.id == id) return &c;
    return nullptr;
}

}  // namespace

// Call it after the new tempo has been set on this project, with old holding the state before.
// Times are computed from old and not from the current ones, so repeating the call with the same
// old does not add up rounding errors. A tempo that is zero, negative or NaN on either side leaves
// everything as it was.
void Project::retime_from(const Project& old) {
    if (!(old.bpm > 0) || !(bpm > 0)) return;
    // The new view reads a copy of the tempo map taken now.
    const std::vector<tempo::TempoPoint> new_points = tempo_map;
    tempo::Retime rt;
    rt.from = old.tempo_view();
    rt.to.points = new_points;
    rt.to.rate = static_cast<double>(sample_rate);
    rt.to.bpm = bpm;
    if (!rt.usable()) return;

    for (auto& track : tracks) {
        // Tracks are matched by id; one that is not in old has no earlier times to work from and
        // is skipped whole, clips and automation alike.
        const Track* ot = old.track(track.id);
        if (!ot) continue;
        std::vector<tempo::Fitting> fit(track.clips.size());
        for (std::size_t i = 0; i < track.clips.size(); ++i) {
            Clip& c = track.clips[i];
            const Clip* oc = find_clip(*ot, c.id);
            fit[i].plain = !c.notes && !c.warp && !c.stretch;
            // A clip that old does not know keeps its times, yet it still enters the list so that
            // overlap trimming takes it into account.
            if (!oc) {
                fit[i].now = times_of(c);
                continue;
            }
            // Starts from the old clip, so its other members also come from old and replace
            // whatever the current clip held.
            Clip n = *oc;
            const tempo::ClipTimes ot_times = times_of(*oc);
            // The order of the tests decides for clips with several of these: warp comes before
            // stretch, and stretch before notes. A warped clip also gets a new warp tempo along
            // with its times.
            if (oc->warp) {
                const auto w = rt.warped(ot_times, oc->warp->tempo);
                set_times(n, w.times);
                n.warp->tempo = w.tempo;
            } else if (oc->stretch) {
                set_times(n, rt.kept_on_beats(ot_times));
            } else if (oc->notes) {
                set_times(n, rt.kept_on_beats(ot_times));
                // Note and controller times count from the content's start, so they can only be
                // converted with the old project frame of that start.
                const std::int64_t origin = oc->start - oc->offset;
                // The note list is shared and read-only, so a new one is built and other holders
                // of the old list keep their notes.
                auto notes = std::make_shared<std::vector<midi::Note>>();
                notes->reserve(oc->notes->size());
                for (const auto& note : *oc->notes) {
                    const auto nt = rt.note(origin, {note.start, note.len});
                    notes->push_back({note.pitch, note.vel, nt.start, nt.len});
                }
                n.notes = std::move(notes);
                for (auto& cc : n.cc) cc.t = rt.relative(origin, cc.t);
            } else {
                set_times(n, rt.moved(ot_times));
            }
            fit[i].plain = !n.notes && !n.warp && !n.stretch;
            // Taken before n is moved into the track.
            fit[i].now = times_of(n);
            fit[i].old = ot_times;
            c = std::move(n);
        }
        // Runs once all clips of the track have their new times, because it needs to see
        // neighbours together. Only length and fade-out are taken back, so starts and offsets stay
        // as computed above.
        tempo::trim_overlaps(fit);
        for (std::size_t i = 0; i < track.clips.size(); ++i) {
            track.clips[i].len = fit[i].now.len;
            track.clips[i].fade_out = fit[i].now.fade_out;
        }

        for (auto& lane : track.auto_) {
            const automation::Lane* ol = nullptr;
            for (const auto& l : ot->auto_)
                if (l.id == lane.id) ol = &l;
            if (!ol) continue;
            // Points are paired by position in the lane. Where the counts differ only the common
            // part is converted, and points beyond it keep their times.
            const std::size_t np = std::min(lane.points.size(), ol->points.size());
            for (std::size_t i = 0; i < np; ++i) lane.points[i].t = rt.at(ol->points[i].t);
            const std::size_t nq = std::min(lane.patterns.size(), ol->patterns.size());
            for (std::size_t i = 0; i < nq; ++i) {
                lane.patterns[i].start = rt.at(ol->patterns[i].start);
                // The length is converted together with the old start, since the same number of
                // frames can span a different number of beats elsewhere in the tempo map.
                lane.patterns[i].len = rt.length(ol->patterns[i].start, ol->patterns[i].len);
            }
        }
    }
    // The loop is converted from its old frames as well, so it follows the music and not the
    // clock.
    loop_start = rt.at(old.loop_start);
    loop_end = rt.at(old.loop_end);
}

}  // namespace model
