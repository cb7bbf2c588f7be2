// The compiler's runtime: the table of blocks by P address, compiling on first
// use through the host's back end, dropping code when program memory changes,
// and the functions generated code calls back into.
#include "dsp56300/jit/jit.h"
#include "dsp56300/jit/jit_backend.h"
#include "dsp56300/jit/jit_plan.h"
#include "dsp56300/jit/jit_ops.h"
#include "dsp56300/jit/jit_profiling.h"

#include <asmjit/core.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "dsp56300/disassembler.h"
#include "dsp56300/logging.h"

namespace dsp56k
{
    namespace
    {
        void log(const char* func, int line, const std::string& msg)
        {
            logLine(func, line, msg);
        }

        template <typename F> uint64_t address(F f) { return uint64_t(reinterpret_cast<uintptr_t>(f)); }


        // Takes what the generators ask for and writes nothing: the pass
        // over a block that only reports.
        class ReportingWriter final : public jit::OpsWriter
        {
        public:
            bool writePlanned(jit::Plan&) override { return true; }
            void writeInterpreted() override {}
            bool writeCoreCall(CoreCall, uint32_t, int32_t) override { return true; }
            bool writeCoreCallAt(CoreCall, uint32_t, uint32_t, uint32_t) override { return true; }
        };

        // The instructions of a block compiled as nothing, once per
        // compilation: those without a translation on the standard error
        // stream, words that match no instruction in the log.
        void reportUntranslated(const DSP& dsp, const jit::BlockScan& scan)
        {
            ReportingWriter writer;
            for (const jit::BlockOp& op : scan.ops)
            {
                JitOps ops(dsp.opcodes(), writer, nullptr, 0, 0);
                ops.setReporting(true);
                ops.emit(op.pc, op.word, op.ext);
            }
        }
    }

    // The executable memory of one DSP's blocks.
    class JitCode
    {
    public:
        asmjit::JitRuntime runtime;
    };

    Jit::Jit(DSP& dsp, const JitConfig& config)
        : m_dsp(dsp), m_regs(&dsp.regs()), m_config(config), m_code(std::make_unique<JitCode>()),
          m_workspaces(std::make_unique<jit::WorkspacePool>())
    {
        // Generated code finds the compiler in the word before the register
        // file; a DSP laid out otherwise runs on the interpreter.
        m_dsp.setCompiler(this);
        m_dsp.setCompilerStep(&Jit::stepFromLoop);
        m_dsp.setServiceStepFunc(&Jit::stepFromLoop);
        m_dsp.setBeyondTableFunc(&Jit::beyondFromLoop);
        if (static_cast<const char*>(m_dsp.compilerSlot()) + sizeof(Jit*) != reinterpret_cast<const char*>(m_regs))
            fallBack("the compiler is not found before the register file");
        m_pSize = dsp.memory().size(MemArea_P);
        m_dsp.setProgramObserver(this);
        // A listing directory stands for an attached profiler of generated
        // code: the blocks' listings are written for it.
        if (config.listingDirectory.empty())
            log("Jit", 154, "No profiler detected");
        else
        {
            log("Jit", 141, "Detected profiler, generating additional data for it");
            try
            {
                m_profiling = std::make_unique<JitProfilingSupport>(dsp, config.listingDirectory);
            }
            catch (const std::exception& e)
            {
                log("Jit", 148, std::string("Failed to create profiler: ") + e.what());
            }
        }
    }

    Jit::~Jit()
    {
        if (m_dsp.compiler() == this)
        {
            m_dsp.setCompiler(nullptr);
            m_dsp.setRunFuncTable(nullptr);
            m_dsp.setCompilerStep(nullptr);
            m_dsp.setServiceStepFunc(nullptr);
            m_dsp.setBeyondTableFunc(&DSP::stepBeyondTable);
        }
        m_dsp.setProgramObserver(nullptr);
        for (auto& [mode, chain] : m_chains)
        {
            for (auto& [start, b] : chain->blocks)
                if (b.func)
                    m_code->runtime.release(b.func);
            for (auto& [start, kept] : chain->singleOps)
                for (auto& [key, b] : kept)
                    m_code->runtime.release(b.func);
        }
        for (auto f : m_retired)
            m_code->runtime.release(f);
    }

    size_t Jit::workspacesBuilt() const { return m_workspaces->built(); }

    void Jit::setConfig(const JitConfig& config)
    {
        const std::string listing = m_config.listingDirectory;
        const bool everyBoundary = m_config.unitsAtEveryBoundary;
        m_config = config;
        m_config.listingDirectory = listing;
        m_config.unitsAtEveryBoundary = everyBoundary;
    }

    JitConfig Jit::getConfig(uint32_t pc) const
    {
        if (m_config.getBlockConfig)
            if (std::optional<JitConfig> own = m_config.getBlockConfig(pc))
                return *own;
        return m_config;
    }

    namespace
    {
        jit::AddressSupport addressSupport(const JitConfig& config)
        {
            jit::AddressSupport a{config.supportBitreverseAddressing, config.supportMultiWrapModulo};
            if (config.externalBusEnd > config.externalBusStart)
            {
                a.busStart = config.externalBusStart;
                a.busEnd = config.externalBusEnd;
            }
            a.writesThroughCore = config.memoryWritesThroughDsp;
            return a;
        }

        uint32_t instructionLimit(const JitConfig& config)
        {
            return config.maxInstructionsPerBlock ? config.maxInstructionsPerBlock : ~0u;
        }
    }

    const JitBlockRuntimeData* Jit::blockAt(uint32_t pc) const
    {
        // the current mode's first, then any other's
        if (m_chain)
            if (const auto it = m_chain->blocks.find(pc); it != m_chain->blocks.end() && it->second.func)
                return &it->second;
        for (const auto& [mode, chain] : m_chains)
            if (const auto it = chain->blocks.find(pc); it != chain->blocks.end() && it->second.func)
                return &it->second;
        return nullptr;
    }

    JitBlockChain& Jit::newChain(JitDspMode mode)
    {
        auto chain = std::make_unique<JitBlockChain>(mode, &Jit::funcCreate);
        JitBlockChain& c = *chain;
        // The tables of the passes' boundaries, one entry per P word (on an
        // 8 M-word P, 96 MiB resident between them), serve only the units'
        // step at every boundary: without it they stay empty.
        if (m_config.unitsAtEveryBoundary)
        {
            c.entryAhead.assign(m_pSize, 0);
            c.passAt.assign(m_pSize, nullptr);
        }
        c.funcs.onMove = [this, &c] {
            if (m_chain == &c)
                publishFuncs();
        };
        m_chains.emplace(mode, std::move(chain));
        return c;
    }

    void Jit::publishFuncs()
    {
        m_runFuncs = m_chain->funcs.data();
        m_runFuncCount = m_chain->funcs.size();
        // (empty for a step that is not the table's, and on the interpreter)
        // (and where the units step at every boundary: a block that leaves
        // at its loop's entry for them has the instructions up to there run
        // right after it, as the rest of its step)
        const bool beyond = m_stepKind != StepKind::Table || m_interpreterOnly || m_config.unitsAtEveryBoundary;
        m_dsp.setRunFuncTable(m_runFuncs, beyond ? 0 : uint32_t(m_runFuncCount));
    }

    void Jit::ensureFuncSize(uint32_t pc)
    {
        JitBlockChain& c = *m_chain;
        c.funcs.ensureBlockForIndex(pc);
        c.cache.ensureBlockForIndex(pc);
        publishFuncs();
    }

    void Jit::switchMode()
    {
        m_modeCheck = false;
        const DspRegs& r = *m_regs;
        if (!m_chain || !sameModifiers(r))
        {
            std::memcpy(m_checkedM, r.m, sizeof(m_checkedM));
            m_checkedAddressing = JitDspMode::addressingBits(r);
        }
        JitDspMode mode;
        mode.word = m_checkedAddressing | JitDspMode::srBits(r.sr);
        if (m_chain && m_chain->mode == mode)
            return;
        // (an interrupt's entry and its return switch between two modes:
        // the one before is tried first)
        JitBlockChain* next = m_previousChain;
        if (!next || next->mode != mode)
        {
            const auto it = m_chains.find(mode);
            next = it != m_chains.end() ? it->second.get() : &newChain(mode);
        }
        m_previousChain = m_chain;
        m_chain = next;
        // (the table covers every P word written so far, as far as P goes)
        if (m_pSize && m_chain->funcs.size() <= std::min<uint64_t>(m_pMemHighWater, m_pSize - 1))
            ensureFuncSize(uint32_t(std::min<uint64_t>(m_pMemHighWater, m_pSize - 1)));
        publishFuncs();
    }

