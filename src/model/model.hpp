// The project document: tracks, clips, channels, buses, groups, sources,
// the tempo map, the metronome and the live set.
//
// Records hold their children by value. Note lists, warp frame lists and
// decoded audio are shared, immutable values: copies of the project point at
// the same ones, and a change builds a new value.
//
// The project is built, edited, read and written on the GUI thread (and the
// threads that load and autosave documents), and allocates there. The render
// plan holds a copy that the audio thread only reads: the shared, immutable
// notes and decoded audio are never changed in place, and reading them
// allocates, locks and blocks on nothing.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "arrange/trackicon.hpp"
#include "arrange/warp.hpp"
#include "automation/automation.hpp"
#include "automation/autorec.hpp"
#include "base/midi.hpp"
#include "fx/dynamics/comp.hpp"
#include "fx/eq/eq.hpp"
#include "fx/insert.hpp"
#include "instruments/common/instrument.hpp"
#include "midifx/midifx.hpp"
#include "model/catalogue.hpp"
#include "base/sat.hpp"
#include "model/takes.hpp"
#include "base/tempo.hpp"
#include "remote/live.hpp"

namespace json {
class Out;
class In;
}  // namespace json

namespace model {

using Colour = std::array<std::uint8_t, 3>;

// The eleven colours new tracks cycle through.
extern const std::array<Colour, 11> track_palette;

// Where a channel's output goes.
struct DestMaster {
    static constexpr const char* tag = "Master";
    static constexpr bool unit = true;
    bool operator==(const DestMaster&) const = default;
};
struct DestBus {
    static constexpr const char* tag = "Bus";
    static constexpr bool newtype = true;
    std::uint64_t value = 0;
    bool operator==(const DestBus&) const = default;
};
using Dest = std::variant<DestMaster, DestBus>;

// A mix node: a track, a bus or the master.
struct NodeTrack {
    static constexpr const char* tag = "Track";
    static constexpr bool newtype = true;
    std::uint64_t value = 0;
    bool operator==(const NodeTrack&) const = default;
};
struct NodeBus {
    static constexpr const char* tag = "Bus";
    static constexpr bool newtype = true;
    std::uint64_t value = 0;
    bool operator==(const NodeBus&) const = default;
};
struct NodeMaster {
    static constexpr const char* tag = "Master";
    static constexpr bool unit = true;
    bool operator==(const NodeMaster&) const = default;
};
using Node = std::variant<NodeTrack, NodeBus, NodeMaster>;

struct HwOut {
    static constexpr const char* json_name = "HwOut";
    std::uint8_t ch = 0;
    bool stereo = false;
    bool operator==(const HwOut&) const = default;
};

struct SendSlot {
    static constexpr const char* json_name = "SendSlot";
    std::uint64_t bus = 0;
    float level_db = 0.0f;
    bool pre_fader = false;
    bool on = true;
    std::optional<HwOut> hw;
    bool operator==(const SendSlot&) const = default;
};

struct Channel {
    static constexpr const char* json_name = "Channel";
    float volume_db = 0.0f;
    float pan = 0.0f;
    float width = 1.0f;
    bool mute = false;
    bool solo = false;
    bool phase_invert = false;
    Dest output = DestMaster{};
    std::vector<SendSlot> sends;
    eq::Eq eq;
    comp::Comp comp;
    std::vector<insert::Insert> inserts;
    bool comp_first = false;
    bool dyn_post = false;

    // The channel a new track, bus or master starts with.
    static Channel defaults();
    bool operator==(const Channel&) const = default;
};

enum class ClickSound : std::uint8_t { Beep, Wood, Rim, Hat, Cowbell };

struct ClickTrack {
    static constexpr const char* json_name = "ClickTrack";
    float volume_db = 0.0f;
    float pan = 0.0f;
    ClickSound sound = ClickSound::Beep;
    bool accent = true;
    bool record_only = false;
    bool operator==(const ClickTrack&) const = default;
};

struct EnvPt {
    static constexpr const char* json_name = "EnvPt";
    std::int64_t t = 0;
    float db = 0.0f;
    bool operator==(const EnvPt&) const = default;
};

struct CcPt {
    static constexpr const char* json_name = "CcPt";
    std::int64_t t = 0;
    std::uint8_t ctl = 0;
    float v = 0.0f;
    bool operator==(const CcPt&) const = default;
};

using NoteList = std::shared_ptr<const std::vector<midi::Note>>;

struct Clip {
    static constexpr const char* json_name = "Clip";
    std::uint64_t id = 0;
    std::uint64_t source = 0;
    std::string name;
    std::int64_t start = 0;
    std::int64_t offset = 0;
    std::int64_t len = 0;
    float gain_db = 0.0f;
    std::int64_t fade_in = 0;
    std::int64_t fade_out = 0;
    bool muted = false;
    std::optional<Colour> color;
    NoteList notes;  // present for MIDI clips only
    std::vector<takes::Take> takes;
    std::vector<takes::CompSeg> comp;
    std::int64_t xfade = 0;
    std::vector<EnvPt> env;
    std::vector<CcPt> cc;
    std::optional<warp::Warp> warp;
    std::optional<double> stretch;
    bool sliced = false;

