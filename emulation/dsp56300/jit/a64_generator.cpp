// The steps of one generated instruction, and condition codes.
#include "dsp56300/jit/a64_generator.h"

namespace dsp56k::jit::aarch64
{
    void Generator::checkModes(const Plan& p)
    {
        const bool rounding = needsRoundingMode(p);
        if ((dependsOnScaling(p) || p.round) && !e.modesChecked(rounding))
            checkScaling(rounding);
        forEachModifiedAddress(p, [&](uint32_t n) { checkAddressMode(n); });
    }

    void Generator::run(const Plan& p)
    {
        // (the temporaries the steps take from here on)
        const uint32_t stepsMark = e.tmpMark();
        Operands o(e);
        // (the move's words and addresses held across the ALU, where they
        // are read before it)
        std::vector<DSPRegTemp> parked;
        // 1. Every check that may send the instruction to the
        // interpreter, before anything changes.
        checkModes(p);
        // 2. What the move reads, before the ALU changes anything. Where
        // the move and the ALU both write the accumulator and no read can
        // leave the block or call into the peripherals, the reads come
        // after the ALU (with the accumulator's value from before back in
        // its register), so that the ALU's temporaries and the move's are
        // never held at once.
        classifyOperands(p, o);
        bool readsAfterAlu = p.moveWritesD && p.bitOp == Plan::NoBit && !m_mayLeave;
        for (uint32_t i = 0; i < o.memCount; ++i)
            readsAfterAlu = readsAfterAlu && !p.m[i].periph;
        // (beside a data ALU operation, the addresses tested when running
        // and the address register updates are worked out after it where
        // the move reads after it, and the updates alone where it reads
        // before)
        const bool aluFirst = aluBesideMove(p) || readsAfterAlu;
        o.lateAddresses = aluFirst;
        o.lateUpdates = !aluFirst && p.moveWritesD && p.alu != Plan::NoAlu && p.bitOp == Plan::NoBit;
        runAddresses(p, o);
        // (or the data ALU operation beside a move, then the move)
        if (aluThenMove(p, o))
            return;
        if (!readsAfterAlu)
        {
            // (the move's words are held across the ALU: the flags left
            // pending go into SR first, so that the ALU's flags take no
            // temporary while they are held)
            if (p.moveWritesD)
                e.materialize();
            runReads(p, o);
            if (p.moveWritesD && p.alu != Plan::NoAlu)
                parkAcrossAlu(o, stepsMark, parked);
        }
        // 3. The ALU, or the bit operation.
        if (p.bitOp != Plan::NoBit)
        {
            if (!p.bitMem)
                o.moved[0] = registerWord(p.bitReg);
            bitOperation(p, held(o.moved[0]));
        }
        if (!p.moveWritesD)
        {
            alu(p);
            // 4. The move's writes: address registers, memory, registers.
            runWrites(p, o);
            return;
        }
        // The accumulator both write: the move writes into its value from
        // before the ALU, and the ALU's result replaces that where it
        // differs from the value before (kept in the frame meanwhile).
        const uint32_t dp = p.d ? P_B : P_A;
        const auto before = ptr(sp, BlockEmitter::SharedAccOffset);
        const auto result = ptr(sp, BlockEmitter::SharedAccOffset + 8);
        as.str(e.reg(dp), before);
        alu(p);
        {
            const GpX d = e.reg(dp);
            as.str(d, result);
            as.ldr(d, before);
            e.written(dp);
        }
        if (readsAfterAlu)
        {
            placeAddresses(p, o);
            runReads(p, o);
        }
        else
            runUpdates(p, o);
        runWrites(p, o);
        // the move's addresses and words are done with: their temporaries
        // go back before the result is chosen
        e.tmpRelease(stepsMark);
        const GpX d = e.reg(dp);
        const RegGP wasReg(e), aluReg(e);
        as.ldp(wasReg, aluReg, before);
        as.cmp(aluReg, wasReg);
        as.csel(d, aluReg, d, CC::kNE);
        e.written(dp);
    }

