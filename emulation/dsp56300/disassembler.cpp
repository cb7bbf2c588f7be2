#include "dsp56300/disassembler.h"

#include <cstdio>
#include <optional>
#include <set>

#include "dsp56300/instruction_analysis.h"
#include "dsp56300/logging.h"
#include "dsp56300/memory.h"

namespace dsp56k
{
    namespace
    {
        const char* const g_cond[16] = {"cc", "ge", "ne", "pl", "nn", "ec", "lc", "gt",
                                         "cs", "lt", "eq", "mi", "nr", "es", "ls", "le"};

        const char* reg6(uint32_t c)
        {
            static const char* const names[64] = {
                "x0", "x1", "y0", "y1", "x0", "x1", "y0", "y1", "a0", "b0", "a2", "b2", "a1", "b1", "a", "b",
                "r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "n0", "n1", "n2", "n3", "n4", "n5", "n6", "n7",
                "m0", "m1", "m2", "m3", "m4", "m5", "m6", "m7", "?", "?", "ep", "?", "?", "?", "?", "?",
                "vba", "sc", "?", "?", "?", "?", "?", "?", "sz", "sr", "omr", "sp", "ssh", "ssl", "la", "lc"};
            return names[c & 63];
        }

        const char* pcr(uint32_t c)
        {
            if (c < 8)
                return reg6(32 + c);
            switch (c)
            {
            case 10: return "ep";
            case 16: return "vba";
            case 17: return "sc";
            case 24: return "sz";
            case 25: return "sr";
            case 26: return "omr";
            case 27: return "sp";
            case 28: return "ssh";
            case 29: return "ssl";
            case 30: return "la";
            case 31: return "lc";
            default: return "?";
            }
        }

        const char* sssName(uint32_t c)
        {
            static const char* const n[8] = {"?", "?", "a1", "b1", "x0", "y0", "x1", "y1"};
            return n[c & 7];
        }
        const char* qqqName(uint32_t c)
        {
            static const char* const n[8] = {"?", "?", "a0", "b0", "x0", "y0", "x1", "y1"};
            return n[c & 7];
        }
        const char* const g_lll[8] = {"a10", "b10", "x", "y", "a", "b", "ab", "ba"};
        const char* const g_qqq[8] = {"x0,x0", "y0,y0", "x1,x0", "y1,y0", "x0,y1", "y0,x0", "x1,y0", "y1,x1"};
        const char* const g_qqqq[16] = {"x0,x0", "y0,y0", "x1,x0", "y1,y0", "x0,y1", "y0,x0", "x1,y0", "y1,x1",
                                        "x1,x1", "y1,y1", "x0,x1", "y0,y1", "y1,x0", "x0,y0", "y0,x1", "x1,y1"};
        const char* const g_QQ[4] = {"y1", "x0", "y0", "x1"};
        const char* const g_qq[4] = {"x0", "y0", "x1", "y1"};
        const char* const g_ee[4] = {"x0", "x1", "a", "b"};
        const char* const g_ff[4] = {"y0", "y1", "a", "b"};
        const char* const g_EE[4] = {"mr", "ccr", "com", "eom"};

        std::string hex(uint32_t v)
        {
            char b[16];
            std::snprintf(b, sizeof(b), "$%x", v);
            return b;
        }

        std::string acc(uint32_t d) { return d ? "b" : "a"; }

        std::string jjj(uint32_t v, uint32_t d)
        {
            static const char* const n[8] = {"", "", "x", "y", "x0", "y0", "x1", "y1"};
            return v < 2 ? acc(!d) : n[v];
        }

        std::string space(uint32_t s) { return s ? "y:" : "x:"; }

        uint32_t dataArea(uint32_t s) { return s ? MemArea_Y : MemArea_X; }

        constexpr uint32_t NoAddress = 0xFFFFFFFF;
        void padTo(std::string& s, size_t column)
        {
            if (s.size() < column)
                s.append(column - s.size(), ' ');
        }
    }

    bool Disassembler::addBitSymbol(uint32_t area, uint32_t address, uint32_t bitNum, const std::string& name)
    {
        return bitNum < 32 && addBitMaskSymbol(area, address, 1u << bitNum, name);
    }

    bool Disassembler::addBitMaskSymbol(uint32_t area, uint32_t address, uint32_t mask, const std::string& name)
    {
        if (area > 3 || mask == 0)
            return false;
        m_bitSymbols[area][address][mask] = name;
        return true;
    }

    std::string Disassembler::bit(uint32_t bitNum, uint32_t area, uint32_t address) const
    {
        if (area < 3 && address != NoAddress)
        {
            const auto reg = m_bitSymbols[area].find(address);
            if (reg != m_bitSymbols[area].end())
            {
                const auto name = reg->second.find(1u << bitNum);
                if (name != reg->second.end())
                    return "#" + name->second;
            }
        }
        return immediate("#", bitNum);
    }

    std::string Disassembler::immediate(const char* prefix, uint32_t value) const
    {
        return prefix + symbolOr(SymbolN, value, hex(value));
    }