    bool is_midi() const { return notes != nullptr; }
    std::int64_t end() const { return sat::add(start, len); }
    // Limits the fades to the clip's length (a negative length counts as 0).
    void clamp_fades();
    // Equal records; note lists compare by content.
    bool operator==(const Clip& o) const;
};

struct Folder {
    static constexpr const char* json_name = "Folder";
    bool open = true;
    std::optional<std::uint64_t> bus;
    bool stack = false;
    bool operator==(const Folder&) const = default;
};

struct MidiIn {
    static constexpr const char* json_name = "MidiIn";
    std::optional<std::string> port;
    std::uint8_t channel = 0;
    bool operator==(const MidiIn&) const = default;
};

struct Freeze {
    static constexpr const char* json_name = "Freeze";
    std::uint64_t source = 0;
    std::uint64_t print = 0;
    bool stale = false;
    bool operator==(const Freeze&) const = default;
};

using MidiFxEntry = std::pair<bool, midifx::MidiFx>;

struct Track {
    static constexpr const char* json_name = "Track";
    std::uint64_t id = 0;
    std::string name;
    Colour color{};
    float height = 76.0f;
    std::vector<Clip> clips;  // sorted by start, not overlapping
    Channel ch = Channel::defaults();
    std::optional<instrument::Instrument> instrument;
    bool arm = false;
    bool listen = false;
    std::uint8_t input = 0;
    bool stereo_in = false;
    std::optional<std::uint64_t> group;
    std::vector<automation::Lane> auto_;  // "auto"
    std::optional<trackicon::TrackIcon> icon;
    autorec::Mode auto_mode = autorec::Mode::Read;
    bool auto_open = false;
    std::optional<Folder> folder;
    std::optional<std::uint64_t> parent;
    MidiIn midi_in;
    std::vector<MidiFxEntry> midi_fx;
    std::optional<Freeze> freeze;
    std::optional<Node> automates;

    bool is_folder() const { return folder.has_value(); }

    // Clip edits. Ranges are half-open [from, to) in frames; new clips take
    // their ids from `next_id`, which counts up. `clear_range`, `insert` and
    // `overdub_midi` leave `clips` sorted by start (stable).

    // Copies of the parts of the clips that lie inside the range (same ids).
    std::vector<Clip> clips_in_range(std::int64_t from, std::int64_t to) const;
    // Removes what lies inside the range; clips across its edges are cut back,
    // and a clip spanning the whole range becomes two.
    void clear_range(std::int64_t from, std::int64_t to, std::uint64_t& next_id);
    // Places the clip so that it replaces whatever lay under it.
    void insert(Clip clip, std::uint64_t& next_id);
    // Splits the clip at `at`; the right-hand part gets a new id and follows
    // the left-hand part in the list. None when the clip is not on the track or
    // either part would be shorter than 64 frames.
    std::optional<std::uint64_t> split(std::uint64_t clip_id, std::int64_t at, std::uint64_t& next_id);
    // Splits the clips across the range's edges and returns copies of the
    // clips that then make up the range (64 frames of slack at both edges).
    std::vector<Clip> cut_out(std::int64_t from, std::int64_t to, std::uint64_t& next_id);
    // Copies the range to [to, to + (to - from)), replacing what lay there;
    // the ids of the new clips in order.
    std::vector<std::uint64_t> duplicate_range(std::int64_t from, std::int64_t to, std::uint64_t& next_id);
    // Merges a MIDI recording into the MIDI clips it overlaps; the id of the
    // clip that holds the recording afterwards.
    std::uint64_t overdub_midi(Clip clip, std::uint64_t& next_id);

