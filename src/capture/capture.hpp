// Guided sampling of hardware instruments: what a session records (profiles
// and settings), its plan of steps with the instructions shown for each, the
// session record with its file and folders, the detection and judging of
// takes, the take files, and the SFZ instrument written from the takes.
//
// The session is planned, saved and loaded on the GUI thread; while a run
// records, the "tutora-sample" thread feeds it and writes the takes, and both
// threads reach it only under the run's session lock. Allocates; never on the
// audio thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tutora_capture {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- profiles

enum class Kind : std::uint8_t {
    Piano,
    ElectricPiano,
    AcousticGuitar,
    ElectricGuitar,
    Bass,
    StringsWinds,
    Mallets,
    SynthPads,
    SynthKeys,
};

struct Profile {
    const char* name;
    const char* about;
    std::array<const char*, 2> articulations;  // the first `articulation_count` are used
    std::size_t articulation_count;
    float max_secs;
    float hold;
    std::uint8_t lo, hi, step, layers, rr;
    Kind kind;
    bool release, pedal_layer, noises;

    std::span<const char* const> arts() const { return {articulations.data(), articulation_count}; }
};

extern const std::array<Profile, 10> PROFILES;

// The profile at `index`; indices above 9 give profile 9.
const Profile& profile_at(std::size_t index);

bool is_synth(Kind k);   // played over MIDI when an output is named
bool is_guitar(Kind k);  // acoustic, electric or bass guitar

struct Settings {
    std::size_t profile = 0;
    std::string name;
    std::uint8_t lo = 0;
    std::uint8_t hi = 127;
    std::uint8_t step = 1;
    std::uint8_t layers = 1;
    std::uint8_t rr = 1;
    bool release = false;
    bool pedal_layer = false;
    bool noises = false;
    std::string midi_out;
    std::uint8_t channel = 1;
    std::uint8_t left = 0;
    std::optional<std::uint8_t> right;
    float hold = 1.0f;
    float max_secs = 10.0f;

    static Settings from_profile(std::size_t index);
    // Keys to sample at `stride` (0 counts as 1), ascending, always ending on
    // the top of the range.
    std::vector<std::uint8_t> notes(std::uint8_t stride) const;
    const Profile& prof() const { return profile_at(profile); }

    bool operator==(const Settings&) const = default;
};

// The status nibble of `channel` (1..16; 0 counts as 1, above 16 as 16).
std::uint8_t channel_nibble(std::uint8_t channel);

// ---------------------------------------------------------------- plan

enum class PartKind : std::uint8_t { Sustain, PedalDown, Release, PedalPress, PedalLift, Fret, Body, Pick };

struct Part {
    PartKind kind = PartKind::Sustain;
    std::uint8_t articulation = 0;  // Sustain only

    static Part sustain(std::uint8_t a) { return {PartKind::Sustain, a}; }
    static Part of(PartKind k) { return {k, 0}; }
    std::string tag() const;
    bool is_noise() const;
    bool operator==(const Part&) const = default;
};

struct Step {
    Part part;
    std::uint8_t note = 60;
    std::uint8_t layer = 0;
    std::uint8_t layers = 1;
    std::uint8_t rr = 0;
    std::uint8_t rrs = 1;
    std::optional<std::string> file;
    float peak = 0.0f;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> looped;
    std::string note_heard;

    bool operator==(const Step&) const = default;
};

std::vector<Step> plan(const Settings& s);

struct Instruction {
    std::string heading;
    std::string body;
};
Instruction instruction(const Settings& s, const Step& step);

// ---------------------------------------------------------------- takes

struct Take {
    std::optional<std::pair<std::uint64_t, std::uint64_t>> looped;
    std::vector<std::vector<float>> channels;
    std::string note_heard;
    std::size_t step = 0;
    float peak = 0.0f;
};

struct Midi {
    std::vector<std::uint8_t> bytes;
};

using Event = std::variant<Take, Midi>;

// ---------------------------------------------------------------- session

struct Phase {
    enum Name : std::uint8_t { Floor, Wait, Record, Gap, Paused, Done };
    Name name = Floor;
    std::uint64_t left = 0;  // frames, for Floor and Gap
    bool operator==(const Phase&) const = default;
};

struct Session {
    std::optional<std::uint64_t> release_at;
    std::optional<std::uint64_t> note_on;
    Phase phase;
    Settings set;
    std::vector<Step> steps;
    fs::path folder;
    std::string message;
    std::vector<std::pair<float, float>> wave;
    std::vector<float> pre_l, pre_r;
    std::vector<float> take_l, take_r;
    std::size_t current = 0;
    std::uint64_t since_onset = 0;
    std::uint64_t tail = 0;
    std::uint64_t quiet = 0;
    float sr = 48000.0f;
    float floor = 0.0f;
    float floor_peak = 0.0f;
    float level = 0.0f;
    bool clipped = false;
    bool release_due = false;
    bool note_off_sent = false;

    // A new session recording `steps` at `rate` into `folder`, measuring the
    // room first.
    static Session make(Settings set, std::vector<Step> steps, fs::path folder, float rate);

    // Writes "session.json" into the folder (made when missing); the error's
    // text, empty on success.
    std::string save() const;
    // The session stored in `folder`, ready to resume at `rate`; nothing when
    // the folder holds no readable session.
    static std::optional<Session> load(const fs::path& folder, float rate);
    // The same, with the reason as a sentence to show when there is none.
    struct Opened;
    static Opened open(const fs::path& folder, float rate);

    // One block of input; appends what the run must do to `events`.
    void feed(std::span<const float> left, std::span<const float> right, std::vector<Event>& events);
    void after_samples(std::span<const float> left, std::span<const float> right, std::vector<Event>& events);

    std::string file_name(const Take& t) const;
    void stored(const Take& t, std::string file);

    std::size_t first_missing() const;
    std::uint64_t frames(float seconds) const;
    bool self_played() const;

private:
    void reset_take();
    void next_phase_after_pause();
    void finish(std::vector<Event>& events);
};

struct Session::Opened {
    std::optional<Session> session;
    std::string error;
};

// A session folder under "My Instruments" of `root` that does not exist yet.
fs::path new_folder(const fs::path& root, const std::string& name);

struct Stored {
    fs::path folder;
    std::string name;
    std::size_t done = 0;
    std::size_t total = 0;
};
// The readable sessions under "My Instruments" of `root`, newest first.
std::vector<Stored> unfinished(const fs::path& root);

// The session file's text, and the reading of one (the error's text on failure).
std::string session_text(const Session& s, std::string* error = nullptr);
std::string read_session_text(std::string_view text, Settings& set, std::vector<Step>& steps, float& floor,
                              float& floor_peak, float& sr);

// ---------------------------------------------------------------- files

// Writes the channels as a 24-bit PCM WAV file; the error's text, empty on success.
std::string write_wav24(const fs::path& path, const std::vector<std::vector<float>>& channels, std::uint32_t rate);
// The bytes of such a file.
std::string wav24_bytes(const std::vector<std::vector<float>>& channels, std::uint32_t rate);

struct Written {
    fs::path path;      // the SFZ file written, when it was
    std::string error;  // why it was not
};
// Writes the session's takes as an SFZ instrument beside the session folder.
Written write_sfz(const Session& s);
// The SFZ text of the session's takes; empty with `error` set when there is none.
std::string sfz_text(const Session& s, const std::string& folder_name, std::string& error);

}  // namespace tutora_capture