    void Disassembler::createBitsComment(uint32_t value, uint32_t area, uint32_t address)
    {
        if (value == 0 || value == 0xFFFFFFFF || value == 0xFF000000 || area > 3)
            return;
        const auto reg = m_bitSymbols[area].find(address);
        const std::map<uint32_t, std::string> none;
        const auto& names = reg == m_bitSymbols[area].end() ? none : reg->second;
        std::string t = "(bits:";
        for (int b = 23; b >= 0; --b)
        {
            if (!((value >> b) & 1))
                continue;
            const auto n = names.find(1u << b);
            t += " " + (n != names.end() ? n->second : hex(uint32_t(b)));
        }
        for (const auto& [mask, name] : names)
        {
            if ((mask & (mask - 1)) == 0)
                continue;
            uint32_t shift = 0;
            while (!((mask >> shift) & 1))
                ++shift;
            t += " " + name + "=" + hex((value & mask) >> shift);
        }
        m_comment += t + ")";
    }

    bool Disassembler::functionName(std::string& name, uint32_t address) const
    {
        const auto it = m_symbols[MemArea_P].find(address);
        if (it != m_symbols[MemArea_P].end())
        {
            name = it->second;
            return true;
        }
        name = (address < 256 ? "int_" : "func_") + hex6(address);
        return false;
    }

    bool Disassembler::disassembleMemoryBlock(std::string& out, const std::vector<uint32_t>& words, uint32_t start,
                                              bool skipEmptyNops, bool withAddresses, bool withOpcodes)
    {
        if (words.empty())
            return false;
        struct Row
        {
            uint32_t pc, count, opcode, opcodeB;
            Instruction inst;
            std::string text, comment;
        };
        std::set<uint32_t> labels;
        std::map<uint32_t, std::set<uint32_t>> callers;
        if (start < 256)
            for (uint32_t a = start & ~1u; a < 256; a += 2)
                labels.insert(a);

        const uint64_t end = uint64_t(start) + words.size();
        std::vector<Row> rows;
        for (uint64_t a = start; a < end;)
        {
            const uint32_t pc = uint32_t(a);
            const uint32_t w = words[pc - start];
            const uint32_t next = a + 1 < end ? words[pc - start + 1] : 0;
            Row r{pc, 0, w, next, InvalidInstruction, {}, {}};
            m_comment.clear();
            r.count = disassemble(r.text, w, next, pc);
            r.inst = r.count ? m_lastInst : InvalidInstruction;
            r.comment = m_comment;
            const uint32_t target = r.count ? getBranchTarget(r.inst, w, next, pc) : NoBranchTarget;
            if (target != NoBranchTarget && target != RuntimeTarget && !(target < 0x100 && (target & 1)))
            {
                labels.insert(target);
                callers[target].insert(pc);
            }
            a += r.count ? r.count : 1;
            rows.push_back(std::move(r));
        }

        std::string text;
        Instruction previous = InvalidInstruction;
        for (const Row& r : rows)
        {
            const bool label = labels.count(r.pc) != 0;
            if (label)
            {
                std::string line;
                functionName(line, r.pc);
                line += ":";
                const auto c = callers.find(r.pc);
                if (c != callers.end())
                {
                    padTo(line, 70);
                    line += "; (callers:";
                    for (uint32_t from : c->second)
                    {
                        const auto sym = m_symbols[MemArea_P].find(from);
                        line += sym != m_symbols[MemArea_P].end() ? " " + sym->second : " $" + hex6(from);
                    }
                    line += ")";
                }
                text += "\n" + line + "\n";
            }
            else
            {
                switch (previous)
                {
                case Bra_xxxx: case Bra_xxx: case Bra_Rn: case Jmp_ea: case Jmp_xxx: case Rti: case Rts:
                    text += "\n";
                    break;
                default: break;
                }
            }
            previous = r.inst;
            // An empty NOP is left out after its separator, which stays
            // where the NOP was.
            if (skipEmptyNops && !label && r.count == 1 && r.opcode == 0)
                continue;
            std::string line = withAddresses ? hex6(r.pc) + ": " : std::string();
            line += r.text;
            if (withOpcodes || !r.comment.empty())
            {
                padTo(line, 70);
                line += "; " + r.comment;
                if (withOpcodes)
                {
                    if (!r.comment.empty())
                        line += " ";
                    line += hex6(r.opcode);
                    if (r.count == 2)
                        line += " " + hex6(r.opcodeB);
                }
            }
            text += line + "\n";
        }
        out = std::move(text);
        return true;
    }

    bool Disassembler::addSymbol(uint32_t area, uint32_t address, const std::string& name)
    {
        if (area > SymbolN)
            return false;
        return m_symbols[area].emplace(address, name).second;
    }

    bool Disassembler::addSymbols(const Memory& memory)
    {
        bool any = false;
        for (const auto& [letter, map] : memory.getSymbols())
        {
            uint32_t area;
            switch (letter)
            {
            case 'P': case 'p': area = MemArea_P; break;
            case 'X': case 'x': area = MemArea_X; break;
            case 'Y': case 'y': area = MemArea_Y; break;
            case 'L': case 'l': area = SymbolL; break;
            case 'N': case 'n': area = SymbolN; break;
            default: continue;
            }
            for (const auto& [addr, sym] : map)
                if (sym.names.size() == 1)
                    any |= addSymbol(area, addr, *sym.names.begin());
        }
        return any;
    }