    void Jit::interpret()
    {
        const uint64_t before = m_dsp.regs().instructions, waited = m_dsp.waitedInstructions();
        m_dsp.execInstruction();
        wantModeCheck();
        m_stats.interpretedInstructions += m_dsp.regs().instructions - before - (m_dsp.waitedInstructions() - waited);
    }

    void Jit::prepareTrampoline()
    {
        // (where the units count cycles, the loop compares with those)
        if (m_trampoline && m_trampolineCounter == m_dsp.serviceCountAddress())
            return;
        m_trampoline = std::make_unique<JitTrampoline>(m_dsp, m_code->runtime, m_config.codegenDiagnostics);
        m_trampoline->generateExecLoopFunc();
        m_trampoline->generateExecOneFunc();
        m_trampolineCounter = m_dsp.serviceCountAddress();
    }

    uint64_t Jit::run(uint64_t steps)
    {
        if (!steps || m_dsp.isTerminated())
            return 0;
        prepareTrampoline();
        if (!m_trampoline->execLoop)
        {
            // no run loop (its generation failed and was logged): the steps
            // go to the interpreter, as the DSP runs without a compiler
            return m_dsp.run(steps);
        }
        ++m_runDepth;
        // (registers may have been set from outside since the last run)
        checkModeChange();
        // a units' step by an access of an earlier run was counted there
        if (m_runDepth == 1)
            m_unitsSteppedByAccess = false;
        // the run loop's steps are as many whatever the blocks do: the
        // services the blocks take in place come on top of them, at most
        // one fewer than the steps
        const uint64_t outerLeft = m_inPlaceLeft;
        uint64_t done = 0;
        while (done < steps && !m_dsp.isTerminated())
        {
            // passes of eight steps, the first one entered at the step that
            // leaves as many as asked for (a call of at most 2^31 steps)
            const uint64_t n = std::min<uint64_t>(steps - done, uint64_t(1) << 31);
            const uint32_t passes = uint32_t((n + 7) / 8);
            m_inPlaceLeft = n - 1;
            m_trampoline->execLoop(&m_dsp, passes, uint32_t(uint64_t(passes) * 8 - n));
            m_stats.blocksOnTop += n - 1 - m_inPlaceLeft;
            done += n;
        }
        m_inPlaceLeft = outerLeft;
        if (--m_runDepth == 0 && !m_retired.empty())
            releaseRetiredCode();
        return done;
    }

    uint64_t Jit::runBatch(uint32_t passes) { return run(uint64_t(passes) * 8); }

    void Jit::stepFromLoop(DSP* dsp) { dsp->compiler()->betweenBlocks(); }

    void Jit::beyondFromLoop(DSP* dsp) { dsp->compiler()->runBeyond(); }

    void Jit::setStep(StepKind kind, uint32_t ops)
    {
        m_stepKind = kind;
        m_stepOps = ops;
        publishFuncs();
    }

    void Jit::betweenBlocks()
    {
        m_dsp.clearStepRequest();
        const uint64_t& count = m_dsp.regs().instructions;
        if (m_dsp.isTerminated())
        {
            // (the run loop's steps left do nothing)
            m_dsp.requestStep();
            setStep(StepKind::Skip);
            return;
        }
        // (a P write of a block run without its checking run function)
        if (m_runtimeData.pMemWriteAddress != ~0u)
            checkPMemWrite();
        if (m_bound.ops)
        {
            // A loop's block left at its entry, where the units come due
            // inside its pass: the instructions up to there, as the rest of
            // the same block (the service at its start is taken)
            const Bound b = m_bound;
            m_bound = Bound{};
            if (b.pc == m_dsp.regs().pc && b.at == count)
                if (const uint32_t ops = boundedOps(b.pc))
                {
                    m_codeChanged = false;
                    m_dsp.requestStep();
                    setStep(StepKind::Bounded, ops);
                    return;
                }
        }
        const uint64_t before = count, vectorBefore = m_vectorRun;
        // After RTI the next instruction runs before any interrupt: one
        // waiting then (the SR RTI took back may have unmasked it) starts
        // after that one instruction, not after a whole block.
        const bool oneBeforeInterrupts = m_dsp.getProcessingMode() == ProcessingMode::DefaultPreventInterrupt;
        // (the service's vector blocks take none in place)
        const uint64_t inPlaceLeft = m_inPlaceLeft;
        m_inPlaceLeft = 0;
        if (m_unitsServed)
        {
            m_unitsServed = false;
            m_dsp.interruptsIfDue();
        }
        else
            m_dsp.serviceIfDue();
        m_inPlaceLeft = inPlaceLeft;
        const uint64_t serviceInterpreted = count - before - (m_vectorRun - vectorBefore);
        m_stats.interpretedInstructions += serviceInterpreted;
        // An interrupt's entry may change SR, the instructions the
        // interpreter ran for it also the M registers (a vector's block
        // changes no mode but SR's): the chain of the mode the DSP is in
        // now.
        if (m_modeCheck || serviceInterpreted)
            checkModeChange();
        m_codeChanged = false;
        // the core's hook for the state it is in now; where the units step
        // at every boundary, this one before every block
        m_dsp.updateStepFunc();
        if (m_config.unitsAtEveryBoundary)
            m_dsp.requestStep();
        if (m_dsp.isTerminated())
        {
            m_dsp.requestStep();
            setStep(StepKind::Skip);
            return;
        }
        const uint32_t pc = m_dsp.regs().pc;
        if (m_interpreterOnly || pc >= m_pSize)
            return;
        if (pc >= m_runFuncCount)
            ensureFuncSize(pc);
        if (oneBeforeInterrupts && m_dsp.hasPendingInterrupts())
        {
            setStep(StepKind::One, 1);
            return;
        }
        // where the units come due inside the block's run or its loop's
        // pass: the instructions up to there, as a block of their own
        if (const uint32_t ahead = m_config.unitsAtEveryBoundary ? m_chain->entryAhead[pc] : 0;
            ahead && m_dsp.serviceCount() + ahead >= m_dsp.getPeripheralTarget())
            if (const uint32_t ops = boundedOps(pc))
                setStep(StepKind::Bounded, ops);
    }

    void Jit::runBeyond()
    {
        const StepKind kind = m_stepKind;
        const uint32_t ops = m_stepOps;
        if (kind != StepKind::Table)
            setStep(StepKind::Table);
        if (kind == StepKind::Skip || m_dsp.isTerminated())
            return;
        const uint32_t pc = m_dsp.regs().pc;
        if (kind == StepKind::One)
        {
            m_boundInfo = nullptr;
            runBounded(pc, 1);
        }
        else if (kind == StepKind::Bounded)
            runBounded(pc, ops);    // (m_boundInfo as boundedOps left it)
        else if (m_interpreterOnly || pc >= m_pSize)
        {
            interpret();
            return;
        }
        else
        {
            if (pc >= m_runFuncCount)
                ensureFuncSize(pc);
            m_runFuncs[pc](m_regs, pc);
        }
        if (m_runtimeData.pMemWriteAddress != ~0u)
            checkPMemWrite();
        if (m_bound.ops)
        {
            // A loop's block left at its entry, where the units come due
            // inside its pass: the instructions up to there, as part of the
            // same step (the service at its start is taken)
            const Bound b = m_bound;
            m_bound = Bound{};
            if (b.pc == m_dsp.regs().pc && b.at == m_dsp.regs().instructions)
                if (const uint32_t n = boundedOps(b.pc))
                    runBounded(b.pc, n);
        }
    }

    void Jit::funcCreate(DspRegs* regs, unsigned int pc) noexcept
    {
        toJitPtr(regs)->create(pc);
    }

    void Jit::create(uint32_t pc)
    {
        // (no code, or dropped again at once: this one instruction runs on
        // the interpreter)
        bool compiled = false;
        try
        {
            compiled = compile(pc);
        }
        catch (const std::exception& e)
        {
            // (nothing may unwind through generated code)
            fallBack(std::string("compiling the block at $") + hex6(pc) + " failed: " + e.what());
        }
        if (!compiled || m_runFuncs[pc] == &Jit::funcCreate)
        {
            interpret();
            return;
        }
        m_runFuncs[pc](m_regs, pc);
    }

