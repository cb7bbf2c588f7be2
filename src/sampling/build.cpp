/*
 * Turns the takes of a run into WAV files and a new instrument track. finish settles the name and
 * picks the builder: plyra uses the first take alone, while tutora writes all of them plus a
 * mapped instrument file. Both do their disk work before changing the project, so an early return
 * leaves it as it was, with the reason in status and no track set. add_below places the finished
 * track.
 */
#include "sampling/build.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <system_error>

#include "edit/names.hpp"
#include "edit/session.hpp"
#include "instruments/plyra/kind.hpp"
#include "instruments/tutora/kind.hpp"
#include "tutora/tutora_build.hpp"
#include "base/text.hpp"

namespace convert {

namespace {

// An empty result means success, as in write below. A folder that already exists is no error to
// create_directories.
std::string make_folder(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return "Could not make " + dir.string() + ": " + ec.message();
    return {};
}

std::string write(const std::filesystem::path& file, const Take& t, std::uint32_t rate) {
    const std::string e = app::write_wav_float(file.string(), {t.channels[0], t.channels[1]}, rate);
    return e.empty() ? e : "Could not write " + file.string() + ": " + e;
}

// Adds the track right below the source track, in the source's folder.
std::uint64_t add_below(model::Project& p, std::size_t position, model::Track t) {
    t.id = p.take_id();
    const std::uint64_t id = t.id;
    if (position < p.tracks.size()) {
        t.parent = p.tracks[position].parent;
        const std::size_t after = p.track_block(position).second;
        p.tracks.insert(p.tracks.begin() + static_cast<std::ptrdiff_t>(after), std::move(t));
    } else {
        // A position outside the track list puts the track last, with its parent left at the
        // default.
        p.tracks.push_back(std::move(t));
    }
    return id;
}

model::Track new_track(std::string name, instrument::Instrument inst, const model::Colour& colour) {
    model::Track t;
    t.name = std::move(name);
    t.color = colour;
    t.instrument = std::move(inst);
    return t;
}

float rms_head(const Take& t, std::uint32_t rate) {
    const std::size_t frames = t.channels[0].size();
    // At most half a second is measured, and n is at least 1 so that an empty take gives 0 rather
    // than a division by zero. At 48000 Hz a take of 96000 frames counts its first 24000. The
    // second channel must be as long as the first.
    const std::size_t n = std::max<std::size_t>(std::min<std::size_t>(frames, rate / 2), 1);
    double sum = 0.0;
    for (std::size_t i = 0; i < n && i < frames; ++i) {
        const double m = 0.5 * (static_cast<double>(t.channels[0][i]) + t.channels[1][i]);
        sum += m * m;
    }
    return static_cast<float>(std::sqrt(sum / static_cast<double>(n)));
}

Built plyra(model::Project& p, const Sample& then, const std::string& name, std::vector<Take>& takes,
            const Folders& folders) {
    Built b;
    // finish has turned away an empty list, so there is a first take.
    const Take& t = takes.front();
    const std::string safe = text::file_safe(name);
    const std::filesystem::path dir = folders.recordings / ("Sampled - " + safe);
    if (b.status = make_folder(dir); !b.status.empty()) return b;
    const std::filesystem::path file = dir / (safe + " " + note_name(t.note) + ".wav");
    if (b.status = write(file, t, p.sample_rate); !b.status.empty()) return b;
    b.files.push_back(file);
    auto audio = std::make_shared<const model::Audio>(model::Audio::make(name, {t.channels[0], t.channels[1]}));
    sampler::SamplerParams sp;
    // First change to the project, after the steps that can fail with a message.
    sp.source = p.add_source(file.string(), std::move(audio));
    sp.root = t.note;
    sp.tune = 0.0f;
    const std::uint64_t id = add_below(p, then.position, new_track(name + " \u00B7 Plyra",
                                                                   instrument::Instrument::of(sp), then.color));
    b.track = id;
    b.status = name + " sampled on " + note_name(t.note) + " into a new Plyra";
    return b;
}

Built tutora(model::Project& p, const Sample& then, const std::string& name, std::vector<Take>& takes,
             const Folders& folders) {
    Built b;
    const std::string safe = text::file_safe(name);
    const std::filesystem::path dir = folders.library / "My Instruments" / (safe + " Samples");
    if (b.status = make_folder(dir); !b.status.empty()) return b;
    std::vector<tutora_build::Found> found;
    for (const Take& t : takes) {
        const std::string label = note_name(t.note) + " vel" + std::to_string(t.velocity);
        // Note and velocity both go into the name, or takes of one note at several velocities
        // would overwrite each other.
        const std::filesystem::path file = dir / (safe + " " + label + ".wav");
        if (b.status = write(file, t, p.sample_rate); !b.status.empty()) return b;
        b.files.push_back(file);
        tutora_build::Found f;
        f.path = file;
        f.name = label;
        f.layer = t.velocity;  // each velocity sampled is a layer reaching up to it
        f.note = t.note;
        f.source = tutora_build::NoteSource::Named;
        f.pitch = static_cast<float>(t.note);
        f.level = rms_head(t, p.sample_rate);
        f.seconds = static_cast<float>(t.channels[0].size()) / static_cast<float>(p.sample_rate);
        found.push_back(std::move(f));
    }
    tutora_build::BuildSettings o;
    o.name = name;
    // A release of 0.02 becomes 0.1, and 4 becomes 1.5.
    o.release = std::clamp(then.set.release, 0.1f, 1.5f);
    o.one_per_key = false;
    o.fill_keyboard = true;
    o.layer_velocities = true;
    o.crossfade = then.set.crossfade;
    const auto zones = tutora_build::mapping(found, o);
    auto written = tutora_build::write(dir, found, zones, o, folders.library);
    // write yields either an error text or the path of the instrument file; the project is still
    // untouched here.
    if (auto* e = std::get_if<std::string>(&written)) {
        b.status = *e;
        return b;
    }
    const std::filesystem::path sfz = std::get<std::filesystem::path>(written);
    b.files.push_back(sfz);
    instrument::Instrument inst = tutora::tutora_kind.ops->new_track();
    json::Value path;
    path.kind = json::Value::Kind::String;
    path.text = app::valid_utf8(sfz.string());  // the project file holds UTF-8 only
    // Copied for its String kind; the text is replaced.
    json::Value label = path;
    label.text = name;
    auto& m = inst.data.settings.members;
    // emplace_back looks for no duplicates, so a path or name that came with the new track's
    // settings goes first.
    std::erase_if(m, [](const auto& kv) { return kv.first == "path" || kv.first == "name"; });
    m.emplace_back("path", std::move(path));
    m.emplace_back("name", std::move(label));
    b.track = add_below(p, then.position, new_track(name + " \u00B7 Tutora", std::move(inst), then.color));

    // A set, since several notes can share a velocity and each layer counts once.
    std::set<std::uint8_t> vels;
    for (const Take& t : takes) vels.insert(t.velocity);
    const std::size_t k = vels.size();
    const std::string even = std::to_string(k) + " velocity layer" + (k == 1 ? "" : "s");
    std::string layers;
    // found unset gives the plain count, such as "3 velocity layers". Set with 127 and 64 it gives
    // "2 velocity layers found (64, 127)", and set but empty "no layers found, so 3 even ones".
    if (!then.set.found) {
        layers = even;
    } else if (!then.set.found->empty()) {
        std::vector<std::uint8_t> f = *then.set.found;
        std::sort(f.begin(), f.end());
        layers = std::to_string(f.size()) + " velocity layers found (";
        for (std::size_t i = 0; i < f.size(); ++i) layers += (i ? ", " : "") + std::to_string(f[i]);
        layers += ")";
    } else {
        layers = "no layers found, so " + std::to_string(k) + " even ones";
    }
    b.status = name + " sampled into Tutora: " + std::to_string(takes.size()) + " notes, " + layers +
               ", saved in My Instruments";
    return b;
}

}  // namespace

Built finish(model::Project& p, const Sample& then, std::vector<Take> takes, const Folders& folders) {
    if (takes.empty()) return Built{"Nothing was rendered", std::nullopt, {}};
    // A name of blanks alone trims to nothing and becomes "Sampled", so both builders get a name
    // with text in it.
    std::string name = text::trim(then.set.name);
    if (name.empty()) name = "Sampled";
    return then.set.into_tutora ? tutora(p, then, name, takes, folders) : plyra(p, then, name, takes, folders);
}

}  // namespace convert
