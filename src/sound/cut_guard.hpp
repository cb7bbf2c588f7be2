// Files mapped in place (see `import::map_wav`) that another program cuts
// short while they are mapped: reading a page past the file's new end
// raises SIGBUS, which would end the program. The guard keeps the address
// ranges of those mappings in a fixed table; its SIGBUS handler, when the
// fault lies in one of them, puts zero pages where the file's lost part
// was, notes that the file changed on disk and lets the read carry on, so
// the lost part plays as silence. Faults anywhere else go to the handler
// that was there before (or end the program as they would have).
//
// `guard_range` and `release_range` run on any thread but the audio thread
// (the first installs the handler, once). `changed_on_disk` and
// `cut_count` read atomics only, on any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace import {

// Guards the page-aligned range [begin, begin + bytes) of a file mapping.
// False when the table is full: the mapping must then not be read in place.
bool guard_range(const void* begin, std::size_t bytes);
// Forgets the range starting at `begin`, before it is unmapped.
void release_range(const void* begin);
// Whether the guarded mapping that holds `p` lost part of its file while
// mapped (its lost part now reads as zeros); false for any other address.
bool changed_on_disk(const void* p);
// How many times a guarded mapping has lost part of its file since the
// program started: a cheap number to poll before asking `changed_on_disk`.
std::uint64_t cut_count();

}  // namespace import