    std::string Disassembler::symbolOr(uint32_t area, uint32_t address, const std::string& fallback) const
    {
        if (area <= SymbolN)
        {
            auto it = m_symbols[area].find(address);
            if (it != m_symbols[area].end())
                return it->second;
        }
        return fallback;
    }

    std::string Disassembler::ea(uint32_t mmm, uint32_t rrr, uint32_t next, bool& usedExt)
    {
        char b[32];
        usedExt = false;
        // mode 6 names an absolute address (0) or immediate data (4) only
        if (mmm == 6 && rrr != 0 && rrr != 4)
            return {};
        switch (mmm)
        {
        case 0: std::snprintf(b, sizeof(b), "(r%u)-n%u", rrr, rrr); return b;
        case 1: std::snprintf(b, sizeof(b), "(r%u)+n%u", rrr, rrr); return b;
        case 2: std::snprintf(b, sizeof(b), "(r%u)-", rrr); return b;
        case 3: std::snprintf(b, sizeof(b), "(r%u)+", rrr); return b;
        case 4: std::snprintf(b, sizeof(b), "(r%u)", rrr); return b;
        case 5: std::snprintf(b, sizeof(b), "(r%u+n%u)", rrr, rrr); return b;
        case 7: std::snprintf(b, sizeof(b), "-(r%u)", rrr); return b;
        default:
            usedExt = true;
            m_extUsed = 1;
            if (rrr == 4)
                return immediate("#>", next);
            return ">" + hex(next);
        }
    }

    // One instruction's fields and extension word while its operands are
    // written; ext tells whether an effective address took the extension word.
    struct Disassembler::OperandText
    {
        Disassembler& dis;
        Instruction inst;
        uint32_t w, next, pc;
        bool ext = false;

        uint32_t F(Field f) const { return getFieldValue(inst, f, w); }
        uint32_t d3() const { return (w >> 3) & 1; }
        std::string eaText() { return dis.ea(F(Field_MMM), F(Field_RRR), next, ext); }
        std::string memEa(uint32_t s)
        {
            const std::string e = eaText();
            if (e[0] == '#')
                return e;
            // An absolute address is named where a symbol is known; one in
            // the peripheral space takes the I/O short form.
            if (ext)
                return space(s) + (next >= 0xFFFF80 ? "<<" : ">") + dis.symbolOr(dataArea(s), next, hex(next));
            return space(s) + e;
        }
        // An effective address in program memory; an absolute one by its symbol.
        std::string progEa()
        {
            const std::string e = eaText();
            if (e[0] == '#')
                return e;
            if (ext)
                return std::string("p:") + (next >= 0xFFFF80 ? "<<" : ">") + dis.symbolOr(MemArea_P, next, hex(next));
            return "p:" + e;
        }
        uint32_t useExt() { dis.m_extUsed = 1; return next; }
        // The target of a jump, branch or call: its symbol, or a name made of
        // its address (int_ below $100, func_ above).
        std::string funcTarget(uint32_t t) const
        {
            std::string name;
            dis.functionName(name, t & 0xFFFFFF);
            return name;
        }
        // A DO loop's end: a long absolute program address.
        std::string loopEnd(uint32_t t, bool withArea) const
        {
            return std::string(withArea ? "p:>" : ">") + dis.symbolOr(MemArea_P, t & 0xFFFFFF, hex(t & 0xFFFFFF));
        }
        // A program address relative to this instruction: its symbol, or
        // ">*" and the signed displacement.
        std::string relative(uint32_t disp) const
        {
            const int32_t d = int32_t(disp << 8) >> 8;
            const std::string text = d == 0 ? ">*" : d < 0 ? ">*-" + hex(uint32_t(-d)) : ">*+" + hex(uint32_t(d));
            return dis.symbolOr(MemArea_P, (pc + disp) & 0xFFFFFF, text);
        }
        // A short absolute X or Y address: its symbol, or the address.
        std::string shortAddress(uint32_t s, uint32_t addr) const
        {
            return space(s) + dis.symbolOr(dataArea(s), addr, hex(addr));
        }
        // A peripheral register, by its name where one is known.
        std::string io(uint32_t s, uint32_t addr) const
        {
            return space(s) + "<<" + dis.symbolOr(s ? MemArea_Y : MemArea_X, addr, hex(addr));
        }

        std::optional<std::string> dataAlu();
        std::optional<std::string> flow();
        std::optional<std::string> bits();
        std::optional<std::string> moves();
        std::optional<std::string> addressAndTransfer();
    };

