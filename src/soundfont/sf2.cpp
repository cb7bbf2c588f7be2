/*
 * Reads a SoundFont in layers, each checking the sizes that the file states before it relies on
 * them. read_riff walks the top-level chunks, notes where the sample data lies and hands the
 * preset data, read whole into memory, to parse_pdta, which cuts it into records. zones then turns
 * a range of bag records into zones with their generators and modulators. The reading functions
 * share the descriptor's file position: chunk_head seeks, and a read_n after it continues from
 * there, so their order matters. Failures come back as sentences in a Result.
 */
#include "soundfont/sf2.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <map>

#include "soundfont/text.hpp"

namespace sf2 {

namespace {

// Upper bound, 512 MiB, on the one chunk that is read into memory whole.
constexpr std::uint64_t kMaxPdta = 512ull * 1024 * 1024;
constexpr const char* kTruncated = "the SoundFont is truncated";

// Puts the first character in the lowest byte, so the result equals an identifier read with u32:
// "RIFF" gives 0x46464952. The array length of 5 counts the literal's closing zero, so a name of
// another length does not compile.
std::uint32_t fourcc(const char (&s)[5]) {
  return std::uint32_t(std::uint8_t(s[0])) | std::uint32_t(std::uint8_t(s[1])) << 8 |
         std::uint32_t(std::uint8_t(s[2])) << 16 | std::uint32_t(std::uint8_t(s[3])) << 24;
}

// These assemble little-endian values byte by byte, so records may lie at odd addresses and the
// host's byte order does not matter.
std::uint16_t u16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }
std::int16_t s16(const std::uint8_t* p) { return static_cast<std::int16_t>(u16(p)); }
std::uint32_t u32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

std::string sys_error(int err) { return std::strerror(err); }

}  // namespace

