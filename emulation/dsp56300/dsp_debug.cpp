// Debug output of the core: register dumps with changes marked, traces, core
// dumps with a walk of the system stack, and the report of an instruction the
// interpreter does not implement.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>

#include "dsp56300/disassembler.h"
#include "dsp56300/dsp.h"
#include "dsp56300/logging.h"

namespace dsp56k
{
    namespace
    {
        // digits is a minimum width, not a limit: hexN(0x1a, 6) gives 00001a, while
        // hexN(0x1234567, 6) keeps its seven digits.
        std::string hexN(uint64_t v, int digits)
        {
            char buf[32];
            std::snprintf(buf, sizeof(buf), "%0*llx", digits, static_cast<unsigned long long>(v));
            return buf;
        }

        bool isCounter(EReg r)
        {
            switch (r)
            {
            case EReg::hit: case EReg::miss: case EReg::replace: case EReg::cyc: case EReg::ictr:
            case EReg::cnt1: case EReg::cnt2: case EReg::cnt3: case EReg::cnt4:
                return true;
            default:
                return false;
            }
        }

        // Four bits a digit: 48 bits for x and y, 56 for a and b, 8 for the accumulator extensions
        // a2 and b2, 24 for the rest.
        int hexDigits(EReg r)
        {
            switch (r)
            {
            case EReg::x: case EReg::y: return 12;
            case EReg::a: case EReg::b: return 14;
            case EReg::a2: case EReg::b2: return 2;
            default: return 6;
            }
        }
    }

    uint64_t DSP::debugRegValue(EReg reg) const
    {
        // Starts at zero, so a register that readRegToInt leaves untouched shows as 0 and not as
        // an undefined value.
        int64_t v = 0;
        readRegToInt(reg, v);
        return uint64_t(v);
    }

    // Puts braces round a value that differs from the snapshot in m_prevRegStates. It does not
    // move the snapshot on, so the same changes stay marked until updatePreviousRegisterStates is
    // called.
    void DSP::dumpRegisters(std::ostream& out) const
    {
        auto v = [&](EReg r) {
            const uint64_t value = debugRegValue(r);
            std::string text;
            if (isCounter(r))
            {
                char buf[32];
                std::snprintf(buf, sizeof(buf), "%06llu", static_cast<unsigned long long>(value));
                text = buf;
            }
            else
                text = "$" + hexN(value, hexDigits(r));
            return value != m_prevRegStates[size_t(r)] ? "{" + text + "}" : text;
        };
        using R = EReg;
        out << "   x=       " << v(R::x) << "    y=       " << v(R::y) << '\n';
        out << "   a=     " << v(R::a) << "    b=     " << v(R::b) << '\n';
        out << "               x1=" << v(R::x1) << "   x0=" << v(R::x0) << "   r7=" << v(R::r7) << " n7=" << v(R::n7)
            << " m7=" << v(R::m7) << '\n';
        out << "               y1=" << v(R::y1) << "   y0=" << v(R::y0) << "   r6=" << v(R::r6) << " n6=" << v(R::n6)
            << " m6=" << v(R::m6) << '\n';
        out << "  a2=    " << v(R::a2) << "   a1=" << v(R::a1) << "   a0=" << v(R::a0) << "   r5=" << v(R::r5)
            << " n5=" << v(R::n5) << " m5=" << v(R::m5) << '\n';
        out << "  b2=    " << v(R::b2) << "   b1=" << v(R::b1) << "   b0=" << v(R::b0) << "   r4=" << v(R::r4)
            << " n4=" << v(R::n4) << " m4=" << v(R::m4) << '\n';
        out << std::string(41, ' ') << "r3=" << v(R::r3) << " n3=" << v(R::n3) << " m3=" << v(R::m3) << '\n';
        out << "  pc=" << v(R::pc) << "   sr=" << v(R::sr) << "  omr=" << v(R::omr) << "   r2=" << v(R::r2)
            << " n2=" << v(R::n2) << " m2=" << v(R::m2) << '\n';
        out << "  la=" << v(R::la) << "   lc=" << v(R::lc) << std::string(16, ' ') << "r1=" << v(R::r1)
            << " n1=" << v(R::n1) << " m1=" << v(R::m1) << '\n';
        out << " ssh=" << v(R::ssh) << "  ssl=" << v(R::ssl) << "   sp=" << v(R::sp) << "   r0=" << v(R::r0)
            << " n0=" << v(R::n0) << " m0=" << v(R::m0) << '\n';
        out << "  ep=" << v(R::ep) << "   sz=" << v(R::sz) << "   sc=" << v(R::sc) << "  vba=" << v(R::vba) << '\n';
        out << "iprc=" << v(R::iprc) << " iprp=" << v(R::iprp) << "  bcr=" << v(R::bcr) << "  dcr=" << v(R::dcr) << '\n';
        out << "aar0=" << v(R::aar0) << " aar1=" << v(R::aar1) << " aar2=" << v(R::aar2) << " aar3=" << v(R::aar3)
            << '\n';
        out << "  hit=   " << v(R::hit) << "   miss=   " << v(R::miss) << " replace=" << v(R::replace) << '\n';
        out << "  cyc=   " << v(R::cyc) << "   ictr=   " << v(R::ictr) << '\n';
        out << " cnt1=   " << v(R::cnt1) << "   cnt2=   " << v(R::cnt2) << " cnt3=   " << v(R::cnt3)
            << "  cnt4=   " << v(R::cnt4) << '\n';
    }