    // The data ALU operations, parallel and with immediates.
    std::optional<std::string> Disassembler::OperandText::dataAlu()
    {
        switch (inst)
        {
        case Abs: case Asl_D: case Asr_D: case Clr: case Lsl_D: case Lsr_D: case Neg: case Not: case Rnd: case Rol:
        case Ror: case Tst:
            return acc(d3());
        case Add_SD: case Sub_SD: case Cmp_S1S2: case Cmpm_S1S2: case Tfr:
            return jjj(F(Field_JJJ), d3()) + "," + acc(d3());
        case ADC: case Sbc:
            return std::string((w >> 4) & 1 ? "y" : "x") + "," + acc(d3());
        case Addl: case Addr: case Subl: case Subr:
            return acc(!d3()) + "," + acc(d3());
        case And_SD: case Or_SD: case Eor_SD:
            return std::string(g_qq[F(Field_JJ)]) + "," + acc(d3());
        case Max: case Maxm:
            return "a,b";
        case Mpy_S1S2D: case Mpyr_S1S2D: case Mac_S1S2: case Macr_S1S2:
            return std::string(F(Field_k) ? "-" : "") + g_qqq[F(Field_QQQ)] + "," + acc(d3());
        case Add_xx: case Sub_xx: case Cmp_xxS2: case And_xx: case Or_xx: case Eor_xx:
            return dis.immediate("#<", F(Field_iiiiii)) + "," + acc(d3());
        case Add_xxxx: case Sub_xxxx: case Cmp_xxxxS2: case And_xxxx: case Or_xxxx: case Eor_xxxx:
            return dis.immediate("#>", useExt()) + "," + acc(d3());
        case Andi: case Ori:
            return dis.immediate("#", F(Field_iiiiiiii)) + "," + g_EE[F(Field_EE)];
        case Asl_ii: case Asr_ii:
            return dis.immediate("#", F(Field_iiiiii)) + "," + acc(F(Field_S)) + "," + acc(w & 1);
        case Asl_S1S2D: case Asr_S1S2D:
            return std::string(sssName(F(Field_sss))) + "," + acc(F(Field_S)) + "," + acc(w & 1);
        case Lsl_ii: case Lsr_ii:
            return dis.immediate("#", F(Field_iiiii)) + "," + acc(w & 1);
        case Lsl_SD: case Lsr_SD: case Normf:
            return std::string(sssName(F(Field_sss))) + "," + acc(w & 1);
        case Merge:
            return std::string(sssName(F(Field_SSS))) + "," + acc(w & 1);
        case Extract_S1S2: case Extractu_S1S2:
            return std::string(sssName(F(Field_SSS))) + "," + acc(F(Field_s)) + "," + acc(w & 1);
        case Extract_CoS2: case Extractu_CoS2:
            return dis.immediate("#", useExt()) + "," + acc(F(Field_s)) + "," + acc(w & 1);
        case Insert_S1S2:
            return std::string(sssName(F(Field_SSS))) + "," + qqqName(F(Field_qqq)) + "," + acc(w & 1);
        case Insert_CoS2:
            return dis.immediate("#", useExt()) + "," + qqqName(F(Field_qqq)) + "," + acc(w & 1);
        case Clb:
            return acc(F(Field_S)) + "," + acc(w & 1);
        case Cmpu_S1S2:
        {
            const uint32_t g = F(Field_ggg);
            return (g == 0 ? acc(!(w & 1)) : (g >= 4 ? jjj(g, 0) : std::string("?"))) + "," + acc(w & 1);
        }
        case Dec: case Inc:
            return acc(w & 1);
        case Div:
            return std::string(g_qq[F(Field_JJ)]) + "," + acc(d3());
        case Norm:
            return "r" + std::to_string(F(Field_RRR)) + "," + acc(d3());
        case Dmac:
            return std::string((w >> 6) & 1 ? "uu" : ((w >> 8) & 1 ? "su" : "ss")) + " " + (F(Field_k) ? "-" : "") +
                   g_qqqq[F(Field_QQQQ)] + "," + acc(F(Field_d));
        case Macsu: case Mpy_su:
            return std::string(F(Field_k) ? "-" : "") + g_qqqq[F(Field_QQQQ)] + "," + acc(F(Field_d));
        case Mac_S: case Macr_S: case Mpy_SD: case Mpyr_SD:
            return std::string(F(Field_k) ? "-" : "") + g_QQ[F(Field_QQ)] + "," + dis.immediate("#", F(Field_sssss)) + "," + acc(d3());
        case Maci_xxxx: case Macri_xxxx: case Mpyi: case Mpyri:
            return std::string(F(Field_k) ? "-" : "") + dis.immediate("#>", useExt()) + "," + g_qq[F(Field_qq)] + "," + acc(d3());
        default:
            return std::nullopt;
        }
    }