    bool operator==(const Track&) const = default;
};

// The icon shown for a track without a stored one (`icon`): Wave for an
// audio track (no instrument, `instrument_kind` empty), else the icon the
// instrument kind's entry names; an unknown instrument kind shows Note.
trackicon::TrackIcon automatic_icon(std::string_view instrument_kind);

struct Bus {
    static constexpr const char* json_name = "Bus";
    std::uint64_t id = 0;
    std::string name;
    Colour color{};
    Channel ch = Channel::defaults();
    bool operator==(const Bus&) const = default;
};

struct Group {
    static constexpr const char* json_name = "Group";
    std::uint64_t id = 0;
    std::string name;
    Colour color{};
    bool edit = true;
    bool volume = true;
    bool mute_solo = true;
    bool solo = true;
    bool pan = true;
    bool automation = true;
    bool arm = false;
    bool operator==(const Group&) const = default;
};

struct Source {
    static constexpr const char* json_name = "Source";
    std::uint64_t id = 0;
    std::string path;
    std::string name;
    std::optional<double> bpm;
    bool operator==(const Source&) const = default;
};

// Which parts of samples read in place a reader thread has brought into
// memory for real-time playback, one mark per CHUNK frames. While a reader
// keeps the record (`kept`), the real-time players read only parts marked
// ready and play silence for the rest, so that they never wait for the
// disk; offline renders read every part whatever the marks say. Marks are
// atomics: the reader sets and clears them, players only test them.
struct Resident {
    static constexpr std::size_t CHUNK = 16384;
    explicit Resident(std::size_t frames);
    Resident(const Resident&) = delete;
    Resident& operator=(const Resident&) = delete;

    std::atomic<bool> kept{false};

    std::size_t chunks() const { return chunks_; }
    // Whether chunk k is ready (false past the last).
    bool marked(std::size_t k) const {
        return k < chunks_ && (bits_[k / 64].load(std::memory_order_seq_cst) >> (k % 64) & 1u) != 0;
    }
    // Whether every frame of [from, to) lies in a ready chunk (true when empty).
    bool ready(std::size_t from, std::size_t to) const;
    void mark(std::size_t k, bool ready);

private:
    std::size_t chunks_;
    std::unique_ptr<std::atomic<std::uint64_t>[]> bits_;
};

// The samples of an uncompressed file read where they lie (a read-only
// mapping of its sample data) instead of decoded into lists: little-endian
// 16-, 24- or 32-bit integers or 32-bit floats, frames of `stride` bytes.
// `at` gives the value a decoder would: integers scaled to [-1, 1), floats
// as stored. The file must stay as it is while it is read: one that another
// program cuts short meanwhile faults when its lost pages are read.
struct Pcm {
    enum class Format : std::uint8_t { s16, s24, s32, f32 };
    std::shared_ptr<const void> keep;  // the mapping; released with the last holder
    // The first sample of the first frame; at least four readable bytes
    // follow the start of the last sample, so that each sample is read as
    // one word.
    const unsigned char* data = nullptr;
    std::size_t frames = 0;
    std::uint32_t channels = 0;  // in the file; readers take the first two
    std::uint32_t stride = 0;    // bytes per frame
    Format format = Format::s16;
    // Null for samples no reader streams (held in memory, or made by tests).
    std::shared_ptr<Resident> resident;
    // The record when a reader keeps it; null otherwise.
    const Resident* streamed() const {
        const Resident* r = resident.get();
        return r && r->kept.load(std::memory_order_acquire) ? r : nullptr;
    }

    float at(std::uint32_t c, std::size_t i) const { return sample(format, data + i * stride + c * width(format)); }
    static std::uint32_t width(Format f) { return f == Format::s16 ? 2 : f == Format::s24 ? 3 : 4; }
    static float sample(Format f, const unsigned char* p) {
        static_assert(std::endian::native == std::endian::little, "samples are read as little-endian words");
        std::uint32_t u;
        __builtin_memcpy(&u, p, sizeof u);
        switch (f) {
            case Format::s16: return static_cast<float>(static_cast<std::int32_t>(u << 16)) * (1.0f / 2147483648.0f);
            case Format::s24: return static_cast<float>(static_cast<std::int32_t>(u << 8)) * (1.0f / 2147483648.0f);
            case Format::s32: return static_cast<float>(static_cast<std::int32_t>(u)) * (1.0f / 2147483648.0f);
            case Format::f32: return std::bit_cast<float>(u);
        }
        return 0.0f;
    }
};

// Decoded audio of a source: immutable, shared by every copy that holds it.
struct Audio {
    std::string name;
    std::vector<std::vector<float>> channels;  // all of one length
    std::vector<std::pair<float, float>> peaks;  // (min, max) per 256 frames
    // Set instead of `channels` for audio read in place from its file (the
    // sources that only audio clips, takes and frozen prints play): the
    // engine's clip, take and print players read it, and the edits that need
    // whole lists take a decoded copy (`with_lists`).
    std::shared_ptr<const Pcm> pcm;