    void Generator::parkAcrossAlu(Operands& o, uint32_t stepsMark, std::vector<DSPRegTemp>& parked)
    {
        // The words and addresses the move's steps keep in x10 to x13 go
        // into pool temporaries, so that the data ALU operation has all
        // four of the instruction's (an address and two words would leave
        // one, fewer than a MAXM, ADC or SBC takes); one register shared by
        // two of them moves once.
        const auto isStepTemp = [](const GpW& r) { return r.isValid() && r.id() >= 10 && r.id() <= 13; };
        std::vector<GpW*> kept;
        for (uint32_t i = 0; i < 2; ++i)
        {
            kept.push_back(&o.addr[i].addr);
            kept.push_back(&o.addr[i].newR);
            kept.push_back(&o.moved[i]);
        }
        kept.push_back(&o.updated);
        uint32_t from[4] = {}, to[4] = {};
        uint32_t moves = 0;
        for (GpW* r : kept)
        {
            if (!isStepTemp(*r))
                continue;
            uint32_t k = 0;
            while (k < moves && from[k] != r->id())
                ++k;
            if (k == moves)
            {
                parked.emplace_back(e);
                const GpW pool(parked.back().get().id());
                as.mov(pool, *r);
                from[moves] = r->id();
                to[moves] = pool.id();
                ++moves;
            }
            *r = GpW(to[k]);
        }
        // (a base address the accesses hand on is worked out again)
        o.ref = Jitmem::noRef();
        for (DspValue* slot : {&o.addrTemp[0], &o.addrTemp[1], &o.updatedTemp, &o.movedTemp[0], &o.movedTemp[1]})
            *slot = DspValue(e);
        e.tmpRelease(stepsMark);
    }

    void Generator::operandAddress(const Plan& p, uint32_t i, Operands& o)
    {
        const Ea& ea = p.m[i].ea;
        // (worked out again after a call: into the same register)
        const bool hadNewR = o.addr[i].update;
        const GpW oldNewR = o.addr[i].newR;
        o.addr[i] = Operands::Addr{};
        if (ea.absolute && !o.dynamic[i])
        {
            // plain memory at an address known now
            if (e.addressing.plainAt(ea.value, e.m_mem.directLimit(p.m[i].area), p.m[i].routed))
            {
                o.addr[i].constant = true;
                o.addr[i].value = ea.value;
                return;
            }
            if (absentWord(p.m[i], e.m_mem, e.addressing))
            {
                o.addr[i].absent = true;
                return;
            }
        }
        if (!ea.absolute && ea.mmm != EaDisplaced && ea.mmm != 5)
        {
            // (Rn), (Rn)+, (Rn)-, (Rn)+Nn, (Rn)-Nn: the address is Rn's
            // own register, which the move changes only after its
            // accesses; -(Rn): the new Rn
            const GpW r = e.regW(P_R0 + ea.n);
            if (ea.mmm == 4)
            {
                o.addr[i].addr = r;
                return;
            }
            if (ea.mmm != 7 && o.lateUpdates)
            {
                // the new Rn worked out later (runUpdates)
                o.addr[i].addr = r;
                o.addr[i].deferred = true;
                return;
            }
            o.addr[i].newR = hadNewR ? oldNewR : e.tmpW();
            o.addr[i].update = true;
            if (ea.mmm == 7)
            {
                modified(ea.n, 3, o.addr[i].newR);
                o.addr[i].addr = o.addr[i].newR;
                return;
            }
            o.addr[i].addr = r;
            update(ea.n, ea.mmm, o.addr[i].newR);
            return;
        }
        o.addr[i].addr = own(o.addrTemp[i]);
        if (ea.absolute)
            e.mov32(o.addr[i].addr, ea.value);
        else if (ea.mmm == EaDisplaced)
            displaced(ea.n, int32_t(ea.value), o.addr[i].addr);
        else
            address(ea.n, ea.mmm, o.addr[i].addr, o.addr[i].newR, o.addr[i].update);
    }

    void Generator::classifyOperands(const Plan& p, Operands& o)
    {
        o.memCount = memoryOperands(p);
        // X and Y addresses in a register, told apart when running:
        // memory in line; on a side path a peripheral register (where
        // the core routes the move there), or a word beyond plain memory
        // through the core.
        for (uint32_t i = 0; i < o.memCount; ++i)
        {
            const MemMove& m = p.m[i];
            o.dynamic[i] = !m.periph && !m.ea.absolute && !m.ea.immediate && m.area != MemArea_P;
            m_mayLeave = m_mayLeave || (o.dynamic[i] && m.routed);
        }
    }