    // Branches, jumps and loops.
    std::optional<std::string> Disassembler::OperandText::flow()
    {
        switch (inst)
        {
        case Bcc_xxxx: case BScc_xxxx: case Bra_xxxx: case Bsr_xxxx:
            return funcTarget(pc + useExt());
        case Bcc_xxx: case BScc_xxx: case Bra_xxx: case Bsr_xxx:
            return funcTarget(pc + sext((F(Field_aaaa) << 5) | F(Field_aaaaa), 9));
        case Bcc_Rn: case BScc_Rn: case Bra_Rn: case Bsr_Rn:
            return "r" + std::to_string(F(Field_RRR));
        case Jcc_xxx: case Jscc_xxx: case Jmp_xxx: case Jsr_xxx:
            return funcTarget(F(Field_aaaaaaaaaaaa));
        case Jcc_ea: case Jscc_ea: case Jmp_ea: case Jsr_ea:
        {
            const std::string e = eaText();
            return ext ? funcTarget(next) : e;
        }
        case Do_ea: case Dor_ea: case Rep_ea:
        {
            const std::string e = memEa(F(Field_S));
            if (inst == Rep_ea)
                return e;
            return e + "," + (inst == Do_ea ? loopEnd(useExt() + 1, true) : relative(useExt() + 1));
        }
        case Do_aa: case Dor_aa: case Rep_aa:
        {
            const std::string e = shortAddress(F(Field_S), F(Field_aaaaaa));
            if (inst == Rep_aa)
                return e;
            return e + "," + (inst == Do_aa ? loopEnd(useExt() + 1, false) : relative(useExt() + 1));
        }
        case Do_xxx: case Dor_xxx: case Rep_xxx:
        {
            const std::string e = dis.immediate("#<", (F(Field_hhhh) << 8) | F(Field_iiiiiiii));
            if (inst == Rep_xxx)
                return e;
            return e + "," + (inst == Do_xxx ? loopEnd(useExt() + 1, false) : relative(useExt() + 1));
        }
        case Do_S: case Dor_S: case Rep_S:
        {
            const std::string e = reg6(F(Field_DDDDDD) ? F(Field_DDDDDD) : F(Field_dddddd));
            if (inst == Rep_S)
                return e;
            return e + "," + (inst == Do_S ? loopEnd(useExt() + 1, false) : relative(useExt() + 1));
        }
        case DoForever: return loopEnd(useExt() + 1, false);
        case DorForever: return relative(useExt() + 1);
        default:
            return std::nullopt;
        }
    }

    // Bit tests and changes, and the branches on a bit.
    std::optional<std::string> Disassembler::OperandText::bits()
    {
        switch (inst)
        {
        case Bchg_ea: case Bclr_ea: case Bset_ea: case Btst_ea:
        {
            const bool absolute = F(Field_MMM) == 6;
            return dis.bit(F(Field_bbbbb), dataArea(F(Field_S)), absolute ? next : NoAddress) + "," + memEa(F(Field_S));
        }
        case Bchg_aa: case Bclr_aa: case Bset_aa: case Btst_aa:
            return dis.bit(F(Field_bbbbb), dataArea(F(Field_S)), F(Field_aaaaaa)) + "," + shortAddress(F(Field_S), F(Field_aaaaaa));
        case Bchg_pp: case Bclr_pp: case Bset_pp: case Btst_pp:
            return dis.bit(F(Field_bbbbb), dataArea(F(Field_S)), 0xFFFFC0 + F(Field_pppppp)) + "," +
                   io(F(Field_S), 0xFFFFC0 + F(Field_pppppp));
        case Bchg_qq: case Bclr_qq: case Bset_qq: case Btst_qq:
            return dis.bit(F(Field_bbbbb), dataArea(F(Field_S)), 0xFFFF80 + F(Field_qqqqqq)) + "," +
                   io(F(Field_S), 0xFFFF80 + F(Field_qqqqqq));
        case Bchg_D: case Bclr_D: case Bset_D: case Btst_D:
            return dis.immediate("#", F(Field_bbbbb)) + "," + reg6(F(Field_DDDDDD));
        case Jclr_ea: case Jset_ea: case Jsclr_ea: case Jsset_ea: case Brclr_ea: case Brset_ea: case Bsclr_ea: case Bsset_ea:
        case Jclr_aa: case Jset_aa: case Jsclr_aa: case Jsset_aa: case Brclr_aa: case Brset_aa: case Bsclr_aa: case Bsset_aa:
        case Jclr_pp: case Jset_pp: case Jsclr_pp: case Jsset_pp: case Brclr_pp: case Brset_pp: case Bsclr_pp: case Bsset_pp:
        case Jclr_qq: case Jset_qq: case Jsclr_qq: case Jsset_qq: case Brclr_qq: case Brset_qq: case Bsclr_qq: case Bsset_qq:
        case Jclr_S: case Jset_S: case Jsclr_S: case Jsset_S: case Brclr_S: case Brset_S: case Bsclr_S: case Bsset_S:
        {
            const uint32_t b = F(Field_bbbbb);
            std::string t;
            if (hasField(inst, Field_MMM))
            {
                // The ea's extension word is the one before the branch target.
                const bool absolute = F(Field_MMM) == 6;
                t = dis.bit(b, dataArea(F(Field_S)), absolute ? next : NoAddress) + "," + memEa(F(Field_S));
            }
            else if (hasField(inst, Field_aaaaaa))
                t = dis.bit(b, dataArea(F(Field_S)), F(Field_aaaaaa)) + "," + shortAddress(F(Field_S), F(Field_aaaaaa));
            else if (hasField(inst, Field_pppppp))
                t = dis.bit(b, dataArea(F(Field_S)), 0xFFFFC0 + F(Field_pppppp)) + "," + io(F(Field_S), 0xFFFFC0 + F(Field_pppppp));
            else if (hasField(inst, Field_qqqqqq))
                t = dis.bit(b, dataArea(F(Field_S)), 0xFFFF80 + F(Field_qqqqqq)) + "," + io(F(Field_S), 0xFFFF80 + F(Field_qqqqqq));
            else
                t = dis.immediate("#", b) + "," + reg6(F(Field_DDDDDD));
            const bool relative = mnemonic(inst)[0] == 'b';
            return t + "," + funcTarget(relative ? pc + useExt() : useExt());
        }
        default:
            return std::nullopt;
        }
    }

