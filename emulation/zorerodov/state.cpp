/*
 * Gives the shared values their starting state: atomics at zero, false or null, and empty text,
 * file name and saved-RAM buffer, so a thread that looks before the machine runs finds nothing up,
 * pending or published.
 */
#include "zorerodov/state.h"

std::atomic<uint64_t> g_tNow{0};
std::atomic<bool> g_allUp{false};
std::atomic<uint64_t> g_upT{0};
std::atomic<uint64_t> g_outOpenT{0};
std::atomic<bool> g_paused{false};
std::atomic<bool> g_quit{false};
std::atomic<bool> g_parked{false};
char g_screen[80] = {};
std::mutex g_screenLock;
std::atomic<uint8_t*> g_lowMem{nullptr};
std::atomic<uint8_t*> g_hiMem{nullptr};
std::atomic<uint16_t> g_knob[56] = {};
std::atomic<uint8_t> g_btn[17] = {};
std::atomic<int32_t> g_encPending[3] = {};
std::atomic<uint8_t> g_led[17] = {};

std::string g_flashFile;
std::mutex g_flashFileLock;
std::atomic<uint64_t> g_flashWrites{0};
std::atomic<uint64_t> g_flashSaved{0};
std::vector<uint8_t> g_ramSaved;

namespace live {
bool g_lib = false;
}  // namespace live
