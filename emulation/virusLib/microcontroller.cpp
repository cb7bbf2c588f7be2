#include "virusLib/microcontroller.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "baseLib/logging.hpp"

namespace virusLib {

namespace {
constexpr uint8_t Header[] = {0xF0, 0x00, 0x20, 0x33, 0x01};

// Page A controllers that write the edit buffer.
bool isPageAController(uint8_t cc) {
    return cc == 5 || cc == 10 || (cc >= 17 && cc <= 31) || (cc >= 33 && cc <= 49) || (cc >= 51 && cc <= 63) ||
           (cc >= 67 && cc <= 91) || cc == 93 || cc == 94 || (cc >= 97 && cc <= 102) || (cc >= 105 && cc <= 110) ||
           cc == 123;
}

bool nameValid(const TPreset& p) { return ROMFile::getSingleName(p).size() == 10; }
bool sendable(const TPreset& p) { return static_cast<int8_t>(p[240]) >= 0x20; }
}  // namespace

Microcontroller::Microcontroller(DspSingle& dsp, const ROMFile& rom)
    : dsp_(dsp),
      rom_(rom),
      hdi08_(dsp.hdi08(), dsp.memory()),
      midi_(hdi08_, dsp.memory(), isTIFamily(rom.getModel()), rom.getModel() == DeviceModel::A) {
    globals_.fill(0xFFFFFFFF);
    if (!rom.isValid()) return;
    TPreset m{};
    if (rom.getMulti(0, m)) multis_.fill(m);
    multiEditBuffer_ = multis_[0];
    for (int pos = 0; pos < 128; ++pos) {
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
        if (!bank.empty()) singles_.push_back(std::move(bank));
        if (badName) break;
    }
    if (!singles_.empty() && !singles_[0].empty()) {
        singleEditBuffer_ = singles_[0][0];
        for (size_t k = 0; k < 16 && k < singles_[0].size(); ++k) partEditBuffers_[k] = singles_[0][k];
    }
}

void Microcontroller::addDSP(DspSingle& dsp) {
    std::lock_guard g(lock_);
    auto d = std::make_unique<Further>();
    d->dsp = &dsp;
    d->hdi08 = std::make_unique<Hdi08Queue>(dsp.hdi08(), dsp.memory());
    d->midi = std::make_unique<Hdi08MidiQueue>(*d->hdi08, dsp.memory(), isTIFamily(rom_.getModel()), false);
    further_.push_back(std::move(d));
}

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
    eachQueue([&](Hdi08Queue& q) { q.writeRX({0xF4F473u, 0x401000u | code}); });
}

void Microcontroller::useCppArpeggiator() {
    std::lock_guard g(lock_);
    if (cppArpeggiator_) return;
    cppArpeggiator_ = true;
    const uint8_t param = arpModeParam();
    send(PAGE_B, SINGLE, param, singleEditBuffer_[129]);
    for (uint8_t p = 0; p < 16; ++p) send(PAGE_B, p, param, partEditBuffers_[p][129]);
}

void Microcontroller::getArpeggiatorSingles(std::array<const TPreset*, 16>& out) {
    std::lock_guard g(lock_);
    out.fill(nullptr);
    if (isTIFamily(rom_.getModel()) && globals_[26] == 0) return;
    if (globals_[122] == 0) {
        if (globals_[124] <= 15) out[globals_[124]] = &singleEditBuffer_;
        return;
    }
    for (uint8_t p = 0; p < 16; ++p) {
        if (!(multiEditBuffer_[240 + p] & 1)) continue;
        const uint8_t c = multiEditBuffer_[64 + p];
        if (c > 15) continue;
        if (!out[c] || ((*out[c])[129] == 0 && partEditBuffers_[p][129] != 0)) out[c] = &partEditBuffers_[p];
    }
}

void Microcontroller::sendInitControlCommands(uint8_t value) {
    std::lock_guard g(lock_);
    eachQueue([](Hdi08Queue& q) { q.writeHostFlags(0, 1); });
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
            words.insert(words.end(), {0xF00020u, 0x330110u, 0x734000u | p, (uint32_t(v) << 16) | 0xF700u | v});
        }
        words.insert(words.end(), {0xF4F473u, 0x401000u});
        eachQueue([&](Hdi08Queue& q) { q.writeRX(words.data(), words.size()); });
        for (uint32_t g : {25u, 26u, 27u, 28u}) globals_[g] = 1;
    }
    const uint8_t gp = globalPage();
    send(gp, 0, 106, 1);
    send(gp, 0, 124, 0);
    send(gp, 0, 94, 1);
    send(gp, 0, 95, 0);
    send(gp, 0, 127, value >= 0x80 ? 92 : value);
    send(gp, 0, 92, 64);
    send(gp, 0, 93, 16);
}