    void Jit::funcRunCheckModeChange(DspRegs* regs, unsigned int pc) noexcept
    {
        Jit& jit = *toJitPtr(regs);
        jit.runBlockAt(pc);
        jit.afterModeBlock();
    }
    void Jit::funcRunCheckPMemWrite(DspRegs* regs, unsigned int pc) noexcept { toJitPtr(regs)->runCheckPMemWrite(pc); }
    void Jit::funcRunCheckPMemWriteAndModeChange(DspRegs* regs, unsigned int pc) noexcept
    {
        toJitPtr(regs)->runCheckPMemWriteAndModeChange(pc);
    }
    void Jit::funcRunCheckLoopEnd(DspRegs* regs, unsigned int pc) noexcept { toJitPtr(regs)->runCheckLoopEnd(pc); }

    void Jit::runCheckModeChange(uint32_t pc)
    {
        runBlockAt(pc);
        afterModeBlock();
    }

    void Jit::runCheckPMemWrite(uint32_t pc)
    {
        m_runtimeData.pMemWriteAddress = ~0u;
        runBlockAt(pc);
        checkPMemWrite();
    }

    void Jit::runCheckPMemWriteAndModeChange(uint32_t pc)
    {
        m_runtimeData.pMemWriteAddress = ~0u;
        runBlockAt(pc);
        checkPMemWrite();
        afterModeBlock();
    }

    void Jit::runCheckLoopEnd(uint32_t pc)
    {
        runBlockAt(pc);
        afterModeBlock();
        checkLoopEnd();
    }

    void Jit::addLoop(const JitBlockInfo& info)
    {
        if (info.loopBegin != ~0u && info.loopEnd != ~0u)
            addLoop(info.loopBegin, info.loopEnd);
    }

    void Jit::addLoop(uint32_t begin, uint32_t end)
    {
        if (!m_loops.emplace(begin, end).second)
            return;
        m_loopEnds.insert(end);
        for (auto& [mode, chain] : m_chains)
            forgetLoopEnd(*chain, end, begin);
    }

    void Jit::removeLoop(const JitBlockInfo& info)
    {
        if (info.loopBegin != ~0u)
            removeLoop(info.loopBegin);
    }

    void Jit::removeLoop(uint32_t begin)
    {
        const auto it = m_loops.find(begin);
        if (it == m_loops.end())
            return;
        m_loopEnds.erase(it->second);
        m_loops.erase(it);
    }

    void Jit::forgetLoopEnd(JitBlockChain& c, uint32_t end, uint32_t begin)
    {
        // A block covering the loop's last word that does not end with it
        // was written without the loop ending there (not the DO's own: it
        // holds the loop in the book).
        const uint32_t last = end - 1;
        if (const auto it = c.coveredBy.find(last); it != c.coveredBy.end())
        {
            const std::vector<uint32_t> keys = it->second;
            for (const uint32_t key : keys)
            {
                const auto b = c.blocks.find(key & 0xFFFFFF);
                if (b != c.blocks.end() && b->second.func && b->second.start + b->second.words != end &&
                    !(begin >= b->second.start && begin < b->second.start + b->second.words))
                    discard(c, b->second.start, false);
            }
        }
        releaseSingleOpCache(c, end - 1);
        releaseSingleOpCache(c, end - 2);
        // (a block compiled as another's child: that one is installed only
        // after it, and looked at then)
        if (&c == m_chain && m_childDepth > 0)
            c.deferredLoopEnds.emplace_back(end, begin);
    }

    void Jit::forgetDeferredLoopEnds()
    {
        if (!m_chain || m_chain->deferredLoopEnds.empty())
            return;
        const std::vector<std::pair<uint32_t, uint32_t>> ends = std::move(m_chain->deferredLoopEnds);
        m_chain->deferredLoopEnds.clear();
        for (const auto& [end, begin] : ends)
            forgetLoopEnd(*m_chain, end, begin);
    }

    void Jit::releaseSingleOpCache(JitBlockChain& c, uint32_t addr)
    {
        const auto it = c.singleOps.find(addr);
        if (it == c.singleOps.end())
            return;
        for (auto& [key, b] : it->second)
        {
            retire(b.func);
            m_codeBytes -= b.codeBytes;
        }
        c.singleOps.erase(it);
    }

    bool Jit::reuseSingleOp(uint32_t pc)
    {
        JitBlockChain& c = *m_chain;
        const auto it = c.singleOps.find(pc);
        if (it == c.singleOps.end())
            return false;
        std::map<uint64_t, JitBlockRuntimeData>& kept = it->second;
        uint32_t word, ext;
        m_dsp.memory().getOpcode(pc, word, ext);
        // a two-word instruction's words, else the one word's; not a
        // two-word one while a block covers its second word
        auto found = kept.find(JitBlockRuntimeData::getSingleOpCacheKey(word, ext));
        if (found != kept.end())
        {
            if (pc + 1 < m_pSize)
                if (const auto cov = c.coveredBy.find(pc + 1); cov != c.coveredBy.end() && !cov->second.empty())
                    return false;
        }
        else
            found = kept.find(JitBlockRuntimeData::getSingleOpCacheKey(word, ~0u));
        if (found == kept.end())
            return false;
        JitBlockRuntimeData& block = c.blocks[pc];
        block = found->second;
        kept.erase(found);
        if (kept.empty())
            c.singleOps.erase(it);
        for (uint32_t a = pc; a < pc + block.words; ++a)
            c.coveredBy[a].push_back(pc);
        c.funcs.ensureBlockForIndex(pc + block.words - 1);
        c.cache.ensureBlockForIndex(pc + block.words - 1);
        c.cache[pc].block = &block;
        c.funcs[pc] = updateRunFunc(c.cache[pc]);
        ++m_stats.singleOpsReused;
        addLoop(block.info);
        return true;
    }

    void Jit::checkLoopEnd()
    {
        // the innermost loop on the system stack the book knows
        const DspRegs& r = m_dsp.regs();
        for (uint32_t i = r.sp & 15; i >= 1; --i)
        {
            const uint32_t ssh = uint32_t(r.ss[i] >> 24) & 0xFFFFFF;
            if (ssh < 2)
                continue;
            const uint32_t begin = ssh - 2;
            const auto it = m_loops.find(begin);
            if (it == m_loops.end())
                continue;
            const uint32_t end = (r.la + 1) & 0xFFFFFF;
            if (it->second != end)
                moveLoopEnd(begin, end);
            return;
        }
    }

    void Jit::moveLoopEnd(uint32_t begin, uint32_t end)
    {
        const uint32_t old = m_loops.at(begin);
        if (m_loopEnds.count(end))
        {
            log("moveLoopEnd", 420,
                "LA write moves the loop starting at " + hex6(begin) + " to end at " + hex6(end) + ", where another loop ends already, ignored");
            return;
        }
        m_loopEnds.erase(old);
        m_loopEnds.insert(end);
        m_loops[begin] = end;
        for (const uint32_t a : {old - 1, end - 1, begin})
            destroy(a);
        for (auto& [mode, chain] : m_chains)
            for (const uint32_t a : {old - 1, old - 2, end - 1, end - 2, begin})
                releaseSingleOpCache(*chain, a);
        // (the DO's block dropped took its loop out of the book)
        if (!m_loops.count(begin))
            addLoop(begin, end);
    }

    JitRunFunc Jit::updateRunFunc(const JitCacheEntry& entry)
    {
        const JitBlockRuntimeData& b = *entry.block;
        const JitBlockInfo& info = b.info;
        const bool modeChange = info.flags & JitBlockInfo::ModeChangeFlag;
        if (info.terminationReason == JitBlockInfo::TerminationReason::WritePMem)
            return modeChange ? &Jit::funcRunCheckPMemWriteAndModeChange : &Jit::funcRunCheckPMemWrite;
        if (info.flags & (JitBlockInfo::WritesLA | JitBlockInfo::LoopEndMoved))
            return &Jit::funcRunCheckLoopEnd;
        if (modeChange)
            return &Jit::funcRunCheckModeChange;
        return b.func;
    }

    uint32_t Jit::boundFromCode(Jit* jit, uint32_t start)
    {
        const uint32_t ops = jit->boundedOps(start);
        if (!ops)
            return 1;
        jit->m_bound = Bound{start, ops, jit->m_dsp.regs().instructions};
        jit->m_dsp.requestStep();
        return 0;
    }