    void Generator::runAddresses(const Plan& p, Operands& o)
    {
        classifyOperands(p, o);
        for (uint32_t i = 0; i < o.memCount; ++i)
        {
            const Ea& ea = p.m[i].ea;
            if (ea.immediate || p.m[i].periph)
                continue;
            // (an address told apart when running has no test here: it
            // may wait for placeAddresses)
            if (o.lateAddresses && o.dynamic[i])
            {
                o.addr[i].late = true;
                continue;
            }
            if (p.move == Plan::L && i == 1)
            {
                o.yAtXAddress();
                continue;
            }
            operandAddress(p, i, o);
            if (!o.dynamic[i] && !o.addr[i].constant && !o.addr[i].absent)
                checkAddress(o.addr[i].addr, p.m[i].area, p.m[i].routed);
        }
        if (!o.lateAddresses)
            placeUpdated(p, o);
    }

    void Generator::placeUpdated(const Plan& p, Operands& o)
    {
        if (p.move == Plan::Update || p.move == Plan::Lua)
        {
            o.updated = own(o.updatedTemp);
            if (p.displaced)
                displaced(p.n, int32_t(p.value), o.updated);
            else
                update(p.n, p.mm, o.updated);
        }
    }

    void Generator::placeAddresses(const Plan& p, Operands& o)
    {
        if (!o.lateAddresses)
            return;
        for (uint32_t i = 0; i < o.memCount; ++i)
        {
            if (!o.addr[i].late)
                continue;
            o.addr[i].late = false;
            if (p.move == Plan::L && i == 1)
            {
                o.yAtXAddress();
                continue;
            }
            operandAddress(p, i, o);
        }
        placeUpdated(p, o);
    }

    void Generator::runUpdates(const Plan& p, Operands& o)
    {
        for (uint32_t i = 0; i < o.memCount; ++i)
            if (o.addr[i].deferred)
            {
                o.addr[i].deferred = false;
                o.addr[i].newR = e.tmpW();
                o.addr[i].update = true;
                update(p.m[i].ea.n, p.m[i].ea.mmm, o.addr[i].newR);
            }
    }

    void Generator::runReads(const Plan& p, Operands& o)
    {
        if (p.move == Plan::RegReg)
        {
            o.moved[0] = registerWord(p.src);
            if (p.plusValue)
            {
                const RegGP t(e);
                e.mov32(t.w(), p.value);
                as.add(o.moved[0], o.moved[0], t.w());
                as.and_(o.moved[0], o.moved[0], 0xFFFFFF);
            }
        }
        else if (p.move == Plan::Imm)
        {
            o.moved[0] = own(o.movedTemp[0]);
            e.mov32(o.moved[0], p.value);
        }
        if (p.move == Plan::L && !p.m[0].load)
            readLLL(p.dst, o.moved[0], o.moved[1]);
        for (uint32_t i = 0; i < o.memCount; ++i)
        {
            const MemMove& m = p.m[i];
            if (m.ea.immediate)
            {
                o.moved[i] = own(o.movedTemp[i]);
                e.mov32(o.moved[i], m.ea.value);
            }
            else if ((p.move == Plan::L || p.move == Plan::Transfer) && !m.load)
                continue;
            else if (m.load && m.periph)
            {
                o.moved[i] = peripheralRead(m);
                o.ref = Jitmem::noRef();    // (a call leaves no temporary as it was)
                // the call took the temporaries: the destination's
                // address again, from the registers it left alone
                if (p.move == Plan::Transfer && !p.m[1].periph && !preserveState)
                    operandAddress(p, 1, o);
            }
            else if (m.load && o.dynamic[i])
                o.moved[i] = dynamicLoad(m, o.addr[i].addr);
            else if (m.load && o.addr[i].absent)
            {
                // no word there: the core reads 0
                o.moved[i] = own(o.movedTemp[i]);
                e.mov32(o.moved[i], 0);
            }
            else if (m.load && o.addr[i].constant)
            {
                o.moved[i] = own(o.movedTemp[i]);
                o.ref = m_memory.readDspMemory(o.moved[i], m.area, o.addr[i].value, std::move(o.ref));
            }
            else if (m.load)
            {
                o.moved[i] = own(o.movedTemp[i]);
                DspValue word(e);
                word.set(o.moved[i], DspValue::Temp24);
                m_memory.readDspMemory(word, m.area, o.addr[i].addr, Jitmem::noRef());
            }
            else
                o.moved[i] = registerWord(m.reg);
        }
        if (p.move == Plan::MemReg)
            o.moved[1] = registerWord(p.src);
    }

