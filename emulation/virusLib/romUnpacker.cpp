/*
 * Unpacks installers, MIDI updates and demo data into plain byte vectors. For an installer,
 * getFirmware() reads the outer chunks, finds the model's file through the table and runs
 * getChunks() again on its contents. For a MIDI update, load() hands the messages to add(), which
 * checks them and calls processPacket(); the end packet there triggers toBinary().
 * MidiFileToRomData keeps its progress in members and stays invalid after a failure, so each
 * update needs a new object.
 */
#include "virusLib/romUnpacker.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "baseLib/logging.hpp"
#include "synthLib/midiToSysex.hpp"

namespace virusLib {

namespace {
// Yields 0 when fewer than four bytes remain.
uint32_t readBE32(const std::vector<uint8_t>& d, size_t at) {
    if (at + 4 > d.size()) return 0;
    return uint32_t(d[at]) << 24 | uint32_t(d[at + 1]) << 16 | uint32_t(d[at + 2]) << 8 | d[at + 3];
}

std::string hex6(size_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%06zx", v);
    return buf;
}

const char* firmwareName(DeviceModel m) {
    switch (m) {
        case DeviceModel::TI: return "vti.bin";
        case DeviceModel::TI2: return "vti_2.bin";
        case DeviceModel::Snow: return "vti_snow.bin";
        default: return "";
    }
}
}  // namespace

bool ROMUnpacker::isValidInstaller(const std::vector<uint8_t>& data) {
    return data.size() >= 4 && std::memcmp(data.data(), "FORM", 4) == 0;
}

// Steps over the container's own 8-byte header, then walks the chunks back to back. A chunk of
// size 0 adds no entry, so list positions count only the others.
std::vector<ROMUnpacker::Chunk> ROMUnpacker::getChunks(const std::vector<uint8_t>& data, size_t from) {
    std::vector<Chunk> chunks;
    if (from > data.size()) return chunks;
    std::string id;
    for (size_t i = from; i < from + 4 && i < data.size(); ++i) id.push_back(char(data[i]));
    LOG("FileID: " << id);
    LOG("FileSize: " << readBE32(data, from + 4));
    size_t pos = from + 8;
    while (pos < data.size()) {
        Chunk c;
        for (size_t i = 0; i < 4 && pos + i < data.size(); ++i) c.name[i] = char(data[pos + i]);
        // A header cut short by the end reads as size 0.
        c.size = pos + 8 <= data.size() ? readBE32(data, pos + 4) : 0;
        pos += 8;
        if (c.size == 0) continue;
        const size_t avail = pos < data.size() ? data.size() - pos : 0;
        // A size past the end is cut to the bytes there are. c.size keeps the stated value, so
        // data.size() is the length to work with.
        const size_t n = std::min<size_t>(c.size, avail);
        c.data.assign(data.begin() + ptrdiff_t(pos), data.begin() + ptrdiff_t(pos + n));
        pos += n;
        chunks.push_back(std::move(c));
    }
    return chunks;
}

std::vector<uint8_t> ROMUnpacker::unpackFile(const std::vector<Chunk>& chunks, char letter) {
    std::vector<uint8_t> out;
    out.reserve(1 << 20);
    for (const Chunk& c : chunks) {
        if (c.name[0] != letter) continue;
        const size_t len = c.data.size();
        // Each 35-byte record loses its first 3 bytes and gives the other 32; a shorter rest is
        // dropped. A chunk of 80 bytes yields 64.
        for (size_t off = 0; off + 2 < len && off + 35 <= len; off += 35)
            out.insert(out.end(), c.data.begin() + ptrdiff_t(off + 3), c.data.begin() + ptrdiff_t(off + 35));
    }
    return out;
}

ROMUnpacker::Firmware ROMUnpacker::getFirmware(const std::vector<uint8_t>& installer, DeviceModel model) {
    const auto chunks = getChunks(installer);
    if (chunks.empty() || std::strcmp(chunks[0].name, "TABL") != 0) {
        LOG("Installer file table not found");
        return {};
    }
    std::vector<std::string> table;
    const auto& t = chunks[0].data;
    std::string name;
    // Names end at a zero byte; a last name without one is not added.
    for (size_t i = 1; i < t.size(); ++i) {
        if (t[i] == 0) {
            table.push_back(name);
            name.clear();
        } else {
            name.push_back(char(t[i]));
        }
    }
    const std::string target = firmwareName(model);
    const Chunk* found = nullptr;
    // Chunk 0 is the table itself, so name k belongs to chunk k + 1. If the target is listed
    // twice, the last one wins.
    for (size_t k = 0; k < table.size() && k + 1 < chunks.size(); ++k) {
        const Chunk& c = chunks[k + 1];
        LOG("Chunk " << c.name << " = " << table[k] << " (size=0x" << hex6(c.size) << ")");
        if (table[k] == target) found = &c;
    }
    if (!found) {
        LOG("Could not find the VTI _file");
        return {};
    }
    LOG("Found VTI: " << target << " in chunk " << found->name << ", size=0x" << hex6(found->data.size()));
    const auto inner = getChunks(found->data);
    if (inner.empty()) return {};
    Firmware fw;
    fw.DSP = unpackFile(inner, 'F');
    // P goes ahead of S, and ROMFile appends the presets in this order.
    for (char letter : {'P', 'S'}) {
        auto f = unpackFile(inner, letter);
        if (!f.empty()) fw.Presets.push_back(std::move(f));
    }
    return fw;
}

// Succeeds as soon as the end packet has been converted and ignores the messages behind it.
// Running out of messages before that is a failure.
bool MidiFileToRomData::load(const std::vector<uint8_t>& data, bool midiFile) {
    std::vector<synthLib::MidiToSysex::Message> messages;
    synthLib::MidiToSysex::splitMultipleSysex(messages, data, midiFile);
    for (const auto& m : messages) {
        if (!add(m)) return false;
        if (valid_ && complete_) return true;
    }
    return false;
}

bool MidiFileToRomData::add(const std::vector<uint8_t>& m) {
    if (valid_ && complete_) return true;
    if (m.size() < 11) return valid_;
    static constexpr uint8_t Types[] = {0x50, 0x53, 0x54, 0x55, 0x57, 0x58, 0x59};
    if (std::find(std::begin(Types), std::end(Types), m[5]) == std::end(Types)) return true;
    const uint8_t msb = m[6];
    const uint8_t lsb = m[7];
    // The checksum covers byte 5 up to the byte before it, cut to seven bits: a sum of 0x1A5 must
    // be stored as 0x25.
    uint32_t sum = 0;
    for (size_t i = 5; i + 2 < m.size(); ++i) sum += m[i];
    if ((sum & 0x7F) != m[m.size() - 2]) {
        LOG("Packet MSB " << int(msb) << " LSB " << int(lsb) << " is invalid, wrong checksum");
        valid_ = false;
        return false;
    }
    if (!processPacket(m, msb, lsb)) {
        valid_ = false;
        return false;
    }
    return valid_;
}

// Data packets run through msb 0 to 127 with lsb 0 to 3, which makes 512 per sector. A packet with
// msb 0x7F is a sector mark only while expectedLsb_ is 4 or more: at the start, where it is 8, and
// after data packet 127/3. For example, 127/8 opens sector 8, its 512 packets follow, and 127/9
// opens sector 9. Marks are not stored, so they add nothing to the output.
bool MidiFileToRomData::processPacket(const std::vector<uint8_t>& m, uint8_t msb, uint8_t lsb) {
    auto wrongIndex = [&] {
        LOG("Packet invalid, expected packet index " << int(expectedMsb_) << " " << int(expectedLsb_) << " but got "
                                                      << int(msb) << " " << int(lsb));
        return false;
    };
    if (msb == 0x7F && expectedLsb_ >= 4) {
        if (nextSector_ == 255) {
            firstSector_ = lsb;
            nextSector_ = lsb;
        }
        if (lsb == nextSector_) {
            expectedMsb_ = 0;
            expectedLsb_ = 0;
            nextSector_ = uint8_t(lsb + 1);
            return true;
        }
        // As a signed value, an lsb from 128 up is negative and refused, so 126 and 127 are what
        // ends the update.
        if (int8_t(lsb) < 126) return wrongIndex();
        // Must be set before the call, since toBinary() refuses an incomplete update.
        complete_ = true;
        if (!toBinary(output_)) {
            valid_ = false;
            return false;
        }
        return valid_;
    }
    if (msb != expectedMsb_ || lsb != expectedLsb_) return wrongIndex();
    packets_.push_back(m);
    ++expectedLsb_;
    // For msb 0x7F the count stays at 4, which lets the next packet be taken as a mark.
    if (expectedLsb_ >= 4 && msb != 0x7F) {
        expectedLsb_ = 0;
        ++expectedMsb_;
    }
    return true;
}

bool MidiFileToRomData::toBinary(std::vector<uint8_t>& out) const {
    if (!valid_ || !complete_) return false;
    for (const auto& p : packets_) {
        // Data starts at byte 8 and stops before the checksum and the closing byte. Two bytes make
        // one, low half first: 0x0A and 0x05 give 0x5A.
        for (size_t i = 8; i + 1 < p.size() && i < p.size() - 2; i += 2) {
            const uint8_t lo = p[i];
            const uint8_t hi = p[i + 1];
            if (lo > 15 || hi > 15) {
                LOG("Invalid data, high nibble must be 0");
                return false;
            }
            out.push_back(uint8_t(lo + hi * 16));
        }
    }
    return true;
}

bool DemoPlaybackTI::findDemoData(std::vector<uint8_t>& data) {
    static constexpr char Marker[] = "demoDrums Mixed                 ";
    static_assert(sizeof(Marker) == 33);
    if (data.size() < 33) return false;
    // The 33 bytes are the 32 of the marker and one behind it. A marker at byte 100 removes the
    // first 132 bytes.
    for (size_t i = 0; i + 33 <= data.size(); ++i) {
        if (std::memcmp(data.data() + i, Marker, 32) == 0) {
            data.erase(data.begin(), data.begin() + ptrdiff_t(i + 32));
            return true;
        }
    }
    return false;
}

}  // namespace virusLib
