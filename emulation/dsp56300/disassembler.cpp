/*
 * Turns DSP56300 instruction words into assembler text, one instruction at a time or as a labelled
 * listing of a memory block. A word is looked up in the opcode table, its operands are written by
 * the first operand group that knows the instruction, and the mnemonic, operands and moves are
 * gathered in a Line that formatLine lays out in columns. Addresses, numbers and register bits are
 * replaced by names from the symbol tables where one was added. The current program counter, the
 * extension word flag and the line being built are members, so one object decodes one instruction
 * at a time and disassemble must set them before operands are written. Words that do not decode
 * become dc data.
 */
#include "dsp56300/disassembler.h"

#include <algorithm>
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
        // Indexed by the four-bit condition field. Entries eight apart are opposites: 0 is cc and
        // 8 is cs, 2 is ne and 10 is eq.
        const char* const g_cond[16] = {"cc", "ge", "ne", "pl", "nn", "ec", "lc", "gt",
                                         "cs", "lt", "eq", "mi", "nr", "es", "ls", "le"};

        const char* reg6(uint32_t c)
        {
            // Codes 0 to 3 repeat the names of 4 to 7, and a question mark fills codes that name
            // no register. The mask keeps the index inside the 64 entries.
            static const char* const names[64] = {
                "x0", "x1", "y0", "y1", "x0", "x1", "y0", "y1", "a0", "b0", "a2", "b2", "a1", "b1", "a", "b",
                "r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "n0", "n1", "n2", "n3", "n4", "n5", "n6", "n7",
                "m0", "m1", "m2", "m3", "m4", "m5", "m6", "m7", "?", "?", "ep", "?", "?", "?", "?", "?",
                "vba", "sc", "?", "?", "?", "?", "?", "?", "sz", "sr", "omr", "sp", "ssh", "ssl", "la", "lc"};
            return names[c & 63];
        }

        const char* pcr(uint32_t c)
        {
            // Control registers use five-bit codes that match the upper half of the reg6 table:
            // code 2 gives entry 34, m2, and code 25 gives sr, which reg6 holds at 57.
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
            // This table and the one in qqqName differ in codes 2 and 3 alone: here they are the
            // middle words a1 and b1, there the low words a0 and b0. Swapping the two helpers
            // would give plausible but wrong text.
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
        // The first eight pairs equal those of g_qqq; the wider field adds eight more, among them
        // the same registers in reverse order, such as x0,x1 at 10 against x1,x0 at 2.
        const char* const g_qqqq[16] = {"x0,x0", "y0,y0", "x1,x0", "y1,y0", "x0,y1", "y0,x0", "x1,y0", "y1,x1",
                                        "x1,x1", "y1,y1", "x0,x1", "y0,y1", "y1,x0", "x0,y0", "y0,x1", "x1,y1"};
        // The next two tables name the same four registers in a different order, so code 0 is y1
        // here and x0 in g_qq. Each operand form has to index the table that fits its field.
        const char* const g_QQ[4] = {"y1", "x0", "y0", "x1"};
        const char* const g_qq[4] = {"x0", "y0", "x1", "y1"};
        const char* const g_ee[4] = {"x0", "x1", "a", "b"};
        const char* const g_ff[4] = {"y0", "y1", "a", "b"};
        const char* const g_EE[4] = {"mr", "ccr", "omr", "eom"};

        std::string acc(uint32_t d) { return d ? "b" : "a"; }

        std::string jjj(uint32_t v, uint32_t d)
        {
            // Codes 0 and 1 stand for the accumulator that is not the destination, which is why
            // the destination is passed in: with d 0 the source is b, with d 1 it is a. The first
            // two table entries are never read.
            static const char* const n[8] = {"", "", "x", "y", "x0", "y0", "x1", "y1"};
            return v < 2 ? acc(!d) : n[v];
        }

        EMemArea dataArea(uint32_t s) { return s ? MemArea_Y : MemArea_X; }

        // Outside the 24-bit address range, so it cannot collide with a register address.
        constexpr uint32_t NoAddress = 0xFFFFFFFF;
        void padTo(std::string& s, size_t column)
        {
            // Text that already reaches the column is left alone, never cut, so callers that need
            // a gap must add their own space first.
            if (s.size() < column)
                s.append(column - s.size(), ' ');
        }
    }

    std::string Disassembler::hex(uint32_t v)
    {
        char b[16];
        std::snprintf(b, sizeof(b), "$%x", v);
        return b;
    }

    const char* Disassembler::memArea(EMemArea area)
    {
        switch (area)
        {
        case MemArea_P: return "p:";
        case MemArea_X: return "x:";
        case MemArea_Y: return "y:";
        default: return "?:";
        }
    }

    EMemArea Disassembler::memArea(uint32_t bit)
    {
        return bit == 0 ? MemArea_X : bit == 1 ? MemArea_Y : MemArea_P;
    }

    Disassembler::SymbolType Disassembler::getSymbolType(EMemArea area)
    {
        switch (area)
        {
        // The value 3 has no name among the cases here and stands for the L space; callers write
        // it as EMemArea(3). An area that is none of these yields SymbolTypeCount, which getSymbol
        // rejects and which must not be used as an index.
        case MemArea_P: return SymbolP;
        case MemArea_X: return SymbolX;
        case MemArea_Y: return SymbolY;
        case 3: return SymbolL;
        default: return SymbolType(SymbolTypeCount);
        }
    }

    bool Disassembler::addBitSymbol(SymbolType type, uint32_t address, uint32_t bitNum, const std::string& name)
    {
        // The range test comes first because shifting a 32-bit value by 32 or more is undefined.
        return bitNum < 32 && addBitMaskSymbol(type, address, 1u << bitNum, name);
    }

    bool Disassembler::addBitMaskSymbol(SymbolType type, uint32_t address, uint32_t mask, const std::string& name)
    {
        // An empty mask is refused because createBitsComment looks for the lowest set bit of a
        // mask and would never find one. A second name for the same mask replaces the first,
        // unlike addSymbol, which keeps the earlier name.
        if (type >= SymbolTypeCount || mask == 0)
            return false;
        m_bitSymbols[type][address][mask] = name;
        return true;
    }

    std::string Disassembler::bit(uint32_t bitNum, EMemArea area, uint32_t address) const
    {
        const SymbolType type = getSymbolType(area);
        // A bit gets a name only when the register's address is known from the instruction itself.
        // For register-indirect operands callers pass NoAddress and the bit number is written
        // instead.
        if (type < SymbolL && address != NoAddress)
        {
            const auto reg = m_bitSymbols[type].find(address);
            if (reg != m_bitSymbols[type].end())
            {
                // Bits are stored by mask, so bit 5 is looked up as $20.
                const auto name = reg->second.find(1u << bitNum);
                if (name != reg->second.end())
                    return "#" + name->second;
            }
        }
        return immediate("#", bitNum);
    }

    std::string Disassembler::immediate(const char* prefix, uint32_t value) const
    {
        // Plain numbers share one symbol table, SymbolN, so a name added for a value appears at
        // every immediate with that value, whatever the instruction.
        return prefix + symbolOr(SymbolN, value, hex(value));
    }

    std::string Disassembler::absAddr(EMemArea area, uint32_t address, bool isLong, bool withArea) const
    {
        return std::string(withArea ? memArea(area) : "") + (isLong ? ">" : "") +
               symbolOr(getSymbolType(area), address, hex(address));
    }

    std::string Disassembler::absShortAddr(EMemArea area, uint32_t address) const
    {
        return "<" + symbolOr(getSymbolType(area), address, hex(address));
    }

    std::string Disassembler::relativeAddr(EMemArea area, uint32_t displacement, bool isShort) const
    {
        // The displacement is read as signed 24 bits for the text: $FFFFFE is minus 2 and gives
        // >*-$2 in the long form.
        const int32_t d = sext24(displacement);
        const std::string star = isShort ? "<*" : ">*";
        const std::string text = d == 0 ? star : d < 0 ? star + "-" + hex(uint32_t(-d)) : star + "+" + hex(uint32_t(d));
        // The target wraps at 24 bits: from $100, a displacement of $FFFFFE sums to $10000FE and
        // is masked to $FE. A symbol at the target takes the place of the whole star expression.
        return symbolOr(getSymbolType(area), (m_pc + displacement) & 0xFFFFFF, text);
    }

    std::string Disassembler::peripheral(EMemArea area, uint32_t offset, uint32_t base) const
    {
        const uint32_t address = offset + base;
        return std::string(memArea(area)) + "<<" + symbolOr(getSymbolType(area), address, hex(address));
    }

    std::string Disassembler::funcAbs(uint32_t address) const
    {
        std::string name;
        functionName(name, address);
        return name;
    }

    std::string Disassembler::funcRel(uint32_t displacement) const
    {
        // Like relativeAddr, this depends on m_pc being the address of the instruction's first
        // word. From $200, a displacement of $FFFFF0 is minus 16 and names the function at $1F0.
        return funcAbs(uint32_t(int32_t(m_pc) + sext24(displacement)) & 0xFFFFFF);
    }

    std::string Disassembler::mmmrrr(uint32_t mode, EMemArea area, uint32_t ext, bool withArea, bool isLong, bool functionTarget)
    {
        const uint32_t mmm = (mode >> 3) & 7, rrr = mode & 7;
        // Modes other than 6 go through address registers and need no extension word, so the flag
        // that ea hands back can be dropped here.
        if (mmm != 6)
        {
            bool used;
            return std::string(withArea ? memArea(area) : "") + ea(mmm, rrr, ext, used);
        }
        // In mode 6 the register field picks the meaning: 4 is immediate data, 0 an absolute
        // address, and the rest give empty text.
        if (rrr == 4)
        {
            m_extUsed = 1;
            return immediate("#>", ext);
        }
        if (rrr != 0)
            return {};
        m_extUsed = 1;
        // Jump and call targets get a function name even when no symbol exists, while other
        // program addresses stay numeric.
        if (area == MemArea_P && functionTarget)
            return funcAbs(ext);
        // Addresses from $FFFF80 up are written in the I/O short form, except in the L space. The
        // L space never gets a prefix here because its callers write it themselves.
        if (area == 3 || ext < 0xFFFF80)
            return absAddr(area, ext, isLong, area != 3);
        return peripheral(area, ext, 0);
    }

    uint32_t Disassembler::mmmrrrAddr(uint32_t mode, uint32_t ext)
    {
        // $30 is the absolute mode and $34 the immediate one. The result for the other modes is a
        // marker that createBitsComment ignores, so callers need not test the mode themselves.
        return (mode & 0x3F) == 0x30 || (mode & 0x3F) == 0x34 ? ext : 0xFFFFFFFF;
    }

    void Disassembler::createBitsComment(uint32_t value, EMemArea area, uint32_t address)
    {
        const SymbolType type = getSymbolType(area);
        // Zero has no bits to list, and the all-ones value is what mmmrrrAddr returns when there
        // is no extension word.
        if (value == 0 || value == 0xFFFFFFFF || value == 0xFF000000 || type >= SymbolTypeCount)
            return;
        const auto reg = m_bitSymbols[type].find(address);
        const BitSymbols none;
        const auto& names = reg == m_bitSymbols[type].end() ? none : reg->second;
        std::string t = "(bits:";
        // Set bits are listed from the highest down, by name or else by number: 5 written to a
        // register without names gives (bits: $2 $0).
        for (int b = 23; b >= 0; --b)
        {
            if (!((value >> b) & 1))
                continue;
            const auto n = names.find(1u << b);
            t += " " + (n != names.end() ? n->second : hex(uint32_t(b)));
        }
        for (const auto& [mask, name] : names)
        {
            // Single-bit masks were handled in the loop above. A wider mask is a field and is
            // printed as a number moved down to bit 0, even when it is zero: mask $18 with value
            // $10 has shift 3 and prints =$2.
            if ((mask & (mask - 1)) == 0)
                continue;
            uint32_t shift = 0;
            while (!((mask >> shift) & 1))
                ++shift;
            t += " " + name + "=" + hex((value & mask) >> shift);
        }
        m_line.comment << t << ")";
    }

    bool Disassembler::functionName(std::string& name, uint32_t address) const
    {
        // The result tells whether a real symbol was found, but name is filled in either way, so
        // it can always be printed.
        if (getSymbol(SymbolP, address, name))
            return true;
        name = (address < 256 ? "int_" : "func_") + hex6(address);
        return false;
    }

    bool Disassembler::disassembleMemoryBlock(std::string& out, const std::vector<uint32_t>& words, uint32_t start,
                                              bool skipEmptyNops, bool withAddresses, bool withOpcodes)
    {
        if (words.empty())
            return false;
        std::set<uint32_t> labels;
        std::map<uint32_t, std::set<uint32_t>> callers;
        // Addresses below 256 are treated as two-word interrupt vectors, and each even one gets a
        // label whether or not anything jumps there. Labels outside the block match no line and
        // are simply not printed.
        if (start < 256)
            for (uint32_t a = start & ~1u; a < 256; a += 2)
                labels.insert(a);

        // The end is held in 64 bits so that adding the block size cannot wrap around.
        const uint64_t end = uint64_t(start) + words.size();
        std::vector<Line> lines;
        for (uint64_t a = start; a < end;)
        {
            const uint32_t pc = uint32_t(a);
            const uint32_t w = words[pc - start];
            // The last word of the block has no successor; zero stands in for its extension word.
            const uint32_t next = a + 1 < end ? words[pc - start + 1] : 0;
            Line line;
            const uint32_t count = disassemble(line, w, next, 0, 0, pc);
            const uint32_t target = count ? getBranchTarget(line.instA, w, next, pc) : NoBranchTarget;
            // Targets that are known only at run time get no label, nor do odd addresses below
            // $100, the second words of vectors: $21 is skipped, $20 is kept.
            if (target != NoBranchTarget && target != RuntimeTarget && !(target < 0x100 && (target & 1)))
            {
                labels.insert(target);
                callers[target].insert(pc);
            }
            // A word that does not decode returns 0 but still takes up one address. Without the 1
            // the loop would stay on it forever.
            a += count ? count : 1;
            lines.push_back(std::move(line));
        }

        // The text is made in a second pass because a branch further down can label an earlier
        // line, and the list of callers is complete only after the whole block has been decoded.
        std::string text;
        Instruction previous = InvalidInstruction;
        for (const Line& l : lines)
        {
            const bool label = labels.count(l.pc) != 0;
            if (label)
            {
                std::string line;
                functionName(line, l.pc);
                line += ":";
                const auto c = callers.find(l.pc);
                if (c != callers.end())
                {
                    padTo(line, 70);
                    line += "; (callers:";
                    for (uint32_t from : c->second)
                    {
                        std::string sym;
                        line += getSymbol(SymbolP, from, sym) ? " " + sym : " $" + hex6(from);
                    }
                    line += ")";
                }
                text += "\n" + line + "\n";
            }
            else
            {
                // A blank line follows an unconditional jump, branch or return, where control does
                // not run on. Labelled lines need none here, since a label starts with its own
                // line break.
                switch (previous)
                {
                case Bra_xxxx: case Bra_xxx: case Bra_Rn: case Jmp_ea: case Jmp_xxx: case Rti: case Rts:
                    text += "\n";
                    break;
                default: break;
                }
            }
            // Set before the NOP test, so a skipped NOP still counts as the previous instruction
            // and the separator is not repeated for the line after it.
            previous = l.instA;
            // An empty NOP is left out after its separator, which stays
            // where the NOP was.
            if (skipEmptyNops && !label && l.opWordCount == 1 && l.opcode == 0)
                continue;
            std::string line = withAddresses ? hex6(l.pc) + ": " : std::string();
            line += formatLine(l, true);
            const std::string comment = l.comment.str();
            // Comments and opcodes share the column at 70, so one semicolon serves both, with the
            // comment first.
            if (withOpcodes || !comment.empty())
            {
                padTo(line, 70);
                line += "; " + comment;
                if (withOpcodes)
                {
                    if (!comment.empty())
                        line += " ";
                    line += hex6(l.opcode);
                    if (l.opWordCount == 2)
                        line += " " + hex6(l.opcodeB);
                }
            }
            text += line + "\n";
        }
        out = std::move(text);
        return true;
    }

    bool Disassembler::addSymbol(SymbolType type, uint32_t address, const std::string& name)
    {
        if (type >= SymbolTypeCount)
            return false;
        // The first name for an address wins; adding another returns false and changes nothing.
        return m_symbols[type].emplace(address, name).second;
    }

    bool Disassembler::addSymbols(const Memory& memory)
    {
        bool any = false;
        for (const auto& [letter, map] : memory.getSymbols())
        {
            SymbolType type;
            switch (letter)
            {
            case 'P': case 'p': type = SymbolP; break;
            case 'X': case 'x': type = SymbolX; break;
            case 'Y': case 'y': type = SymbolY; break;
            case 'L': case 'l': type = SymbolL; break;
            case 'N': case 'n': type = SymbolN; break;
            // The continue belongs to the outer loop, so a symbol map with an unknown letter is
            // passed over as a whole.
            default: continue;
            }
            // Addresses with several names are ambiguous and are left numeric. The return value
            // becomes true as soon as one symbol is new, so adding the same memory's symbols twice
            // gives false the second time.
            for (const auto& [addr, sym] : map)
                if (sym.names.size() == 1)
                    any |= addSymbol(type, addr, *sym.names.begin());
        }
        return any;
    }

    bool Disassembler::getSymbol(SymbolType type, uint32_t address, std::string& name) const
    {
        if (type >= SymbolTypeCount)
            return false;
        const auto it = m_symbols[type].find(address);
        // On failure name is left untouched, which lets functionName and symbolOr supply their own
        // text.
        if (it == m_symbols[type].end())
            return false;
        name = it->second;
        return true;
    }

    bool Disassembler::getSymbol(EMemArea area, uint32_t address, std::string& name) const
    {
        return getSymbol(getSymbolType(area), address, name);
    }

    std::string Disassembler::symbolOr(SymbolType type, uint32_t address, const std::string& fallback) const
    {
        std::string name;
        return getSymbol(type, address, name) ? name : fallback;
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
            // Setting the member as well as the out parameter is what makes the instruction count
            // as two words in operands.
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
        // A reference and not a copy: writing operands sets the extension flag and the bits
        // comment of the disassembler itself.
        Disassembler& dis;
        Instruction inst;
        uint32_t w, next;
        bool ext = false;

        // The field's position depends on the instruction, so the same field name can read
        // different bits of the word for another instruction.
        uint32_t F(Field f) const { return getFieldValue(inst, f, w); }
        uint32_t d3() const { return (w >> 3) & 1; }
        std::string eaText() { return dis.ea(F(Field_MMM), F(Field_RRR), next, ext); }
        // Puts the two three-bit fields back into the six-bit form that mmmrrr takes apart: mode 6
        // with register 0 gives $30.
        uint32_t mode() const { return (F(Field_MMM) << 3) | F(Field_RRR); }
        // An effective address in X or Y (by the S bit), with its space; an
        // absolute one by its symbol, in the peripheral space in the I/O short form.
        std::string memEa(uint32_t s) { return dis.mmmrrr(mode(), dataArea(s), next, true, true, false); }
        // An effective address in program memory.
        std::string progEa() { return dis.mmmrrr(mode(), MemArea_P, next, true, true, false); }
        // An effective address in the L space, without the space.
        std::string longEa() { return dis.mmmrrr(mode(), EMemArea(3), next, false, true, false); }
        // Call this wherever the extension word is printed, or the instruction is counted one word
        // short and the listing decodes its operand as code. The flag is set, not added to, so a
        // second call does no harm.
        uint32_t useExt() { dis.m_extUsed = 1; return next; }
        // The target of a jump, branch or call: its symbol, or a name made of
        // its address (int_ below $100, func_ above).
        std::string funcTarget(uint32_t t) const { return dis.funcAbs(t & 0xFFFFFF); }
        // A DO loop's end: a long absolute program address.
        std::string loopEnd(uint32_t t, bool withArea) const
        {
            // The mask matters because callers pass the extension word plus one, which for $FFFFFF
            // would leave the 24-bit range.
            return dis.absAddr(MemArea_P, t & 0xFFFFFF, true, withArea);
        }
        // A program address relative to this instruction: its symbol, or
        // ">*" and the signed displacement.
        std::string relative(uint32_t disp) const { return dis.relativeAddr(MemArea_P, disp); }
        // A short absolute X or Y address: its symbol, or the address.
        std::string shortAddress(uint32_t s, uint32_t addr) const
        {
            return dis.absAddr(dataArea(s), addr, false, true);
        }
        // A peripheral register, by its name where one is known.
        std::string io(uint32_t s, uint32_t addr) const
        {
            return dis.peripheral(dataArea(s), addr, 0);
        }

        // The groups share one contract: text, possibly empty, for an instruction the group knows,
        // and nullopt to let operands try the next group.
        std::optional<std::string> dataAlu();
        std::optional<std::string> flow();
        std::optional<std::string> bits();
        std::optional<std::string> moves();
        std::optional<std::string> addressAndTransfer();
    };

    // The data ALU operations, parallel and with immediates.
    std::optional<std::string> Disassembler::OperandText::dataAlu()
    {
        // The destination accumulator sits in bit 3 for the parallel operations and several
        // others, but in bit 0 for forms such as the immediate shifts, merge and extract. A new
        // case has to pick the right one.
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
            // The source is by definition the other accumulator, so it is derived from the
            // destination bit and has no field: destination a gives b,a.
            return acc(!d3()) + "," + acc(d3());
        case And_SD: case Or_SD: case Eor_SD:
            return std::string(g_qq[F(Field_JJ)]) + "," + acc(d3());
        case Max: case Maxm:
            return "a,b";
        case Mpy_S1S2D: case Mpyr_S1S2D: case Mac_S1S2: case Macr_S1S2:
            return std::string(F(Field_k) ? "-" : "") + g_qqq[F(Field_QQQ)] + "," + acc(d3());
        case Add_xx: case Sub_xx: case Cmp_xxS2: case And_xx: case Or_xx: case Eor_xx:
            // The short immediates lie inside the opcode word and are marked with a less-than
            // sign; the long forms below take the extension word and are marked with a
            // greater-than sign.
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
            // Code 0 means the other accumulator and 4 to 7 mean x0, y0, x1 and y1. Codes 1 to 3
            // name no source. With code 0 and bit 0 clear the text is b,a.
            return (g == 0 ? acc(!(w & 1)) : (g >= 4 ? jjj(g, 0) : std::string("?"))) + "," + acc(w & 1);
        }
        case Dec: case Inc:
            return acc(w & 1);
        case Div:
            return std::string(g_qq[F(Field_JJ)]) + "," + acc(d3());
        case Norm:
            return "r" + std::to_string(F(Field_RRR)) + "," + acc(d3());
        case Dmac:
            // Bit 6 is tested first and decides uu whatever bit 8 holds; with bit 6 clear, bit 8
            // chooses between su and ss.
            return std::string((w >> 6) & 1 ? "uu" : ((w >> 8) & 1 ? "su" : "ss")) + " " + (F(Field_k) ? "-" : "") +
                   g_qqqq[F(Field_QQQQ)] + "," + acc(F(Field_d));
        case Macsu: case Mpy_su:
            return std::string(F(Field_k) ? "-" : "") + g_qqqq[F(Field_QQQQ)] + "," + acc(F(Field_d));
        case Mac_S: case Macr_S: case Mpy_SD: case Mpyr_SD:
            // The last source operand is the five-bit number as encoded; it is printed as it
            // stands and not turned into the factor it selects.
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
            return dis.funcRel(useExt());
        case Bcc_xxx: case BScc_xxx: case Bra_xxx: case Bsr_xxx:
            // The nine-bit displacement is split over two fields, the upper four bits in the
            // first: 15 and 30 join to 15 * 32 + 30 = 510, which is minus 2 after sign extension.
            return dis.funcRel(uint32_t(sext((F(Field_aaaa) << 5) | F(Field_aaaaa), 9)));
        case Bcc_Rn: case BScc_Rn: case Bra_Rn: case Bsr_Rn:
            return "r" + std::to_string(F(Field_RRR));
        case Jcc_xxx: case Jscc_xxx: case Jmp_xxx: case Jsr_xxx:
            return funcTarget(F(Field_aaaaaaaaaaaa));
        case Jcc_ea: case Jscc_ea: case Jmp_ea: case Jsr_ea:
        {
            // The last argument asks for a function name when the target is absolute; targets held
            // in address registers are written as plain register text.
            return dis.mmmrrr(mode(), MemArea_P, next, false, true, true);
        }
        case Do_ea: case Dor_ea: case Rep_ea:
        {
            const std::string e = memEa(F(Field_S));
            if (inst == Rep_ea)
                return e;
            // The extension word holds the address of the loop's last word, while the assembler
            // operand is the address after it, hence the plus one: $10F is shown as $110. The same
            // holds for the other loop forms below.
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
            // The twelve-bit count is split, with its upper four bits in the first field: 1 and
            // $20 join to $120.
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
            // In mode 6 the extension word is the operand's address, so names for that register's
            // bits can be looked up. In the other modes the address depends on a register's
            // contents.
            const bool absolute = F(Field_MMM) == 6;
            return dis.bit(F(Field_bbbbb), dataArea(F(Field_S)), absolute ? next : NoAddress) + "," + memEa(F(Field_S));
        }
        case Bchg_aa: case Bclr_aa: case Bset_aa: case Btst_aa:
            return dis.bit(F(Field_bbbbb), dataArea(F(Field_S)), F(Field_aaaaaa)) + "," + shortAddress(F(Field_S), F(Field_aaaaaa));
        case Bchg_pp: case Bclr_pp: case Bset_pp: case Btst_pp:
            // The six-bit field reaches the top 64 addresses, $FFFFC0 to $FFFFFF: a field of $10
            // is $FFFFD0. The next form covers the 64 addresses below them, from $FFFF80 to
            // $FFFFBF.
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
            // The operand kind is read from the fields the instruction has, which lets 40
            // instructions share this block. An instruction with none of the four address fields
            // works on a register.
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
            // The branch forms, whose names start with b, hold a displacement in the extension
            // word; the jump forms hold the absolute address. Renaming a mnemonic would therefore
            // change how its target is computed.
            const bool relative = mnemonic(inst)[0] == 'b';
            return t + "," + (relative ? dis.funcRel(useExt()) : dis.funcAbs(useExt()));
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
            // This form updates an address register without moving data, so its text is the
            // effective address alone.
            return dis.ea(F(Field_MM), F(Field_RRR), next, ext);
        case Movex_ea: case Movey_ea:
        {
            // The register code is split over two fields: 1 and 4 join to 12, which is a1.
            const std::string r = reg6((F(Field_dd) << 3) | F(Field_ddd));
            const std::string e = memEa(inst == Movey_ea);
            // W set means a read from memory, so memory comes first; W clear puts the register
            // first. The other moves with a W field follow the same order of source before
            // destination.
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
            // The single space between the two transfers is significant: disassemble splits the
            // text there to put the halves in separate columns.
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
            // Two transfers that share one accumulator: it is stored to memory and reloaded from
            // x0. With d 0 the text reads a, the address, then x0,a.
            return acc(F(Field_d)) + "," + memEa(0) + " x0," + acc(F(Field_d));
        case Moveyr_A:
            return "y0," + acc(F(Field_d)) + " " + acc(F(Field_d)) + "," + memEa(1);
        case Movel_ea: case Movel_aa:
        {
            // The high bit of the table index is in a field of its own: L 1 with LL 2 gives entry
            // 6, ab.
            const std::string r = g_lll[(F(Field_L) << 2) | F(Field_LL)];
            const std::string e = inst == Movel_ea ? "l:" + longEa() : "l:" + dis.absShortAddr(EMemArea(3), F(Field_aaaaaa));
            return F(Field_W) ? e + "," + r : r + "," + e;
        }
        case Movexy:
        {
            const uint32_t rx = F(Field_RRR);
            // The two addresses use registers from opposite halves of the set, so two bits are
            // enough for the second: with r2 for X, a field of 1 means r5, and with r5 for X it
            // means r1.
            const uint32_t ry = (rx < 4 ? 4 : 0) + F(Field_rr);
            static const char* const mm[4] = {"(r%u)", "(r%u)+n%u", "(r%u)-", "(r%u)+"};
            char bx[32], by[32];
            // The register number is passed twice for the format that also names the offset
            // register; the other formats ignore the extra argument.
            std::snprintf(bx, sizeof(bx), mm[F(Field_MM)], rx, rx);
            std::snprintf(by, sizeof(by), mm[F(Field_mm)], ry, ry);
            const std::string xe = std::string("x:") + bx, ye = std::string("y:") + by;
            const std::string xr = g_ee[F(Field_ee)], yr = g_ff[F(Field_ff)];
            return (F(Field_W) ? xe + "," + xr : xr + "," + xe) + " " + (F(Field_w) ? ye + "," + yr : yr + "," + ye);
        }
        case Movex_Rnxxxx: case Movey_Rnxxxx:
        {
            // Displacements are written as a sign and a magnitude: an extension word of $FFFFFC is
            // minus 4 and gives (r3-$4) for r3.
            const int32_t disp = sext(useExt(), 24);
            const std::string e = std::string(inst == Movex_Rnxxxx ? "x:" : "y:") + "(r" + std::to_string(F(Field_RRR)) +
                                  (disp < 0 ? "-" : "+") + hex(uint32_t(disp < 0 ? -disp : disp)) + ")";
            const std::string r = reg6(F(Field_DDDDDD));
            return F(Field_W) ? e + "," + r : r + "," + e;
        }
        case Movex_Rnxxx: case Movey_Rnxxx:
        {
            // The seven-bit displacement has its lowest bit in a separate field: $3F and 0 join to
            // 126, which is minus 2.
            const int32_t disp = sext((F(Field_aaaaaa) << 1) | F(Field_a), 7);
            const std::string e = std::string(inst == Movex_Rnxxx ? "x:" : "y:") + "(r" + std::to_string(F(Field_RRR)) +
                                  (disp < 0 ? "-" : "+") + hex(uint32_t(disp < 0 ? -disp : disp)) + ")";
            const std::string r = reg6(F(Field_DDDD));
            return F(Field_W) ? e + "," + r : r + "," + e;
        }
        case Movec_ea:
        {
            const std::string e = memEa(F(Field_S));
            // pcr returns a character pointer, so the comma is joined to the string first; two
            // pointers cannot be added. The same grouping appears in the cases below.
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
                                                   : "p:" + dis.absShortAddr(MemArea_P, F(Field_aaaaaa));
            return F(Field_W) ? e + "," + reg6(F(Field_dddddd)) : reg6(F(Field_dddddd)) + ("," + e);
        }
        case Movep_ppea: case Movep_Xqqea: case Movep_Yqqea: case Movep_eapp: case Movep_eaqq: case Movep_Spp:
        case Movep_SXqq: case Movep_SYqq:
        {
            std::string periph, other;
            // For these moves W set means that the peripheral register is the destination, which
            // decides the order of the two texts at the end.
            bool toPeriph = F(Field_W);
            switch (inst)
            {
            case Movep_ppea: periph = io(F(Field_s), 0xFFFFC0 + F(Field_pppppp)); other = memEa(F(Field_S)); break;
            case Movep_Xqqea: periph = io(0, 0xFFFF80 + F(Field_qqqqqq)); other = memEa(F(Field_S)); break;
            case Movep_Yqqea: periph = io(1, 0xFFFF80 + F(Field_qqqqqq)); other = memEa(F(Field_S)); break;
            case Movep_eapp: periph = io(F(Field_s), 0xFFFFC0 + F(Field_pppppp)); other = progEa(); break;
            case Movep_eaqq: periph = io(F(Field_S), 0xFFFF80 + F(Field_qqqqqq)); other = progEa(); break;
            case Movep_Spp: periph = io(F(Field_s), 0xFFFFC0 + F(Field_pppppp)); other = reg6(F(Field_dddddd)); break;
            // The upper bit of the six-bit register offset is a field of its own: 1 and 3 join to
            // $23, for address $FFFFA3.
            case Movep_SXqq: periph = io(0, 0xFFFF80 + ((F(Field_q) << 5) | F(Field_qqqqq))); other = reg6(F(Field_dddddd)); break;
            default: periph = io(1, 0xFFFF80 + ((F(Field_q) << 5) | F(Field_qqqqq))); other = reg6(F(Field_dddddd)); break;
            }
            // A constant written to a peripheral register is spelled out by its named bits.
            // (the extension word of an absolute or immediate ea; nothing for the other modes)
            if (toPeriph && inst != Movep_eaqq && hasField(inst, Field_MMM))
            {
                const bool q = inst == Movep_Xqqea || inst == Movep_Yqqea;
                const uint32_t addr = q ? 0xFFFF80 + F(Field_qqqqqq) : 0xFFFFC0 + F(Field_pppppp);
                // The space has to match the one used for the register's text above, or its bit
                // names would be looked up in the wrong table.
                const EMemArea area = inst == Movep_Xqqea ? MemArea_X : inst == Movep_Yqqea ? MemArea_Y : dataArea(F(Field_s));
                dis.createBitsComment(mmmrrrAddr(mode(), next), area, addr);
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
            // The seven-bit offset is split three and four: 7 and $D join to 125, which is minus
            // 3.
            const int32_t off = sext((F(Field_aaa) << 4) | F(Field_aaaa), 7);
            const uint32_t dd = F(Field_dddd);
            // Destination codes 0 to 7 are the r registers and 8 to 15 the n registers, so 10 is
            // n2.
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
            // Two transfers under one condition, accumulator first and address register second,
            // with the source named before the destination in both.
            return jjj(F(Field_JJJ), d3()) + "," + acc(d3()) + " r" + std::to_string(F(Field_ttt)) + ",r" + std::to_string(F(Field_TTT));
        case Tcc_S2D2:
            return "r" + std::to_string(F(Field_ttt)) + ",r" + std::to_string(F(Field_TTT));
        case Plock: case Punlock:
            return dis.mmmrrr(mode(), MemArea_P, next, false, false, false);
        case Plockr: case Punlockr:
            return relative(useExt());
        case Vsl:
            return acc(F(Field_S)) + "," + std::to_string(F(Field_i)) + ",l:" + longEa();
        default:
            return std::nullopt;
        }
    }

    // The operand field of an instruction, by its group: the words used, or 0
    // for an instruction that has no text of its own.
    uint32_t Disassembler::operands(std::stringstream& out, Instruction inst, uint32_t w, uint32_t next)
    {
        // The first group that returns text wins, so an instruction listed in two groups would be
        // written by the earlier one.
        OperandText o{*this, inst, w, next};
        std::optional<std::string> t = o.dataAlu();
        if (!t)
            t = o.flow();
        if (!t)
            t = o.bits();
        if (!t)
            t = o.moves();
        if (!t)
            t = o.addressAndTransfer();
        if (!t)
        {
            // These are complete without operands and get empty text. An instruction found neither
            // here nor in a group returns 0, which makes disassemble fall back to dc, so a new
            // opcode needs a case in one of the two places.
            switch (inst)
            {
            case BRKcc: case Debugcc: case Trapcc:
            case Debug: case Enddo: case Illegal: case Nop: case Pflush: case Pflushun: case Pfree: case Reset:
            case Rti: case Rts: case Stop: case Trap: case Wait:
                t = std::string();
                break;
            default:
                return 0;
            }
        }
        out << *t;
        // One word for the opcode and one more if any operand took the extension word.
        return 1 + m_extUsed;
    }

    uint32_t Disassembler::disassembleNonParallel(std::stringstream& out, const OpcodeInfo& row, uint32_t word, uint32_t next)
    {
        return operands(out, row.instruction, word, next);
    }

    uint32_t Disassembler::disassembleParallelMove(std::stringstream& out, const OpcodeInfo& row, uint32_t word, uint32_t next)
    {
        return operands(out, row.instruction, word, next);
    }

    uint32_t Disassembler::disassembleMotorola(std::string& out, uint32_t, uint32_t, uint32_t)
    {
        // Gives empty text and a count of 0 for every input.
        out.clear();
        return 0;
    }

    namespace
    {
        bool isTwoPartMove(Instruction i)
        {
            // These are the moves whose text has two halves with a space between them; a new one
            // must be added here, or both halves land in one column.
            return i == Movexr_ea || i == Moveyr_ea || i == Movexr_A || i == Moveyr_A || i == Movexy;
        }
    }

    // The mnemonic, then the operands, the move and its second half, each
    // after a space and, padded, from its column on: 8 for the operands,
    // 24 and 40 for the move's halves (8 and 24 with no operands).
    std::string Disassembler::formatLine(const Line& l, bool padded)
    {
        std::string t = l.opName;
        if (padded)
            t += "  ";
        auto field = [&](const std::string& f, size_t column) {
            // Empty parts add neither a space nor padding.
            if (f.empty())
                return;
            // The space comes before the padding so that a part running past the next column still
            // stays apart from what follows it.
            t += ' ';
            if (padded)
                padTo(t, column);
            t += f;
        };
        const std::string ops = l.ops.str();
        field(ops, 8);
        // Without operands the moves shift one column to the left. With them, add x0,a puts its
        // operands at column 8 and a move at column 24.
        field(l.moveA.str(), ops.empty() ? 8 : 24);
        field(l.moveB.str(), ops.empty() ? 24 : 40);
        return t;
    }

    void Disassembler::disassembleDC(Line& line, uint32_t word)
    {
        char b[16];
        std::snprintf(b, sizeof(b), "$%06x", word & 0xFFFFFF);
        line.opName = "dc";
        line.ops.str(b);
        // Any text left in the move fields is dropped, so the line holds nothing but the data
        // word.
        line.moveA.str({});
        line.moveB.str({});
    }

    uint32_t Disassembler::disassemble(std::string& out, uint32_t word, uint32_t next, uint32_t w2, uint32_t w3, uint32_t pc)
    {
        Line line;
        const uint32_t count = disassemble(line, word, next, w2, w3, pc);
        out = formatLine(line, true);
        return count;
    }

    uint32_t Disassembler::disassemble(Line& out, uint32_t word, uint32_t next, uint32_t, uint32_t, uint32_t pc)
    {
        // Must be cleared for every instruction; a flag left from the previous one would make a
        // one-word instruction count as two.
        m_extUsed = 0;
        // Set before any operand is written, because relative targets are computed from it.
        m_pc = pc;
        // Also used when decoding is given up half way, so that operand text, comments and
        // instruction codes already written do not end up in a dc line.
        auto fresh = [&]() {
            m_line = Line();
            m_line.pc = pc;
            m_line.opcode = word;
            m_line.opcodeB = next;
        };
        fresh();
        auto done = [&](uint32_t count) {
            m_line.opWordCount = count;
            // The finished line is exchanged with the caller's, and whatever the caller's held is
            // discarded by fresh on the next call.
            std::swap(out, m_line);
            return count;
        };
        auto dc = [&]() {
            fresh();
            disassembleDC(m_line, word);
            // A count of 0 tells the caller that the word is data; stepping over it is the
            // caller's job.
            return done(0);
        };
        auto name = [&](Instruction i, uint32_t w) {
            std::string n = mnemonic(i);
            // The condition is part of the mnemonic, except for the two if forms, where it is
            // written with the move text instead.
            if (hasField(i, Field_CCCC) && i != Ifcc && i != Ifcc_U)
                n += g_cond[getFieldValue(i, Field_CCCC, w)];
            if (i == Macsu || i == Mpy_su)
                n += ((w >> 6) & 1) ? "uu" : "su";
            return n;
        };
        if (word == 0)
        {
            m_line.instA = Nop;
            m_line.opName = "nop";
            return done(1);
        }
        if (isParallelOpcode(word))
        {
            const OpcodeInfo* alu;
            const auto* move = m_opcodes.findParallelOpcodeInfo(word, alu);
            if (move->instruction == Illegal)
                return dc();
            const Instruction m = move->instruction;
            // The low byte selects the data ALU operation. If it is set but matches none, the word
            // is not a valid instruction, even when its move part decodes.
            if ((word & 0xFF) && !alu)
                return dc();
            // A condition without an operation to apply it to is no instruction.
            if (!alu && (m == Ifcc || m == Ifcc_U))
                return dc();
            uint32_t count = 1;
            if (m == Ifcc || m == Ifcc_U)
            {
                m_line.moveA << "if" << g_cond[getFieldValue(m, Field_CCCC, word)] << (m == Ifcc_U ? ".u" : "");
                m_line.instB = m;
            }
            else if (m != Move_Nop)
            {
                std::stringstream moveText;
                // The move is written before the ALU operands, so an extension word taken by the
                // move is already flagged when those are counted.
                count = disassembleParallelMove(moveText, *move, word, next);
                if (!count)
                    return dc();
                // the halves of a move to or from both spaces stand apart
                const std::string text = moveText.str();
                // When there is no gap, npos is passed on to substr, which then takes the whole
                // text, and the second half stays empty.
                const size_t gap = isTwoPartMove(m) ? text.find(' ') : std::string::npos;
                m_line.moveA << text.substr(0, gap);
                if (gap != std::string::npos)
                    m_line.moveB << text.substr(gap + 1);
                m_line.instB = m;
            }
            if (alu)
            {
                const uint32_t aluCount = operands(m_line.ops, alu->instruction, word, next);
                // A move with neither data-ALU operands nor transfer is no instruction text.
                if (!aluCount || (m == Move_Nop && m_line.ops.str().empty()))
                    return dc();
                count = std::max(count, aluCount);
                m_line.opName = name(alu->instruction, word);
                m_line.instA = alu->instruction;
            }
            else
            {
                if (m == Move_Nop)
                    return dc();
                // A move without an ALU operation is the instruction itself, so its code goes to
                // instA, the one that the listing uses to find branch targets and separators.
                m_line.opName = "move";
                m_line.instA = m;
                m_line.instB = ResolveCache;
            }
            return done(count);
        }
        const auto* oi = m_opcodes.findNonParallelOpcodeInfo(word);
        // An opcode table hit on Illegal normally means that nothing matched. The word $000005 is
        // the exception, the real illegal instruction, and is printed as such.
        if (oi->instruction == Illegal && word != 0x000005)
            return dc();
        const uint32_t count = disassembleNonParallel(m_line.ops, *oi, word, next);
        if (!count)
            return dc();
        m_line.opName = name(oi->instruction, word);
        m_line.instA = oi->instruction;
        return done(count);
    }
}
