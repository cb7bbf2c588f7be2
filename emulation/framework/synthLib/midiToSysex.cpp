/*
 * Finds SysEx messages in two separate ways. In-memory data goes through a splitter that looks for
 * F0 and then either takes raw .syx bytes or steps over the length a MIDI file stores there. The
 * FILE-based half walks a MIDI file's chunks and events, where each read relies on the position
 * the one before it left, and joins the messages it finds into one byte vector. No state is kept
 * between calls.
 */
#include "synthLib/midiToSysex.hpp"

#include <cstring>

#include "baseLib/filesystem.hpp"
#include "baseLib/logging.hpp"

namespace synthLib {

bool MidiToSysex::extractSysexFromData(std::vector<Message>& out, const std::vector<uint8_t>& data) {
    // Data that starts like a MIDI file but ends in F7 is split as raw SysEx. The size test keeps
    // memcmp inside the data.
    const bool midiFile = data.size() > 3 && std::memcmp(data.data(), "MThd", 4) == 0 && data.back() != 0xf7;
    splitMultipleSysex(out, data, midiFile);
    return !out.empty();
}

bool MidiToSysex::extractSysexFromFile(std::vector<Message>& out, const std::string& path) {
    std::vector<uint8_t> data;
    if (!baseLib::filesystem::readFile(data, path, MaxFileSize)) return false;
    return extractSysexFromData(out, data);
}

void MidiToSysex::splitMultipleSysex(std::vector<Message>& out, const std::vector<uint8_t>& data, bool midiFileMode) {
    const size_t n = data.size();
    size_t i = 0;
    while (i < n) {
        if (data[i] != 0xf0) {
            ++i;
            continue;
        }
        if (!midiFileMode) {
            // Raw mode copies from F0 up to and including F7. Another byte with its top bit set
            // ends the attempt without output: in F0 01 F0 02 F7 the second F0 restarts the scan
            // and only F0 02 F7 is stored.
            size_t j = i + 1;
            bool done = false;
            while (j < n) {
                if (data[j] == 0xf7) {
                    out.emplace_back(data.begin() + static_cast<ptrdiff_t>(i), data.begin() + static_cast<ptrdiff_t>(j) + 1);
                    i = j + 1;
                    done = true;
                    break;
                }
                if (data[j] & 0x80) {
                    i = j;  // the unfinished message is dropped; a new status starts here
                    done = true;
                    break;
                }
                ++j;
            }
            if (!done) return;  // open at the end of the data
            continue;
        }
        // MIDI-file mode: a length follows F0.
        size_t lenBytes = 0;
        // Decides how many length bytes to leave out. In F0 05 7E 7F 09 01 F7 the 05 is skipped
        // and the message becomes F0 7E 7F 09 01 F7. The length's value does not fix where the
        // message ends; the scan below does.
        if (i + 1 < n && data[i + 1] != 0x00) {
            uint32_t count = 0, value = 0;
            readVarLen(count, value, data.data() + i + 1, n - i - 1);
            if (count == 1)
                lenBytes = 1;
            else if (count >= 2 && value > 127)
                lenBytes = count;
        }
        size_t j = i + 1 + lenBytes;
        while (j < n && data[j] < 0xf1) ++j;
        if (j >= n) return;
        Message m;
        m.reserve(j - i - lenBytes + 1);
        m.push_back(0xf0);
        m.insert(m.end(), data.begin() + static_cast<ptrdiff_t>(i + 1 + lenBytes), data.begin() + static_cast<ptrdiff_t>(j));
        m.push_back(0xf7);
        out.push_back(std::move(m));
        i = j + 1;
    }
}

// Each byte adds seven bits, highest first, and a clear top bit ends the number: 81 48 gives (1 <<
// 7) | 72 = 200 with count 2. Empty input leaves both results at 0.
void MidiToSysex::readVarLen(uint32_t& count, uint32_t& value, const uint8_t* data, size_t length) {
    count = 0;
    value = 0;
    while (count < length) {
        const uint8_t b = data[count++];
        value = (value << 7) | (b & 0x7f);
        if (!(b & 0x80)) break;
    }
}

// Stops after four bytes, so the value fits in 28 bits and -1 is free to mean end of file. count
// may be null; after a failure it is 0, not the number of bytes consumed.
int MidiToSysex::readVarLen(FILE* f, int* count) {
    if (count) *count = 0;
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        const int c = std::fgetc(f);
        if (c == EOF) {
            if (count) *count = 0;
            return -1;
        }
        if (count) ++*count;
        value = (value << 7) | (c & 0x7f);
        if (!(c & 0x80)) return value;
    }
    return value;
}

