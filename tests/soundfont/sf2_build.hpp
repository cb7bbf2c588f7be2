// Builds small SoundFont 2 files byte by byte for the reader's tests and the
// fuzz seeds.
// Thread rule: test thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

namespace sf2test {

using Bytes = std::vector<std::uint8_t>;

// Assembles SoundFont 2 files in memory from little-endian fields, fixed-width names and nested
// chunks, then writes them to disk. The append helpers build records; chunk, list and riff wrap
// finished data from the inside out, so a size is known before its header is written. Whole files
// come from minimal(), a fixed tiny font, or from Font, which works out the indices between
// samples, instruments and presets given as lists. Preset, instrument and bag tables need a
// closing record, whose index marks where the last real entry stops.
inline void put16(Bytes& b, std::uint32_t v) {
  b.push_back(std::uint8_t(v));
  b.push_back(std::uint8_t(v >> 8));
}
inline void put32(Bytes& b, std::uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}
inline void put_id(Bytes& b, const std::string& id) {
  for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(i < int(id.size()) ? id[i] : ' '));
}
// A name of len or more characters fills the field with no zero after it; a shorter one is padded
// with zeros.
inline void put_name(Bytes& b, const std::string& name, std::size_t len = 20) {
  for (std::size_t i = 0; i < len; ++i) b.push_back(i < name.size() ? std::uint8_t(name[i]) : 0);
}
// The size field leaves out the pad byte: 3 bytes of data get size 3 but take 12 bytes in all,
// header and pad included.
inline Bytes chunk(const std::string& id, const Bytes& data) {
  Bytes b;
  put_id(b, id);
  put32(b, std::uint32_t(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  if (data.size() & 1) b.push_back(0);
  return b;
}
// The four type bytes count towards the size, so a list without sub-chunks has size 4.
inline Bytes list(const std::string& type, const std::vector<Bytes>& subs) {
  Bytes d;
  put_id(d, type);
  for (const auto& s : subs) d.insert(d.end(), s.begin(), s.end());
  return chunk("LIST", d);
}
inline Bytes riff(const std::vector<Bytes>& chunks) {
  Bytes d;
  put_id(d, "sfbk");
  for (const auto& c : chunks) d.insert(d.end(), c.begin(), c.end());
  return chunk("RIFF", d);
}

// bag is the index of the preset's first zone in pbag; its zones run up to the bag of the next
// record.
struct Preset {
  std::string name;
  std::uint16_t preset = 0, bank = 0, bag = 0;
};
// Writes 38 bytes a record and adds no closing one, so the caller's last entry has to be it.
inline Bytes phdr(const std::vector<Preset>& ps) {
  Bytes b;
  for (const auto& p : ps) {
    put_name(b, p.name);
    put16(b, p.preset);
    put16(b, p.bank);
    put16(b, p.bag);
    put32(b, 0);
    put32(b, 0);
    put32(b, 0);
  }
  return b;
}
inline Bytes bags(const std::vector<std::pair<int, int>>& v) {
  Bytes b;
  for (auto [g, m] : v) {
    put16(b, g);
    put16(b, m);
  }
  return b;
}
inline Bytes gens(const std::vector<std::pair<int, int>>& v) {
  Bytes b;
  for (auto [op, amt] : v) {
    put16(b, op);
    // Negative amounts are stored in two's complement: -1 becomes 0xFFFF.
    put16(b, std::uint16_t(amt));
  }
  return b;
}

// A whole, playable file: one preset "Test" (bank 0, preset 0) whose one
// zone points at instrument 0, whose one zone plays sample 0 (100 points,
// key 60) over keys 0-127.
inline Bytes minimal(std::vector<Preset> presets = {{"Test", 0, 0, 0}, {"EOP", 0, 0, 1}}) {
  Bytes shdr;
  for (auto [name, start, end] : std::vector<std::tuple<std::string, int, int>>{{"Sine", 0, 100}, {"EOS", 0, 0}}) {
    put_name(shdr, name);
    put32(shdr, start);
    put32(shdr, end);
    put32(shdr, 10);
    put32(shdr, 90);
    put32(shdr, 44100);
    shdr.push_back(60);
    shdr.push_back(0);
    put16(shdr, 0);
    put16(shdr, 1);
  }
  Bytes inst;
  put_name(inst, "Inst");
  put16(inst, 0);
  put_name(inst, "EOI");
  put16(inst, 1);
  Bytes smpl;
  // The sample's 100 points and 46 more after its end, 292 bytes in all.
  for (int i = 0; i < 146; ++i) put16(smpl, std::uint16_t(i * 100));
  // The closing preset's bag is the number of zones to write: 1 by default, 4 when the last entry
  // has bag 4. An empty preset list still gets one zone.
  std::uint16_t nbags = std::uint16_t(presets.empty() ? 1 : presets.back().bag);
  std::vector<std::pair<int, int>> pb;
  std::vector<std::pair<int, int>> pg;
  for (int i = 0; i < nbags; ++i) {
    pb.push_back({int(pg.size()), 0});
    pg.push_back({41, 0});
  }
  // The closing bag points just past the last zone's generators; with one zone the bags are {0, 0}
  // and {1, 0}.
  pb.push_back({int(pg.size()), 0});
  pg.push_back({0, 0});
  return riff({list("INFO", {chunk("ifil", {2, 0, 1, 0})}), list("sdta", {chunk("smpl", smpl)}),
               list("pdta", {chunk("phdr", phdr(presets)), chunk("pbag", bags(pb)), chunk("pmod", Bytes(10, 0)),
                             chunk("pgen", gens(pg)), chunk("inst", inst), chunk("ibag", bags({{0, 0}, {2, 0}})),
                             chunk("imod", Bytes(10, 0)), chunk("igen", gens({{43, 0x7F00}, {53, 0}, {0, 0}})),
                             chunk("shdr", shdr)})});
}

inline void write(const std::filesystem::path& p, const Bytes& b) {
  std::filesystem::create_directories(p.parent_path());
  // The temporary stream is closed at the end of this statement, so the bytes are flushed before
  // the caller opens the file.
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

}  // namespace sf2test

namespace sf2test {

// A SoundFont built from its parts: samples laid out one after another in
// the sample data (each followed by 46 zero points), instruments and presets
// as lists of zones, each zone a list of (generator, amount) pairs whose last
// one is the link (sampleID or instrument).
struct Font {
  struct Sample {
    std::string name;
    std::vector<std::int16_t> points;
    int loop_start = 0, loop_end = 0;  // relative to the sample's start
    std::uint32_t rate = 44100;
    std::uint8_t key = 60;
    std::int8_t correction = 0;
    std::uint16_t type = 1;
    int end_extra = 0;  // added to the end written in the header
  };
  using ZoneGens = std::vector<std::pair<int, int>>;
  struct Mod {
    int src, dst, amount, amount_src = 0, transform = 0;
  };
  struct ZoneDef {
    ZoneGens gens;
    std::vector<Mod> mods{};  // most zones have none
  };
  struct Instrument {
    std::string name;
    std::vector<ZoneDef> zones;
  };
  struct PresetDef {
    std::string name;
    std::uint16_t preset = 0, bank = 0;
    std::vector<ZoneDef> zones;
  };
  // A zone's link amount is a position in samples or instruments, so reordering either list
  // changes what the zones play.
  std::vector<Sample> samples;
  std::vector<Instrument> instruments;
  std::vector<PresetDef> presets;

  // Closing records are added here, so the three lists hold real entries only.
  Bytes bytes() const {
    Bytes smpl, shdr;
    std::uint32_t pos = 0;
    for (const auto& s : samples) {
      for (auto v : s.points) put16(smpl, std::uint16_t(v));
      for (int i = 0; i < 46; ++i) put16(smpl, 0);
      put_name(shdr, s.name);
      put32(shdr, pos);
      // end_extra moves only the header's end and adds no points, so a large value makes the
      // sample reach past the data.
      put32(shdr, pos + std::uint32_t(s.points.size()) + std::uint32_t(s.end_extra));
      put32(shdr, pos + std::uint32_t(s.loop_start));
      put32(shdr, pos + std::uint32_t(s.loop_end));
      put32(shdr, s.rate);
      shdr.push_back(s.key);
      shdr.push_back(std::uint8_t(s.correction));
      put16(shdr, 0);
      put16(shdr, s.type);
      // pos counts points, not bytes, and includes the 46 zeros: after a sample of 200 points the
      // next one starts at 246.
      pos += std::uint32_t(s.points.size()) + 46;
    }
    put_name(shdr, "EOS");
    for (int i = 0; i < 26; ++i) shdr.push_back(0);
    // Flattens one level, presets or instruments, into its header, bag, modulator and generator
    // tables. write_head runs before the item's zones are counted, so nbag is then the index of
    // its first zone; an item without zones shares that index with the next.
    auto layer = [](const auto& items, Bytes& names, std::size_t name_len, auto write_head) {
      Bytes bag, mod, gen;
      int nbag = 0, ngen = 0, nmod = 0;
      for (const auto& it : items) {
        write_head(names, it, nbag);
        for (const auto& z : it.zones) {
          // Stored before this zone's own records are counted. Zones of 2 and 1 generators give
          // the indices 0 and 2, and the closing bag gets 3.
          put16(bag, std::uint16_t(ngen));
          put16(bag, std::uint16_t(nmod));
          ++nbag;
          for (auto [g, a] : z.gens) {
            put16(gen, std::uint16_t(g));
            put16(gen, std::uint16_t(a));
            ++ngen;
          }
          for (const auto& m : z.mods) {
            put16(mod, std::uint16_t(m.src));
            put16(mod, std::uint16_t(m.dst));
            put16(mod, std::uint16_t(m.amount));
            put16(mod, std::uint16_t(m.amount_src));
            put16(mod, std::uint16_t(m.transform));
            ++nmod;
          }
        }
      }
      (void)name_len;
      put16(bag, std::uint16_t(ngen));
      put16(bag, std::uint16_t(nmod));
      // One all-zero closing modulator and generator follow, which the totals in the closing bag
      // leave out.
      for (int i = 0; i < 10; ++i) mod.push_back(0);
      for (int i = 0; i < 4; ++i) gen.push_back(0);
      return std::make_tuple(bag, mod, gen, nbag);
    };
    Bytes phdr_b, inst_b;
    auto [pbag, pmod, pgen, npb] = layer(presets, phdr_b, 38, [](Bytes& b, const PresetDef& p, int bag) {
      put_name(b, p.name);
      put16(b, p.preset);
      put16(b, p.bank);
      put16(b, std::uint16_t(bag));
      put32(b, 0);
      put32(b, 0);
      put32(b, 0);
    });
    put_name(phdr_b, "EOP");
    put16(phdr_b, 0);
    put16(phdr_b, 0);
    // npb leaves out the closing bag, so it is that bag's index and ends the last preset's zones.
    put16(phdr_b, std::uint16_t(npb));
    for (int i = 0; i < 12; ++i) phdr_b.push_back(0);
    auto [ibag, imod, igen, nib] = layer(instruments, inst_b, 22, [](Bytes& b, const Instrument& in, int bag) {
      put_name(b, in.name);
      put16(b, std::uint16_t(bag));
    });
    put_name(inst_b, "EOI");
    put16(inst_b, std::uint16_t(nib));
    return riff({list("INFO", {chunk("ifil", {2, 0, 1, 0})}), list("sdta", {chunk("smpl", smpl)}),
                 list("pdta", {chunk("phdr", phdr_b), chunk("pbag", pbag), chunk("pmod", pmod), chunk("pgen", pgen),
                               chunk("inst", inst_b), chunk("ibag", ibag), chunk("imod", imod), chunk("igen", igen),
                               chunk("shdr", shdr)})});
  }
};

}  // namespace sf2test
