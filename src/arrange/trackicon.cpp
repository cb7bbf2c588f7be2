#include "arrange/trackicon.hpp"

#include <string>

#include "json/codec.hpp"

namespace trackicon {

namespace {
std::size_t index_of(TrackIcon k) { return static_cast<std::size_t>(k); }

TrackIcon find(json::In& in, std::string_view name) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (name == names[i]) return static_cast<TrackIcon>(i);
    json::unknown_variant(in, name, names.data(), names.size());
}
}  // namespace

const char* file_name(TrackIcon k) { return index_of(k) < names.size() ? names[index_of(k)] : ""; }

const char* display_name(TrackIcon k) {
    return index_of(k) < display_names.size() ? display_names[index_of(k)] : "";
}

bool pickable(TrackIcon k) { return index_of(k) < names.size() && k != TrackIcon::Bus && k != TrackIcon::Master; }

void json_write(json::Out& o, const TrackIcon& v) {
    if (index_of(v) >= names.size()) {
        o.fail("track icon " + std::to_string(index_of(v)) + " is not a known icon kind");
        o.null();
        return;
    }
    o.str(names[index_of(v)]);
}

void json_read(json::In& in, TrackIcon& v) {
    std::string scratch;
    const json::Tok t = in.peek();
    if (t == json::Tok::String) {
        v = find(in, in.read_string_view(scratch));
        return;
    }
    if (t == json::Tok::Object) {
        in.begin_object();
        std::string_view name;
        if (!in.next_key(name)) in.fail("expected value");
        const std::string held(name);
        v = find(in, held);
        in.read_null();
        std::string_view extra;
        if (in.next_key(extra)) in.fail("expected value");
        return;
    }
    in.invalid_type("enum TrackIcon");
}

}  // namespace trackicon
