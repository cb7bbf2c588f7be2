/*
 * Names the Ringmoss sound library's file words and save categories, in the order given, and
 * passes them with the factory presets to the typed library.
 */
#include "instruments/ringmoss/sounds.hpp"

#include "instruments/ringmoss/factory.hpp"

using sound_library::typed_kind;

sound_library::Kind ringmoss_presets::kind() {
    return typed_kind({"Ringmoss",
                       "rgm",
                       {"Party", "Signature", "Festival", "Leads", "Hard Leads", "Plucks", "Basses", "Arps", "Stabs", "Pads", "Keys",
                        "Effects", "My Sounds", "Other"},
                       false,
                       "",
                       "ringmoss"},
                      ringmoss::presets);
}
