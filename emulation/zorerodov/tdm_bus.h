// The TDM bus joining the master DSP's ESSI 0 and the voices' ESAI, at the
// level of whole frames: each master frame passes its slot data through the
// voices in ring order (each hearing the one before), the last voice's
// output goes back to the master, and every ring is kept within bounds.
// Thread rule: the emulator thread, after the DSP pool has run.
#pragma once

#include "dsp56300/esai.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace zorerodov {

// The bus sees each DSP only through its bus-facing serial port.
class TdmBus {
 public:
  void route(bool all_up);
  void service();
  // Receive frames above this backlog are dropped, oldest first.
  static void push_capped(dsp56k::Audio& port, const dsp56k::RxFrame& f, size_t cap);

  dsp56k::Audio* master = nullptr;
  // Where the master's last receive frame is kept (its pads repeat it).
  dsp56k::RxFrame* master_input = nullptr;
  std::vector<dsp56k::Audio*> voices;
  std::vector<uint32_t> voice_ports;
  int fx_source = -1;
  std::vector<uint32_t> ring{0, 1, 2, 3, 4, 5, 6, 7};
  bool open = false;
  std::optional<std::vector<int32_t>> tx_capture, ring_capture;
  std::vector<dsp56k::TxFrame> held;
  std::vector<bool> routed;
  dsp56k::RxFrame voice_frame, master_frame;

  // Switches read once per bus (SN_QCAP, SN_MSHIFT, SN_MDUP, SN_INJECT).
  uint32_t qcap = 32, mshift = 0;
  bool mdup = false;
  // The impulse's slot while SN_INJECT is set (a slot no frame has leaves
  // every slot silent).
  std::optional<int> inject;
  void read_switches();
};

// The ring order from an "SN_RING" list of host port numbers.
std::vector<uint32_t> ring_order(const char* list, const std::vector<uint32_t>& voice_ports);

}  // namespace zorerodov
