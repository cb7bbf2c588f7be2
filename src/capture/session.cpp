// The session record: "session.json", the folders of sessions and the list
// of stored sessions that can be continued.
#include <algorithm>
#include <cmath>
#include <system_error>

#include "capture/capture.hpp"
#include "instruments/common/presets.hpp"
#include "json/codec.hpp"
#include "json/file.hpp"

namespace tutora_capture {

namespace {
// 64 MiB, the size limit passed along when a session file is read.
constexpr std::size_t SESSION_FILE_CAP = std::size_t{64} << 20;
constexpr const char* SESSION_FILE = "session.json";
// The order has to match PartKind, since the enum value is the index when writing and the index is
// cast back when reading. These names are also the file format, so changing one makes stored
// sessions unreadable.
constexpr std::array<const char*, 8> PART_NAMES{"Sustain",    "PedalDown", "Release", "PedalPress",
                                                "PedalLift",  "Fret",      "Body",    "Pick"};
// Rejects names that could lead out of the session folder, and control characters, which could
// break the lines of the SFZ text. The cast to unsigned char matters: where char is signed, the
// bytes of UTF-8 letters are negative and would count as control characters.
bool plain_file_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
}

}  // namespace

// A sustain part carries its articulation and becomes an object such as {"Sustain":2}; the other
// kinds become a bare string such as "Release".
void json_write(json::Out& o, const Part& p) {
    if (p.kind == PartKind::Sustain) {
        o.begin_object();
        o.key("Sustain");
        o.u64(p.articulation);
        o.end_object();
        return;
    }
    o.str(PART_NAMES[static_cast<std::size_t>(p.kind)]);
}

void json_read(json::In& in, Part& p) {
    const json::Tok t = in.peek();
    if (t == json::Tok::String) {
        std::string scratch;
        const std::string_view name = in.read_string_view(scratch);
        // Starts at 1 because index 0 is Sustain, which needs an articulation and is accepted in
        // its object form alone.
        for (std::size_t i = 1; i < PART_NAMES.size(); ++i)
            if (name == PART_NAMES[i]) {
                p = Part::of(static_cast<PartKind>(i));
                return;
            }
        in.fail("unknown step part `" + std::string(name) + "`");
    }
    if (t == json::Tok::Object) {
        in.begin_object();
        std::string_view key;
        if (!in.next_key(key) || key != "Sustain") in.fail("expected the part `Sustain` with its articulation");
        // The articulation is read with an upper limit of 255, so the cast to eight bits can't cut
        // it off.
        p = Part::sustain(static_cast<std::uint8_t>(in.read_u64(255, "u8")));
        if (in.next_key(key)) in.fail("a step part holds one member");
        return;
    }
    in.invalid_type("a step part");
}

// One description serves both directions: S is const when writing and plain when reading, which
// the constraint allows for. The member names are the keys in stored files.
template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, Settings>
void describe(V& v, S& s) {
    // Built once, on first use. Each setting is passed with profile 0's value as its default,
    // unlike the members of Step and Saved, which are declared as required.
    static const Settings d = Settings::from_profile(0);
    v.def("profile", s.profile, d.profile);
    v.def("name", s.name, d.name);
    v.def("lo", s.lo, d.lo);
    v.def("hi", s.hi, d.hi);
    v.def("step", s.step, d.step);
    v.def("layers", s.layers, d.layers);
    v.def("rr", s.rr, d.rr);
    v.def("release", s.release, d.release);
    v.def("pedal_layer", s.pedal_layer, d.pedal_layer);
    v.def("noises", s.noises, d.noises);
    v.def("midi_out", s.midi_out, d.midi_out);
    v.def("channel", s.channel, d.channel);
    v.def("left", s.left, d.left);
    v.def("right", s.right, d.right);
    v.def("hold", s.hold, d.hold);
    v.def("max_secs", s.max_secs, d.max_secs);
}

// All members are required, including the optional ones such as the file. Adding another required
// member here would affect sessions that are already stored.
template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, Step>
void describe(V& v, S& s) {
    v.req("part", s.part);
    v.req("note", s.note);
    v.req("layer", s.layer);
    v.req("layers", s.layers);
    v.req("rr", s.rr);
    v.req("rrs", s.rrs);
    v.req("file", s.file);
    v.req("peak", s.peak);
    v.req("looped", s.looped);
    v.req("note_heard", s.note_heard);
}

// What "session.json" holds.
struct Saved {
    static constexpr const char* json_name = "Saved";
    Settings set;
    std::vector<Step> steps;
    float floor = 0.0f;
    float floor_peak = 0.0f;
    float sr = 0.0f;
};

template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, Saved>
void describe(V& v, S& s) {
    v.req("set", s.set);
    v.req("steps", s.steps);
    v.req("floor", s.floor);
    v.req("floor_peak", s.floor_peak);
    v.req("sr", s.sr);
}

}  // namespace tutora_capture

// These specializations have to stand outside tutora_capture and before session_text and
// read_session_text, whose calls use the descriptions. Saved brings its own json_name instead.
template <>
struct json::RecordName<tutora_capture::Settings> {
    static constexpr const char* name = "Settings";
};
template <>
struct json::RecordName<tutora_capture::Step> {
    static constexpr const char* name = "Step";
};

