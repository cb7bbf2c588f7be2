// One Zorerodov II: the H8/300H running the OS ROM, nine DSPs joined by the
// TDM bus, their host ports and the board's devices, assembled from a ROM
// image and run in fixed slices of H8 time (MIDI in, pacing against the
// output ring's consumer, the H8's slice, the DSPs brought to its time, the
// bus, boot status and LCD text published). sn_main is the body of the
// library's emulator thread.
// Thread rule: a Board belongs to the emulator thread (and its DSP pool
// during a pool run); other threads see it only through state.h and live.h.
#pragma once

#include "h8300h/adc.h"
#include "h8300h/machine.h"
#include "zorerodov/devices.h"
#include "zorerodov/dsp.h"
#include "zorerodov/flash_file.h"
#include "zorerodov/hi08.h"
#include "zorerodov/tdm_bus.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zorerodov {

class Board {
 public:
  static constexpr uint32_t kPorts[9] = {0, 1, 2, 3, 4, 5, 6, 8, 9};

  // Puts the live defaults into the environment (values already set win).
  static void live_defaults();
  explicit Board(const std::vector<uint8_t>& rom);
  ~Board();
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  // The A/D converter's input: knob positions through the multiplexer select.
  int analog(unsigned channel) const;
  // Starts the DSP pool with `workers` threads (none: every DSP on the caller).
  void start_pool(int workers);
  // One slice at H8 time t; false when the run ends (the H8 stopped).
  bool slice(uint64_t t);
  bool all_booted() const;
  // The end-of-run files into the current folder.
  void write_run_files() const;

  std::unique_ptr<h8300h::Machine> machine;
  std::unique_ptr<Logger> logger;
  std::vector<std::unique_ptr<Dsp>> dsps;
  std::vector<std::unique_ptr<Hi08>> bridges;
  TdmBus bus;
  std::unique_ptr<DspPool> pool;
  HostPorts host_ports;
  std::unique_ptr<PortLog> port_log;
  Port4 port4;
  std::unique_ptr<Port6> port6;
  MuxPort mux_port;
  EncPort enc_port;
  Keybed keybed;
  std::unique_ptr<Flash> flash;
  std::unique_ptr<h8300h::Adc> adc;
  std::vector<int32_t> output_capture;
  SaveCheck save_check;
  uint64_t slice_len = 1000;
  bool spin_wait = false;
  std::optional<int> essi1_counter;  // SN_ESSI1CTR, when set and not negative
  bool essi1_done = false;
  bool up = false;
};

}  // namespace zorerodov

extern "C" int sn_main(int argc, char** argv);