    // Keeps the name and the channels and computes the overview peaks.
    // Channels longer than the first are cut to its length; shorter ones are
    // padded with silence, so every channel has the same length.
    static Audio make(std::string name, std::vector<std::vector<float>> channels);
    // Audio read in place from the samples, with the overview peaks read
    // from them as `make` computes them from the decoded lists.
    static Audio in_place(std::string name, std::shared_ptr<const Pcm> pcm);
    // The channels a decoder keeps: the file's first two.
    std::size_t lanes() const {
        if (pcm) return pcm->frames == 0 ? 0 : std::min<std::size_t>(pcm->channels, 2);
        return channels.size();
    }
    // Sample i (below `frames()`) of lane c (below `lanes()`), as decoded.
    float at(std::size_t c, std::size_t i) const {
        if (pcm) return pcm->at(static_cast<std::uint32_t>(c), i);
        return channels[c][i];
    }
    // Frames [from, to) of every lane as decoded lists (cut to `frames()`).
    std::vector<std::vector<float>> lists(std::size_t from, std::size_t to) const;
    std::size_t frames() const {
        if (pcm) return pcm->frames;
        return channels.empty() ? 0 : channels.front().size();
    }
    // Whether there is any sound to read.
    bool empty() const { return pcm ? pcm->frames == 0 || pcm->channels == 0 : channels.empty(); }
    // Frame i (below `frames()`) of audio that is not empty, as the players
    // read it: channel 0 on the left, channel 1 (channel 0 again for mono)
    // on the right, read in place or from the lists.
    std::pair<float, float> frame(std::size_t i) const {
        if (pcm) return {pcm->at(0, i), pcm->at(pcm->channels > 1 ? 1 : 0, i)};
        const std::vector<float>& c1 = channels.size() > 1 ? channels[1] : channels[0];
        return {channels[0][i], i < c1.size() ? c1[i] : 0.0f};
    }
};
using AudioRef = std::shared_ptr<const Audio>;
// The audio with its samples as decoded lists: itself when it holds them,
// else a decoded copy of the samples it reads in place (for the edits and
// analyses that work on whole lists; playback reads in place).
AudioRef with_lists(const AudioRef& audio);

struct Project {
    static constexpr const char* json_name = "Project";
    std::uint32_t version = 1;
    std::string name = "Untitled";
    std::uint32_t sample_rate = 48000;
    double bpm = 120.0;
    std::uint32_t beats_per_bar = 4;
    std::vector<tempo::TempoPoint> tempo_map;
    std::vector<Track> tracks;
    std::vector<Bus> buses;
    Channel master = Channel::defaults();
    bool loop_on = false;
    std::int64_t loop_start = 0;
    std::int64_t loop_end = 0;
    bool metronome = false;
    ClickTrack click;
    std::vector<Source> sources;
    std::vector<Group> groups;
    std::uint64_t next_id = 1;
    bool delay_comp = true;
    live::LiveSet live;

    // Run-time caches, never saved.
    std::unordered_map<std::uint64_t, AudioRef> decoded_audio;
    std::unordered_map<std::uint64_t, AudioRef> stretched_audio;

    // A new project with four audio tracks.
    static Project make(std::uint32_t sample_rate);
    // The same without tracks; the next id handed out is 1.
    static Project empty(std::uint32_t sample_rate);

    std::uint64_t take_id() { return next_id++; }

    // The clip's audio: its stretched render when there is one, else its source's decoded audio.
    AudioRef clip_audio(const Clip& clip) const;

    Track* track(std::uint64_t id);
    const Track* track(std::uint64_t id) const;
    Bus* bus(std::uint64_t id);
    const Bus* bus(std::uint64_t id) const;
    Source* source(std::uint64_t id);
    const Source* source(std::uint64_t id) const;
    Group* group(std::uint64_t id);
    int track_index(std::uint64_t id) const;  // -1 when absent
    int bus_index(std::uint64_t id) const;    // -1 when absent
    // The channel a track's lanes act on: its own, or that of the track, bus
    // or master it automates; null when that node is gone.
    Channel* automated_channel(const Track& t);
    const Channel* automated_channel(const Track& t) const;

