/*
 * Picks a track's icon from its instrument kind: an empty kind gives Wave, an unknown kind or
 * unrecognised icon name gives Note.
 */
#include "instruments/common/registry.hpp"
#include "model/model.hpp"

namespace model {

trackicon::TrackIcon automatic_icon(std::string_view instrument_kind) {
    if (instrument_kind.empty()) return trackicon::TrackIcon::Wave;
    const instrument::InstrumentKind* k = instrument::find_kind(instrument_kind);
    if (!k) return trackicon::TrackIcon::Note;
    return trackicon::named(k->icon).value_or(trackicon::TrackIcon::Note);
}

}  // namespace model
