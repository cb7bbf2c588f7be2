// The pool of AArch64 temporaries a block writer hands out: the order its
// registers go out and come back in, weak holders giving theirs up, and the
// errors when nothing is left.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <asmjit/arm.h>

#include "dsp56300/jit/jit_emitter.h"
#include "dsp56300/jit/jit_regpool.h"

using namespace asmjit;
using namespace asmjit::a64;
using dsp56k::JitEmitter;
using dsp56k::JitRegpool;
using dsp56k::JitScopedReg;
using dsp56k::JitStackHelper;

namespace
{
    struct TempPool
    {
        TempPool()
        {
            code.init(Environment(Arch::kAArch64));
            e = std::make_unique<JitEmitter>(&code);
            stack = std::make_unique<JitStackHelper>(*e);
        }
        CodeHolder code;
        std::unique_ptr<JitEmitter> e;
        std::unique_ptr<JitStackHelper> stack;
        JitRegpool pool{x10, x11, x12, x13};
    };

    std::string errorOf(const std::function<void()>& f)
    {
        try
        {
            f();
        }
        catch (const std::runtime_error& err)
        {
            return err.what();
        }
        return "";
    }
}

TEST(DspCompilerRegpool, RegistersGoOutInListOrderAndAReturnedOneIsNext)
{
    TempPool f;
    JitScopedReg a(f.pool, f.stack.get(), true, false);
    auto b = std::make_unique<JitScopedReg>(f.pool, f.stack.get(), true, false);
    JitScopedReg c(f.pool, f.stack.get(), true, false);
    EXPECT_EQ(a.reg().id(), 10u);
    EXPECT_EQ(b->reg().id(), 11u);
    EXPECT_EQ(c.reg().id(), 12u);
    EXPECT_EQ(f.pool.available(), 1u);
    EXPECT_TRUE(f.pool.isInUse(x11));
    EXPECT_FALSE(f.pool.isInUse(x13));
    b.reset();
    EXPECT_FALSE(f.pool.isInUse(x11));
    JitScopedReg d(f.pool, f.stack.get(), true, false);
    EXPECT_EQ(d.reg().id(), 11u);
    // the stack helper knows every register that was handed out
    for (const uint32_t id : {10u, 11u, 12u})
        EXPECT_TRUE(f.stack->isUsed(GpX(id))) << id;
    EXPECT_FALSE(f.stack->isUsed(x13));
    // given back out of order, the one given back last goes out first;
    // the list's last register only once all before it are held
    a.release();
    c.release();
    JitScopedReg g(f.pool, f.stack.get(), true, false);
    JitScopedReg h(f.pool, f.stack.get(), true, false);
    EXPECT_EQ(g.reg().id(), 12u);
    EXPECT_EQ(h.reg().id(), 10u);
    EXPECT_TRUE(f.pool.isInUse(x11));
    EXPECT_FALSE(f.pool.isInUse(x13));
    JitScopedReg i(f.pool, f.stack.get(), true, false);
    EXPECT_EQ(i.reg().id(), 13u);
}

TEST(DspCompilerRegpool, AFifthStrongRequestFailsAndWeakHoldersGiveWay)
{
    struct Case
    {
        const char* name;
        std::vector<bool> held;     // weak flags of the four holders
        bool fifthWeak;
        std::string error;          // empty: the fifth request succeeds
        int victim;                 // the holder whose register it takes
    };
    const std::vector<Case> cases = {
        {"four strong holders", {false, false, false, false}, false, "DSP JIT: no more temporary registers left", -1},
        {"a weak request with nothing free", {true, false, false, false}, true, "DSP JIT: no more temporary registers left", -1},
        {"the oldest weak holder gives way", {false, true, false, true}, false, "", 1},
    };
    for (const Case& c : cases)
    {
        TempPool f;
        std::vector<std::unique_ptr<JitScopedReg>> holders;
        for (const bool weak : c.held)
            holders.push_back(std::make_unique<JitScopedReg>(f.pool, f.stack.get(), true, weak));
        JitScopedReg fifth(f.pool, f.stack.get(), false, c.fifthWeak);
        EXPECT_EQ(errorOf([&] { fifth.acquire(); }), c.error) << c.name;
        if (c.victim < 0)
        {
            EXPECT_FALSE(fifth.isAcquired()) << c.name;
            continue;
        }
        ASSERT_TRUE(fifth.isAcquired()) << c.name;
        EXPECT_FALSE(holders[size_t(c.victim)]->isAcquired()) << c.name;
        EXPECT_EQ(fifth.reg().id(), 10u + uint32_t(c.victim)) << c.name;
        // the next weak holder is the one to give way after it
        JitScopedReg sixth(f.pool, f.stack.get(), true, false);
        EXPECT_FALSE(holders[3]->isAcquired()) << c.name;
        EXPECT_EQ(sixth.reg().id(), 13u) << c.name;
    }
}

TEST(DspCompilerRegpool, AMovedHolderKeepsTheRegisterAndItsPlaceAmongWeakHolders)
{
    TempPool f;
    JitScopedReg a(f.pool, f.stack.get(), true, true);
    JitScopedReg b(f.pool, f.stack.get(), true, false);
    JitScopedReg c(f.pool, f.stack.get(), true, false);
    JitScopedReg d(f.pool, f.stack.get(), true, false);
    {
        JitScopedReg moved(f.pool, f.stack.get(), false, false);
        moved = std::move(a);
        EXPECT_FALSE(a.isAcquired());
        EXPECT_EQ(moved.reg().id(), 10u);
        // a strong request takes the weak register from the holder it moved to
        JitScopedReg e(f.pool, f.stack.get(), true, false);
        EXPECT_FALSE(moved.isAcquired());
        EXPECT_EQ(e.reg().id(), 10u);
    }
    EXPECT_EQ(f.pool.available(), 1u);
    a.release();
    EXPECT_EQ(f.pool.available(), 1u);
}