bool MidiToSysex::checkChunk(FILE* f, const char* id) {
    char buf[4];
    if (std::fread(buf, 1, 4, f) != 4) return false;
    return std::memcmp(buf, id, 4) == 0;
}

// Big-endian: 00 00 00 06 gives 6. 0xffffffff stands for a length cut short by the end of the
// file, which ignoreChunk() tests for.
uint32_t MidiToSysex::getChunkLength(FILE* f) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        const int c = std::fgetc(f);
        if (c == EOF) return 0xffffffffu;
        v = (v << 8) | static_cast<uint32_t>(c);
    }
    return v;
}

bool MidiToSysex::ignoreChunk(FILE* f) {
    const uint32_t len = getChunkLength(f);
    if (len == 0xffffffffu) return false;
    if (std::fseek(f, static_cast<long>(len), SEEK_CUR) != 0) return false;
    // Seeking past the end succeeds; check there is still something to read.
    const int c = std::fgetc(f);
    if (c == EOF) return false;
    // Put the byte back, since the next read expects the four id characters of a chunk.
    std::ungetc(c, f);
    return true;
}

bool MidiToSysex::readFile(std::vector<uint8_t>& out, const char* path) {
    if (!path) return false;
    if (baseLib::filesystem::getFileSize(path) > MaxFileSize) {
        LOG("File " << path << " is too large to hold SysEx data");
        return false;
    }
    FILE* f = baseLib::filesystem::openFile(path, "rb");
    if (!f) {
        LOG("Failed to open file " << path);
        return false;
    }
    if (!checkChunk(f, "MThd")) {
        std::fclose(f);
        return false;
    }
    if (!ignoreChunk(f)) {
        std::fclose(f);
        return true;
    }
    while (true) {
        char id[4];
        if (std::fread(id, 1, 4, f) != 4) break;
        if (std::memcmp(id, "MTrk", 4) != 0) {
            if (!ignoreChunk(f)) break;
            continue;
        }
        getChunkLength(f);
        while (true) {
            int count = 0;
            if (readVarLen(f, &count) < 0) {
                LOG("Failed to read variable length variable");
                std::fclose(f);
                return false;
            }
            const int b = std::fgetc(f);
            if (b == EOF) break;
            if (b == 0xff) {
                const int type = std::fgetc(f);
                const int len = std::fgetc(f);
                if (type == EOF || len == EOF) break;
                // End of track: its length byte is already read, so the outer loop goes on at the
                // next chunk id.
                if (type == 0x2f) break;
                std::fseek(f, len, SEEK_CUR);
                continue;
            }
            if (b == 0xf0) {
                readVarLen(f, nullptr);
                std::vector<uint8_t> msg{0xf0};
                bool closed = false;
                int c;
                while ((c = std::fgetc(f)) != EOF) {
                    if (c == 0xf7 || c == 0xf8) {
                        msg.push_back(0xf7);
                        closed = true;
                        break;
                    }
                    msg.push_back(static_cast<uint8_t>(c));
                }
                if (closed) out.insert(out.end(), msg.begin(), msg.end());
                continue;
            }
            // Any other byte is an event of its own.
        }
    }
    std::fclose(f);
    return true;
}

// Removes at most one extra byte at each end: F0 F0 01 F7 F7 becomes F0 01 F7, while a third F0
// would leave two.
void MidiToSysex::removeDuplicateFraming(Message& m) {
    if (m.size() >= 2 && m[0] == 0xf0 && m[1] == 0xf0) m.erase(m.begin());
    if (m.size() >= 2 && m[m.size() - 1] == 0xf7 && m[m.size() - 2] == 0xf7) m.pop_back();
}

}  // namespace synthLib