    void DSP::dumpRegisters() const
    {
        std::ostringstream s;
        dumpRegisters(s);
        logToFile(s.str());
    }

    // Brings the snapshot that dumpRegisters compares with up to date, and appends a record to
    // m_regChanges for a register that changed: its index, the old and new value, the current
    // instruction's address and the low 24 bits of the instruction count.
    void DSP::updatePreviousRegisterStates()
    {
        for (size_t i = 0; i < size_t(EReg::Count); ++i)
        {
            const uint64_t v = debugRegValue(EReg(i));
            if (v == m_prevRegStates[i])
                continue;
            m_regChanges.push_back({uint32_t(i), uint32_t(m_prevRegStates[i]), uint32_t(v), m_pcCurrentOp,
                                    uint32_t(m_regs.instructions & 0xFFFFFF)});
            m_prevRegStates[i] = v;
        }
    }

    void DSP::readDebugRegs(SRegs& s) const
    {
        auto u = [&](EReg r) { return uint32_t(debugRegValue(r)); };
        s.x = debugRegValue(EReg::x);
        s.y = debugRegValue(EReg::y);
        s.a = debugRegValue(EReg::a);
        s.b = debugRegValue(EReg::b);
        s.x0 = u(EReg::x0);
        s.x1 = u(EReg::x1);
        s.y0 = u(EReg::y0);
        s.y1 = u(EReg::y1);
        s.a0 = u(EReg::a0);
        s.a1 = u(EReg::a1);
        s.a2 = uint8_t(u(EReg::a2));
        s.b0 = u(EReg::b0);
        s.b1 = u(EReg::b1);
        s.b2 = uint8_t(u(EReg::b2));
        s.pc = m_regs.pc;
        s.sr = m_regs.sr;
        s.omr = m_regs.omr;
        s.la = m_regs.la;
        s.lc = m_regs.lc;
        s.ssh = u(EReg::ssh);
        s.ssl = u(EReg::ssl);
        s.sp = u(EReg::sp);
        s.ep = m_regs.ep;
        s.sz = m_regs.sz;
        s.sc = m_regs.sc;
        s.vba = m_regs.vba;
        s.iprc = u(EReg::iprc);
        s.iprp = u(EReg::iprp);
        s.bcr = u(EReg::bcr);
        s.dcr = u(EReg::dcr);
        s.aar0 = u(EReg::aar0);
        s.aar1 = u(EReg::aar1);
        s.aar2 = u(EReg::aar2);
        s.aar3 = u(EReg::aar3);
        for (int i = 0; i < 8; ++i)
        {
            s.r[i] = m_regs.r[i];
            s.n[i] = m_regs.n[i];
            s.m[i] = m_regs.m[i];
        }
        // Zeroed so that a reused s carries no old counts; of the counters only ictr is filled,
        // from the instruction count cut to 24 bits.
        s.hit = s.miss = s.replace = s.cyc = 0;
        s.cnt1 = s.cnt2 = s.cnt3 = s.cnt4 = 0;
        s.ictr = uint32_t(m_regs.instructions & 0xFFFFFF);
    }

