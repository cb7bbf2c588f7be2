// The text forms shared by the instruments' records: reading
// into a fresh default record, whole documents in and out, and names of
// enumerations by index. Include in source files only (it brings in the
// JSON codec).
//
// Any thread that reads or writes a document or preset (the GUI thread and
// the document workers); allocates. Never on the audio thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "json/codec.hpp"

namespace record_text {

// Reads into a fresh default record, so that a null real stays at its
// default and a failed read leaves `v` as it was.
template <class T>
void read_fresh(json::In& in, T& v) {
    T fresh;
    json::read_record(in, fresh);
    v = std::move(fresh);
}

template <class T>
std::string to_json(const T& v, bool pretty) {
    std::string s;
    json::write_document(s, v, pretty);
    return s;
}

// The error text, empty on success; `out` changes only on success.
template <class T>
std::string parse(std::string_view text, T& out) {
    T p;
    std::string err = json::read_document(text, p);
    if (err.empty()) out = std::move(p);
    return err;
}

// True, with the object read, when the next value is an empty object: earlier
// builds saved some new records so, and such a body stands for the kind's
// default record. Otherwise nothing is read.
inline bool skip_empty_object(json::In& in) {
    json::In probe = in;
    std::string_view first_key;
    if (probe.peek() == json::Tok::Object && (probe.begin_object(), !probe.next_key(first_key))) {
        in = probe;
        return true;
    }
    return false;
}

// The name at an enumeration's index; the first for an index beyond them.
template <std::size_t N>
std::string_view label(const std::array<const char*, N>& labels, std::uint8_t i) {
    return labels[i < N ? i : 0];
}

}  // namespace record_text