namespace tutora_capture {

// Returns an empty text on failure. The error is left untouched on success, so the caller should
// pass in an empty string.
std::string session_text(const Session& s, std::string* error) {
    Saved saved{{}, s.steps, s.floor, s.floor_peak, s.sr};
    saved.set = s.set;
    std::string text;
    std::string why;
    if (!json::write_document(text, saved, true, &why)) {
        // The fallback text keeps the error from being empty, since Session::save recognises a
        // failure by a non-empty error.
        if (error) *error = why.empty() ? "The session could not be written." : why;
        return {};
    }
    return text;
}

// Returns an empty string on success, otherwise the reason. The output parameters are assigned
// after all checks have passed, so a damaged file leaves them as they were.
std::string read_session_text(std::string_view text, Settings& set, std::vector<Step>& steps, float& floor,
                              float& floor_peak, float& sr) {
    if (!json::valid_utf8(text)) return "The session file is not UTF-8 text.";
    Saved saved;
    std::string error = json::read_document(text, saved);
    if (!error.empty()) return error;
    // Takes lie in the session folder itself: a name that reaches elsewhere
    // (or would break the instrument's text) is no take of ours.
    for (const Step& st : saved.steps)
        if (st.file && !plain_file_name(*st.file)) return "the take name `" + *st.file + "` is not a plain file name";
    set = std::move(saved.set);
    steps = std::move(saved.steps);
    floor = saved.floor;
    floor_peak = saved.floor_peak;
    sr = saved.sr;
    return {};
}

// Begins in the floor phase even for a continued session, so the noise floor is measured anew, and
// sets the current step to the first one without a take.
Session Session::make(Settings set, std::vector<Step> steps, fs::path folder, float rate) {
    Session s;
    s.set = std::move(set);
    s.steps = std::move(steps);
    s.folder = std::move(folder);
    s.sr = rate;
    s.current = s.first_missing();
    const float floor_frames = rate * 2.5f;
    // 2.5 seconds of frames, for example 120000 at 48000 Hz. The comparison catches negative and
    // NaN rates, whose conversion to an unsigned integer would be undefined.
    s.phase = {Phase::Floor, floor_frames > 0 ? static_cast<std::uint64_t>(floor_frames) : 0};
    return s;
}

// Returns steps.size() when every step has a take, so the result must be checked before it is used
// as an index.
std::size_t Session::first_missing() const {
    for (std::size_t i = 0; i < steps.size(); ++i)
        if (!steps[i].file) return i;
    return steps.size();
}

// Returns an empty string on success. It takes no lock itself; the recording thread calls it with
// session_lock held.
std::string Session::save() const {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return ec.message();
    std::string error;
    const std::string text = session_text(*this, &error);
    if (!error.empty()) return error;
    return json::save_file((folder / SESSION_FILE).string(), text).error;
}

namespace {

struct Read {
    Settings set;
    std::vector<Step> steps;
    std::string error;  // why there is none
};

Read read_folder(const fs::path& folder) {
    Read r;
    const auto file = json::read_file((folder / SESSION_FILE).string(), SESSION_FILE_CAP);
    if (!file.ok) {
        r.error = "The session file could not be read: " + file.error + ".";
        return r;
    }
    // Needed to call read_session_text, then dropped: a reopened session gets its rate from the
    // caller and measures its floor again.
    float floor = 0, floor_peak = 0, sr = 0;
    const std::string why = read_session_text(file.text, r.set, r.steps, floor, floor_peak, sr);
    if (!why.empty()) r.error = "The session file is damaged: " + why + ".";
    return r;
}

}  // namespace

// On failure the session is empty and the error says why; on success the error is empty.
Session::Opened Session::open(const fs::path& folder, float rate) {
    Read r = read_folder(folder);
    if (!r.error.empty()) return {std::nullopt, std::move(r.error)};
    return {make(std::move(r.set), std::move(r.steps), folder, rate), {}};
}

std::optional<Session> Session::load(const fs::path& folder, float rate) { return open(folder, rate).session; }

// Picks a free path without creating it. For a stem "Harp" it tries "Harp Samples", then "Harp 2
// Samples", "Harp 3 Samples" and so on.
fs::path new_folder(const fs::path& root, const std::string& name) {
    const fs::path base = root / "My Instruments";
    const std::string stem = presets::file_name(name);
    const auto taken = [](const fs::path& p) {
        std::error_code ec;
        // Looks at the entry itself and doesn't follow links, so a link with a missing target
        // still counts as taken.
        const auto st = fs::symlink_status(p, ec);
        return !ec && fs::exists(st);
    };
    fs::path candidate = base / (stem + " Samples");
    for (unsigned n = 2; taken(candidate); ++n) candidate = base / (stem + " " + std::to_string(n) + " Samples");
    return candidate;
}

// Lists each folder whose session file can be read, with the number of recorded steps and of all
// steps. Complete sessions are listed too, so a caller that wants to leave them out has to compare
// the two counts.
std::vector<Stored> unfinished(const fs::path& root) {
    struct Noted {
        Stored stored;
        fs::file_time_type time;
    };
    std::vector<Noted> notes;
    std::error_code ec;
    fs::directory_iterator it(root / "My Instruments", ec);
    // A missing "My Instruments" folder simply gives an empty list.
    if (ec) return {};
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::path folder = it->path();
        const Read r = read_folder(folder);
        // Skips whatever holds no readable session, such as the SFZ files that write_sfz puts
        // beside the session folders.
        if (!r.error.empty()) continue;
        std::error_code tec;
        const auto time = fs::last_write_time(folder / SESSION_FILE, tec);
        if (tec) continue;
        const auto done = static_cast<std::size_t>(
            std::count_if(r.steps.begin(), r.steps.end(), [](const Step& s) { return s.file.has_value(); }));
        notes.push_back({{folder, r.set.name, done, r.steps.size()}, time});
    }
    // Newest session file first; equal times keep the order in which the directory gave them.
    std::stable_sort(notes.begin(), notes.end(), [](const Noted& a, const Noted& b) { return a.time > b.time; });
    std::vector<Stored> out;
    out.reserve(notes.size());
    for (auto& n : notes) out.push_back(std::move(n.stored));
    return out;
}

}  // namespace tutora_capture