bool Microcontroller::createDefaultState() {
    send(globalPage(), 0, 122, 0);
    return writeSingle(EDIT_BUFFER, SINGLE, singleEditBuffer_);
}

bool Microcontroller::send(uint8_t page, uint8_t part, uint8_t param, uint8_t value) {
    std::lock_guard g(lock_);
    // With the host's arpeggiator the DSP's own stays off.
    if (cppArpeggiator_ && page == PAGE_B && param == arpModeParam() && value >= 1 && value <= 6) value = 0;
    const bool abc = !isTIFamily(rom_.getModel());
    if (page == globalPage() && !(abc && ((param >= 31 && param <= 41) || (param >= 72 && param <= 78)))) {
        if (globals_[param] == value) return true;
        globals_[param] = value;
    }
    eachQueue([&](Hdi08Queue& q) {
        q.writeHostFlags(0, 1);
        q.writeRX({0xF4F400u | page, (uint32_t(part) << 16) | (uint32_t(param) << 8) | value});
    });
    return true;
}

bool Microcontroller::writeSingle(uint8_t bank, uint8_t program, const TPreset& data) {
    if (bank == EDIT_BUFFER) return sendPreset(program, data, false);
    const size_t index = size_t(bank) - 1;
    std::lock_guard g(lock_);
    // Banks A and B are RAM; the ROM banks take no writes.
    if (index > 1 || index >= singles_.size() || program >= singles_[index].size()) return false;
    singles_[index][program] = data;
    return true;
}

bool Microcontroller::writeMulti(uint8_t bank, uint8_t program, const TPreset& data) {
    if (bank == EDIT_BUFFER) return sendPreset(program, data, true);
    if (bank == 1 && program < 128) {
        std::lock_guard g(lock_);
        multis_[program] = data;
        return true;
    }
    LOG("Multi dump to bank " << int(bank) << " program " << int(program) << " ignored");
    return false;
}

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

bool Microcontroller::sendPreset(uint8_t program, const TPreset& data, bool isMulti) {
    if (!isMulti && !sendable(data)) return false;
    std::lock_guard g(lock_);
    if (isMulti) {
        multiEditBuffer_ = data;
        globals_[122] = 2;
    } else if (program == SINGLE) {
        globals_[122] = 0;
        singleEditBuffer_ = data;
    } else if (program < 16) {
        partEditBuffers_[program] = data;
    }
    if (restoring_ || anyWaitingForPreset()) {
        LOG("Preset queued: " << (isMulti ? "Multi" : "Single") << " program " << int(program));
        if (!isMulti && program == SINGLE) pendingWrites_.clear();
        std::erase_if(pendingWrites_, [&](const PendingWrite& w) {
            return (!w.isMulti && w.program == SINGLE) || (w.isMulti == isMulti && w.program == program);
        });
        pendingWrites_.push_back({program, isMulti, data});
        return true;
    }
    std::vector<uint32_t> words{0xF47555, (uint32_t(isMulti ? 0x11 : 0x10) << 16) | (uint32_t(program) << 8)};
    TPreset sent = data;
    if (cppArpeggiator_ && !isMulti) {
        if (sent[129] >= 1 && sent[129] <= 6) sent[129] = 0;
        if (isTIFamily(rom_.getModel()) && sent[143] >= 1 && sent[143] <= 6) sent[143] = 0;
    }
    const auto body = presetToDSPWords(sent, isMulti);
    words.insert(words.end(), body.begin(), body.end());
    eachQueue([&](Hdi08Queue& q) {
        q.writeHostFlags(0, 1);
        q.writeRX(words.data(), words.size());
    });
    LOG("Send to DSP: " << (isMulti ? "Multi" : "Single") << " to program " << int(program));
    const uint32_t upgraded = isMulti ? 256 : (isTIFamily(rom_.getModel()) ? 512 : 256);
    parser_.waitForPreset(upgraded);
    for (auto& d : further_) d->parser.waitForPreset(upgraded);
    return true;
}

