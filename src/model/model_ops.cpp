#include <string>

#include "model/model.hpp"

namespace model {

std::uint64_t Project::add_track() {
    const std::uint64_t id = take_id();
    const std::size_t n = tracks.size();
    Track t;
    t.id = id;
    t.name = "Audio " + std::to_string(n + 1);
    t.color = track_palette[(5 * n) % 11];
    t.height = 76.0f;
    t.ch = Channel::defaults();
    tracks.push_back(std::move(t));
    return id;
}

std::uint64_t Project::add_instrument_track(instrument::Instrument inst) {
    const std::uint64_t id = add_track();
    Track& t = tracks.back();
    t.name = inst.kind() + " " + std::to_string(tracks.size());
    t.instrument = std::move(inst);
    return id;
}

std::uint64_t Project::add_bus() {
    const std::uint64_t id = take_id();
    const std::size_t m = buses.size();
    Bus b;
    b.id = id;
    b.name = "Bus " + std::to_string(m + 1);
    b.color = track_palette[(3 * m + 6) % 11];
    b.ch = Channel::defaults();
    buses.push_back(std::move(b));
    return id;
}

std::uint64_t Project::add_source(const std::string& path, const Audio& audio) {
    const std::uint64_t id = take_id();
    Source s;
    s.id = id;
    s.path = path;
    s.name = audio.name;
    sources.push_back(std::move(s));
    decoded_audio[id] = std::make_shared<const Audio>(audio);
    return id;
}

}  // namespace model
