/*
 * Assembles the machine from a ROM image and drives it on one thread. sn_main builds the Board,
 * starts audio, MIDI and the DSP pool, then calls slice with a time that grows by slice_len until
 * the H8 halts or the run length is reached. Each slice runs the H8 first, brings the DSPs up to
 * the time it reached, and then routes the bus between them. Other threads see the results through
 * shared globals, so memory pointers are published after the flash is loaded and withdrawn before
 * the Board is gone.
 */
#include "zorerodov/board.h"

#include "dsp56300/logging.h"

#include "zorerodov/env.h"
#include "zorerodov/live.h"
#include "zorerodov/state.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

namespace zorerodov {

namespace {

constexpr uint64_t kLcdEvery = 100'000;

// At the end of the process the emulator thread stays here, touching
// nothing that the exit destroys.
void park_if_quitting() {
  if (!g_quit.load(std::memory_order_acquire)) return;
  g_parked.store(true, std::memory_order_release);
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}
// Added to the H8 time at which all DSPs are up. Dsp::drain mutes the output until then and fades
// it in afterwards: up at 2,000,000 means sound from 3,600,000.
constexpr uint64_t kOpenAfter = 1'600'000;

// The processor's spin-wait hint, between checks of a spinning wait.
inline void processor_yield() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

void put32le(std::FILE* f, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  std::fwrite(b, 1, 4, f);
}
void put16le(std::FILE* f, uint16_t v) {
  const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  std::fwrite(b, 1, 2, f);
}

void write_words(const char* name, const std::vector<int32_t>& words) {
  std::FILE* f = std::fopen(name, "wb");
  if (!f) return;
  for (int32_t w : words) put32le(f, uint32_t(w));
  std::fclose(f);
}

}  // namespace

// Has to run before a Board is constructed, because the constructor and the DSPs it creates read
// these variables.
void Board::live_defaults() {
  setenv("SN_MSHIFT", "1", 0);
  setenv("SN_MDUP", "1", 0);
  setenv("SN_FXRX2", "6", 0);
  setenv("SN_OPEN", "1", 0);
  setenv("SN_RING", "1,2,3,4,5,6,8,9", 0);
  setenv("SN_QCAP", "12", 0);
  setenv("SN_BUSRATE", "312500", 0);
  setenv("SN_DFLASH", "1", 0);
  setenv("SN_FS", "39062.5", 0);
}

Board::Board(const std::vector<uint8_t>& rom) {
  machine = std::make_unique<h8300h::Machine>(4);
  logger = std::make_unique<Logger>(machine.get());
  for (uint32_t m = 0; m < 9; ++m) {
    // Index 0 is the master and the other eight are voices. Port numbers skip 7, so index 7 sits
    // on port 8 and index 8 on port 9.
    dsps.push_back(std::make_unique<Dsp>(m != 0));
    Dsp* d = dsps.back().get();
    bridges.push_back(std::make_unique<Hi08>(d, machine.get(), kPorts[m]));
    Hi08* h = bridges.back().get();
    d->port_number = kPorts[m];
    host_ports.slot[kPorts[m]] = h;
    // The captured pointer stays good while bridges grows, since the vector moves the unique_ptrs
    // and not the Hi08 objects. Dsp::drain calls this ahead of each batch.
    if (m >= 1) d->host_transfer = [h] { h->pumpFifo(); };
  }
  bus.read_switches();
  bus.master = &dsps[0]->busPort();
  bus.master_input = &dsps[0]->last_input;
  for (uint32_t m = 1; m < 9; ++m) {
    bus.voices.push_back(&dsps[m]->busPort());
    bus.voice_ports.push_back(kPorts[m]);
  }
  if (env_set("SN_FXRX2")) bus.fx_source = env_int("SN_FXRX2", -1);
  bus.ring = ring_order(std::getenv("SN_RING"), bus.voice_ports);
  bus.open = env_set("SN_OPEN");
  if (env_set("SN_TXCAP")) bus.tx_capture.emplace();
  if (env_set("SN_RINGCAP")) bus.ring_capture.emplace();
  if (env_set("SN_LIVESECS")) dsps[0]->output_capture = &output_capture;

  emu::Bus24& b = machine->bus;
  uint8_t* high = logger->high.get();
  b.map_device(0x100000, 0xFFF000, logger.get());
  b.external_window = logger.get();  // 0xFFFF10-0xFFFF1B
  b.map_device(0x800000, 0xC00000, &host_ports);
  b.map(0, 0x100000, emu::kMemory, nullptr, 0, 0);
  std::memset(b.memory.get(), 0, 0x100000);
  if (env_set("SN_PORTLOG")) {
    port_log = std::make_unique<PortLog>(machine.get());
    machine->mux.place(0xFFFFC0, 0xFFFFD2, port_log.get());
    machine->mux.place(0xFFFFD4, 0xFFFFDF, port_log.get());
  }
  port6 = std::make_unique<Port6>(&port4);
  machine->mux.place(0xFFFFD3, 0xFFFFD3, &port4);
  machine->mux.place(0xFFFFD6, 0xFFFFD6, port6.get());
  machine->mux.place(0xFFFFCB, 0xFFFFCB, &mux_port);
  machine->mux.place(0xFFFFD7, 0xFFFFD7, &enc_port);
  // 512 is also what analog returns for an index without a knob.
  for (auto& k : g_knob) k.store(512);
  b.map_device(0x300000, 0x310000, &keybed);
  flash = std::make_unique<Flash>(high);
  b.map_device(0x400000, 0x580000, flash.get());
  adc = std::make_unique<h8300h::Adc>(*machine, [this](unsigned c) { return analog(c); });
  machine->mux.place(0xFFFFE0, 0xFFFFE9, adc.get());

  // At most 1 MB is copied. The memory was cleared above, so a shorter ROM is followed by zeros.
  std::copy_n(rom.begin(), std::min<size_t>(rom.size(), 0x100000), b.memory.get());
  g_lowMem.store(b.memory.get());
  // Pages still without a target go to the logger. A page is 128 bytes and the low attribute bits
  // hold the 2 MB area of its address: page 0x8000 is address 0x400000, area 2.
  for (uint32_t p = 0; p < emu::Bus24::kPages; ++p) {
    auto& pg = b.pages[p];
    if (pg.kind == emu::kDeviceOrNone && !pg.target) {
      pg.target = logger.get();
      b.attrs[p] = uint8_t((b.attrs[p] & emu::kKeep) | ((p << 7 >> 21) & 7) | emu::kSlowRead | emu::kSlowWrite);
    }
  }
  const std::string dflash = env_text("SN_DFLASH");
  // Copies the upper 512 KB of a full 1 MB ROM into one flash chip. It precedes loadFlash, which
  // works on the same memory and so has the last word.
  if (rom.size() >= 0x100000 && !dflash.empty() && (dflash[0] == '1' || dflash[0] == '2'))
    std::memcpy(high + (dflash[0] == '1' ? 0x480000 : 0x500000), rom.data() + 0x80000, 0x80000);
  if (env_set("SN_FLASHFILE")) {
    std::lock_guard<std::mutex> lock(g_flashFileLock);
    g_flashFile = env_text("SN_FLASHFILE");
  }
  loadFlash(high);
  // Published only now: a save asked for from another thread before the
  // flash file was read would write an empty flash over the user's programs.
  g_hiMem.store(high);
  // Reset follows the ROM copy because the H8 takes its start address from the vector at address
  // 0.
  machine->reset();
  adc->reset();
  if (const char* s = std::getenv("SN_SLICE")) slice_len = std::strtoull(s, nullptr, 0);
  else slice_len = env_set("SN_LIVE") ? 1000 : 500;
  // A zero length would keep the time in sn_main from ever advancing.
  if (slice_len == 0) slice_len = 1;
  spin_wait = env_set("SN_MAINSPIN");
  // A negative counter has no meaning for the port's clock: it is ignored.
  if (env_set("SN_ESSI1CTR"))
    if (const int v = env_int("SN_ESSI1CTR", 0); v >= 0) essi1_counter = v;
}

Board::~Board() {
  // Joins the worker threads while the DSPs they run still exist. The published pointers are
  // cleared next, before the members owning that memory are destroyed.
  pool.reset();
  g_lowMem.store(nullptr);
  g_hiMem.store(nullptr);
}

int Board::analog(unsigned c) const {
  // Channels 0 to 3 go through the multiplexer, four knobs per select value: channel 2 with select
  // 5 reads knob 22. Channels from 4 up are direct, so channel 6 reads knob 54.
  const unsigned index = c >= 4 ? c + 48 : c + 4 * (mux_port.value & 0xF);
  return index < 56 ? g_knob[index].load(std::memory_order_acquire) : 512;
}

void Board::start_pool(int workers) {
  // Without a pool, slice runs the DSPs one after another on its own thread.
  if (workers <= 0) return;
  pool = std::make_unique<DspPool>();
  std::vector<Dsp*> list;
  for (auto& d : dsps) list.push_back(d.get());
  pool->start(list, workers);
}

bool Board::all_booted() const {
  for (const auto& h : bridges)
    if (!h->booted) return false;
  return true;
}

bool Board::slice(uint64_t t) {
  park_if_quitting();
  // Set before the DSPs run, since Dsp::drain compares it with g_outOpenT to decide on muting.
  g_tNow = t;
  save_check.check(logger->high.get(), t, slice_len);
  if (live::g_lib && g_paused.load(std::memory_order_acquire)) {
    // Lets workers that have spun long enough sleep during the wait. DspPool::run clears the flag
    // and wakes them.
    if (pool) pool->idle.store(true);
    while (g_paused.load(std::memory_order_acquire)) {
      park_if_quitting();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  const std::vector<uint8_t> midi = live::takeMidi();
  if (!midi.empty()) machine->peripherals.receive(0, midi.data(), midi.size());
  // Ahead of the consumer by more than the target: wait for it to take
  // frames, woken by its read and at most 48 µs at a time.
  for (;;) {
    // Read before the fill level is tested, so that waitForRead gets the same position the
    // decision was based on.
    const uint32_t seen = live::g_ring.read.load(std::memory_order_acquire);
    if (live::g_ring.write.load(std::memory_order_acquire) - seen <= live::g_target.load()) break;
    park_if_quitting();
    if (spin_wait) {
      processor_yield();
      continue;
    }
    if (pool) pool->idle.store(true);
    live::g_ring.waitForRead(seen, std::chrono::microseconds(48));
  }
  machine->run(slice_len);
  // The DSPs follow the time the machine reports after its run, not a computed t + slice_len.
  const uint64_t now = machine->now();
  // Returns once the last DSP has reached this time, so no worker is using the ports when the bus
  // is routed.
  if (pool) pool->run(now);
  else
    for (auto& d : dsps) d->runTo(now);
  const bool allUp = all_booted();
  bus.route(allUp);
  // Happens once per Board: up stays set even if a bridge later reports otherwise.
  if (allUp && !up) {
    up = true;
    g_upT.store(t);
    g_allUp.store(true);
    g_outOpenT.store(t + kOpenAfter);
  }
  if (essi1_counter && !essi1_done && up && t >= g_upT.load() + kStatesPerSecond) {
    essi1_done = true;
    dsps[0]->set_output_counter(uint32_t(*essi1_counter));
  }
  // Needs t to be a multiple of 100,000, which with slices of 1000 is every hundredth one. The two
  // 40-byte rows lie 0x40 apart and are packed together under the lock.
  if (t % kLcdEvery == 0) {
    std::lock_guard<std::mutex> lock(g_screenLock);
    std::memcpy(g_screen, logger->high.get() + 0x27F000, 40);
    std::memcpy(g_screen + 40, logger->high.get() + 0x27F040, 40);
  }
  return !machine->cpu.halted;
}

void Board::write_run_files() const {
  for (const auto& h : bridges) {
    char name[32];
    std::snprintf(name, sizeof name, "pmem_%02u.bin", h->port);
    std::FILE* f = std::fopen(name, "wb");
    if (!f) continue;
    for (uint32_t a = 0; a < 8192; ++a) {
      // Program words are written high byte first, three bytes each, giving 24,576 bytes per DSP.
      // The WAV samples below go low byte first.
      const uint32_t w = h->dsp->program_word(a);
      const uint8_t b[3] = {uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w)};
      std::fwrite(b, 1, 3, f);
    }
    std::fclose(f);
  }
  for (const char* empty : {"master16.raw", "voice16.raw"})
    if (std::FILE* f = std::fopen(empty, "wb")) std::fclose(f);
  if (bus.ring_capture) write_words("ringcap.raw", *bus.ring_capture);
  if (bus.tx_capture) write_words("v1tx.raw", *bus.tx_capture);
  if (std::FILE* f = std::fopen("out.wav", "wb")) {
    // Samples are three bytes each, left and right alternating. The RIFF size adds the 36 header
    // bytes that follow the size field, and the byte rate is 48,000 frames of 6 bytes, 288,000.
    const uint32_t d = uint32_t(3 * output_capture.size());
    std::fwrite("RIFF", 1, 4, f);
    put32le(f, 36 + d);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put32le(f, 16);
    put16le(f, 1);
    put16le(f, 2);
    put32le(f, 48000);
    put32le(f, 288000);
    put16le(f, 6);
    put16le(f, 24);
    std::fwrite("data", 1, 4, f);
    put32le(f, d);
    for (int32_t w : output_capture) {
      const uint8_t b[3] = {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16)};
      std::fwrite(b, 1, 3, f);
    }
    std::fclose(f);
  }
}

}  // namespace zorerodov