    void Generator::runWrites(const Plan& p, Operands& o)
    {
        // a store of plain memory: at an address known now through the
        // reference the instruction's accesses hand on (an address
        // register for the core's memory write), else at the run-time one
        auto storeAt = [&](uint32_t i, const GpW& v) {
            if (o.addr[i].absent)
                return;     // no word there: the core drops the write
            if (!o.addr[i].constant)
                store(p.m[i].area, o.addr[i].addr, v);
            else if (e.addressing.writesThroughCore && p.m[i].area != MemArea_P)
            {
                const RegGP addr(e);
                e.mov32(addr.w(), o.addr[i].value);
                store(p.m[i].area, addr.w(), v);
            }
            else
                o.ref = m_memory.writeDspMemory(p.m[i].area, o.addr[i].value, v, std::move(o.ref));
        };
        // a P address for the core's program write, in a temporary of
        // its own when it is known now
        auto programWriteAt = [&](uint32_t i, const GpW& v) {
            if (o.addr[i].absent)
                return;     // beyond program memory: the core drops the word
            if (!o.addr[i].constant)
            {
                programWrite(o.addr[i].addr, v);
                return;
            }
            const RegGP addr(e);
            e.mov32(addr.w(), o.addr[i].value);
            programWrite(addr.w(), v);
        };
        // the address registers' updates, after the stores (an address may
        // be the register itself)
        auto updateAddresses = [&] {
            for (uint32_t i = 0; i < o.memCount; ++i)
                if (o.addr[i].update)
                {
                    as.mov(e.regW(P_R0 + p.m[i].ea.n), o.addr[i].newR);
                    e.written(P_R0 + p.m[i].ea.n);
                }
        };
        if (p.move == Plan::Update)
        {
            as.mov(e.regW(P_R0 + p.n), o.updated);
            e.written(P_R0 + p.n);
        }
        else if (p.move == Plan::Lua)
            writeReg(p.dst, o.updated);
        if (p.bitOp != Plan::NoBit && p.bitOp != Plan::BitTest)
        {
            if (p.bitMem && p.m[0].periph)
                peripheralWrite(p.m[0], o.moved[0]);
            else if (p.bitMem && o.dynamic[0])
                dynamicStore(p.m[0], o.addr[0].addr, o.moved[0]);
            else if (p.bitMem)
                storeAt(0, o.moved[0]);
            else
                writeReg(p.bitReg, o.moved[0]);
        }
        if (p.bitOp != Plan::NoBit)
        {
            updateAddresses();
            return;
        }
        // the register move first, as the interpreter has it (a call to a
        // peripheral takes the temporaries)
        if (p.move == Plan::MemReg)
            writeReg(p.dst, o.moved[1]);
        for (uint32_t i = 0; i < o.memCount; ++i)
        {
            const GpW v = p.move == Plan::Transfer ? o.moved[0] : o.moved[i];
            if (!p.m[i].load && p.m[i].periph)
            {
                peripheralWrite(p.m[i], v);
                o.ref = Jitmem::noRef();
            }
            else if (!p.m[i].load && p.m[i].area == MemArea_P)
            {
                programWriteAt(i, v);
                o.ref = Jitmem::noRef();
            }
            else if (!p.m[i].load && o.dynamic[i])
                dynamicStore(p.m[i], o.addr[i].addr, v);
            else if (!p.m[i].load)
                storeAt(i, v);
        }
        updateAddresses();
        if (p.move == Plan::Transfer)
            return;
        // (MOVE #xx gives X0 to Y1, A and B a fraction, as without the
        // sixteen-bit mode)
        const bool fraction = p.move == Plan::Imm && p.moveInst == Move_xx && (p.dst < 8 || p.dst == 14 || p.dst == 15);
        // (an M register given a constant has its mode's values worked out
        // while compiling)
        auto isModifier = [](uint32_t code) { return code >= 32 && code < 40; };
        if (p.move == Plan::Imm && isModifier(p.dst))
        {
            DspValue c(e, p.value & 0xFFFFFF, DspValue::Immediate24);
            writeReg(p.dst, c);
        }
        else if (p.move == Plan::RegReg || p.move == Plan::Imm)
            writeReg(p.dst, o.moved[0], !fraction);

        if (p.move == Plan::L)
        {
            if (p.m[0].load)
                writeLLL(p.dst, o.moved[0], o.moved[1]);
        }
        else if (p.countFromEa)
        {
            // (the count outlives the steps: the DO stores it after them)
            m_loaded = held(o.moved[0]);
        }
        else
            for (uint32_t i = 0; i < o.memCount; ++i)
                if (p.m[i].load && p.m[i].ea.immediate && isModifier(p.m[i].reg))
                {
                    DspValue c(e, p.m[i].ea.value & 0xFFFFFF, DspValue::Immediate24);
                    writeReg(p.m[i].reg, c);
                }
                else if (p.m[i].load)
                    writeReg(p.m[i].reg, o.moved[i]);
    }