    // The moves.
    std::optional<std::string> Disassembler::OperandText::moves()
    {
        switch (inst)
        {
        case Move_xx:
            return dis.immediate("#", F(Field_iiiiiiii)) + "," + reg6(F(Field_ddddd));
        case Mover:
            return std::string(reg6(F(Field_eeeee))) + "," + reg6(F(Field_ddddd));
        case Move_ea:
            return dis.ea(F(Field_MM), F(Field_RRR), next, ext);
        case Movex_ea: case Movey_ea:
        {
            const std::string r = reg6((F(Field_dd) << 3) | F(Field_ddd));
            const std::string e = memEa(inst == Movey_ea);
            return F(Field_W) ? e + "," + r : r + "," + e;
        }
        case Movex_aa: case Movey_aa:
        {
            const std::string r = reg6((F(Field_dd) << 3) | F(Field_ddd));
            const std::string e = shortAddress(inst == Movey_aa, F(Field_aaaaaa));
            return F(Field_W) ? e + "," + r : r + "," + e;
        }
        case Movexr_ea:
        {
            const std::string e = memEa(0);
            const std::string r = g_ee[F(Field_ff)];
            const std::string first = F(Field_W) ? e + "," + r : r + "," + e;
            return first + " " + acc(F(Field_d)) + "," + (F(Field_F) ? "y1" : "y0");
        }
        case Moveyr_ea:
        {
            const std::string e = memEa(1);
            const std::string r = g_ff[F(Field_ff)];
            const std::string second = F(Field_W) ? e + "," + r : r + "," + e;
            return acc(F(Field_d)) + "," + (F(Field_e) ? "x1" : "x0") + " " + second;
        }
        case Movexr_A:
            return acc(F(Field_d)) + ",x:" + dis.ea(F(Field_MMM), F(Field_RRR), next, ext) + " x0," + acc(F(Field_d));
        case Moveyr_A:
            return "y0," + acc(F(Field_d)) + " " + acc(F(Field_d)) + ",y:" + dis.ea(F(Field_MMM), F(Field_RRR), next, ext);
        case Movel_ea: case Movel_aa:
        {
            const std::string r = g_lll[(F(Field_L) << 2) | F(Field_LL)];
            const std::string e = inst == Movel_ea ? "l:" + eaText() : "l:<" + dis.symbolOr(SymbolL, F(Field_aaaaaa), hex(F(Field_aaaaaa)));
            return F(Field_W) ? e + "," + r : r + "," + e;
        }
        case Movexy:
        {
            const uint32_t rx = F(Field_RRR);
            const uint32_t ry = (rx < 4 ? 4 : 0) + F(Field_rr);
            static const char* const mm[4] = {"(r%u)", "(r%u)+n%u", "(r%u)-", "(r%u)+"};
            char bx[32], by[32];
            std::snprintf(bx, sizeof(bx), mm[F(Field_MM)], rx, rx);
            std::snprintf(by, sizeof(by), mm[F(Field_mm)], ry, ry);
            const std::string xe = std::string("x:") + bx, ye = std::string("y:") + by;
            const std::string xr = g_ee[F(Field_ee)], yr = g_ff[F(Field_ff)];
            return (F(Field_W) ? xe + "," + xr : xr + "," + xe) + " " + (F(Field_w) ? ye + "," + yr : yr + "," + ye);
        }
        case Movex_Rnxxxx: case Movey_Rnxxxx:
        {
            const int32_t disp = sext(useExt(), 24);
            const std::string e = std::string(inst == Movex_Rnxxxx ? "x:" : "y:") + "(r" + std::to_string(F(Field_RRR)) +
                                  (disp < 0 ? "-" : "+") + hex(uint32_t(disp < 0 ? -disp : disp)) + ")";
            const std::string r = reg6(F(Field_DDDDDD));
            return F(Field_W) ? e + "," + r : r + "," + e;
        }
        case Movex_Rnxxx: case Movey_Rnxxx:
        {
            const int32_t disp = sext((F(Field_aaaaaa) << 1) | F(Field_a), 7);
            const std::string e = std::string(inst == Movex_Rnxxx ? "x:" : "y:") + "(r" + std::to_string(F(Field_RRR)) +
                                  (disp < 0 ? "-" : "+") + hex(uint32_t(disp < 0 ? -disp : disp)) + ")";
            const std::string r = reg6(F(Field_DDDD));
            return F(Field_W) ? e + "," + r : r + "," + e;
        }
        case Movec_ea:
        {
            const std::string e = memEa(F(Field_S));
            return F(Field_W) ? e + "," + pcr(F(Field_DDDDD)) : pcr(F(Field_DDDDD)) + ("," + e);
        }
        case Movec_aa:
        {
            const std::string e = shortAddress(F(Field_S), F(Field_aaaaaa));
            return F(Field_W) ? e + "," + pcr(F(Field_DDDDD)) : pcr(F(Field_DDDDD)) + ("," + e);
        }
        case Movec_S1D2:
            return F(Field_W) ? std::string(reg6(F(Field_eeeeee))) + "," + pcr(F(Field_DDDDD))
                              : std::string(pcr(F(Field_DDDDD))) + "," + reg6(F(Field_eeeeee));
        case Movec_xx:
            return dis.immediate("#", F(Field_iiiiiiii)) + "," + pcr(F(Field_DDDDD));
        case Movem_ea: case Movem_aa:
        {
            const std::string e = inst == Movem_ea ? progEa()
                                                   : "p:<" + dis.symbolOr(MemArea_P, F(Field_aaaaaa), hex(F(Field_aaaaaa)));
            return F(Field_W) ? e + "," + reg6(F(Field_dddddd)) : reg6(F(Field_dddddd)) + ("," + e);
        }
        case Movep_ppea: case Movep_Xqqea: case Movep_Yqqea: case Movep_eapp: case Movep_eaqq: case Movep_Spp:
        case Movep_SXqq: case Movep_SYqq:
        {
            std::string periph, other;
            bool toPeriph = F(Field_W);
            switch (inst)
            {
            case Movep_ppea: periph = io(F(Field_s), 0xFFFFC0 + F(Field_pppppp)); other = memEa(F(Field_S)); break;
            case Movep_Xqqea: periph = io(0, 0xFFFF80 + F(Field_qqqqqq)); other = memEa(F(Field_S)); break;
            case Movep_Yqqea: periph = io(1, 0xFFFF80 + F(Field_qqqqqq)); other = memEa(F(Field_S)); break;
            case Movep_eapp: periph = io(F(Field_s), 0xFFFFC0 + F(Field_pppppp)); other = progEa(); break;
            case Movep_eaqq: periph = io(F(Field_S), 0xFFFF80 + F(Field_qqqqqq)); other = progEa(); break;
            case Movep_Spp: periph = io(F(Field_s), 0xFFFFC0 + F(Field_pppppp)); other = reg6(F(Field_dddddd)); break;
            case Movep_SXqq: periph = io(0, 0xFFFF80 + ((F(Field_q) << 5) | F(Field_qqqqq))); other = reg6(F(Field_dddddd)); break;
            default: periph = io(1, 0xFFFF80 + ((F(Field_q) << 5) | F(Field_qqqqq))); other = reg6(F(Field_dddddd)); break;
            }
            // A constant written to a peripheral register is spelled out by its named bits.
            if (toPeriph && inst != Movep_eaqq && hasField(inst, Field_MMM) && F(Field_MMM) == 6 && F(Field_RRR) == 4)
            {
                const bool q = inst == Movep_Xqqea || inst == Movep_Yqqea;
                const uint32_t addr = q ? 0xFFFF80 + F(Field_qqqqqq) : 0xFFFFC0 + F(Field_pppppp);
                const uint32_t area = inst == Movep_Xqqea ? MemArea_X : inst == Movep_Yqqea ? MemArea_Y : dataArea(F(Field_s));
                dis.createBitsComment(next, area, addr);
            }
            return toPeriph ? other + "," + periph : periph + "," + other;
        }
        default:
            return std::nullopt;
        }
    }

