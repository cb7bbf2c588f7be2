/*
 * Maps an export format to its file name extension, with "wav" for an unlisted value.
 */
#include "export/prefs.hpp"

namespace exporter {

const char* extension(Format f) {
    switch (f) {
        case Format::Wav: return "wav";
        case Format::Aiff: return "aif";
        case Format::Flac: return "flac";
        case Format::Mp3: return "mp3";
    }
    return "wav";
}

}  // namespace exporter