    void Generator::checkScaling(bool rounding)
    {
        if (e.modesKnown())
        {
            e.setModesChecked(rounding);
            return;
        }
        const GpW sr = e.regW(P_SR);
        const uint32_t mask = (3u << SR_S0) | (rounding ? 1u << SR_RM : 0);
        const uint32_t modes = (scalingOf(e.m_regs) << SR_S0) | (rounding && twosComplementRounding(e.m_regs) ? 1u << SR_RM : 0);
        if (modes == 0)
        {
            if (a64::Utils::isLogicalImm(mask, 32))
                as.tst(sr, mask);
            else
            {
                const RegGP t(e);
                e.mov32(t.w(), mask);
                as.tst(sr, t.w());
            }
            as.b_ne(side());
        }
        else
        {
            // written for a scaling or rounding mode: dropped when another
            // one runs it
            const RegGP t(e), want(e);
            e.mov32(t.w(), mask);
            as.and_(t.w(), sr, t.w());
            e.mov32(want.w(), modes);
            as.cmp(t.w(), want.w());
            as.b_ne(e.sideExit(m_pc, m_next, true));
        }
        e.setModesChecked(rounding);
    }

    Label Generator::side()
    {
        return e.sideExit(m_pc, m_next);
    }

    DspValue Generator::condition(uint32_t cc)
    {
        e.materialize();
        const GpW sr = e.regW(P_SR);
        DspValue result(e);
        result.temp(DspValue::Temp24);
        const GpW t = r32(result);
        // a second bit of the condition, for the few that combine two
        RegGP second(e, false);
        auto u = [&] {
            second.acquire();
            return second.w();
        };
        switch (cc & 7)
        {
        case 0: as.and_(t, sr, 1); break;
        case 1: as.lsr(t, sr, 1); as.eor(t, t, sr, arm::lsr(3)); as.and_(t, 1); break;
        case 2: as.ubfx(t, sr, 2, 1); break;
        case 3: as.ubfx(t, sr, 3, 1); break;
        case 4:
            as.tst(sr, 0x30);
            as.cset(t, CC::kEQ);
            as.ubfx(u(), sr, 2, 1);
            as.or_(t, u());
            break;
        case 5: as.ubfx(t, sr, 5, 1); break;
        case 6: as.ubfx(t, sr, 6, 1); break;
        default:
            as.lsr(t, sr, 1);
            as.eor(t, t, sr, arm::lsr(3));
            as.ubfx(u(), sr, 2, 1);
            as.or_(t, u());
            as.and_(t, 1);
            break;
        }
        if (cc < 8)
            as.eor(t, t, 1);
        return result;
    }
}