    // Address calculation, conditional transfers, cache locks and VSL.
    std::optional<std::string> Disassembler::OperandText::addressAndTransfer()
    {
        switch (inst)
        {
        case Lua_ea:
            return dis.ea(F(Field_MM), F(Field_RRR), next, ext) + "," + reg6(F(Field_ddddd));
        case Lua_Rn:
        {
            const int32_t off = sext((F(Field_aaa) << 4) | F(Field_aaaa), 7);
            const uint32_t dd = F(Field_dddd);
            return "(r" + std::to_string(F(Field_RRR)) + (off < 0 ? "-" : "+") + hex(uint32_t(off < 0 ? -off : off)) +
                   ")," + (dd < 8 ? "r" : "n") + std::to_string(dd & 7);
        }
        case Lra_Rn:
            return "r" + std::to_string(F(Field_RRR)) + "," + reg6(F(Field_ddddd));
        case Lra_xxxx:
            return relative(useExt()) + "," + reg6(F(Field_ddddd));
        case Tcc_S1D1:
            return jjj(F(Field_JJJ), d3()) + "," + acc(d3());
        case Tcc_S1D1S2D2:
            return jjj(F(Field_JJJ), d3()) + "," + acc(d3()) + " r" + std::to_string(F(Field_ttt)) + ",r" + std::to_string(F(Field_TTT));
        case Tcc_S2D2:
            return "r" + std::to_string(F(Field_ttt)) + ",r" + std::to_string(F(Field_TTT));
        case Plock: case Punlock:
            return "p:" + eaText();
        case Plockr: case Punlockr:
            return relative(useExt());
        case Vsl:
            return acc(F(Field_S)) + "," + std::to_string(F(Field_i)) + ",l:" + eaText();
        default:
            return std::nullopt;
        }
    }