    // In m_traceOptions the value 4 indents the text by the stack depth and the value 2 adds a
    // register dump after the line.
    void DSP::traceOp(uint32_t addr, uint32_t op, uint32_t ext, uint32_t wordCount)
    {
        std::string line = "p:$" + hex6(addr) + " " + hex6(op);
        // Seven blanks replace the space and six digits of a second word, so that the text lines
        // up for both lengths.
        line += wordCount >= 2 ? " " + hex6(ext) : std::string(7, ' ');
        line += " = ";
        if (m_traceOptions & 4)
            line += getSSindent();
        std::string text;
        m_disasm->disassemble(text, op, ext, 0, 0, addr);
        logToFile(line + text);
        if (m_traceOptions & 2)
        {
            // The dump comes before the snapshot moves, so the braces show what changed since the
            // last dump of this kind. The other way round nothing would be marked.
            dumpRegisters();
            updatePreviousRegisterStates();
        }
    }

    // Not const, because it moves the register snapshot on. The walk of the stack looks for the
    // call behind a return address by disassembling the words just before it.
    void DSP::coreDump(std::ostream& out)
    {
        Disassembler& dis = *m_disasm;
        auto disassembleAt = [&](uint32_t addr, std::string& text) {
            uint32_t op, next;
            m_memory.getOpcode(addr, op, next);
            text.clear();
            return dis.disassemble(text, op, next, 0, 0, addr);
        };
        std::string text;
        disassembleAt(m_pcCurrentOp, text);
        uint32_t op, next;
        m_memory.getOpcode(m_pcCurrentOp, op, next);
        char buf[64];
        out << "Current Instruction: " << text << '\n';
        std::snprintf(buf, sizeof(buf), "Current Opcode: $%06x ($%x)\n", op, next);
        out << buf << '\n' << "Stack:" << '\n';

        // The low four bits of sp name the top entry, and the walk includes entry 0: sp = 3 prints
        // entries 3, 2, 1 and 0.
        for (int i = int(m_regs.sp & 15); i >= 0; --i)
        {
            // An entry packs SSH into bits 24 to 47 and SSL into bits 0 to 23.
            const uint32_t h = uint32_t(m_regs.ss[i] >> 24) & 0xFFFFFF;
            const uint32_t l = uint32_t(m_regs.ss[i]) & 0xFFFFFF;
            bool first = true;
            auto callLine = [&](uint32_t at, const std::string& t) {
                if (first)
                {
                    std::snprintf(buf, sizeof(buf), "$%02x: ", unsigned(i));
                    out << buf;
                    first = false;
                }
                out << "$" << hex6(h) << ":$" << hex6(l) << " - pc:$" << hex6(at) << " - " << t << '\n';
            };
            bool any = false;
            // A return address points behind its call, which takes one or two words. Below 2 the
            // subtraction h - d could wrap round, so such entries go straight to the fallback.
            if (h >= 2)
            {
                for (uint32_t d = 1; d <= 2; ++d)
                {
                    std::string t;
                    // A candidate counts when its length equals its distance from h. With h =
                    // $100, a one-word instruction at $0ff and a two-word one at $0fe both end
                    // there; then both are printed, since the words alone do not tell which one
                    // made the call.
                    if (disassembleAt(h - d, t) == d)
                    {
                        callLine(h - d, t);
                        any = true;
                    }
                }
            }
            // Without a candidate the instruction at h itself is shown, so that the entry still
            // gets a line.
            if (!any)
            {
                std::string t;
                disassembleAt(h, t);
                callLine(h, t);
            }
        }
        out << '\n' << "Registers:" << '\n';
        // Here the snapshot moves before the dump, unlike in traceOp: the registers come out
        // without change marks, and the changes go to m_regChanges instead.
        updatePreviousRegisterStates();
        dumpRegisters(out);
    }