void Microcontroller::applyToSingleEditBuffer(uint8_t page, uint8_t part, uint8_t param, uint8_t value) {
    TPreset* p = part == SINGLE ? &singleEditBuffer_ : part < 16 ? &partEditBuffers_[part] : nullptr;
    if (!p) return;
    if (page == PAGE_A && param > 0) (*p)[param] = value;
    else if (page == PAGE_B) (*p)[128 + size_t(param)] = value;
}

bool Microcontroller::sendMIDI(const synthLib::SMidiEvent& e, FrontpanelState* frontpanel) {
    std::lock_guard g(lock_);
    if (frontpanel && e.status < 0xF0)
        for (std::size_t p = 0; p < frontpanel->midiEventReceived.size(); ++p)
            if (multiEditBuffer_[64 + p] == (e.status & 0x0F)) frontpanel->midiEventReceived[p] = true;
    if (e.source != synthLib::MidiEventSource::Internal && (holdingBack() || !pendingInputs_.empty())) {
        pendingInputs_.push_back(e);
        return false;
    }
    const uint8_t kind = e.status & 0xF0;
    const uint8_t channel = e.status & 0x0F;
    const uint8_t part = globals_[122] == 0 ? SINGLE : channel;
    if (kind == synthLib::M_CONTROLCHANGE && isPageAController(e.data1))
        applyToSingleEditBuffer(PAGE_A, part, e.data1, e.data2);
    if (kind == synthLib::M_PROGRAMCHANGE && part == SINGLE) {
        if (currentBank_ < singles_.size() && e.data1 < singles_[currentBank_].size()) {
            currentProgram_ = e.data1;
            return sendPreset(SINGLE, singles_[currentBank_][e.data1], false);
        }
        return true;
    }
    if (kind == synthLib::M_CONTROLCHANGE && e.data1 == 0 && part == SINGLE) {
        if (e.data2 < singles_.size()) currentBank_ = e.data2;
        return true;
    }
    midi_.add(e);
    for (auto& d : further_) d->midi->add(e);
    return true;
}

void Microcontroller::reply(std::vector<synthLib::SMidiEvent>& replies, std::vector<uint8_t> bytes) {
    synthLib::SMidiEvent e(synthLib::MidiEventSource::Device);
    e.sysex = std::move(bytes);
    replies.push_back(std::move(e));
}

