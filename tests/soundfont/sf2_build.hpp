#pragma once
// Builds small SoundFont 2 files byte by byte for the reader's tests and the
// fuzz seeds.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

namespace sf2test {

using Bytes = std::vector<std::uint8_t>;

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
inline void put_name(Bytes& b, const std::string& name, std::size_t len = 20) {
  for (std::size_t i = 0; i < len; ++i) b.push_back(i < name.size() ? std::uint8_t(name[i]) : 0);
}
inline Bytes chunk(const std::string& id, const Bytes& data) {
  Bytes b;
  put_id(b, id);
  put32(b, std::uint32_t(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  if (data.size() & 1) b.push_back(0);
  return b;
}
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

struct Preset {
  std::string name;
  std::uint16_t preset = 0, bank = 0, bag = 0;
};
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
  for (int i = 0; i < 146; ++i) put16(smpl, std::uint16_t(i * 100));
  std::uint16_t nbags = std::uint16_t(presets.empty() ? 1 : presets.back().bag);
  std::vector<std::pair<int, int>> pb;
  std::vector<std::pair<int, int>> pg;
  for (int i = 0; i < nbags; ++i) {
    pb.push_back({int(pg.size()), 0});
    pg.push_back({41, 0});
  }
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
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

}  // namespace sf2test
