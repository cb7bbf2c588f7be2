// The real-time renderer. Created off the audio thread with all of its
// storage, then driven by the output callback (`fill`) or by an offline loop
// (`render`). Plans, states and live notes arrive through the command
// channel; everything it replaces goes back through the garbage channel to be
// freed on the GUI thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "engine/channel.hpp"
#include "engine/dsp.hpp"
#include "engine/id_map.hpp"
#include "engine/plan.hpp"
#include "engine/shared.hpp"
#include "fx/insert_state.hpp"
#include "instruments/common/inst_state.hpp"
#include "midifx/midifx_state.hpp"

namespace engine {

inline constexpr std::size_t BLOCK = 512;
inline constexpr std::size_t MAX_EVENTS = 8192;
inline constexpr std::size_t MAX_LIVE_EVENTS = 2048;
inline constexpr std::size_t MAX_CLICKS = 16;

// Decoded audio of a browser preview: channels of samples.
using Preview = std::shared_ptr<const std::vector<std::vector<float>>>;

// Memory the audio thread will need for a plan, made on the sending thread:
// strip states of nodes the engine has not rendered yet and the rings of
// delay lines that start delaying. What the engine does not use comes back
// as garbage.
struct Provision {
    std::vector<std::pair<std::uint64_t, std::unique_ptr<dsp::StripState>>> strips;
    // line: 0 the output delay, 1..8 a send delay, 9 a bus delay record for `bus`
    struct Rings {
        std::uint64_t node = 0;
        std::uint8_t line = 0;
        std::uint64_t bus = 0;
        dsp::Delay delay;  // with its rings allocated
    };
    std::vector<Rings> rings;
};

namespace cmd {
struct Plan {
    std::shared_ptr<const Snapshot> plan;
    std::unique_ptr<Provision> provision;  // may be null
};
struct Preview {
    engine::Preview audio;  // null stops the preview
};
struct Fx {
    std::uint64_t insert = 0;
    std::unique_ptr<insert::FxState> state;
};
struct Inst {
    std::uint64_t track = 0;
    std::unique_ptr<instrument::InstState> state;
};
struct Event {
    std::uint64_t track = 0;
    midi::Ev ev;
};
struct MidiFx {
    std::uint64_t track = 0;
    midifx::MidiFxStates states;
};
struct Parked {
    std::vector<std::uint64_t> tracks;
};
}  // namespace cmd
using Cmd = std::variant<cmd::Plan, cmd::Preview, cmd::Fx, cmd::Inst, cmd::Event, cmd::MidiFx, cmd::Parked>;

using Garbage = std::variant<std::vector<std::uint64_t>, std::shared_ptr<const Snapshot>, engine::Preview,
                             std::unique_ptr<insert::FxState>, std::unique_ptr<instrument::InstState>,
                             midifx::MidiFxStates, std::unique_ptr<Provision>, std::unique_ptr<dsp::StripState>>;

using CmdSender = Sender<Cmd>;
using CmdReceiver = Receiver<Cmd>;
using GarbageSender = GarbageOut<Garbage>;
using GarbageReceiver = GarbageIn<Garbage>;

// When set (environment "TDL_PLAY", any value), devices hear silence while
// the engine renders on.
bool silent_output();

// The metronome's queue and its one sounding click.
struct Click {
    struct Entry {
        std::uint64_t frame = 0;
        bool accent = false;
        std::int64_t beat = 0;
    };
    std::array<Entry, MAX_CLICKS> queue{};
    std::size_t count = 0;
    // The voice.
    std::uint64_t remaining = 0, length = 0;
    float phase1 = 0.0f, phase2 = 0.0f, freq = 0.0f;
    std::uint32_t noise = 0;
    float prev_noise = 0.0f;
    std::uint8_t accent = 2;  // 2: no click sounds

    void silence() {
        count = 0;
        remaining = 0;
        accent = 2;
    }
    bool sounding() const { return accent != 2; }
    void start(const model::ClickTrack& c, const Entry& e, float sample_rate);
    // Adds the sounding click into frames [from, to) of the pair.
    void render(const model::ClickTrack& c, float* left, float* right, std::size_t from, std::size_t to,
                float sample_rate);
};

struct Provider;

class Engine {
public:
    // The provider records the memory given with the first plan, so that the
    // sender of later plans gives only what is new.
    Engine(std::shared_ptr<const Snapshot> plan, CmdReceiver commands, GarbageSender garbage,
           std::shared_ptr<Shared> shared, Provider* provider = nullptr);
    ~Engine();
    Engine(Engine&&) noexcept;
    Engine& operator=(Engine&&) noexcept;