// Closes the descriptor held so far and leaves -1 in the source, so each descriptor has one owner.
// Without the self check, an object assigned to itself would close the file it keeps.
File& File::operator=(File&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(o.fd_, -1);
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

Result<File> File::open(const std::filesystem::path& path) {
  // Not blocking on open: a pipe without a writer is refused below instead
  // of holding the loader for good.
  int fd;
  // A signal can interrupt the call before the file is open; only that case is tried again.
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Result<File>::fail(path.string() + ": " + sys_error(errno));
  // From here the File owns fd, and every early return below closes it.
  File file(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Result<File>::fail(path.string() + ": " + sys_error(errno));
  // A directory can be opened read only without an error, so it has to be refused by its type.
  if (S_ISDIR(st.st_mode)) return Result<File>::fail(path.string() + ": " + sys_error(EISDIR));
  if (!S_ISREG(st.st_mode)) return Result<File>::fail(path.string() + ": not a regular file");
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // Moves the File into the Result; the local one is left with -1 and closes nothing.
  return file;
}

Result<std::uint64_t> File::size() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return Result<std::uint64_t>::fail(sys_error(errno));
  if (!S_ISREG(st.st_mode)) return Result<std::uint64_t>::fail("not a regular file");
  return static_cast<std::uint64_t>(st.st_size);
}

std::string fourcc_text(std::uint32_t id) {
  // A damaged file's chunk names are any bytes: only printable ones are shown.
  std::string out(4, '?');
  // The inverse of fourcc: the lowest byte is the first character.
  for (int i = 0; i < 4; ++i) {
    const auto c = static_cast<unsigned char>((id >> (8 * i)) & 0xFF);
    if (c >= 0x20 && c < 0x7F) out[std::size_t(i)] = static_cast<char>(c);
  }
  return out;
}

// Reads exactly count bytes from the current file position and leaves it just after them. A short
// file is a failure, never a shorter vector; a count of 0 gives an empty one.
Result<std::vector<std::uint8_t>> read_n(const File& file, std::uint64_t count) {
  using R = Result<std::vector<std::uint8_t>>;
  std::vector<std::uint8_t> out;
  // The full size is allocated before the first read, so a caller must bound a count that comes
  // from the file, as read_riff does for the preset data.
  out.resize(static_cast<std::size_t>(count));
  std::uint64_t got = 0;
  while (got < count) {
    // One call may deliver fewer bytes than asked for, hence the loop; 0 means the end of the
    // file.
    ssize_t n = ::read(file.fd(), out.data() + got, static_cast<std::size_t>(count - got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return R::fail(kTruncated);
    got += static_cast<std::uint64_t>(n);
  }
  return out;
}

// Seeks to an absolute offset and leaves the position at the chunk's first data byte, where
// read_riff goes on to read the form or list type.
Result<ChunkHead> chunk_head(const File& file, std::uint64_t offset) {
  using R = Result<ChunkHead>;
  // off_t is signed: a larger offset would turn negative in the cast.
  if (offset > static_cast<std::uint64_t>(INT64_MAX) ||
      ::lseek(file.fd(), static_cast<off_t>(offset), SEEK_SET) < 0)
    return R::fail(sys_error(errno ? errno : EINVAL));
  auto bytes = read_n(file, 8);
  if (!bytes) return R::fail(bytes.error);
  return ChunkHead{u32(bytes->data()), u32(bytes->data() + 4)};
}

Result<std::vector<SubChunk>> subchunks(const File& file, std::uint64_t start, std::uint64_t end) {
  using R = Result<std::vector<SubChunk>>;
  std::vector<SubChunk> out;
  std::uint64_t pos = start;
  while (pos + 8 <= end) {
    auto head = chunk_head(file, pos);
    if (!head) return R::fail(head.error);
    std::uint64_t data = pos + 8;
    // The sum is taken in 64 bits, so a 32-bit size near its maximum cannot wrap past the check.
    if (data + head->size > end)
      return R::fail("sub-chunk '" + fourcc_text(head->id) + "' runs past its list (corrupt or truncated)");
    out.push_back({data, head->id, head->size});
    // RIFF pads odd-sized data to an even length: a chunk at 100 with size 5 has data at 108 and
    // its successor at 114.
    pos = data + head->size + (head->size & 1);
  }
  return out;
}

std::string name_at(std::span<const std::uint8_t> record, std::size_t offset, std::size_t length) {
  // Subtracting, rather than adding offset and length, keeps a huge length from wrapping past the
  // check.
  if (offset > record.size() || length > record.size() - offset) return {};
  std::string bytes;
  for (std::size_t i = 0; i < length; ++i) {
    std::uint8_t c = record[offset + i];
    if (c == 0) break;
    // Control characters become spaces, so those at the ends are trimmed below.
    bytes += static_cast<char>(c >= 0x01 && c <= 0x20 ? 0x20 : c);
  }
  // White space at the ends: the space, and the Latin-1 NEL and no-break space.
  auto white = [](char c) {
    auto u = static_cast<std::uint8_t>(c);
    return u == 0x20 || u == 0x85 || u == 0xA0;
  };
  std::size_t a = 0, b = bytes.size();
  while (a < b && white(bytes[a])) ++a;
  while (b > a && white(bytes[b - 1])) --b;
  return sftext::latin1(std::string_view(bytes).substr(a, b - a));
}

Result<Pdta> parse_pdta(std::span<const std::uint8_t> bytes) {
  using R = Result<Pdta>;
  std::map<std::uint32_t, std::span<const std::uint8_t>> table;
  std::size_t pos = 0;
  // pos never exceeds the size, so the subtraction cannot wrap; the break below keeps this true
  // when the last chunk lacks its pad byte.
  while (bytes.size() - pos >= 8) {
    std::uint32_t id = u32(bytes.data() + pos);
    std::uint32_t size = u32(bytes.data() + pos + 4);
    std::size_t data = pos + 8;
    if (size > bytes.size() - data) return R::fail("pdta sub-chunk '" + fourcc_text(id) + "' is truncated");
    // The spans are views into bytes, not copies. A repeated identifier replaces the earlier
    // chunk.
    table[id] = bytes.subspan(data, size);
    std::size_t step = std::size_t(size) + (size & 1);
    if (step > bytes.size() - data) break;
    pos = data + step;
  }

  // Looks up one chunk and returns an error sentence or nothing. An absent optional chunk gives an
  // empty span, which later yields no records.
  auto list = [&](const char (&name)[5], std::size_t rec, bool required,
                  std::span<const std::uint8_t>& out) -> std::optional<std::string> {
    auto it = table.find(fourcc(name));
    if (it == table.end()) {
      if (required) return "the SoundFont has no '" + std::string(name) + "' chunk";
      out = {};
      return std::nullopt;
    }
    out = it->second;
    if (out.size() % rec != 0) {
      std::cerr << "sf2: '" << name << "' is not a whole number of records, ignoring the rest\n";
      // 80 bytes of 38-byte records keep the first 76.
      out = out.first(out.size() - out.size() % rec);
    }
    return std::nullopt;
  };

  std::span<const std::uint8_t> phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr;
  if (auto e = list("phdr", 38, true, phdr)) return R::fail(*e);
  if (auto e = list("pbag", 4, true, pbag)) return R::fail(*e);
  if (auto e = list("pmod", 10, false, pmod)) return R::fail(*e);
  if (auto e = list("pgen", 4, true, pgen)) return R::fail(*e);
  if (auto e = list("inst", 22, true, inst)) return R::fail(*e);
  if (auto e = list("ibag", 4, true, ibag)) return R::fail(*e);
  if (auto e = list("imod", 10, false, imod)) return R::fail(*e);
  if (auto e = list("igen", 4, true, igen)) return R::fail(*e);
  if (auto e = list("shdr", 46, true, shdr)) return R::fail(*e);

  Pdta p;
  for (std::size_t i = 0; i + 38 <= phdr.size(); i += 38) {
    auto r = phdr.subspan(i, 38);
    p.presets.push_back({name_at(r, 0, 20), u16(&r[20]), u16(&r[22]), u16(&r[24])});
  }
  // The format ends the list with a terminal record that only closes the last preset's bag range,
  // so one real preset takes two records.
  if (p.presets.size() < 2) return R::fail("the SoundFont has no presets");
  auto bags = [](std::span<const std::uint8_t> s, std::vector<Bag>& out) {
    for (std::size_t i = 0; i + 4 <= s.size(); i += 4) out.push_back({u16(&s[i]), u16(&s[i + 2])});
  };
  auto gens = [](std::span<const std::uint8_t> s, std::vector<Gen>& out) {
    for (std::size_t i = 0; i + 4 <= s.size(); i += 4) out.push_back({u16(&s[i]), s16(&s[i + 2])});
  };
  auto mods = [](std::span<const std::uint8_t> s, std::vector<Mod>& out) {
    for (std::size_t i = 0; i + 10 <= s.size(); i += 10)
      out.push_back({u16(&s[i]), u16(&s[i + 2]), s16(&s[i + 4]), u16(&s[i + 6]), u16(&s[i + 8])});
  };
  bags(pbag, p.pbags);
  mods(pmod, p.pmods);
  gens(pgen, p.pgens);
  for (std::size_t i = 0; i + 22 <= inst.size(); i += 22) {
    auto r = inst.subspan(i, 22);
    p.insts.push_back({name_at(r, 0, 20), u16(&r[20])});
  }
  bags(ibag, p.ibags);
  mods(imod, p.imods);
  gens(igen, p.igens);
  for (std::size_t i = 0; i + 46 <= shdr.size(); i += 46) {
    auto r = shdr.subspan(i, 46);
    // Bytes 42 and 43, the format's link to a stereo partner, are not kept.
    Shdr s;
    s.name = name_at(r, 0, 20);
    s.start = u32(&r[20]);
    s.end = u32(&r[24]);
    s.loop_start = u32(&r[28]);
    s.loop_end = u32(&r[32]);
    s.rate = u32(&r[36]);
    s.key = r[40];
    s.correction = static_cast<std::int8_t>(r[41]);
    s.type = u16(&r[44]);
    p.samples.push_back(std::move(s));
  }
  return p;
}

Result<Sf2> read_riff(const File& file, std::uint64_t size) {
  using R = Result<Sf2>;
  if (size < 12) return R::fail("not a SoundFont (file too short)");
  auto head = chunk_head(file, 0);
  if (!head) return R::fail(head.error);
  auto form = read_n(file, 4);
  if (!form) return R::fail(form.error);
  if (head->id != fourcc("RIFF") || u32(form->data()) != fourcc("sfbk")) return R::fail("not a SoundFont 2 file");

  Sf2 out;
  bool found = false;
  // The RIFF size leaves out its own 8-byte header; a size beyond the file is cut to the file.
  std::uint64_t end = std::min<std::uint64_t>(std::uint64_t(head->size) + 8, size);
  if (end >= 20) {
    std::uint64_t pos = 12;
    while (pos + 8 <= end) {
      auto ch = chunk_head(file, pos);
      if (!ch) return R::fail(ch.error);
      std::uint64_t cend = pos + 8 + ch->size;
      if (cend > size) return R::fail("chunk '" + fourcc_text(ch->id) + "' runs past the end of the file (truncated)");
      // At least 4 bytes hold the list type, and size - 4 below cannot wrap.
      if (ch->id == fourcc("LIST") && ch->size >= 4) {
        auto type = read_n(file, 4);
        if (!type) return R::fail(type.error);
        std::uint32_t t = u32(type->data());
        if (t == fourcc("INFO")) {
          // Nothing from INFO is kept, but a damaged list still fails the read.
          auto subs = subchunks(file, pos + 12, cend);
          if (!subs) return R::fail(subs.error);
        } else if (t == fourcc("sdta")) {
          auto subs = subchunks(file, pos + 12, cend);
          if (!subs) return R::fail(subs.error);
          // Only the position and length are noted; with several such chunks the last counts.
          for (const auto& s : *subs)
            if (s.id == fourcc("smpl")) out.smpl = std::make_pair(s.offset, std::uint64_t(s.size));
        } else if (t == fourcc("pdta")) {
          if (ch->size > kMaxPdta) return R::fail("the preset data is implausibly large");
          // The type's 4 bytes are already consumed, so the rest of the chunk follows directly.
          auto bytes = read_n(file, ch->size - 4);
          if (!bytes) return R::fail(bytes.error);
          auto pdta = parse_pdta(*bytes);
          if (!pdta) return R::fail(pdta.error);
          out.pdta = std::move(*pdta);
          found = true;
        }
      }
      pos = cend + (ch->size & 1);
    }
  }
  if (!found) return R::fail("the SoundFont has no preset data (pdta), or is truncated");
  return out;
}

// Zones for the bags from first_bag up to, not including, end_bag. terminal is the generator that
// names a zone's target: an instrument in preset zones, a sample in instrument zones.
Zones zones(const std::vector<Bag>& bags, const std::vector<Gen>& gens, const std::vector<Mod>& mods,
            std::size_t first_bag, std::size_t end_bag, std::uint16_t terminal) {
  Zones out;
  if (bags.empty()) return out;
  // A bag's lists end where the next bag's begin, so the last bag serves only as a bound. With gen
  // values 0, 4 and 9, the zones take generators 0 to 3 and 4 to 8.
  end_bag = std::min(end_bag, bags.size() - 1);
  if (first_bag >= end_bag) return out;
  for (std::size_t b = first_bag; b < end_bag; ++b) {
    Zone z;
    std::size_t g0 = bags[b].gen, g1 = std::min<std::size_t>(bags[b + 1].gen, gens.size());
    std::size_t m0 = bags[b].mod, m1 = std::min<std::size_t>(bags[b + 1].mod, mods.size());
    for (std::size_t m = m0; m < m1; ++m) z.mods.push_back(mods[m]);
    for (std::size_t g = g0; g < g1; ++g) {
      const Gen& gen = gens[g];
      auto amount = static_cast<std::uint16_t>(gen.amount);
      // The terminal generator closes the zone; any after it are ignored.
      if (gen.op == terminal) {
        z.link = amount;
        break;
      }
      if (gen.op == kGenKeyRange) {
        // The low byte is the lower bound: 0x7F3C means keys 60 to 127.
        z.key_lo = amount & 0xFF;
        z.key_hi = amount >> 8;
        z.key_set = true;
      } else if (gen.op == kGenVelRange) {
        z.vel_lo = amount & 0xFF;
        z.vel_hi = amount >> 8;
        z.vel_set = true;
      } else if (gen.op < kGenCount) {
        // The bound on op keeps the index inside the arrays; a repeated generator overwrites the
        // earlier amount.
        z.gen[gen.op] = gen.amount;
        z.gen_set[gen.op] = true;
      }
    }
    // link is an optional, so index 0 counts as a link. Without one, the first zone becomes the
    // global zone and a later one is dropped.
    if (z.link) out.zones.push_back(std::move(z));
    else if (b == first_bag) out.global = std::move(z);
  }
  return out;
}

}  // namespace sf2