    // The saved document only (caches are not compared).
    bool same_document(const Project& o) const;

    // Tempo: the project's view of its tempo map, and conversions through it.
    tempo::Map tempo_view() const;
    double beat_at(std::int64_t frame) const;
    std::int64_t at_beat(double beat) const;
    // After a tempo change: moves clips, notes, controller and automation
    // points, patterns and the loop so each keeps its beat position under the
    // new tempo map. `old` is the copy taken before the change began.
    void retime_from(const Project& old);

    // Structure operations (tracks, buses, folders, groups, sources).

    // Appends an audio track "Audio N" with the next palette colour; its id.
    std::uint64_t add_track();
    // Appends a track holding the instrument, named after it and numbered.
    std::uint64_t add_instrument_track(instrument::Instrument inst);
    // Appends a bus "Bus N"; its id.
    std::uint64_t add_bus();
    // Registers decoded audio under a new source id (replacing any audio held
    // under that id); a null `audio` gives a source without audio.
    std::uint64_t add_source(std::string path, AudioRef audio);

    // The node's channel, or null when the id names no track or bus.
    Channel* channel_mut(const Node& node);
    const Channel* channel(const Node& node) const;
    // "Master", or the bus's or track's name; empty when the id names none.
    std::string node_name(const Node& node) const;
    // Whether feeding bus `bus` from the node (its output or a send) would
    // close a routing loop. Tracks and the master never can.
    bool would_cycle(const Node& node, std::uint64_t bus) const;

    // Gathers the tracks into a new folder at the place of the first of them
    // (summing into a new bus named like the folder when `sum` is set); the
    // folder's id. Listed folders bring their nested tracks along.
    std::uint64_t make_folder(const std::vector<std::uint64_t>& ids, std::string name, bool sum);
    // Index range [first, end) of the track at `index` and everything nested
    // under it; an empty range at `index` when the index is not in the list.
    std::pair<std::size_t, std::size_t> track_block(std::size_t index) const;
    // Takes a folder apart: its members move up one level, its bus goes.
    void remove_folder(std::uint64_t id);
    // Deletes the bus and every reference to it: outputs fall back to the
    // master, sends to it go, folders stop summing into it and its automation
    // tracks are removed.
    void remove_bus(std::uint64_t id);
    // Copies the automation edits of the track at `index` (whose lanes were
    // `old` before the edit) to the other tracks of its group.
    void sync_group_automation(std::size_t index, const std::vector<automation::Lane>& old);
};

// Gain of a clip's envelope at content position t, in dB.
float env_db(const std::vector<EnvPt>& points, std::int64_t t);

// ----------------------------------------------------------------- the file

// Indented document: project and template files.
bool write_project_json_pretty(const Project& p, std::string& out, std::string* error = nullptr);
// Compact document: fingerprints, autosaves and reports.
bool write_project_json(const Project& p, std::string& out, std::string* error = nullptr);
// Compact arrays of a track's clips, MIDI-effect chain and a channel's inserts.
bool write_clip_list(std::string& out, const std::vector<Clip>& clips, std::string* error = nullptr);
bool write_midi_fx_list(std::string& out, const std::vector<MidiFxEntry>& chain, std::string* error = nullptr);
bool write_insert_list(std::string& out, const std::vector<insert::Insert>& inserts, std::string* error = nullptr);

struct ParseResult {
    std::optional<Project> project;
    std::string error;  // the reader's message with its position, when reading failed
    explicit operator bool() const { return project.has_value(); }
};
// Reads a whole project text, indented or compact.
ParseResult parse_project(std::string_view text);

// Out-of-line readers and writers of the records other areas embed.
void json_write(json::Out& o, const Dest& v);
void json_read(json::In& in, Dest& v);
void json_write(json::Out& o, const Node& v);
void json_read(json::In& in, Node& v);
void json_write(json::Out& o, const Channel& v);
void json_read(json::In& in, Channel& v);
void json_write(json::Out& o, const Clip& v);
void json_read(json::In& in, Clip& v);
void json_write(json::Out& o, const Track& v);
void json_read(json::In& in, Track& v);
void json_write(json::Out& o, const Project& v);
void json_read(json::In& in, Project& v);

}  // namespace model