    uint32_t Jit::boundedOps(uint32_t start)
    {
        PassInfo* const info = start < m_chain->passAt.size() ? m_chain->passAt[start] : nullptr;
        m_boundInfo = info;
        if (!info)
            return 0;
        const DspRegs& r = m_dsp.regs();
        const uint64_t now = m_dsp.serviceCount(), due = m_dsp.getPeripheralTarget();
        // Where a hardware loop ends inside the block, its run goes round
        // there: only the boundaries up to its last word are the next ones
        // (and so the instructions up to there never end a loop).
        const uint32_t la = r.la & 0xFFFFFF;
        const uint32_t end = (r.sr & (1u << SR_LF)) && la >= start ? la : 0xFFFFFF;
        const std::vector<jit::PassBoundary>& boundaries = info->boundaries;
        const uint32_t n = uint32_t(std::min<size_t>(boundaries.size(), MaxBoundedOps));
        for (uint32_t k = 0; k < n && boundaries[k].pc <= end; ++k)
            if (now + boundaries[k].count >= due)
                return k + 1;
        return 0;
    }

    void Jit::runBounded(uint32_t pc, uint32_t ops)
    {
        m_codeChanged = false;
        // (as boundedOps found them for pc)
        PassInfo* info = m_boundInfo;
        if (info && ops <= info->bounded.size() && info->bounded[ops - 1])
        {
            ++m_stats.boundedRuns;
            info->bounded[ops - 1](m_regs, pc);
            return;
        }
        const uint32_t key = boundedKey(pc, ops);
        auto it = m_chain->blocks.find(key);
        if (it == m_chain->blocks.end() || !it->second.func)
        {
            const JitConfig config = getConfig(pc);
            const jit::BlockScan scan =
                jit::scanBlock(m_dsp, pc, m_pSize, ops, addressSupport(config), &m_volatileP);
            jit::BlockCode written;
            size_t bytes = 0;
            const JitRunFunc fn = scan.ops.empty() ? nullptr : generate(pc, config, scan, written, bytes);
            if (!fn)
            {
                for (uint32_t k = 0; k < ops && !m_dsp.isTerminated(); ++k)
                    interpret();
                return;
            }
            install(key, scan, written, fn, bytes);
            it = m_chain->blocks.find(key);
        }
        if (info)
        {
            if (info->bounded.size() < ops)
                info->bounded.resize(ops);
            info->bounded[ops - 1] = it->second.func;
        }
        ++m_stats.boundedRuns;
        it->second.func(m_regs, pc);
    }

    uint32_t Jit::serviceInLoopFromCode(Jit* jit, uint32_t last)
    {
        DSP& dsp = jit->m_dsp;
        if (!jit->m_config.unitsAtEveryBoundary)
            last = 0;
        // What the service at the next block's start would do: the units'
        // step when due, interrupts aside (a long interrupt's service never
        // starts one; outside interrupts none may wait).
        const ProcessingMode mode = dsp.getProcessingMode();
        const bool unitsOnly = mode == ProcessingMode::LongInterrupt ||
                               (mode == ProcessingMode::Default && !dsp.hasPendingInterrupts());
        if (jit->m_inPlaceLeft == 0 || !unitsOnly || dsp.isTerminated())
            return 0;
        // (the units may be due at a boundary inside the next pass only)
        const bool unitsDue = dsp.serviceCount() >= dsp.getPeripheralTarget();
        if (unitsDue)
        {
            dsp.peripheralsIfDue();
            if (dsp.isTerminated())
                return 0;
            // The service at the block's start goes on to start a waiting
            // interrupt. An interrupt, or code the units rewrote, has the
            // block return for that rest of the service, which the run loop
            // takes without stepping the units a second time.
            if (jit->m_codeChanged || (mode == ProcessingMode::Default && dsp.hasPendingInterrupts()))
            {
                jit->unitsServed(true);
                return 0;
            }
        }
        // Where the units come due inside the next pass (also where they
        // asked for service again at once), the pass runs from here as the
        // blocks of its instructions up to that boundary and from there on,
        // with the units' step between them, and the block goes round when
        // the pass went round to its start with nothing else to serve:
        // three of the run's blocks, as where the block returns for the
        // service and the run serves the rest.
        // (again where they come due inside the pass after that)
        const uint32_t start = dsp.regs().pc;
        bool served = unitsDue;
        while (last && dsp.serviceCount() + last >= dsp.getPeripheralTarget())
        {
            const uint32_t ops = jit->m_inPlaceLeft >= 3 ? jit->boundedOps(start) : 0;
            if (!ops)
            {
                jit->unitsServed(served);
                return 0;
            }
            jit->runBounded(start, ops);
            --jit->m_inPlaceLeft;
            const uint32_t at = dsp.regs().pc;
            if (jit->m_codeChanged || dsp.isTerminated() || at >= jit->m_runFuncCount ||
                (mode == ProcessingMode::Default && dsp.hasPendingInterrupts()))
                return 0;
            // the units' step at the boundary, as the run's service there
            dsp.peripheralsIfDue();
            jit->unitsServed(true);
            if (dsp.isTerminated() || jit->m_codeChanged || (mode == ProcessingMode::Default && dsp.hasPendingInterrupts()))
                return 0;
            // the rest of the pass, unless the units come due inside it too
            // (the run has the instructions up to there run on their own)
            if (const uint32_t ahead = jit->m_config.unitsAtEveryBoundary ? jit->m_chain->entryAhead[at] : 0;
                ahead && dsp.serviceCount() + ahead >= dsp.getPeripheralTarget() && jit->boundedOps(at))
                return 0;
            jit->m_unitsServed = false;
            jit->m_codeChanged = false;
            // (it takes no service in place of its own)
            const uint64_t left = jit->m_inPlaceLeft;
            jit->m_inPlaceLeft = 0;
            jit->m_runFuncs[at](jit->m_regs, at);
            jit->m_inPlaceLeft = left - 1;
            if (jit->m_bound.ops || dsp.regs().pc != start || jit->m_codeChanged || dsp.serviceDue() || dsp.isTerminated())
                return 0;
            // (nothing was due where the pass ended)
            served = false;
        }
        --jit->m_inPlaceLeft;
        ++jit->m_stats.servicesInPlace;
        return 1;
    }

    uint32_t Jit::stepInterpreted(Jit* jit, uint32_t expectedNext)
    {
        DSP& dsp = jit->m_dsp;
        // (a bit changed in SR or an M register may switch the mode the
        // rest of the block is written for: it runs in the new mode's chain)
        JitDspMode before, after;
        before.initialize(dsp.regs());
        jit->interpret();
        after.initialize(dsp.regs());
        return dsp.regs().pc == expectedNext && !jit->m_codeChanged && !dsp.serviceDue() && !dsp.isTerminated() &&
               after == before;
    }