    // Fills `length` interleaved samples of `channels` channels, each within
    // full scale (the device takes nothing beyond it).
    void fill(float* output, std::size_t length, std::size_t channels);
    // Renders one block of n (1..512) frames into the master pair and the
    // hardware-output buffers (`fill` mixes the latter into the device's
    // channels). The master pair is finite but may go beyond full scale:
    // float renders keep overs, fixed-point writers clamp.
    void render(std::size_t n);
    // Offline engines: renders the next `frames` frames in blocks of BLOCK
    // frames (the last one shorter), the same bits as `render` block by
    // block, calling `after(n)` after each block of n frames, with the block
    // in the master pair and the hardware-output buffers, until it returns
    // false (false then). The tracks' chunks render on the workers up to
    // AHEAD blocks ahead of the buses and the master, which follow block by
    // block on this thread, except that every block renders alone where
    // there are no workers, the plan has a single chunk, a track depends on
    // anything of the same block but its own chunk (a side-chain key, an
    // automated instrument or effect parameter, a capture taken), the buses
    // weigh more than a thread's share of the tracks, a track is parked, or
    // live events or a pending reset wait. A render stopped by `after` has
    // its tracks rendered up to a ring's worth of blocks past the block it
    // stopped at: the engine must not be rendered on after that. `most`
    // bounds how far ahead (2..AHEAD blocks; below 2 every block renders
    // alone).
    static constexpr std::size_t AHEAD = 32;
    bool render_run(std::int64_t frames, const std::function<bool(std::size_t)>& after, std::size_t most = AHEAD);
    // Blocks whose tracks rendered ahead so far.
    std::uint64_t blocks_ahead() const;
    void install_fx(std::uint64_t insert_id, std::unique_ptr<insert::FxState> state, bool fully_on);
    // Puts an instrument state in place directly (offline engines).
    void install_inst(std::uint64_t track_id, std::unique_ptr<instrument::InstState> state);
    // Gives the memory a plan will need (offline engines and the first plan).
    void provide(const Snapshot& plan);

    // Offline engines run their workers at ordinary priority.
    void set_offline(bool on);
    // The engine renders a block's independent tracks and buses on a pool of
    // worker threads, made with the engine: one fewer than the cores the
    // process may use. Another number (0: the calling thread alone) replaces
    // the pool; never while a block renders. The result is the same bits
    // whatever the number. Blocks go over the workers only while blocks
    // measured with them are clearly faster than on the calling thread alone
    // (pace.hpp), unless `every_block` is set (for tests and measurements of
    // the pool itself).
    void set_workers(std::size_t workers, bool every_block = false);
    std::size_t workers() const;
    // At rest (the transport stopped, nothing monitored or armed, no event
    // or command coming in, every instrument at rest and every effect rung
    // out) a block is silence without running the graph; the next block
    // after anything changes runs it again. While the graph runs (playing
    // too), an instrument at rest given no event leaves its block out, and
    // its strip too when nothing in it rings. On by default; off runs every
    // block and every instrument, which sounds the same to the bit.
    void set_resting(bool on);
    // Blocks left out at rest so far.
    std::uint64_t rested_blocks() const;
    // Instrument blocks left out at rest while the graph ran, so far (read
    // between blocks).
    std::uint64_t rested_instrument_blocks() const;

    const float* master_left() const;
    const float* master_right() const;
    // Hardware output c (below plan().plan.hw_channels) of the block last
    // rendered; read on the rendering thread between blocks (in `after`).
    const float* hw_output(std::size_t c) const;
    const Snapshot& plan() const { return *plan_; }
    const std::shared_ptr<Shared>& shared() const { return shared_; }

    struct Storage;

private:
    void intake();
    void take_plan(cmd::Plan& c);
    void apply_provision(Provision& p);
    std::size_t ahead_run(std::size_t most) const;
    bool render_ahead(std::int64_t frames, std::size_t ring, const std::function<bool(std::size_t)>& after);
    std::unique_ptr<Storage> s_;
    std::shared_ptr<const Snapshot> plan_;
    std::shared_ptr<Shared> shared_;
    CmdReceiver commands_;
    GarbageSender garbage_;
    bool offline_ = false;
};

// Builds what the engine will need for the plan that it does not hold yet,
// for a sender that keeps track of what it already gave (`given`).
struct Provider {
    std::vector<std::uint64_t> strips;  // node ids given a strip state, sorted
    std::vector<std::array<std::uint64_t, 3>> rings;  // (node, line, bus) given rings, sorted
    std::unique_ptr<Provision> for_plan(const Snapshot& plan);
};

// Output callbacks: the engine inside a device's data callback.
struct DirectCallback {
    Engine engine;
    std::shared_ptr<std::atomic<bool>> alive;
    std::size_t channels = 2;
    // `instant`: when the buffer's first sample will be heard (host ns).
    void operator()(float* out, std::size_t length, std::uint64_t now, std::uint64_t instant);
};

struct ConvertingCallback {
    Engine engine;
    std::shared_ptr<std::atomic<bool>> alive;
    std::size_t channels = 2;
    double step = 1.0;  // project rate / device rate
    std::array<float, 128> scratch{};
    double phase = 1.0;
    std::size_t read = 0, avail = 0;
    float prev_l = 0, prev_r = 0, cur_l = 0, cur_r = 0;
    void operator()(float* out, std::size_t length, std::uint64_t now, std::uint64_t instant);
};

}  // namespace engine
