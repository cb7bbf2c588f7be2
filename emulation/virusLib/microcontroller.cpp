/*
 * Stands between MIDI and the DSPs: it keeps its own copy of the edit buffers, banks and global
 * settings, answers requests from that copy, and turns changes into host-port words. Input that
 * must wait for a preset stays in `pendingInputs_` until `readMidiOut` replays it. `sendPreset`
 * sends one preset at a time and expects the DSP's upgraded copy back; later presets wait in
 * `pendingWrites_` for `process`. Methods call each other while holding `lock_`, so it has to be a
 * recursive lock.
 */
#include "virusLib/microcontroller.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "baseLib/logging.hpp"

namespace virusLib {

namespace {
// Five bytes, so the device ID of a message is at index 5, where the checksums start, and the
// command at index 6.
constexpr uint8_t Header[] = {0xF0, 0x00, 0x20, 0x33, 0x01};

// Page A controllers that write the edit buffer.
bool isPageAController(uint8_t cc) {
    // Serves both storing control changes and listing them in `requestControllers`, which keeps
    // the two in step. 32 is absent because `processMIDI` takes it as a bank select.
    return cc == 5 || cc == 10 || (cc >= 17 && cc <= 31) || (cc >= 33 && cc <= 49) || (cc >= 51 && cc <= 63) ||
           (cc >= 67 && cc <= 91) || cc == 93 || cc == 94 || (cc >= 97 && cc <= 102) || (cc >= 105 && cc <= 110) ||
           cc == 123;
}

// Page B parameters that poly pressure writes.
bool isPageBParameter(uint8_t k) {
    return (k >= 1 && k <= 13) || (k >= 17 && k <= 19) || k == 21 || (k >= 25 && k <= 28) || (k >= 30 && k <= 36) ||
           k == 38 || k == 39 || (k >= 41 && k <= 50) || (k >= 54 && k <= 58) || (k >= 60 && k <= 82) ||
           (k >= 84 && k <= 101) || (k >= 103 && k <= 111) || k == 123 || k == 124;
}

// The constructor uses this to find where the presets in a ROM end.
bool nameValid(const TPreset& p) { return ROMFile::getSingleName(p).size() == 10; }
// Read as signed, so 0x20 to 0x7F pass while 0x00 to 0x1F and 0x80 to 0xFF fail. A blank, all-zero
// preset is therefore neither sent nor given as an answer.
bool sendable(const TPreset& p) { return static_cast<int8_t>(p[240]) >= 0x20; }
}  // namespace

Microcontroller::Microcontroller(DspSingle& dsp, const ROMFile& rom)
    : rom_(rom) {
    parsers_.reserve(2);
    dsps_.reserve(2);
    // Marks each setting as unknown. No byte equals this value, so the first `send` of a setting
    // always goes out, and `requestGlobals` leaves unknown ones out.
    globals_.fill(0xFFFFFFFF);
    // Without a ROM no DSP is added, and the loops over queues and parsers have nothing to do.
    if (!rom.isValid()) return;
    addDSP(dsp);
    TPreset m{};
    // All 128 multis start as copies of the ROM's first one.
    if (rom.getMulti(0, m)) multis_.fill(m);
    multiEditBuffer_ = multis_[0];
    for (int pos = 0; pos < 128; ++pos) {
        // The first two positions are writable copies of ROM banks 0 and 1, and the ROM's banks
        // follow from position 2: positions 0, 1, 2, 3, 4 read ROM banks 0, 1, 0, 1, 2.
        const int romBank = pos < 2 ? pos : pos - 2;
        std::vector<TPreset> bank;
        bool badName = false;
        for (int p = 0; p < 128; ++p) {
            TPreset s{};
            if (!rom.getSingle(romBank, p, s)) break;
            if (!nameValid(s)) {
                badName = true;
                break;
            }
            bank.push_back(s);
        }
        // A bank can be shorter than 128 presets when the ROM ends within it, so users of
        // `singles_` check the program against the bank's own size.
        if (!bank.empty()) singles_.push_back(std::move(bank));
        if (badName) break;
    }
    if (!singles_.empty() && !singles_[0].empty()) {
        singleEditBuffer_ = singles_[0][0];
        for (size_t k = 0; k < 16 && k < singles_[0].size(); ++k) partEditBuffers_[k] = singles_[0][k];
    }
}

// Adds one entry to each of four lists, and the same index must mean the same DSP in all of them:
// `process` and `processHdi08Tx` pair them by position. The MIDI queue keeps a reference to the
// word queue, which works because the queues in `hdi08_` never move. With `ownFrames` false,
// `process` has to drive the MIDI queue.
void Microcontroller::addDSP(DspSingle& dsp, bool ownFrames) {
    std::lock_guard g(lock_);
    const bool ti = isTIFamily(rom_.getModel());
    auto& queue = hdi08_.addHDI08(dsp.hdi08(), dsp.memory());
    parsers_.emplace_back(ti);
    midiQueues_.emplace_back(dsp, queue, ownFrames, ti, rom_.getModel() == DeviceModel::A);
    dsps_.push_back(&dsp);
}

// Tells a TI its rate as a code; the other models ignore the call. The rate is rounded first, so
// 47999.7 counts as 48000 and sends 0x401001. 44100 and any rate not listed send code 0.
void Microcontroller::setSamplerate(float rate) {
    if (!isTIFamily(rom_.getModel())) return;
    std::lock_guard g(lock_);
    uint32_t code = 0;
    switch (static_cast<uint32_t>(std::floor(rate + 0.5f))) {
        case 32000: code = 3; break;
        case 48000: code = 1; break;
        case 64000: code = 6; break;
        case 88200: code = 5; break;
        case 96000: code = 4; break;
        default: break;
    }
    hdi08_.writeRX({0xF4F473u, 0x401000u | code});
}

void Microcontroller::useCppArpeggiator() {
    std::lock_guard g(lock_);
    if (cppArpeggiator_) return;
    // Set before the sends below, since it is this flag that makes `send` turn modes 1 to 6 into
    // 0. The edit buffers keep the real modes for `getArpeggiatorSingles`. There is no way back,
    // and a second call does nothing.
    cppArpeggiator_ = true;
    const uint8_t param = arpModeParam();
    send(PAGE_B, SINGLE, param, singleEditBuffer_[129]);
    for (uint8_t p = 0; p < partCount(); ++p) send(PAGE_B, p, param, partEditBuffers_[p][129]);
}

// Fills one entry per MIDI channel with the single whose arpeggiator settings apply there, or
// null. The pointers lead into the edit buffers themselves, so they show later edits and stay in
// use after the lock taken here is released.
void Microcontroller::getArpeggiatorSingles(std::array<const TPreset*, 16>& out) {
    std::lock_guard g(lock_);
    out.fill(nullptr);
    if (isTIFamily(rom_.getModel()) && globals_[26] == 0) return;
    if (globals_[122] == 0) {
        // A channel not set yet is far above 15 and yields no entry.
        if (globals_[124] <= 15) out[globals_[124]] = &singleEditBuffer_;
        return;
    }
    for (uint8_t p = 0; p < partCount(); ++p) {
        if (!(multiEditBuffer_[240 + p] & 1)) continue;
        const uint8_t c = multiEditBuffer_[64 + p];
        if (c > 15) continue;
        // When parts share a channel, the first stands unless its arpeggiator is off and a later
        // one's is on: with parts 0 and 3 on channel 2 and modes 0 and 4, part 3 is taken.
        if (!out[c] || ((*out[c])[129] == 0 && partEditBuffers_[p][129] != 0)) out[c] = &partEditBuffers_[p];
    }
}

// Puts the global settings into a known state. A TI first gets its long list as raw words and
// then, like the other models, the single settings at the end, which pass through `send` and are
// recorded in `globals_`.
void Microcontroller::sendInitControlCommands(uint8_t value) {
    std::lock_guard g(lock_);
    hdi08_.writeHostFlags(0, 1);
    LOG("Sending Init Control Commands");
    if (isTIFamily(rom_.getModel())) {
        // The TI's start-up: global settings as SysEx parameter changes between page words.
        static constexpr uint8_t Settings[][2] = {
            {0, 0},    {9, 2},   {14, 0},  {109, 100}, {13, 0},  {16, 0},  {25, 1},  {26, 1},  {27, 1},  {28, 1},
            {29, 0},   {45, 0},  {50, 110}, {51, 80},  {52, 127}, {53, 64}, {54, 12}, {59, 1},  {60, 2},  {62, 64},
            {64, 1},   {65, 0},  {66, 64}, {67, 1},   {68, 64}, {69, 0},  {70, 64}, {76, 0},  {87, 1},  {90, 0},
            {91, 0},   {92, 64}, {93, 16}, {94, 1},   {95, 0},  {96, 0},  {106, 1}, {110, 0}, {111, 0}, {112, 0},
            {113, 0},  {114, 0}, {115, 0}, {121, 1},  {124, 0}, {125, 2}, {127, 99}};
        static_assert(sizeof(Settings) / sizeof(Settings[0]) == 47);
        std::vector<uint32_t> words{0xF4F473, 0x407F00, 0xF4F473, 0x401000, 0xF4F473, 0x401000};
        for (const auto& [p, v] : Settings) {
            // Four words carry one SysEx message of eleven bytes and a filler byte that repeats
            // the value: {9, 2} becomes F00020 330110 734009 02F702.
            words.insert(words.end(), {0xF00020u, 0x330110u, 0x734000u | p, (uint32_t(v) << 16) | 0xF700u | v});
        }
        words.insert(words.end(), {0xF4F473u, 0x401000u});
        hdi08_.writeRX(words.data(), words.size());
        // The raw words bypass `send`, so these four have to be recorded by hand;
        // `getArpeggiatorSingles` reads 26.
        for (uint32_t g : {25u, 26u, 27u, 28u}) globals_[g] = 1;
    }
    const uint8_t gp = globalPage();
    send(gp, 0, 106, 1);
    send(gp, 0, 124, 0);
    send(gp, 0, 94, 1);
    send(gp, 0, 95, 0);
    // Values from 0x80 up do not fit a MIDI data byte and are replaced by 92.
    send(gp, 0, 127, value >= 0x80 ? 92 : value);
    send(gp, 0, 92, 64);
    // Device ID 16, with which `sendSysex` accepts messages for any ID.
    send(gp, 0, 93, 16);
}

// Selects single mode and loads the single edit buffer, which holds the first preset of the first
// bank at the start. False when that preset is not sendable.
bool Microcontroller::createDefaultState() {
    send(globalPage(), 0, 122, 0);
    return writeSingle(BankNumber::EditBuffer, SINGLE, singleEditBuffer_);
}

// Sends one parameter as two words: part 2, parameter 7, value 100 has 0x020764 as its second. A
// global setting that already has the value is not sent again.
bool Microcontroller::send(uint8_t page, uint8_t part, uint8_t param, uint8_t value) {
    std::lock_guard g(lock_);
    // With the host's arpeggiator the DSP's own stays off.
    const bool arpMode = param == 1 || (param == 15 && isTIFamily(rom_.getModel()));
    if (cppArpeggiator_ && page == PAGE_B && arpMode && value >= 1 && value <= 6) value = 0;
    const bool abc = !isTIFamily(rom_.getModel());
    // On the A, B and C, parameters 31 to 41 and 72 to 78 stay out of `globals_`, which has one
    // slot a number and none per part. Otherwise a value set for part 0 would stop the same value
    // from reaching part 1.
    if (page == globalPage() && !(abc && ((param >= 31 && param <= 41) || (param >= 72 && param <= 78)))) {
        if (globals_[param] == value) return true;
        globals_[param] = value;
    }
    hdi08_.writeHostFlags(0, 1);
    hdi08_.writeRX({0xF4F400u | page, (uint32_t(part) << 16) | (uint32_t(param) << 8) | value});
    return true;
}

// An edit buffer write goes to the DSP through `sendPreset`; a bank write only changes the copy
// kept here. True for a bank write also when it was ignored.
bool Microcontroller::writeSingle(BankNumber bank, uint8_t program, const TPreset& data) {
    std::lock_guard g(lock_);
    if (bank == BankNumber::EditBuffer) {
        if (program >= 16 && program != SINGLE) return false;
        LOG("Loading Single " << ROMFile::getSingleName(data) << " to part " << int(program));
        return sendPreset(program, data, false);
    }
    // Banks A and B are RAM; the ROM banks take no writes.
    const uint32_t index = toArrayIndex(bank);
    if (index <= 1 && index < singles_.size() && program < singles_[index].size()) singles_[index][program] = data;
    return true;
}

// Like `writeSingle`: an edit buffer write is sent, a write to bank A is stored, and one to
// another bank is logged and dropped with true.
bool Microcontroller::writeMulti(BankNumber bank, uint8_t program, const TPreset& data) {
    std::lock_guard g(lock_);
    if (bank == BankNumber::EditBuffer) {
        LOG("Loading Multi " << ROMFile::getMultiName(data));
        return sendPreset(program, data, true);
    }
    if (bank == BankNumber::A && program < 128) {
        multis_[program] = data;
        return true;
    }
    LOG("We do not support writing to RAM or ROM, attempt to write multi to bank " << int(toMidiByte(bank)) << ", program "
                                                                                     << int(program));
    return true;
}

// Loads a multi and then the single each part names, by its bank at 32 + part and its program at
// 48 + part. The multi goes first because `partProgramChange` takes the bank from
// `multiEditBuffer_`. It also puts a preset on its way, so the singles after it queue up in
// `pendingWrites_` and are sent one by one by `process`.
bool Microcontroller::loadMulti(uint8_t program, const TPreset& data) {
    std::lock_guard g(lock_);
    // A copy, because `data` may refer to a buffer that the calls below write.
    const TPreset multi = data;
    if (!writeMulti(BankNumber::EditBuffer, program, multi)) return false;
    for (uint8_t p = 0; p < 16; ++p) {
        multiEditBuffer_[32 + p] = multi[32 + p];
        partProgramChange(p, multi[48 + p]);
    }
    return true;
}

// Loads a single from the bank chosen earlier: `currentBank_` for `SINGLE`, byte 32 + part of the
// multi for a part. A bank or program that does not exist changes nothing, and gives false for
// `SINGLE` but true for a part.
bool Microcontroller::partProgramChange(uint8_t part, uint8_t program) {
    std::lock_guard g(lock_);
    if (part == SINGLE) {
        if (fromArrayIndex(currentBank_) == BankNumber::EditBuffer) return false;
        if (currentBank_ >= singles_.size() || program >= singles_[currentBank_].size()) return false;
        currentProgram_ = program;
        return writeSingle(BankNumber::EditBuffer, SINGLE, singles_[currentBank_][program]);
    }
    if (part >= 16) return true;
    const uint8_t index = multiEditBuffer_[32 + part];
    if (fromArrayIndex(index) == BankNumber::EditBuffer || index >= singles_.size() || program >= singles_[index].size())
        return true;
    multiEditBuffer_[48 + part] = program;
    return writeSingle(BankNumber::EditBuffer, part, singles_[index][program]);
}

// Chooses the bank for the next program change; with `loadNow`, a part reloads its current program
// from the new bank at once. For `SINGLE` the index wraps round the banks that exist, so index 30
// with 28 banks becomes 2, and nothing is loaded.
bool Microcontroller::partBankSelect(uint8_t part, uint8_t value, bool loadNow) {
    std::lock_guard g(lock_);
    if (part == SINGLE) {
        if (!singles_.empty())
            currentBank_ = uint8_t(toArrayIndex(fromMidiByte(value)) % uint32_t(singles_.size()));
        return true;
    }
    if (part >= 16) return true;
    multiEditBuffer_[32 + part] = value;
    return loadNow ? partProgramChange(part, multiEditBuffer_[48 + part]) : true;
}

// Puts the DSP's converted copy of the last preset into the edit buffer it was sent from. It does
// nothing until every parser is done, and takes the copy of the first DSP alone, since all were
// sent the same preset. Fetching empties the parser, so calling this again does no harm; methods
// that read or send edit buffers call it first.
void Microcontroller::receiveUpgradedPreset() {
    std::lock_guard g(lock_);
    if (anyWaitingForPreset()) return;
    std::vector<uint8_t> data;
    if (parsers_.empty()) return;
    parsers_.front().getPresetData(data);
    if (data.empty()) return;
    // A newer preset went into the same buffer while this copy was on its way; storing the copy
    // would undo it.
    if (loadingProgram_ == NoProgram) {
        LOG("Ignoring upgraded preset as it became obsolete");
        return;
    }
    LOG("Replacing edit buffer for " << (loadingIsMulti_ ? "multi" : "single") << " program " << int(loadingProgram_)
                                     << " with upgraded preset");
    // Limited to what a preset holds. A copy of 256 bytes leaves the upper half of the buffer as
    // it was.
    const size_t n = std::min(data.size(), size_t(512));
    if (loadingIsMulti_) {
        std::copy_n(data.begin(), n, multiEditBuffer_.begin());
        return;
    }
    TPreset* b = loadingProgram_ == SINGLE ? &singleEditBuffer_
                 : loadingProgram_ < 16    ? &partEditBuffers_[loadingProgram_]
                                           : nullptr;
    if (!b) return;
    // Read before the copy overwrites it: `sendPreset` told the DSP mode 0, so the returned copy
    // no longer has the real one.
    const uint8_t arp = (*b)[129];
    std::copy_n(data.begin(), n, b->begin());
    // The host's arpeggiator keeps the mode the DSP was not told.
    if (cppArpeggiator_ && arp >= 1 && arp <= 6) {
        (*b)[129] = arp;
        if (isTIFamily(rom_.getModel())) (*b)[143] = arp;
    }
}

// Packs three bytes into a word, first byte on top: 1, 2, 3 become 0x010203. 256 bytes need 86
// words and 512 need 171, with zeros for the bytes past the end. The word count follows the
// machine, not the preset: a TI always gets 171 words for a single, the last 85 of them zero when
// the preset has a version byte of 7 or less.
std::vector<uint32_t> Microcontroller::presetToDSPWords(const TPreset& data, bool isMulti) const {
    const size_t bytes = isMulti ? 256 : (data[0] > 7 ? 512 : 256);
    const size_t count = isMulti ? 86 : (isTIFamily(rom_.getModel()) ? 171 : 86);
    const size_t need = bytes == 512 ? 171 : 86;
    std::vector<uint32_t> words(count, 0);
    for (size_t k = 0; k < count && k < need; ++k) {
        auto at = [&](size_t i) -> uint32_t { return i < bytes ? data[i] : 0; };
        words[k] = at(3 * k) << 16 | at(3 * k + 1) << 8 | at(3 * k + 2);
    }
    return words;
}

// Stores a preset in its edit buffer and sends it, or queues it while another is on its way. The
// buffer changes at once in both cases, so requests and parameter changes already see the new
// preset. False means the preset was refused: not sendable, or for a part this machine does not
// have.
bool Microcontroller::sendPreset(uint8_t program, const TPreset& data, bool isMulti) {
    if (!isMulti && !sendable(data)) return false;
    std::lock_guard g(lock_);
    // A newer preset for the buffer the DSP's upgraded copy would replace makes that copy obsolete.
    if (isMulti) {
        if (loadingProgram_ == 0 && loadingIsMulti_) loadingProgram_ = NoProgram;
        multiEditBuffer_ = data;
        // Loading a multi selects multi mode, and loading the `SINGLE` buffer below selects single
        // mode; a part's single leaves the mode alone.
        globals_[122] = 2;
    } else if (program == SINGLE) {
        globals_[122] = 0;
        singleEditBuffer_ = data;
        if (loadingProgram_ == SINGLE && !loadingIsMulti_) loadingProgram_ = NoProgram;
    } else if (program < 16) {
        if (program >= partCount()) return false;
        if (loadingProgram_ == program && !loadingIsMulti_) loadingProgram_ = NoProgram;
        partEditBuffers_[program] = data;
    }
    if (restoring_ || anyWaitingForPreset()) {
        LOG("Preset queued: " << (isMulti ? "Multi" : "Single") << " program " << int(program) << " (loading="
                              << int(restoring_) << " waitingConfirm=" << int(anyWaitingForPreset())
                              << " queueSize=" << pendingWrites_.size() << ")");
        // A new `SINGLE` preset makes everything queued pointless.
        if (!isMulti && program == SINGLE) pendingWrites_.clear();
        // Drops an older write to the same target, and any queued `SINGLE` write. With parts 0, 1
        // and 2 queued, a new preset for part 1 leaves the order 0, 2, 1.
        std::erase_if(pendingWrites_, [&](const SPendingPresetWrite& w) {
            return (!w.isMulti && w.program == SINGLE) || (w.isMulti == isMulti && w.program == program);
        });
        pendingWrites_.push_back({program, isMulti, data});
        return true;
    }
    // Has to come before `loadingProgram_` is overwritten below, or a finished copy of the
    // previous preset would land in this preset's buffer.
    receiveUpgradedPreset();
    std::vector<uint32_t> words{0xF47555, (uint32_t(isMulti ? 0x11 : 0x10) << 16) | (uint32_t(program) << 8)};
    // The mode is cleared in this copy alone, so the edit buffer keeps it for the host's
    // arpeggiator. Modes above 6 go out unchanged.
    TPreset sent = data;
    if (cppArpeggiator_ && !isMulti) {
        if (sent[129] >= 1 && sent[129] <= 6) sent[129] = 0;
        if (isTIFamily(rom_.getModel()) && sent[143] >= 1 && sent[143] <= 6) sent[143] = 0;
    }
    const auto body = presetToDSPWords(sent, isMulti);
    words.insert(words.end(), body.begin(), body.end());
    hdi08_.writeHostFlags(0, 1);
    hdi08_.writeRX(words.data(), words.size());
    LOG("Send to DSP: " << (isMulti ? "Multi" : "Single") << " to program " << int(program));
    const uint32_t upgraded = isMulti ? 256 : (isTIFamily(rom_.getModel()) ? 512 : 256);
    // From here on `anyWaitingForPreset` holds until each DSP has sent its copy or reported that
    // none is needed.
    for (auto& p : parsers_) p.waitForPreset(upgraded);
    loadingProgram_ = program;
    loadingIsMulti_ = isMulti;
    return true;
}

// Each page covers 128 bytes of the preset: page A starts at 0, page B at 128, 0x6E at 256 and
// 0x6F at 384, so page B parameter 1 is byte 129. An unknown part or page changes nothing.
void Microcontroller::applyToSingleEditBuffer(uint8_t page, uint8_t part, uint8_t param, uint8_t value) {
    TPreset* p = part == SINGLE ? &singleEditBuffer_ : part < 16 ? &partEditBuffers_[part] : nullptr;
    if (!p) return;
    // 512 means no place. Parameter 0 of page A keeps it, because byte 0 holds the version by
    // which `presetToDSPWords` tells the preset's size.
    size_t at = 512;
    if (page == 0x6E) at = 256 + size_t(param);
    else if (page == 0x6F) at = 384 + size_t(param);
    else if (page == PAGE_A && param > 0) at = param;
    else if (page == PAGE_B) at = 128 + size_t(param);
    if (at <= 511) (*p)[at] = value;
    // On a TI the arpeggiator mode is parameter 15; it is mirrored to byte 129, where
    // `getArpeggiatorSingles` looks on all models.
    if (page == PAGE_B && param == 15 && isTIFamily(rom_.getModel())) (*p)[129] = value;
}

void Microcontroller::applyToMultiEditBuffer(uint8_t page, uint8_t part, uint8_t param, uint8_t value) {
    auto& m = multiEditBuffer_;
    if (page == PAGE_C) {
        if (part >= 16) return;
        // Each of these parameters has a row of 16 bytes, one per part: 34 is the row at 64, the
        // MIDI channels `processMIDI` compares with, and 41 the row at 176.
        if (param >= 34 && param <= 41) m[size_t(param - 30) * 16 + part] = value;
        if (param >= 72 && param <= 78 && param != 76) {
            // Switches share one byte per part, one bit each: 72 is bit 0, which
            // `getArpeggiatorSingles` tests, and 73 for part 2 is bit 1 of byte 242.
            const uint8_t bit = uint8_t(1u << (param - 72));
            m[240 + size_t(part)] = value ? uint8_t(m[240 + size_t(part)] | bit) : uint8_t(m[240 + size_t(part)] & ~bit);
        }
    } else if (page == PAGE_B && param == 16) {
        m[15] = value;
    } else if (page == PAGE_A) {
        switch (param) {
            case 112: m[16] = value; break;
            case 113:
                if (part < 16) m[192 + size_t(part)] = value;
                break;
            case 114: m[17] = value; break;
            case 115: m[18] = value; break;
            case 116: m[19] = value; break;
            case 117: m[20] = value; break;
            case 118: m[21] = value; break;
            case 119: m[24] = value; break;
            default: break;
        }
    }
}

// Applies one parameter to the copies kept here and passes it on. Changes of mode, bank, program
// and multi are tested first, because they end in preset loads made here; the rest falls through
// to the edit buffers and `send`.
bool Microcontroller::parameterChange(uint8_t page, uint8_t pp, uint8_t nn, uint8_t vv) {
    const bool ti = isTIFamily(rom_.getModel());
    if (!ti && (page == 0x6E || page == 0x6F || page == PAGE_D)) return true;
    if (page == globalPage() && nn == 122) {
        send(page, pp, 122, vv);
        // The DSP is given the whole set again after a switch to multi mode: the multi first, then
        // the part singles, which wait in the queue. Loading the multi records mode 2 for either
        // value.
        if (vv == 1 || vv == 2) {
            writeMulti(BankNumber::EditBuffer, 0, TPreset(multiEditBuffer_));
            for (uint8_t p = 0; p < 16; ++p) writeSingle(BankNumber::EditBuffer, p, TPreset(partEditBuffers_[p]));
            return true;
        }
        if (vv == 0) {
            LOG("Switch to Single mode");
            return writeSingle(BankNumber::EditBuffer, SINGLE, TPreset(singleEditBuffer_));
        }
        return true;
    }
    // These two keep the values that `sendInitControlCommands` gave them.
    if (ti && page == PAGE_D && (nn == 59 || nn == 60)) {
        LOG("Ignoring a change of USB cable " << int(nn) << " to " << int(vv));
        return true;
    }
    if (page == PAGE_C) {
        applyToMultiEditBuffer(PAGE_C, pp, nn, vv);
        switch (nn) {
            // 31 only notes the bank for a later program change, while 32 reloads the part from it
            // at once.
            case 31: return partBankSelect(pp, vv, false);
            case 32: return partBankSelect(pp, vv, true);
            case 33: return partProgramChange(pp, vv);
            case 105: return pp == 0 && vv < 128 ? loadMulti(vv, TPreset(multis_[vv])) : true;
            default: send(PAGE_C, pp, nn, vv); return true;
        }
    }
    if (page == PAGE_B && nn == 16) {
        applyToMultiEditBuffer(PAGE_B, pp, 16, vv);
        send(page, pp, nn, vv);
        return true;
    }
    // On the A, B and C in multi mode, some page A parameters belong to the multi as well, so both
    // buffers are offered the change.
    if (!ti && page == PAGE_A && !singleMode()) applyToMultiEditBuffer(PAGE_A, pp, nn, vv);
    if (!singleMode()) {
        if (pp < 16 || pp == SINGLE) applyToSingleEditBuffer(page, pp, nn, vv);
    } else if (pp == 0 || pp == SINGLE) {
        applyToSingleEditBuffer(page, SINGLE, nn, vv);
    }
    send(page, pp, nn, vv);
    return true;
}

// Entry point for MIDI. System messages and those marked internal pass at once; channel messages
// wait while a preset is loading.
bool Microcontroller::sendMIDI(const synthLib::SMidiEvent& e, FrontpanelState* frontpanel) {
    std::lock_guard g(lock_);
    if (e.source == synthLib::MidiEventSource::Internal || e.status >= 0xF0) return processMIDI(e, frontpanel);
    // Held back while a preset is on its way, replayed in order by readMidiOut.
    if (!pendingInputs_.empty() || holdingBack()) {
        pendingInputs_.push_back({e, frontpanel});
        return true;
    }
    return processMIDI(e, frontpanel);
}

// Carries out bank and program changes here from the stored banks, and hands everything else to
// the MIDI queues of all DSPs, recording the edits on the way. In single mode, messages on a
// channel other than global setting 124 are dropped.
bool Microcontroller::processMIDI(const synthLib::SMidiEvent& e, FrontpanelState* frontpanel) {
    std::lock_guard g(lock_);
    const uint8_t status = e.status;
    const uint8_t kind = status & 0xF0;
    const uint8_t ch = status & 0x0F;
    const bool single = singleMode();
    if (single && status <= 0xEF && ch != globals_[124]) return true;
    if (kind == synthLib::M_PROGRAMCHANGE) {
        if (single) return partProgramChange(SINGLE, e.data1);
        // Every part listening on this channel changes its program, not just the first.
        for (uint8_t p = 0; p < partCount(); ++p)
            if (multiEditBuffer_[64 + p] == ch) partProgramChange(p, e.data1);
        return true;
    }
    if (kind == synthLib::M_CONTROLCHANGE && e.data1 == 32) {
        if (single) return partBankSelect(SINGLE, e.data2, false);
        for (uint8_t p = 0; p < partCount(); ++p)
            if (multiEditBuffer_[64 + p] == ch) multiEditBuffer_[32 + p] = e.data2;
        return true;
    }
    TPreset& target = single ? singleEditBuffer_ : partEditBuffers_[ch];
    const bool polyPressureEdits = kind == synthLib::M_POLYPRESSURE && globals_[95] == 1;
    if (kind == synthLib::M_CONTROLCHANGE && isPageAController(e.data1)) target[e.data1] = e.data2;
    if (polyPressureEdits && isPageBParameter(e.data1)) {
        target[128 + size_t(e.data1)] = e.data2;
        if (e.data1 == 15 && isTIFamily(rom_.getModel())) target[129] = e.data2;
        // Edits made by poly pressure are also reported back as the device's own, at the end of
        // the next `readMidiOut`.
        synthLib::SMidiEvent echo = e;
        echo.source = synthLib::MidiEventSource::Device;
        midiEcho_.push_back(std::move(echo));
    }
    // Changed separately from `e`, so the edit buffer above keeps the mode that was played in.
    synthLib::SMidiEvent toDsp = e;
    // With the host's arpeggiator the DSP's own stays off.
    if (polyPressureEdits && cppArpeggiator_ && (e.data1 == 1 || (e.data1 == 15 && isTIFamily(rom_.getModel()))) &&
        e.data2 >= 1 && e.data2 <= 6)
        toDsp.data2 = 0;
    for (auto& m : midiQueues_) m.add(toDsp);
    if (frontpanel && status <= 0xEF)
        for (size_t p = 0; p < partCount() && p < frontpanel->midiEventReceived.size(); ++p)
            if (multiEditBuffer_[64 + p] == ch) frontpanel->midiEventReceived[p] = true;
    return true;
}

void Microcontroller::reply(std::vector<synthLib::SMidiEvent>& replies, std::vector<uint8_t> bytes) {
    synthLib::SMidiEvent e(synthLib::MidiEventSource::Device);
    e.sysex = std::move(bytes);
    replies.push_back(std::move(e));
}

// Lays out nine bytes up to the program number, 256 of data, a checksum and F7: 267 bytes. A TI
// dump puts the other 256 and a second checksum before the F7, which makes 524, the size
// `sendSysex` looks for.
std::vector<uint8_t> Microcontroller::createSingleDump(DeviceModel model, BankNumber bank, uint8_t program,
                                                       const TPreset& data, uint8_t deviceId) {
    std::vector<uint8_t> d(std::begin(Header), std::end(Header));
    d.insert(d.end(), {deviceId, 0x10, toMidiByte(bank), program});
    d.insert(d.end(), data.begin(), data.begin() + 256);
    auto checksum = [&d] {
        uint32_t sum = 0;
        // Sums from the device ID on. The second call runs over everything so far, the first
        // checksum included.
        for (size_t i = 5; i < d.size(); ++i) sum += d[i];
        return static_cast<uint8_t>(sum & 0x7F);
    };
    d.push_back(checksum());
    if (isTIFamily(model)) {
        d.insert(d.end(), data.begin() + 256, data.end());
        d.push_back(checksum());
    }
    d.push_back(0xF7);
    return d;
}

// The multi's form of the dump is 267 bytes long on every model.
std::vector<uint8_t> Microcontroller::createMultiDump(BankNumber bank, uint8_t program, const TPreset& data,
                                                      uint8_t deviceId) {
    std::vector<uint8_t> d(std::begin(Header), std::end(Header));
    d.insert(d.end(), {deviceId, 0x11, toMidiByte(bank), program});
    d.insert(d.end(), data.begin(), data.begin() + 256);
    uint32_t sum = 0;
    for (size_t i = 5; i < d.size(); ++i) sum += d[i];
    d.push_back(static_cast<uint8_t>(sum & 0x7F));
    d.push_back(0xF7);
    return d;
}

// Answers from the copies kept here, after taking in any finished upgraded preset. False, with no
// reply, when the preset does not exist or is not sendable.
bool Microcontroller::requestSingle(BankNumber bank, uint8_t program, uint8_t dev,
                                    std::vector<synthLib::SMidiEvent>& replies) {
    TPreset p{};
    if (bank == BankNumber::EditBuffer) {
        receiveUpgradedPreset();
        p = program == SINGLE ? singleEditBuffer_ : partEditBuffers_[program & 0x0F];
    } else {
        const size_t index = toArrayIndex(bank);
        if (index >= singles_.size() || program >= singles_[index].size()) return false;
        p = singles_[index][program];
    }
    if (!sendable(p)) return false;
    reply(replies, createSingleDump(rom_.getModel(), bank, program, p, dev));
    return true;
}

// Reports a single as plain MIDI: page A values as control changes, page B values as poly
// pressure. `SINGLE` answers on channel 0, a part on the channel of its own number.
void Microcontroller::requestControllers(uint8_t part, std::vector<synthLib::SMidiEvent>& replies) {
    if (part >= 16 && part != SINGLE) return;
    receiveUpgradedPreset();
    const TPreset b = part == SINGLE ? singleEditBuffer_ : partEditBuffers_[part];
    const uint8_t c = part == SINGLE ? 0 : part;
    for (uint8_t n = 0; n < 128; ++n)
        if (isPageAController(n))
            replies.emplace_back(synthLib::MidiEventSource::Device, synthLib::MidiStatusByte(0xB0 | c), n, b[n]);
    for (uint8_t k = 0; k < 128; ++k)
        if (isPageBParameter(k))
            replies.emplace_back(synthLib::MidiEventSource::Device, synthLib::MidiStatusByte(0xA0 | c), k,
                                 b[128 + size_t(k)]);
}

// Sends one parameter change for each setting known so far. Bytes 1 to 5 come from the request, so
// the answer has the same device ID; the request must have at least 6 bytes, which `sendSysex`
// makes sure of.
void Microcontroller::requestGlobals(const std::vector<uint8_t>& req, std::vector<synthLib::SMidiEvent>& replies) {
    for (size_t i = 0; i < globals_.size(); ++i) {
        if (globals_[i] > 255) continue;
        std::vector<uint8_t> m{0xF0};
        m.insert(m.end(), req.begin() + 1, req.begin() + 6);
        m.insert(m.end(), {globalPage(), 0x00, static_cast<uint8_t>(i), static_cast<uint8_t>(globals_[i]), 0xF7});
        reply(replies, std::move(m));
    }
}

void Microcontroller::requestMultiBank(uint8_t dev, std::vector<synthLib::SMidiEvent>& replies) {
    for (uint8_t p = 0; p < 128; ++p)
        if (sendable(multis_[p])) reply(replies, createMultiDump(BankNumber::A, p, multis_[p], dev));
}

// The order fixes the mode after a restore, because loading a multi selects multi mode and loading
// `SINGLE` selects single mode. The one in use must come last: in multi mode the `SINGLE` buffer
// goes out ahead of the multi, otherwise at the end.
void Microcontroller::requestArrangement(uint8_t dev, std::vector<synthLib::SMidiEvent>& replies) {
    const bool multiMode = globals_[122] == 2;
    receiveUpgradedPreset();
    if (multiMode) requestSingle(BankNumber::EditBuffer, SINGLE, dev, replies);
    if (sendable(multiEditBuffer_)) reply(replies, createMultiDump(BankNumber::EditBuffer, 0, multiEditBuffer_, dev));
    for (uint8_t p = 0; p < 16; ++p) requestSingle(BankNumber::EditBuffer, p, dev, replies);
    if (!multiMode) requestSingle(BankNumber::EditBuffer, SINGLE, dev, replies);
}

// Entry point for SysEx: drops what is not for this machine, holds back what must wait, and
// carries out the rest, with answers added to `replies`. False when the message was held back or
// its write was refused; messages too short to have a command are ignored with true.
bool Microcontroller::sendSysex(const std::vector<uint8_t>& s, std::vector<synthLib::SMidiEvent>& replies,
                                synthLib::MidiEventSource source) {
    if (s.size() < 7) return true;
    std::lock_guard g(lock_);
    const uint8_t dev = s[5];
    // For this machine: device ID 16 reaches every machine, and one set to 16 hears every ID.
    const uint32_t ownId = globals_[93];
    // Before the ID is known, only messages sent to 16 get through.
    if (dev != 16 && ownId != 16 && dev != ownId) return true;
    const uint8_t cmd = s[6];
    // Missing bytes read as 0, so short messages need no length check in each case.
    auto arg = [&s](size_t i) -> uint8_t { return i < s.size() ? s[i] : 0; };
    // What waits for a preset on its way to the DSP is held back, in order.
    bool held = !pendingInputs_.empty();
    if (cmd == 0x30 || cmd == 0x31)
        held = held || !pendingWrites_.empty() || (fromMidiByte(arg(7)) == BankNumber::EditBuffer && anyWaitingForPreset());
    else if (cmd == 0x34 || cmd == 0x36 || (cmd >= 0x6E && cmd <= PAGE_D))
        held = held || holdingBack();
    // Internal requests are never held, because `getState` needs its answers at once.
    if (held && source != synthLib::MidiEventSource::Internal) {
        synthLib::SMidiEvent e(source);
        e.sysex = s;
        pendingInputs_.push_back({std::move(e), nullptr});
        return false;
    }
    switch (cmd) {
        case 0x10:
        case 0x11: {
            TPreset p{};
            // Eleven bytes of a dump are not data: nine in front, the checksum and the F7. A dump
            // of 267 bytes gives 256.
            const size_t n = s.size() >= 11 ? std::min<size_t>(s.size() - 11, 512) : 0;
            if (cmd == 0x10 && isTIFamily(rom_.getModel()) && s.size() == 524) {
                std::copy(s.begin() + 9, s.begin() + 265, p.begin());
                // Skips index 265, the checksum between the two halves.
                std::copy(s.begin() + 266, s.begin() + 522, p.begin() + 256);
            } else {
                std::copy(s.begin() + 9, s.begin() + 9 + static_cast<ptrdiff_t>(n), p.begin());
            }
            LOG("Received " << (cmd == 0x10 ? "Single" : "Multi") << " dump, Bank " << int(arg(7)) << ", program "
                            << int(arg(8)));
            return cmd == 0x10 ? writeSingle(fromMidiByte(arg(7)), arg(8), p) : writeMulti(fromMidiByte(arg(7)), arg(8), p);
        }
        case 0x30:
            LOG("Request Single, Bank " << int(arg(7)) << ", program " << int(arg(8)));
            requestSingle(fromMidiByte(arg(7)), arg(8), dev, replies);
            return true;
        case 0x31:
            LOG("Request Multi, Bank " << int(arg(7)) << ", program " << int(arg(8)));
            if (fromMidiByte(arg(7)) == BankNumber::EditBuffer) {
                receiveUpgradedPreset();
                if (sendable(multiEditBuffer_)) reply(replies, createMultiDump(BankNumber::EditBuffer, arg(8), multiEditBuffer_, dev));
            } else if (arg(7) == 1 && arg(8) < 128 && sendable(multis_[arg(8)])) {
                reply(replies, createMultiDump(BankNumber::A, arg(8), multis_[arg(8)], dev));
            }
            return true;
        case 0x32:
            // Bank byte 1 is the first entry of `singles_`. For 0 the subtraction wraps to a huge
            // index, which fails the size test.
            if (fromMidiByte(arg(7)) != BankNumber::EditBuffer && size_t(arg(7)) - 1 < singles_.size())
                for (size_t p = 0; p < singles_[size_t(arg(7)) - 1].size(); ++p)
                    requestSingle(fromMidiByte(arg(7)), static_cast<uint8_t>(p), dev, replies);
            return true;
        case 0x33:
            if (arg(7) == 1) requestMultiBank(dev, replies);
            return true;
        case 0x34: requestArrangement(dev, replies); return true;
        case 0x35: requestGlobals(s, replies); return true;
        case 0x37: requestControllers(arg(8), replies); return true;
        // Everything but the edit buffers: global settings, the two writable banks and all multis.
        // `getState` asks for the edit buffers separately with 0x34.
        case 0x36:
            requestGlobals(s, replies);
            for (uint8_t b = 1; b <= 2 && size_t(b) - 1 < singles_.size(); ++b)
                for (size_t p = 0; p < singles_[size_t(b) - 1].size(); ++p)
                    requestSingle(fromMidiByte(b), static_cast<uint8_t>(p), dev, replies);
            requestMultiBank(dev, replies);
            return true;
        case 0x6E:
        case 0x6F:
        case PAGE_A:
        case PAGE_B:
        case PAGE_C:
        case PAGE_D: return parameterChange(cmd, arg(7), arg(8), arg(9));
        default: {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02x", cmd);
            LOG("Unknown sysex command " << hex);
            return true;
        }
    }
}

// Empties each DSP's transmit side through its own parser into `dspOut_`. Called with the lock
// held, as the parsers require.
void Microcontroller::processHdi08Tx() {
    for (size_t i = 0; i < dsps_.size(); ++i) {
        auto& h = dsps_[i]->hdi08();
        auto& parser = parsers_[i];
        while (h.hasTX())
            if (parser.append(h.readTX())) {
                // Only the first DSP answers SysEx.
                for (auto& e : parser.events())
                    if (i == 0 || e.sysex.empty()) dspOut_.push_back(std::move(e));
                parser.events().clear();
            }
    }
}

// Collects output in a fixed order: what the DSPs sent, the answers to input held back until now,
// then the echoes of edits. This is also where held input moves on, so it must be called
// regularly.
void Microcontroller::readMidiOut(std::vector<synthLib::SMidiEvent>& out) {
    std::lock_guard g(lock_);
    processHdi08Tx();
    for (auto& e : dspOut_) out.push_back(std::move(e));
    dspOut_.clear();
    receiveUpgradedPreset();
    // What was held back goes on, in order, until a preset is on its way again.
    auto inputs = std::move(pendingInputs_);
    // Has to be empty during the replay, since `sendSysex` holds back anything that arrives while
    // this queue has entries.
    pendingInputs_.clear();
    size_t i = 0;
    // Checked before each entry, because a replayed program change can put a new preset on its
    // way.
    for (; i < inputs.size() && !holdingBack(); ++i) {
        auto& in = inputs[i];
        if (in.event.sysex.empty()) processMIDI(in.event, in.frontpanel);
        else {
            // Its answers name the source that asked, as answers given at once do.
            const size_t before = out.size();
            sendSysex(in.event.sysex, out, in.event.source);
            for (size_t k = before; k < out.size(); ++k) out[k].replySource = in.event.source;
        }
    }
    // What was not reached goes back to the front, ahead of anything queued since.
    pendingInputs_.insert(pendingInputs_.begin(), std::make_move_iterator(inputs.begin() + ptrdiff_t(i)),
                          std::make_move_iterator(inputs.end()));
    for (auto& e : midiEcho_) out.push_back(std::move(e));
    midiEcho_.clear();
}

void Microcontroller::refillMidiQueues() {
    std::lock_guard g(lock_);
    for (auto& m : midiQueues_) m.refill();
}

// Runs once per step of the DSP's side. The queues are served first and without this class's lock,
// so MIDI and words keep flowing while another thread holds it.
void Microcontroller::process() {
    for (size_t i = 0; i < midiQueues_.size(); ++i) {
        if (!midiQueues_[i].ownCallback()) midiQueues_[i].onAudioWritten();
        hdi08_[i].exec();
    }
    // Never waits for the lock; when it is taken, the rest is left for the next call.
    std::unique_lock g(lock_, std::try_to_lock);
    if (!g.owns_lock()) return;
    processHdi08Tx();
    // Sends at most one queued preset a call, and only when the words of the previous one have
    // left the queue and its copy has come back.
    if (!restoring_ && !pendingWrites_.empty() && hdi08_.rxEmpty() && !anyWaitingForPreset()) {
        const SPendingPresetWrite w = pendingWrites_.front();
        pendingWrites_.pop_front();
        LOG("Dequeuing pending preset: " << (w.isMulti ? "Multi" : "Single") << " program " << int(w.program)
                                         << " (remaining=" << pendingWrites_.size() << ")");
        sendPreset(w.program, w.data, w.isMulti);
    }
}

bool Microcontroller::enableHdi08FlowControl() {
    // the TI family sends everything with HF0 at 0 and tells its words apart by bit 7
    const bool byBit7 = isTIFamily(rom_.getModel());
    bool all = hdi08_.size() != 0;
    // The call stands left of `&&`, so every queue is asked even after one has failed.
    for (auto& q : hdi08_) all = q.enableFlowControl(byBit7) && all;
    return all;
}

bool Microcontroller::enableMidiTimestamps() {
    // asked by the device of the TI family only; true when every queue found its counter
    bool all = true;
    // Here too the call comes first, so one failure does not keep the others from being enabled.
    for (auto& m : midiQueues_) all = m.enableTimestamps() && all;
    return all;
}

// Reads what has arrived first, as the boot acknowledgement may still be unread. True only when
// all DSPs have reported.
bool Microcontroller::dspHasBooted() {
    std::lock_guard g(lock_);
    processHdi08Tx();
    for (const auto& p : parsers_)
        if (!p.dspHasBooted()) return false;
    return true;
}

// Gathers the state by sending itself the dump requests and joining the answers at the end of
// `out`. For the global type the banks come before the arrangement, so on a restore the edit
// buffers are loaded last. False when nothing answered.
bool Microcontroller::getState(std::vector<uint8_t>& out, synthLib::StateType type) {
    std::lock_guard g(lock_);
    const uint8_t dd = static_cast<uint8_t>(globals_[93] & 0xFF);
    std::vector<synthLib::SMidiEvent> replies;
    if (type == synthLib::StateType::Global) sendSysex({0xF0, 0x00, 0x20, 0x33, 0x01, dd, 0x36, 0xF7}, replies, synthLib::MidiEventSource::Internal);
    sendSysex({0xF0, 0x00, 0x20, 0x33, 0x01, dd, 0x34, 0xF7}, replies, synthLib::MidiEventSource::Internal);
    for (const auto& r : replies) out.insert(out.end(), r.sysex.begin(), r.sysex.end());
    return !replies.empty();
}

// Cuts the bytes into messages from F0 to the next F7. Bytes between messages are skipped, and a
// message without its F7 ends the search.
bool Microcontroller::setState(const std::vector<uint8_t>& bytes, synthLib::StateType) {
    std::vector<synthLib::SMidiEvent> events;
    size_t i = 0;
    while (i < bytes.size()) {
        const auto start = std::find(bytes.begin() + static_cast<ptrdiff_t>(i), bytes.end(), 0xF0);
        if (start == bytes.end()) break;
        const auto end = std::find(start, bytes.end(), 0xF7);
        if (end == bytes.end()) break;
        synthLib::SMidiEvent e(synthLib::MidiEventSource::Internal);
        e.sysex.assign(start, end + 1);
        events.push_back(std::move(e));
        i = static_cast<size_t>(end - bytes.begin()) + 1;
    }
    return setState(events);
}

bool Microcontroller::setState(const std::vector<synthLib::SMidiEvent>& events) {
    if (events.empty()) return false;
    std::lock_guard g(lock_);
    // While this is set, `sendPreset` only queues. Presets for the same target replace each other
    // there, and `process` sends what is left afterwards, one by one.
    restoring_ = true;
    std::vector<synthLib::SMidiEvent> scratch;
    for (const auto& e : events) {
        // Answers to requests within the state go to `scratch` and are dropped.
        if (e.sysex.empty()) sendMIDI(e);
        else sendSysex(e.sysex, scratch, synthLib::MidiEventSource::Internal);
    }
    restoring_ = false;
    return true;
}

}  // namespace virusLib