    void DSP::coreDump()
    {
        std::ostringstream s;
        coreDump(s);
        DSP56K_LOG("\n" + s.str());
    }

    // Reports and carries on. pc is set afresh from m_pcCurrentOp, so it makes no difference
    // whether the calling handler has already consumed an extension word.
    void DSP::errNotImplemented(const char* name)
    {
        std::ostringstream s;
        s << '\n' << "Not Implemented: " << name << '\n';
        coreDump(s);
        DSP56K_LOG(s.str());
        std::fprintf(stderr, "*** DSP errNotImplemented: %s at PC $%06X\n", name, m_pcCurrentOp);
        std::fflush(stderr);
        // Go on with the next instruction.
        const uint32_t word = m_memory.get(MemArea_P, m_pcCurrentOp);
        const uint32_t len = m_opcodes.getOpcodeLength(word);
        // A length of 0 counts as 1, so that pc moves on and the same word is not run again. The
        // mask wraps $ffffff + 1 to 0.
        m_regs.pc = (m_pcCurrentOp + (len ? len : 1)) & 0xFFFFFF;
    }

    void DSP::dumpCCCC() const
    {
        const uint32_t sr = m_regs.sr;
        const uint32_t c = sr & 1, v = (sr >> 1) & 1, z = (sr >> 2) & 1, n = (sr >> 3) & 1, u = (sr >> 4) & 1,
                       e = (sr >> 5) & 1, l = (sr >> 6) & 1;
        // Entry i + 8 is the opposite of entry i, so exactly one of the two is nonzero. Some
        // entries give the weight of their SR bit instead of 1: with only Z set, == prints 4 and
        // != prints 0.
        const std::pair<const char*, uint32_t> lines[16] = {
            {"Carry Clear", !c},
            {">=", n == v},
            {"!=", !z},
            {"Plus", !n},
            {"Not normalized", !z && (u || e)},
            {"Extension clear", !e},
            {"Limit clear", !l},
            {">", !z && n == v},
            {"Carry Set (lower)", c},
            {"<", n != v},
            {"==", z ? 4u : 0u},
            {"Minus", n ? 8u : 0u},
            {"Normalized", z || (!u && !e)},
            {"Extension Set", e ? 32u : 0u},
            {"Limit Set", l ? 64u : 0u},
            {"<=", z || n != v},
        };
        for (const auto& [name, value] : lines)
        {
            char buf[64];
            std::snprintf(buf, sizeof(buf), "CCCC %-19s%u", name, value);
            DSP56K_LOG(buf);
        }
    }

    // buf must hold nine characters. Bits 7 down to 0 become letters, upper case when set: a low
    // byte of $05 in SR gives sleunZvC.
    void DSP::sr_debug(char* buf) const
    {
        static constexpr char Letters[] = "SLEUNZVC";
        for (int i = 0; i < 8; ++i)
        {
            const bool set = (m_regs.sr >> (7 - i)) & 1;
            buf[i] = set ? Letters[i] : char(Letters[i] - 'A' + 'a');
        }
        buf[8] = 0;
    }

    std::string DSP::getSSindent() const
    {
        return std::string(m_regs.sp & 15, '\t');
    }

    void DSP::logSC(const char* func) const
    {
        if (std::strstr(func, "DO"))
            return;
        char buf[160];
        std::snprintf(buf, sizeof(buf), " SC=%06x pcOld=%x pcNew=%x ictr=%x func=%s", unsigned(m_regs.sc), m_pcCurrentOp,
                      m_regs.pc, unsigned(m_regs.instructions & 0xFFFFFF), func);
        DSP56K_LOG(getSSindent() + buf);
    }

    // The debugger is not owned here, and null detaches the present one without a successor.
    // Setting the same one again returns early, so it gets no second onAttach.
    void DSP::setDebugger(DebuggerInterface* debugger)
    {
        if (debugger == m_debugger)
            return;
        if (m_debugger)
            m_debugger->onDetach(*this);
        m_debugger = debugger;
        if (m_debugger)
        {
            m_debugger->onAttach(*this);
            // Comes after onAttach, and tells a debugger that attaches late about blocks that were
            // compiled before it came.
            reportCompiledBlocks(*m_debugger);
        }
    }
}