extern "C" int sn_main(int argc, char** argv) {
  using namespace zorerodov;
  // The DSP cores' register and underrun notes are for their own tests, not
  // for the terminal of whoever plays the machine.
  dsp56k::setLogFunction([](const std::string&) {});
  if (env_set("SN_LIVE")) Board::live_defaults();
  std::vector<uint8_t> rom;
  if (argc >= 2 && argv[1]) {
    std::ifstream f(argv[1], std::ios::binary);
    rom.assign(std::istreambuf_iterator<char>(f), {});
  }
  uint64_t length = (uint64_t(1) << 62) - 1;
  if (const char* s = std::getenv("SN_LIVESECS")) {
    const double secs = std::atof(s);
    // Text that is not a number counts as 0, so no slice runs, but the run files are still
    // written.
    length = secs > 0 ? uint64_t(secs * double(kStatesPerSecond)) : 0;
  }
  auto board = std::make_unique<Board>(rom);
  if (!live::startAudio()) {
    board.reset();
    g_parked.store(true, std::memory_order_release);
    return 1;
  }
  live::startMidi();
  const char* th = std::getenv("SN_THREADS");
  // By default half the hardware threads less one, kept within 3 to 8: 12 threads give 5 workers.
  // SN_THREADS=0 means no pool.
  board->start_pool(th ? std::atoi(th) : default_workers(std::thread::hardware_concurrency()));
  live::makeRealtime(0);
  for (uint64_t t = 0; t < length;) {
    if (!board->slice(t)) break;
    t += board->slice_len;
  }
  // A run that ends in the studio (the H8 stopped) leaves no files behind in
  // whatever folder it was started from; runs asked for by a length or a
  // capture write them.
  if (env_set("SN_LIVESECS") || env_set("SN_TXCAP") || env_set("SN_RINGCAP")) board->write_run_files();
  // The Board is destroyed before g_parked is raised, so a thread that sees the flag knows the
  // teardown is over.
  board.reset();
  g_parked.store(true, std::memory_order_release);
  return 1;
}