std::vector<uint8_t> Microcontroller::createSingleDump(DeviceModel model, uint8_t bank, uint8_t program,
                                                       const TPreset& data, uint8_t deviceId) {
    std::vector<uint8_t> d(std::begin(Header), std::end(Header));
    d.insert(d.end(), {deviceId, 0x10, bank, program});
    d.insert(d.end(), data.begin(), data.begin() + 256);
    auto checksum = [&d] {
        uint32_t sum = 0;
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

std::vector<uint8_t> Microcontroller::createMultiDump(uint8_t bank, uint8_t program, const TPreset& data,
                                                      uint8_t deviceId) {
    std::vector<uint8_t> d(std::begin(Header), std::end(Header));
    d.insert(d.end(), {deviceId, 0x11, bank, program});
    d.insert(d.end(), data.begin(), data.begin() + 256);
    uint32_t sum = 0;
    for (size_t i = 5; i < d.size(); ++i) sum += d[i];
    d.push_back(static_cast<uint8_t>(sum & 0x7F));
    d.push_back(0xF7);
    return d;
}

bool Microcontroller::requestSingle(uint8_t bank, uint8_t program, uint8_t dev,
                                    std::vector<synthLib::SMidiEvent>& replies) {
    TPreset p{};
    if (bank == EDIT_BUFFER) {
        p = program == SINGLE ? singleEditBuffer_ : partEditBuffers_[program & 0x0F];
    } else {
        const size_t index = size_t(bank) - 1;
        if (index >= singles_.size() || program >= singles_[index].size()) return false;
        p = singles_[index][program];
    }
    if (!sendable(p)) return false;
    reply(replies, createSingleDump(rom_.getModel(), bank, program, p, dev));
    return true;
}

void Microcontroller::requestGlobals(const std::vector<uint8_t>& req, std::vector<synthLib::SMidiEvent>& replies) {
    for (size_t i = 0; i < globals_.size(); ++i) {
        if (globals_[i] > 255) continue;
        std::vector<uint8_t> m{0xF0};
        m.insert(m.end(), req.begin() + 1, req.begin() + 6);
        m.insert(m.end(), {globalPage(), 0x00, static_cast<uint8_t>(i), static_cast<uint8_t>(globals_[i]), 0xF7});
        reply(replies, std::move(m));
    }
}

void Microcontroller::requestArrangement(uint8_t dev, std::vector<synthLib::SMidiEvent>& replies) {
    const bool multiMode = globals_[122] == 2;
    if (multiMode) requestSingle(EDIT_BUFFER, SINGLE, dev, replies);
    if (sendable(multiEditBuffer_)) reply(replies, createMultiDump(EDIT_BUFFER, 0, multiEditBuffer_, dev));
    for (uint8_t p = 0; p < 16; ++p) requestSingle(EDIT_BUFFER, p, dev, replies);
    if (!multiMode) requestSingle(EDIT_BUFFER, SINGLE, dev, replies);
}

bool Microcontroller::sendSysex(const std::vector<uint8_t>& s, std::vector<synthLib::SMidiEvent>& replies,
                                synthLib::MidiEventSource source) {
    std::lock_guard g(lock_);
    if (s.size() < 7 || s[0] != 0xF0) return true;
    const uint8_t dev = s[5];
    const uint32_t ownId = globals_[93] > 127 ? 16 : globals_[93];
    if (dev != 16 && ownId != 16 && dev != ownId) return true;
    const uint8_t cmd = s[6];
    auto arg = [&s](size_t i) -> uint8_t { return i < s.size() ? s[i] : 0; };
    const bool changes = cmd == 0x10 || cmd == 0x11 || (cmd >= PAGE_A && cmd <= PAGE_D);
    if (changes && source != synthLib::MidiEventSource::Internal && (holdingBack() || !pendingInputs_.empty())) {
        synthLib::SMidiEvent e(source);
        e.sysex = s;
        pendingInputs_.push_back(std::move(e));
        return false;
    }
    switch (cmd) {
        case 0x10:
        case 0x11: {
            TPreset p{};
            const size_t n = s.size() >= 11 ? std::min<size_t>(s.size() - 11, 512) : 0;
            if (cmd == 0x10 && isTIFamily(rom_.getModel()) && s.size() == 524) {
                std::copy(s.begin() + 9, s.begin() + 265, p.begin());
                std::copy(s.begin() + 266, s.begin() + 522, p.begin() + 256);
            } else {
                std::copy(s.begin() + 9, s.begin() + 9 + static_cast<ptrdiff_t>(n), p.begin());
            }
            LOG("Received " << (cmd == 0x10 ? "Single" : "Multi") << " dump, Bank " << int(arg(7)) << ", program "
                            << int(arg(8)));
            return cmd == 0x10 ? writeSingle(arg(7), arg(8), p) : writeMulti(arg(7), arg(8), p);
        }
        case 0x30: requestSingle(arg(7), arg(8), dev, replies); return true;
        case 0x31:
            if (arg(7) == EDIT_BUFFER) reply(replies, createMultiDump(0, arg(8), multiEditBuffer_, dev));
            else if (arg(7) == 1 && arg(8) < 128) reply(replies, createMultiDump(1, arg(8), multis_[arg(8)], dev));
            return true;
        case 0x32:
            if (arg(7) != EDIT_BUFFER && size_t(arg(7)) - 1 < singles_.size())
                for (size_t p = 0; p < singles_[size_t(arg(7)) - 1].size(); ++p)
                    requestSingle(arg(7), static_cast<uint8_t>(p), dev, replies);
            return true;
        case 0x33:
            if (arg(7) == 1)
                for (uint8_t p = 0; p < 128; ++p) reply(replies, createMultiDump(1, p, multis_[p], dev));
            return true;
        case 0x34: requestArrangement(dev, replies); return true;
        case 0x35: requestGlobals(s, replies); return true;
        case 0x36:
            requestGlobals(s, replies);
            for (uint8_t b = 1; b <= 2 && size_t(b) - 1 < singles_.size(); ++b)
                for (size_t p = 0; p < singles_[size_t(b) - 1].size(); ++p)
                    requestSingle(b, static_cast<uint8_t>(p), dev, replies);
            for (uint8_t p = 0; p < 128; ++p) reply(replies, createMultiDump(1, p, multis_[p], dev));
            return true;
        case PAGE_A:
        case PAGE_B:
        case PAGE_C:
        case PAGE_D:
            if (s.size() < 10) return true;
            applyToSingleEditBuffer(cmd, arg(7), arg(8), arg(9));
            return send(cmd, arg(7), arg(8), arg(9));
        default: return true;
    }
}

void Microcontroller::processHdi08Tx() {
    auto& h = dsp_.hdi08();
    while (h.hasTX())
        if (parser_.append(h.readTX())) {
            for (auto& e : parser_.events()) dspOut_.push_back(std::move(e));
            parser_.events().clear();
        }
    for (auto& d : further_) {
        auto& b = d->dsp->hdi08();
        while (b.hasTX())
            if (d->parser.append(b.readTX())) d->parser.events().clear();
    }
}

void Microcontroller::readMidiOut(std::vector<synthLib::SMidiEvent>& out) {
    std::lock_guard g(lock_);
    processHdi08Tx();
    for (auto& e : dspOut_) out.push_back(std::move(e));
    dspOut_.clear();
}

void Microcontroller::process() {
    midi_.onAudioWritten();
    hdi08_.exec();
    for (auto& d : further_) {
        d->midi->onAudioWritten();
        d->hdi08->exec();
    }
    std::unique_lock g(lock_, std::try_to_lock);
    if (!g.owns_lock()) return;
    processHdi08Tx();
    if (!restoring_ && !pendingWrites_.empty() && !anyWaitingForPreset()) {
        const PendingWrite w = pendingWrites_.front();
        pendingWrites_.pop_front();
        sendPreset(w.program, w.data, w.isMulti);
    }
    // What was held back goes on, in order, until a preset is on its way again.
    while (!restoring_ && !pendingInputs_.empty() && !holdingBack()) {
        synthLib::SMidiEvent e = std::move(pendingInputs_.front());
        pendingInputs_.pop_front();
        e.source = synthLib::MidiEventSource::Internal;
        if (e.sysex.empty()) {
            sendMIDI(e);
        } else {
            std::vector<synthLib::SMidiEvent> replies;
            sendSysex(e.sysex, replies, e.source);
            for (auto& r : replies) dspOut_.push_back(std::move(r));
        }
    }
}

bool Microcontroller::enableHdi08FlowControl() {
    // the TI family sends everything with HF0 at 0 and tells its words apart by bit 7
    const bool byBit7 = isTIFamily(rom_.getModel());
    bool all = hdi08_.enableFlowControl(byBit7);
    for (auto& d : further_) all = d->hdi08->enableFlowControl(byBit7) && all;
    return all;
}

bool Microcontroller::enableMidiTimestamps() {
    if (!isTIFamily(rom_.getModel())) return false;
    bool all = midi_.enableTimestamps();
    for (auto& d : further_) all = d->midi->enableTimestamps() && all;
    return all;
}

bool Microcontroller::dspHasBooted() {
    std::lock_guard g(lock_);
    processHdi08Tx();
    for (const auto& d : further_)
        if (!d->parser.dspHasBooted()) return false;
    return parser_.dspHasBooted();
}

bool Microcontroller::getState(std::vector<uint8_t>& out, synthLib::StateType type) {
    std::lock_guard g(lock_);
    const uint8_t dd = static_cast<uint8_t>(globals_[93] & 0xFF);
    std::vector<synthLib::SMidiEvent> replies;
    if (type == synthLib::StateType::Global) sendSysex({0xF0, 0x00, 0x20, 0x33, 0x01, dd, 0x36, 0xF7}, replies, synthLib::MidiEventSource::Internal);
    sendSysex({0xF0, 0x00, 0x20, 0x33, 0x01, dd, 0x34, 0xF7}, replies, synthLib::MidiEventSource::Internal);
    for (const auto& r : replies) out.insert(out.end(), r.sysex.begin(), r.sysex.end());
    return !replies.empty();
}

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
    restoring_ = true;
    std::vector<synthLib::SMidiEvent> scratch;
    for (const auto& e : events) {
        if (e.sysex.empty()) sendMIDI(e);
        else sendSysex(e.sysex, scratch, synthLib::MidiEventSource::Internal);
    }
    restoring_ = false;
    return true;
}

}  // namespace virusLib