    bool Jit::compile(uint32_t pc)
    {
        // (a block that could not be made: not tried again until its words change)
        if (m_chain && !m_chain->failed.empty() && m_chain->failed.count(pc))
            return false;
        if (m_config.cacheSingleOpBlocks && reuseSingleOp(pc))
            return true;
        const auto t0 = std::chrono::steady_clock::now();
        // (a child compiled for this block may ask for it: none then)
        // (the outermost compilation, installed last, forgets the loop ends
        // its children registered, the block's own among what they find)
        struct Outermost
        {
            Jit& jit;
            ~Outermost()
            {
                if (jit.m_childDepth == 0)
                    try
                    {
                        jit.forgetDeferredLoopEnds();
                    }
                    catch (const std::exception& e)
                    {
                        jit.fallBack(std::string("forgetting a loop's end failed: ") + e.what());
                    }
            }
        } outermost{*this};
        const bool outer = m_generating.insert(pc).second;
        struct Generating
        {
            std::set<uint32_t>& set;
            uint32_t pc;
            bool outer;
            ~Generating()
            {
                if (outer)
                    set.erase(pc);
            }
        } generating{m_generating, pc, outer};
        const JitConfig config = getConfig(pc);
        // A block whose host code grew beyond the reach of its branches
        // (AArch64's test-bit branches reach 32 KiB) is compiled again with
        // half its instructions.
        uint32_t limit = instructionLimit(config);
        jit::BlockScan scan;
        jit::BlockCode written;
        size_t bytes = 0;
        JitRunFunc fn = nullptr;
        jit::BlockLinks links;
        bool linked = false;
        std::chrono::steady_clock::duration childTime{};
        for (;;)
        {
            scan = jit::scanBlock(m_dsp, pc, m_pSize, limit, addressSupport(config), &m_volatileP, &m_loops);
            if (scan.ops.empty())
                return false;
            links = jit::BlockLinks{};
            // (the children compiled meanwhile count their own time)
            const auto c0 = std::chrono::steady_clock::now();
            linked = findChildren(pc, config, scan, links);
            childTime += std::chrono::steady_clock::now() - c0;
            bool tooFar = false;
            fn = generate(pc, config, scan, written, bytes, false, &tooFar, linked ? &links : nullptr);
            if (!tooFar)
                break;
            limit = uint32_t(scan.ops.size() / 2);
        }
        reportUntranslated(m_dsp, scan);
        // a conditional jump closing a loop's body, told once per
        // compilation to the machines that ask for jumps at loop ends
        if (config.supportBranchAtLoopEnd && scan.info.terminationReason == JitBlockInfo::TerminationReason::Branch &&
            !scan.ops.empty() && m_loopEnds.count(scan.end))
        {
            const jit::BlockOp& last = scan.ops.back();
            if ((Opcodes::getFlags(last.a, last.b) & Flag_Branch) && (hasField(last.a, Field_CCCC) || hasField(last.a, Field_bbbbb)))
                log("getInfo", 327, "Conditional branch at the end of a DO loop at " + hex6(last.pc) +
                                        ", supportBranchAtLoopEnd does not cover this - the loop will run a single iteration and leave LA/LC on the stack");
        }
        if (!fn)
        {
            // (code generation failed: the interpreter runs these words from now on)
            if (!m_interpreterOnly && m_chain)
                m_chain->failed[pc] = std::max(scan.end, pc + 1);
            return false;
        }
        // (before it is installed: the loop it registers may drop a child,
        // and this block with it)
        if (linked)
            for (const jit::BlockLink& l : links.child)
                if (l.func)
                    m_chain->cache[l.pc].block->parents.insert(pc);
        install(pc, scan, written, fn, bytes, linked ? &links : nullptr);
        m_stats.compileNanoseconds +=
            uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0 - childTime).count());
        return true;
    }

    bool Jit::straightVectorOp(const jit::BlockOp& op, bool& entry) const
    {
        const uint32_t flags = Opcodes::getFlags(op.a, op.b);
        // a subroutine call to a fixed address: the long interrupt's entry
        // (JSR through an address register stays with the interpreter there)
        entry = op.a == Jsr_xxx || (op.a == Jsr_ea && ((op.word >> 11) & 7) == 6) || op.a == Bsr_xxx || op.a == Bsr_xxxx;
        if (op.repeats)
            return false;
        // (a write of LA stays with the core, which has the loop book follow it)
        RegisterMask written, read;
        Opcodes::getRegisters(written, read, op.word, op.a, op.b);
        if (any(written & convert(Register::LA)))
            return false;
        return entry ||
               (!(flags & (Flag_Branch | Flag_Loop | Flag_Return | Flag_Subroutine | Flag_CacheControl)) &&
                !m_dsp.opcodes().writesToPMemory(op.word) && !jit::writesMode(op.word, op.a) && op.a != Rep_xxx &&
                op.a != Rep_ea && op.a != Rep_S && op.a != Rep_aa && op.a != Illegal && op.a != Stop && op.a != Wait &&
                op.a != Reset && op.a != Trap && op.a != Trapcc && op.a != BRKcc && op.a != Rti && op.a != Debug &&
                op.a != Debugcc);
    }

    Jit::VectorBlock& Jit::newVectorAt(uint32_t pc)
    {
        auto it = m_vectors.find(pc);
        if (it == m_vectors.end())
        {
            VectorBlock vb;
            vb.sixteenBitModes = sixteenBitModes();
            const uint32_t size = m_pSize;
            const JitConfig config = getConfig(pc);
            const jit::BlockScan scan = jit::scanBlock(m_dsp, pc, size, 1, addressSupport(config));
            bool entry = false;
            if (scan.ops.size() == 1 && !scan.ops[0].repeats)
            {
                const jit::BlockOp& op = scan.ops[0];
                const bool straight = straightVectorOp(op, entry);
                jit::BlockCode written;
                if (straight)
                    vb.func = generate(pc, config, scan, written, vb.codeBytes, true);
                if (vb.func && written.nativeInstructions == 0)
                {
                    // nothing generated: the interpreter is as quick
                    retire(vb.func);
                    vb.func = nullptr;
                    vb.codeBytes = 0;
                }
                vb.words = op.len;
                m_codeBytes += vb.codeBytes;
            }
            // A fast interrupt of two one-after-the-other instructions, neither
            // a call, runs as one block: the same instructions the two
            // single steps would run, with one entry into generated code.
            if (vb.func && !entry && vb.words == 1 && pc + 1 < size)
            {
                const jit::BlockScan pair = jit::scanBlock(m_dsp, pc, size, 2, addressSupport(config));
                bool secondEntry = false;
                if (pair.ops.size() == 2 && pair.ops[0].pc == pc && pair.ops[0].len == 1 && pair.ops[1].pc == pc + 1 &&
                    !pair.ops[0].repeats && !pair.ops[1].repeats && straightVectorOp(pair.ops[1], secondEntry) &&
                    !secondEntry && pc + 1 + pair.ops[1].len <= size)
                {
                    jit::BlockCode written;
                    vb.pairFunc = generate(pc, config, pair, written, vb.pairBytes, true);
                    if (vb.pairFunc && written.nativeInstructions < 2)
                    {
                        retire(vb.pairFunc);
                        vb.pairFunc = nullptr;
                        vb.pairBytes = 0;
                    }
                    if (vb.pairFunc)
                        vb.pairWords = 1 + pair.ops[1].len;
                    m_codeBytes += vb.pairBytes;
                }
            }
            it = m_vectors.emplace(pc, vb).first;
        }
        // (the map's entries stay where they are until erased)
        VectorSlot& slot = m_vectorSlots[pc % VectorSlots];
        slot.pc = pc;
        slot.block = &it->second;
        return it->second;
    }

    void Jit::runVectorFunc(JitRunFunc f, uint32_t pc)
    {
        const DspRegs& r = m_dsp.regs();
        const uint64_t before = r.instructions, interpreted = m_stats.interpretedInstructions;
        ++m_runDepth;
        f(m_regs, pc);
        --m_runDepth;
        // (what a side exit interpreted is counted there)
        m_vectorRun += r.instructions - before;
        m_stats.vectorInstructions += r.instructions - before - (m_stats.interpretedInstructions - interpreted);
        if (m_runDepth == 0 && !m_retired.empty())
            releaseRetiredCode();
    }

    bool Jit::runVectorInstruction(uint32_t pc)
    {
        if (m_interpreterOnly || pc >= m_pSize)
            return false;
        // (written for the sixteen-bit modes SR had then: in others
        // written again)
        const VectorBlock* block = &vectorAt(pc);
        if (block->sixteenBitModes != sixteenBitModes())
        {
            dropVector(pc);
            block = &vectorAt(pc);
        }
        const VectorBlock& vb = *block;
        const DspRegs& r = m_dsp.regs();
        // a hardware loop ending here: the interpreter leaves it alone
        // inside a vector
        const bool inLoop = r.sr & (1u << SR_LF);
        // The first instruction of a fast interrupt: both of its
        // instructions at once where they make a pair (the core sees PC
        // past the second and takes no second step).
        if (vb.pairFunc && pc == m_dsp.fastInterruptVector() && m_dsp.getProcessingMode() == ProcessingMode::FastInterrupt &&
            !(inLoop && r.la >= pc && r.la < pc + vb.pairWords))
        {
            ++m_stats.vectorPairs;
            runVectorFunc(vb.pairFunc, pc);
            return true;
        }
        if (!vb.func || (inLoop && r.la >= pc && r.la < pc + vb.words))
            return false;
        runVectorFunc(vb.func, pc);
        return true;
    }

    void Jit::dropVector(uint32_t pc)
    {
        const auto it = m_vectors.find(pc);
        if (it == m_vectors.end())
            return;
        if (it->second.func)
            retire(it->second.func);
        if (it->second.pairFunc)
            retire(it->second.pairFunc);
        m_codeBytes -= it->second.codeBytes + it->second.pairBytes;
        VectorSlot& slot = m_vectorSlots[pc % VectorSlots];
        if (slot.pc == pc)
            slot = VectorSlot{};
        m_vectors.erase(it);
        codeChanged();
    }

    JitRunFunc Jit::generate(uint32_t pc, const JitConfig& config, const jit::BlockScan& scan, jit::BlockCode& result,
                             size_t& resultBytes, bool vector, bool* tooFar, const jit::BlockLinks* links)
    {
        const jit::Helpers helpers{address(&Jit::stepInterpreted),       address(&Jit::loopEndFromCode),
                                   address(&Jit::discardFromCode),       address(&Jit::setModifierFromCode),
                                   address(&Jit::peripheralReadFromCode), address(&Jit::peripheralWriteFromCode),
                                   address(&Jit::programWriteFromCode),  address(&Jit::memoryReadFromCode),
                                   address(&Jit::memoryWriteFromCode),   address(&Jit::waitFromCode),
                                   address(&Jit::longInterruptFromCode),
                                   m_config.serviceLoopsInPlace && !vector ? address(&Jit::serviceInLoopFromCode) : 0,
                                   m_config.unitsAtEveryBoundary && !vector ? address(&Jit::boundFromCode) : 0,
                                   address(&Jit::externalBusReadFromCode), address(&Jit::externalBusWriteFromCode),
                                   address(&Jit::modeCheckFromCode)};
        jit::BlockTarget target{m_dsp,
                                      helpers,
                                      &m_codeChanged,
                                      &m_unitsSteppedByAccess,
                                      config.optimizeBlocks,
                                      vector,
                                      config.directPeripherals,
                                      addressSupport(config),
                                      config.emitNopMarkers,
                                      config.codegenDiagnostics,
                                      config.loopExitPeriod,
                                      vector ? nullptr : links,
                                      config.dynamicFastInterrupts};
        // (a loop going round in the block looks at its end whether an
        // access of the pass stepped the units)
        target.peripheralAccess = jit::mayStepUnits(scan, jit::peripheralStart(m_dsp.regs().sr), target.addressing);
        if (config.countClosedFormDivisions)
            target.closedFormDivisions = &m_stats.closedFormDivisions;

        // A block the generators cannot write is written again with every
        // instruction through the interpreter.
        for (int attempt = (m_refuse && m_refuse(pc)) ? 2 : 0; attempt < 2; ++attempt)
        {
            jit::ErrorCollector errors;
            const jit::WorkspaceLease ws(*m_workspaces, m_code->runtime.environment(), &errors);
            asmjit::CodeHolder& code = ws->code;
            const jit::BlockCode written = jit::writeHostBlock(*ws, *m_workspaces, errors, target, scan, pc, attempt == 0);
            if (attempt == 0 && tooFar && errors.error == asmjit::kErrorInvalidDisplacement && scan.ops.size() > 1)
            {
                *tooFar = true;
                return nullptr;
            }
            if (written.failed || errors.error != asmjit::kErrorOk)
            {
                if (errors.error != asmjit::kErrorOk)
                    jit::logBlockError(m_dsp, scan, pc, errors.error, errors.text.c_str());
                else if (attempt == 0)
                {
                    std::string words;
                    for (const jit::BlockOp& op : scan.ops)
                        if (op.pc == written.failedAt)
                            words = " ($" + hex6(op.word) + (op.repeats ? " repeating $" + hex6(op.rword) : std::string()) + ")";
                    log(__func__, __LINE__, "the block at $" + hex6(pc) + " is written again, all interpreted: " +
                                                (written.failReason ? written.failReason : "written wrong") + " at $" +
                                                hex6(written.failedAt) + words);
                }
                if (attempt == 0)
                    m_stats.blocksRewritten++;
                continue;
            }
            const size_t bytes = code.codeSize();
            if (m_config.maxCodeBytes && m_codeBytes + bytes > m_config.maxCodeBytes)
            {
                fallBack("no executable memory left for the block at $" + hex6(pc));
                return nullptr;
            }
            JitRunFunc fn = nullptr;
            const asmjit::Error err = m_code->runtime.add(&fn, &code);
            if (err != asmjit::kErrorOk || !fn)
            {
                log("emit", 482, "JIT failed: " + std::to_string(err) + " - " + asmjit::DebugUtils::errorAsString(err) + "PC " + hex6(pc));
                fallBack(std::string("could not allocate executable memory (") + asmjit::DebugUtils::errorAsString(err) + ")");
                return nullptr;
            }
            result = written;
            resultBytes = bytes;
            return fn;
        }
        ++m_stats.blocksFailed;
        log("emit", 458, "FATAL: code generation failed for PC " + hex6(pc));
        return nullptr;
    }

    void Jit::install(uint32_t key, const jit::BlockScan& scan, const jit::BlockCode& written, JitRunFunc fn, size_t bytes,
                      const jit::BlockLinks* links)
    {
        const uint32_t pc = key & 0xFFFFFF;
        const uint32_t instructions = jit::dspInstructions(scan);
        JitBlockChain& c = *m_chain;
        JitBlockRuntimeData& block = c.blocks[key];
        block.start = pc;
        block.words = scan.end - pc;
        block.instructions = instructions;
        block.nativeInstructions = written.nativeInstructions;
        block.codeBytes = bytes;
        block.func = fn;
        block.info = scan.info;
        const jit::BlockOp& last = scan.ops.back();
        block.lastOpSize = last.repeats ? last.len + last.rlen : last.len;
        block.lastOpWords[0] = last.word;
        block.lastOpWords[1] = last.ext;
        block.childPC = links && links->child[0].func ? links->child[0].pc : ~0u;
        block.secondChildPC = links && links->child[1].func ? links->child[1].pc : ~0u;
        for (uint32_t a = pc; a < scan.end; ++a)
            c.coveredBy[a].push_back(key);
        if (key == pc)
        {
            c.funcs.ensureBlockForIndex(scan.end - 1);
            c.cache.ensureBlockForIndex(scan.end - 1);
            c.cache[pc].block = &block;
            // (an entry at a later word, where a block left before its end
            // or a branch lands, compiles a block from there beside it)
            c.funcs[pc] = updateRunFunc(c.cache[pc]);
            if (m_config.unitsAtEveryBoundary && !written.passBoundaries.empty())
            {
                PassInfo& info = c.passBoundaries[pc];
                info = PassInfo{written.passBoundaries, {}};
                c.passAt[pc] = &info;
                const uint64_t last = written.passBoundaries.back().count;
                c.entryAhead[pc] = last < 0x80000000u ? uint32_t(last) : 0;
            }
        }
        m_codeBytes += bytes;

        m_stats.hostInstructions += written.hostInstructions;
        m_stats.optimizerChanges += written.optimizerChanges;
        for (const auto& [type, held] : written.tempsHeld)
            m_stats.tempsHeld[size_t(type)] = std::max(m_stats.tempsHeld[size_t(type)], held);
        if (key == pc)
        {
            m_stats.blocksCompiled++;
            m_stats.instructionsCompiled += instructions;
            m_stats.nativeInstructions += written.nativeInstructions;
            m_stats.wordsCompiled += block.words;
        }
        else
            m_stats.boundedBlocks++;   // (the same instructions again: not among the compiled ones)
        if (m_profiling)
        {
            using Listing = JitProfilingSupport;
            // The hardware loop running now (the block is compiled for its
            // state) has its end code after the instruction at its last word.
            const DspRegs& r = m_dsp.regs();
            const uint32_t loopLast = (r.sr & (1u << SR_LF)) ? (r.la & 0xFFFFFF) : ~0u;
            bool loopEnd = false;
            std::vector<Listing::Instr> listing;
            for (const jit::BlockOp& op : scan.ops)
            {
                listing.push_back({op.pc, op.word, op.ext, op.len, {}});
                uint32_t after = op.pc + op.len;
                if (op.repeats)
                {
                    listing.push_back({after & 0xFFFFFF, op.rword, op.rext, op.rlen, {}});
                    after += op.rlen;
                }
                if (((after - 1) & 0xFFFFFF) == loopLast)
                {
                    listing.push_back(Listing::Instr::section("loop"));
                    loopEnd = true;
                }
            }
            // the block's end: the flags and registers the code held written back
            listing.push_back(Listing::Instr::section("ccrUpdate"));
            listing.push_back(Listing::Instr::section("release"));
            const Listing::Ending ending = loopEnd ? Listing::Ending::LoopEnd
                                           : m_dsp.opcodes().writesToPMemory(scan.ops.back().word) ? Listing::Ending::ProgramWrite
                                                                                                   : Listing::Ending::Plain;
            m_profiling->addBlock(pc, block.words, ending, std::move(listing));
        }
        // (last: the loop's new end may drop blocks)
        if (key == pc)
            addLoop(scan.info);
    }

    void Jit::fallBack(const std::string& why)
    {
        if (!m_interpreterOnly)
            log(__func__, __LINE__, why + "; the DSP goes on with the interpreter");
        m_interpreterOnly = true;
        if (m_chain)
            publishFuncs();
    }

    void Jit::notifyProgramMemWrite(uint32_t addr)
    {
        onProgramWrite(addr);
        m_dsp.memory().forEachPAlias(addr, [this](uint32_t alias) { onProgramWrite(alias); });
    }

    void Jit::checkPMemWrite()
    {
        const uint32_t addr = m_runtimeData.pMemWriteAddress;
        if (addr == ~0u)
            return;
        // (handled once: a later block's check finds nothing)
        m_runtimeData.pMemWriteAddress = ~0u;
        if (m_config.trackVolatilePMemory)
            for (const auto& [mode, chain] : m_chains)
                if (const auto it = chain->coveredBy.find(addr); it != chain->coveredBy.end() && !it->second.empty())
                {
                    m_volatileP.insert(addr);
                    break;
                }
        // the interpreter's decoded words of it and its aliases, and with
        // them the compiled code of each (onProgramWrite)
        m_dsp.notifyProgramMemWrite(addr);
    }

    void Jit::onProgramWrite(uint32_t addr)
    {
        // a vector's instruction of one word or two, or a fast interrupt's
        // pair of up to three
        for (const uint32_t at : {addr, addr - 1, addr - 2})
        {
            const auto v = m_vectors.find(at);
            if (v != m_vectors.end() && addr < at + std::max({v->second.words, v->second.pairWords, 1u}))
                dropVector(at);
        }
        m_pMemHighWater = std::max<uint64_t>(m_pMemHighWater, addr);
        // (a block that could not be made is tried again once its words change)
        for (auto& [mode, chain] : m_chains)
            for (auto f = chain->failed.begin(); f != chain->failed.end() && f->first <= addr;)
                f = addr < f->second ? chain->failed.erase(f) : std::next(f);
        destroy(addr);
        // (the present mode's table covers every P word written so far, the
        // other modes' when they become current again)
        if (m_chain && addr < m_pSize && addr >= m_chain->funcs.size())
            ensureFuncSize(addr);
    }

    void Jit::destroy(uint32_t addr)
    {
        // the code compiled from the word for every mode
        for (auto& [mode, chain] : m_chains)
        {
            const auto it = chain->coveredBy.find(addr);
            if (it == chain->coveredBy.end() || it->second.empty())
                continue;
            // discard() edits the list it is called for
            const std::vector<uint32_t> starts = it->second;
            for (uint32_t s : starts)
                discard(*chain, s, true);
        }
    }

    uint32_t Jit::loopEndFromCode(Jit* jit, uint32_t opPc, uint32_t opLen, uint32_t start)
    {
        DSP& dsp = jit->m_dsp;
        dsp.loopEndAfter(opPc, opLen);
        if (dsp.regs().pc != start || jit->m_codeChanged || dsp.serviceDue() || dsp.isTerminated())
            return 0;
        // (a pass whose peripheral access stepped the units returns, as
        // where they come due at its end)
        if (jit->m_unitsSteppedByAccess)
        {
            jit->m_unitsSteppedByAccess = false;
            return 0;
        }
        return 1;
    }

    void Jit::discardFromCode(Jit* jit, uint32_t start)
    {
        // (the block may be a vector's)
        jit->dropVector(start);
        jit->discard(start);
    }

    void Jit::setModifierFromCode(Jit* jit, uint32_t n, uint32_t value)
    {
        jit->m_dsp.set_m(n, value);
        jit->wantModeCheck();
    }

    void Jit::modeCheckFromCode(Jit* jit) { jit->wantModeCheck(); }

    uint32_t Jit::peripheralReadFromCode(Jit* jit, uint32_t area, uint32_t addr, uint32_t inst)
    {
        ++jit->m_stats.peripheralCalls;
        jit->peripheralsIfDue();
        return jit->m_dsp.memReadPeriph(EMemArea(area), addr, Instruction(inst));
    }

    uint32_t Jit::memoryReadFromCode(Jit* jit, uint32_t area, uint32_t addr)
    {
        return jit->m_dsp.memRead(EMemArea(area), addr);
    }

    void Jit::memoryWriteFromCode(Jit* jit, uint32_t area, uint32_t addr, uint32_t value)
    {
        ++jit->m_stats.coreMemoryWrites;
        jit->m_dsp.memWrite(EMemArea(area), addr, value);
    }

    uint32_t Jit::externalBusReadFromCode(Jit* jit, uint32_t area, uint32_t addr)
    {
        return jit->m_dsp.memReadRouted(EMemArea(area), addr, Nop);
    }

    void Jit::externalBusWriteFromCode(Jit* jit, uint32_t area, uint32_t addr, uint32_t value)
    {
        jit->m_dsp.memWriteRouted(EMemArea(area), addr, value);
    }

    uint32_t Jit::longInterruptFromCode(Jit* jit, uint32_t ifFast)
    {
        // (ifFast: only in a fast interrupt; 0 returned otherwise, the code
        // then making an ordinary call)
        if (ifFast && jit->m_dsp.getProcessingMode() != ProcessingMode::FastInterrupt)
            return 0;
        // (the entry changes SR's scaling and sixteen-bit arithmetic, no M
        // register: the interrupt's service runs in the chain of that mode)
        jit->m_dsp.longInterruptFromJsr();
        jit->checkSrModeChange();
        return 1;
    }

    void Jit::waitFromCode(Jit* jit, uint32_t pc)
    {
        jit->m_dsp.waitAt(pc);
    }

    void Jit::programWriteFromCode(Jit* jit, uint32_t addr, uint32_t value)
    {
        Memory& mem = jit->m_dsp.memory();
        if (addr >= mem.size(MemArea_P))
        {
            jit->m_dsp.memWriteP(addr, value);
            return;
        }
        const uint32_t old = mem.get(MemArea_P, addr);
        EMemArea area = MemArea_P;
        mem.dspWrite(area, addr, value);
        if ((value & 0xFFFFFF) == old)
            return;
        // Noted for the check after the block (the block ends with the
        // write: a loop going round in it leaves at its end).
        jit->m_runtimeData.pMemWriteAddress = addr;
        jit->m_runtimeData.pMemWriteValue = value & 0xFFFFFF;
        jit->codeChanged();
    }

    void Jit::peripheralWriteFromCode(Jit* jit, uint32_t area, uint32_t addr, uint32_t value)
    {
        ++jit->m_stats.peripheralCalls;
        jit->peripheralsIfDue();
        jit->m_dsp.memWritePeriph(EMemArea(area), addr, value);
    }

    void Jit::peripheralsIfDue()
    {
        if (m_dsp.peripheralsIfDue())
            m_unitsSteppedByAccess = true;
    }

    void Jit::destroyAllBlocks()
    {
        onProgramReset();
        for (auto& [mode, chain] : m_chains)
            while (!chain->singleOps.empty())
                releaseSingleOpCache(*chain, chain->singleOps.begin()->first);
        m_chains.clear();
        m_chain = nullptr;
        m_previousChain = nullptr;
        m_runFuncs = nullptr;
        m_dsp.setRunFuncTable(nullptr);
        m_runFuncCount = 0;
        checkModeChange();
    }

    void Jit::onDebuggerAttached(DebuggerInterface& debugger) const
    {
        const uint32_t pSize = m_dsp.memory().size(MemArea_P);
        std::vector<uint32_t> starts;
        for (const auto& [mode, chain] : m_chains)
        {
            // (the blocks of a loop pass's first instructions are kept above
            // the P addresses: they are parts of the blocks reported)
            starts.clear();
            for (const auto& [start, block] : chain->blocks)
                if (block.func && start < pSize)
                    starts.push_back(start);
            std::sort(starts.begin(), starts.end());
            for (const uint32_t start : starts)
                debugger.onCodeBlock(m_dsp, start, mode.word);
        }
    }

    void Jit::resetHW()
    {
        checkModeChange();
    }

    void Jit::onProgramReset()
    {
        while (!m_vectors.empty())
            dropVector(m_vectors.begin()->first);
        // discard() leaves the table's entries where they are
        for (auto& [mode, chain] : m_chains)
            for (auto& [start, b] : chain->blocks)
                if (b.func)
                    discard(*chain, start, false);
    }

    void Jit::discard(uint32_t start)
    {
        if (m_chain)
            discard(*m_chain, start, false);
    }

    void Jit::discard(JitBlockChain& c, uint32_t start, bool mayKeep)
    {
        const auto found = c.blocks.find(start);
        if (found == c.blocks.end() || !found->second.func)
            return;
        JitBlockRuntimeData& b = found->second;
        if (start == b.start)
        {
            // the blocks that jump into it first (they may come back to it)
            destroyParents(c, b);
            if (!b.func)
                return;
        }
        for (uint32_t a = b.start; a < b.start + b.words; ++a)
        {
            const auto it = c.coveredBy.find(a);
            if (it == c.coveredBy.end())
                continue;
            auto& list = it->second;
            list.erase(std::remove(list.begin(), list.end(), start), list.end());
        }
        const bool whole = start == b.start;
        if (!whole)
        {
            if (const auto info = c.passBoundaries.find(b.start); info != c.passBoundaries.end())
            {
                // a block of a pass's first instructions
                const uint32_t ops = start >> BoundedShift;
                if (ops <= info->second.bounded.size())
                    info->second.bounded[ops - 1] = nullptr;
            }
        }
        const JitBlockInfo info = b.info;
        // One instruction dropped because its words changed: kept by them,
        // for when they come back (a key kept already: released).
        bool kept = false;
        if (whole && mayKeep && m_config.cacheSingleOpBlocks && b.instructions == 1 && b.words <= 2)
        {
            const uint64_t key = JitBlockRuntimeData::getSingleOpCacheKey(b.lastOpWords[0], b.words == 2 ? b.lastOpWords[1] : ~0u);
            kept = c.singleOps[start].emplace(key, b).second;
        }
        if (!kept)
        {
            retire(b.func);
            m_codeBytes -= b.codeBytes;
        }
        b = JitBlockRuntimeData{};
        codeChanged();
        if (!whole)
        {
            m_stats.boundedDiscarded++;
            return;
        }
        m_stats.blocksDiscarded++;
        removeLoop(info);
        c.funcs[start] = &Jit::funcCreate;
        c.cache[start].block = nullptr;
        if (m_config.unitsAtEveryBoundary)
            c.entryAhead[start] = 0;
        // The blocks of its pass's first instructions go with it: they were
        // compiled for the same address modes and words, and a side exit of
        // theirs discards the block by its start (a pass has at most as
        // many of them as boundaries).
        if (const auto info = c.passBoundaries.find(start); info != c.passBoundaries.end())
        {
            const uint32_t n = uint32_t(std::min<size_t>(info->second.boundaries.size(), MaxBoundedOps));
            c.passBoundaries.erase(info);
            c.passAt[start] = nullptr;
            for (uint32_t ops = 1; ops <= n; ++ops)
                discard(c, boundedKey(start, ops), false);
        }
    }

    void Jit::destroyParents(JitBlockChain& c, JitBlockRuntimeData& b)
    {
        if (b.parents.empty())
            return;
        std::set<uint32_t> parents;
        parents.swap(b.parents);
        const uint32_t start = b.start;
        auto jumpsHere = [start](const JitBlockRuntimeData& p) { return p.childPC == start || p.secondChildPC == start; };
        for (const uint32_t p : parents)
        {
            if (const auto it = c.blocks.find(p); it != c.blocks.end() && it->second.func && jumpsHere(it->second))
                discard(c, p, false);
            const auto kept = c.singleOps.find(p);
            if (kept == c.singleOps.end())
                continue;
            for (auto k = kept->second.begin(); k != kept->second.end();)
            {
                if (!jumpsHere(k->second))
                {
                    ++k;
                    continue;
                }
                retire(k->second.func);
                m_codeBytes -= k->second.codeBytes;
                k = kept->second.erase(k);
            }
            if (kept->second.empty())
                c.singleOps.erase(kept);
        }
    }

    JitBlockRuntimeData* Jit::getChildBlock(uint32_t target, bool allowCreate)
    {
        if (!m_chain || target >= m_pSize || m_volatileP.count(target))
            return nullptr;
        JitBlockChain& c = *m_chain;
        // a block starting there, entered through its own code (not a
        // checking run function), on no word compiled code rewrites
        auto current = [&]() -> JitBlockRuntimeData* {
            if (target >= c.cache.size() || target >= c.funcs.size())
                return nullptr;
            JitBlockRuntimeData* b = c.cache[target].block;
            if (!b || !b->func || b->start != target || c.funcs[target] != b->func)
                return nullptr;
            for (uint32_t a = b->start; a < b->start + b->words; ++a)
                if (m_volatileP.count(a))
                    return nullptr;
            return b;
        };
        if (JitBlockRuntimeData* b = current())
            return b;
        if (!allowCreate || m_interpreterOnly || m_childDepth >= MaxChildDepth || m_generating.count(target) ||
            (target < c.cache.size() && c.cache[target].block))
            return nullptr;
        ++m_childDepth;
        bool compiled = false;
        try
        {
            compiled = compile(target);
        }
        catch (const std::exception&)
        {
            // (the block is compiled again when the run gets there)
        }
        --m_childDepth;
        return compiled ? current() : nullptr;
    }

    bool Jit::findChildren(uint32_t pc, const JitConfig& config, const jit::BlockScan& scan, jit::BlockLinks& links)
    {
        using Reason = JitBlockInfo::TerminationReason;
        const JitBlockInfo& info = scan.info;
        // (a block entered through a checking run function must return to
        // it; so must every block where the run loop steps the units at
        // every instruction boundary)
        if (!m_config.linkBlocks || !config.linkBlocks || m_config.unitsAtEveryBoundary || m_interpreterOnly || scan.ops.empty() ||
            info.terminationReason == Reason::WritePMem ||
            (info.flags & (JitBlockInfo::ModeChangeFlag | JitBlockInfo::WritesLA | JitBlockInfo::LoopEndMoved)))
            return false;
        uint32_t targets[2] = {~0u, ~0u};
        bool create = true;
        const jit::BlockOp& last = scan.ops.back();
        jit::Plan plan;
        if (info.terminationReason == Reason::Branch && !last.repeats &&
            jit::planWord(last.pc, last.word, last.ext, last.a, last.b, plan) && !plan.targetFromReg &&
            (plan.branch == jit::Plan::Jump || plan.branch == jit::Plan::CondJump || plan.branch == jit::Plan::Call ||
             plan.branch == jit::Plan::CondCall))
        {
            // the target, and where the condition does not hold, the next
            // instruction
            targets[0] = plan.target & 0xFFFFFF;
            if (plan.branch == jit::Plan::CondJump || plan.branch == jit::Plan::CondCall)
                targets[1] = scan.end;
        }
        else if ((info.terminationReason == Reason::InstructionLimit || info.terminationReason == Reason::VolatileP) && pc >= 0x100)
        {
            // straight on into a block compiled already
            targets[0] = scan.end;
            create = false;
        }
        else
            return false;
        for (uint32_t k = 0; k < 2; ++k)
        {
            const uint32_t t = targets[k];
            // (a target inside the block itself: its own code goes round)
            if (t == ~0u || (t >= pc && t < scan.end))
                continue;
            if (const JitBlockRuntimeData* b = getChildBlock(t, create))
                links.child[k] = jit::BlockLink{t, uint64_t(reinterpret_cast<uintptr_t>(b->func))};
        }
        // (compiling the second may have dropped the first)
        for (jit::BlockLink& l : links.child)
            if (l.func && getChildBlock(l.pc, false) == nullptr)
                l = jit::BlockLink{};
        for (jit::BlockLink& l : links.child)
            if (l.func && uint64_t(reinterpret_cast<uintptr_t>(getChildBlock(l.pc, false)->func)) != l.func)
                l = jit::BlockLink{};
        if (!links.any())
            return false;
        links.budget = &m_inPlaceLeft;
        links.modeCheck = &m_modeCheck;
        links.unitsServed = &m_unitsServed;
        links.interpreterOnly = &m_interpreterOnly;
        links.count = &m_stats.linkedJumps;
        links.srBits = JitDspMode::SrBits;
        links.srExpected = (m_chain->mode.word >> 8) & JitDspMode::SrBits;
        return true;
    }

    void Jit::retire(JitRunFunc f)
    {
        if (m_runDepth)
            m_retired.push_back(f);
        else
            m_code->runtime.release(f);
    }

    void Jit::releaseRetiredCode()
    {
        if (m_runDepth)
            return;
        for (auto f : m_retired)
            m_code->runtime.release(f);
        m_retired.clear();
    }

    void jit::logBlockError(const DSP& dsp, const BlockScan& scan, uint32_t pc, asmjit::Error err, const char* message)
    {
        AsmJitErrorHandler::Block block;
        block.pcFirst = pc;
        block.memSize = (scan.end - pc) & 0xFFFFFF;
        Disassembler dis(dsp.opcodes());
        auto add = [&](uint32_t word, uint32_t ext, uint32_t at) {
            std::string text;
            dis.disassemble(text, word, ext, at);
            block.disasm += (block.disasm.empty() ? "" : "; ") + text;
        };
        for (const BlockOp& op : scan.ops)
        {
            add(op.word, op.ext, op.pc);
            if (op.repeats)
                add(op.rword, op.rext, (op.pc + op.len) & 0xFFFFFF);
        }
        AsmJitErrorHandler handler;
        handler.block = &block;
        handler.handleError(err, message, nullptr);
    }
}