    // The operand field of an instruction, by its group; empty when it has none.
    std::string Disassembler::operands(Instruction inst, uint32_t w, uint32_t next, uint32_t pc, bool& ok)
    {
        ok = true;
        OperandText o{*this, inst, w, next, pc};
        if (auto t = o.dataAlu())
            return *t;
        if (auto t = o.flow())
            return *t;
        if (auto t = o.bits())
            return *t;
        if (auto t = o.moves())
            return *t;
        return o.addressAndTransfer().value_or("");
    }

    namespace
    {
        // The mnemonic, then the operands, the move and its second half, each
        // after a space and, padded, from its column on: 8 for the operands,
        // 24 and 40 for the move's halves (8 and 24 with no operands).
        std::string formatLine(const std::string& opName, const std::string& ops, const std::string& moveA,
                               const std::string& moveB, bool padded)
        {
            std::string t = opName;
            if (padded)
                t += "  ";
            auto field = [&](const std::string& f, size_t column) {
                if (f.empty())
                    return;
                t += ' ';
                if (padded)
                    padTo(t, column);
                t += f;
            };
            field(ops, 8);
            field(moveA, ops.empty() ? 8 : 24);
            field(moveB, ops.empty() ? 24 : 40);
            return t;
        }

        bool isTwoPartMove(Instruction i)
        {
            return i == Movexr_ea || i == Moveyr_ea || i == Movexr_A || i == Moveyr_A || i == Movexy;
        }
    }

    uint32_t Disassembler::disassemble(std::string& out, uint32_t word, uint32_t next, uint32_t pc)
    {
        m_extUsed = 0;
        m_comment.clear();
        m_lastInst = InvalidInstruction;
        std::string opName, ops, moveA, moveB;
        auto line = [&]() { out = formatLine(opName, ops, moveA, moveB, true); };
        if (word == 0)
        {
            m_lastInst = Nop;
            opName = "nop";
            line();
            return 1;
        }
        auto dc = [&]() {
            char b[16];
            std::snprintf(b, sizeof(b), "$%06x", word);
            out = formatLine("dc", b, {}, {}, true);
            return 0u;
        };
        auto name = [&](Instruction i, uint32_t w) {
            std::string n = mnemonic(i);
            if (hasField(i, Field_CCCC) && i != Ifcc && i != Ifcc_U)
                n += g_cond[getFieldValue(i, Field_CCCC, w)];
            if (i == Macsu || i == Mpy_su)
                n += ((w >> 6) & 1) ? "uu" : "su";
            // Assemblers want the control-register and program-memory moves by their own names.
            if (i == Movec_ea || i == Movec_aa || i == Movec_S1D2 || i == Movec_xx)
                n = "movec";
            if (i == Movem_ea || i == Movem_aa)
                n = "movem";
            return n;
        };
        bool ok;
        if (isParallelOpcode(word))
        {
            const OpcodeInfo* alu;
            const auto* move = m_opcodes.findParallelOpcodeInfo(word, alu);
            if (move->instruction == Illegal)
                return dc();
            const Instruction m = move->instruction;
            if ((word & 0xFF) && !alu)
                return dc();
            if (m == Ifcc || m == Ifcc_U)
            {
                if (!alu)
                    return dc();
                moveA = std::string("if") + g_cond[getFieldValue(m, Field_CCCC, word)] + (m == Ifcc_U ? ".u" : "");
            }
            else if (m != Move_Nop)
            {
                moveA = operands(m, word, next, pc, ok);
                // the halves of a move to or from both spaces stand apart
                const size_t gap = isTwoPartMove(m) ? moveA.find(' ') : std::string::npos;
                if (gap != std::string::npos)
                {
                    moveB = moveA.substr(gap + 1);
                    moveA.resize(gap);
                }
            }
            if (alu)
            {
                ops = operands(alu->instruction, word, next, pc, ok);
                opName = name(alu->instruction, word);
                m_lastInst = alu->instruction;
            }
            else
            {
                // A move with neither data-ALU part nor transfer is no instruction text.
                if (m == Move_Nop)
                    return dc();
                opName = "move";
                m_lastInst = m;
            }
        }
        else
        {
            const auto* oi = m_opcodes.findNonParallelOpcodeInfo(word);
            if (oi->instruction == Illegal && word != 0x000005)
                return dc();
            ops = operands(oi->instruction, word, next, pc, ok);
            opName = name(oi->instruction, word);
            m_lastInst = oi->instruction;
        }
        line();
        return 1 + m_extUsed;
    }
}
