/*
 * Turns the tokens of an SFZ instrument into a flat list of region specs. Machine::run() walks the
 * tokens once and collects opcodes per header level. When the next header or the end closes a
 * region, build() applies the levels from widest to narrowest to a fresh Builder, so a narrower
 * level overrides a wider one. Envelope modulation, pedal triggers and the sample path need
 * several opcodes at once and are settled after that. parse_specs() starts from a path;
 * sample_files() and to_region() later join the specs with the loop and root key found in the
 * sample files.
 */
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>

#include "soundfont/sfz.hpp"

namespace sfz {

namespace {

enum class Section { control, global, master, group, region, other };

using Ops = std::vector<std::pair<std::string, std::string>>;

// space_at() serves as the byte length of the space at a position, zero for none, so a space of
// several bytes is stepped over whole. A blank value gives an empty view, which the number parsers
// reject.
std::string_view first_word(std::string_view v) {
  std::size_t a = 0;
  while (a < v.size() && space_at(v, a)) a += space_at(v, a);
  std::size_t e = a;
  while (e < v.size() && space_at(v, e) == 0) ++e;
  return v.substr(a, e - a);
}

std::string ascii_lower(std::string_view s) {
  std::string o(s);
  for (char& c : o) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return o;
}

// from_chars accepts no leading plus, so one is stripped here, and "+-5" and "++5" are refused.
// The whole word must be used up: "12x" and numbers beyond 64 bits give nullopt rather than a
// partial or clamped value.
std::optional<std::int64_t> parse_int(std::string_view w) {
  if (w.starts_with('+')) {
    w.remove_prefix(1);
    if (w.starts_with('-')) return std::nullopt;
  }
  if (w.empty() || w[0] == '+') return std::nullopt;
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
  if (ec != std::errc() || p != w.data() + w.size()) return std::nullopt;
  return v;
}

std::optional<float> parse_float(std::string_view w) {
  if (w.starts_with('+')) {
    w.remove_prefix(1);
    if (w.starts_with('-')) return std::nullopt;
  }
  if (w.empty()) return std::nullopt;
  // from_chars would also read "inf" and "nan"; this filter keeps such words out, so callers get
  // finite numbers.
  for (char c : w)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return std::nullopt;
  float v = 0;
  auto [p, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
  if (ec != std::errc() || p != w.data() + w.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

template <class T>
T clamp_trunc(float v, T lo, T hi) {
  // The comparisons are negated so that a NaN lands on lo, and both come before the cast because
  // casting an out-of-range float to an integer is undefined. With bounds 0 and 127, 63.9 gives 63
  // and 200 gives 127. UINT32_MAX rounds up to 4294967296 as a float, but a value strictly below
  // that still fits.
  if (!(v > float(lo))) return lo;
  if (!(v < float(hi))) return hi;
  return static_cast<T>(std::trunc(v));
}

std::uint8_t vel(float v) { return clamp_trunc<std::uint8_t>(v, 0, 127); }

// The ceiling of 2^62 leaves room for the + 1 that end and loop_end add afterwards.
std::uint64_t frames(float v) { return clamp_trunc<std::uint64_t>(v, 0, std::uint64_t(1) << 62); }

// State set under <control>. A further <control> header does not reset it, so settings add up
// through the file, and build() reads them as they stand when a region closes.
struct Control {
  std::string default_path;
  std::array<float, 128> cc{};
  std::int64_t note_offset = 0;
  std::int64_t octave_offset = 0;
  Ops ops;
  // note_offset=-1 with octave_offset=1 shifts keys by 11. Both are kept within 32 bits by
  // control(), so the sum cannot overflow.
  std::int64_t key_offset() const { return note_offset + 12 * octave_offset; }
};

// One envelope modulation as read. stage indexes kStages, cc is 0 to 127 or 133, and amount is in
// the unit of the stage's own opcode, so percent for sustain.
struct Mod {
  int stage;
  int cc;
  float amount;
};

// The order must match the stage array in build(), which is indexed by the position found here.
const char* const kStages[] = {"delay", "attack", "hold", "decay", "sustain", "release"};

// A region in the making: the spec, plus values whose meaning is known only after the last level
// has been applied.
struct Builder {
  Spec s;
  float amp_veltrack = 100;
  std::vector<std::pair<std::int64_t, std::pair<float, float>>> curve;  // (N as written, (vel, value))
  // Once a level sets one of these two flags, no later level clears it; build() decides what they
  // do to the region.
  bool end_disabled = false;
  bool keys_disabled = false;
  bool lowpass = true;
  std::optional<float> locc64, hicc64, on_locc64, on_hicc64;
  std::optional<std::string> sample;
  std::vector<Mod> mods;
};

// Reduces a velocity curve to one number by least squares: it finds the k for which 1 - k * (1 -
// (v/127)^2) comes closest to the curve over velocities 1 to 127. A curve that is 1 from velocity
// 1 upward gives 0, the square curve gives 1, and a straight line from (0, 0) to (127, 1) gives
// about 0.78.
float curve_factor(std::vector<std::pair<float, float>> pts) {
  bool has0 = false, has127 = false;
  for (auto& p : pts) {
    has0 |= p.first == 0;
    has127 |= p.first == 127;
  }
  // Missing end points are filled in so that every velocity from 1 to 127 falls between two
  // points.
  if (!has0) pts.push_back({0, 0});
  if (!has127) pts.push_back({127, 1});
  // Clamped numbers can put two points on one velocity. The stable sort keeps them in the order
  // given, and since the first matching segment is used, the earlier point decides the value at
  // that velocity.
  std::stable_sort(pts.begin(), pts.end(), [](auto& a, auto& b) { return a.first < b.first; });
  double sxy = 0, sxx = 0;
  for (int v = 1; v <= 127; ++v) {
    float y = pts.back().second;
    for (std::size_t i = 0; i + 1 < pts.size(); ++i)
      if (pts[i].first <= float(v) && float(v) <= pts[i + 1].first) {
        auto [p, yp] = pts[i];
        auto [q, yq] = pts[i + 1];
        y = yp + (float(v) - p) * (yq - yp) / std::max(q - p, 0.000001f);
        break;
      }
    double x = 1.0 - (v / 127.0) * (v / 127.0);
    sxy += x * (1.0 - y);
    sxx += x * x;
  }
  double k = sxx > 0 ? sxy / sxx : 0;
  return static_cast<float>(std::clamp(k, 0.0, 1.0));
}

}  // namespace

std::optional<float> num(const std::string& name, std::string_view value, Warn& warn) {
  auto v = parse_float(first_word(value));
  if (!v) warn.add("bad:" + name, "bad value for " + name + ": " + std::string(value));
  return v;
}

// Tries a whole number, then a decimal rounded to the nearest key, then a note name. "e4" gets
// through the character filter of parse_float() but has no digits before its exponent, so it still
// reaches the note names. The result may be negative or above 127; note() does the clamping.
std::optional<std::int32_t> key_num(std::string_view word, const std::string& name, std::string_view value,
                                    Warn& warn) {
  std::string_view w = trim(word);
  auto bad = [&]() -> std::optional<std::int32_t> {
    warn.add("bad:" + name, "bad key for " + name + ": " + std::string(value));
    return std::nullopt;
  };
  if (auto i = parse_int(w)) {
    if (*i >= INT32_MIN && *i <= INT32_MAX) return static_cast<std::int32_t>(*i);
  }
  if (auto f = parse_float(w)) {
    double r = std::round(double(*f));
    if (r >= INT32_MIN && r <= INT32_MAX) return static_cast<std::int32_t>(r);
    return bad();
  }
  if (w.empty()) return bad();
  // Indexed by letter from a, while octaves start at c, hence a = 9 and b = 11 above the c of the
  // same octave.
  static const int semis[] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
  // Setting this bit turns an ASCII capital into its small letter.
  char l = static_cast<char>(w[0] | 0x20);
  if (l < 'a' || l > 'g') return bad();
  std::int64_t note = semis[l - 'a'];
  // The letter is consumed before accidentals are read, so "b4" is 71 and "bb4" is 70. The last
  // two cases in the loop are the three-byte UTF-8 sharp and flat signs.
  std::size_t i = 1;
  for (;;) {
    if (i < w.size() && w[i] == '#') { ++note; ++i; }
    else if (i < w.size() && w[i] == 'b') { --note; ++i; }
    else if (w.substr(i).starts_with("\xE2\x99\xAF")) { ++note; i += 3; }
    else if (w.substr(i).starts_with("\xE2\x99\xAD")) { --note; i += 3; }
    else break;
    if (note < -1000 || note > 1000) return bad();
  }
  // The octave is required: a bare "c" leaves an empty rest, which parse_int() refuses. The limits
  // keep the multiplication by 12 small.
  auto oct = parse_int(w.substr(i));
  if (!oct || *oct < -100000000 || *oct > 100000000) return bad();
  // c4 gives 0 + 48 + 12 = 60 and c-1 gives 0.
  std::int64_t n = note + 12 * *oct + 12;
  if (n < INT32_MIN || n > INT32_MAX) return bad();
  return static_cast<std::int32_t>(n);
}

namespace {

// Up to nine digits are accepted, leading zeros included, which always fit an int. Number 133
// passes just for envelope modulation, where build() treats it apart; elsewhere the result can
// index the 128 controllers directly.
std::optional<int> cc_number(std::string_view digits, bool allow_133) {
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  int n = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (n < 128 || (allow_133 && n == 133)) return n;
  return std::nullopt;
}

}  // namespace

// Gives the controller and its value on a 0 to 1 scale: set_cc7=100 becomes 7 and about 0.787,
// while set_hdcc values are taken as already on that scale. An empty result covers both other
// opcodes and unreadable ones, and control() then lets silent() drop the latter without a warning.
std::optional<std::pair<int, float>> set_cc(std::string_view name, std::string_view value) {
  auto v = parse_float(first_word(value));
  if (!v) return std::nullopt;
  if (name.starts_with("set_hdcc")) {
    if (auto n = cc_number(name.substr(8), false)) return std::make_pair(*n, std::clamp(*v, 0.f, 1.f));
    return std::nullopt;
  }
  if (name.starts_with("set_cc")) {
    if (auto n = cc_number(name.substr(6), false)) return std::make_pair(*n, std::clamp(*v / 127.f, 0.f, 1.f));
  }
  return std::nullopt;
}

// Splits a name into stage index and controller: "ampeg_attack_oncc20" gives 1 and 20,
// "ampeg_releasecc72" gives 5 and 72. No stage name is a prefix of another, so at most one can
// match.
std::optional<std::pair<int, int>> env_oncc(std::string_view name) {
  if (!name.starts_with("ampeg_")) return std::nullopt;
  name.remove_prefix(6);
  for (int st = 0; st < 6; ++st) {
    std::string_view w = kStages[st];
    if (!name.starts_with(w)) continue;
    std::string_view rest = name.substr(w.size());
    for (std::string_view sep : {"_oncc", "cc"})
      if (rest.starts_with(sep))
        if (auto n = cc_number(rest.substr(sep.size()), true)) return std::make_pair(st, *n);
  }
  return std::nullopt;
}

// Names that are passed over without a warning. Both callers ask after trying the opcodes they
// handle, so a name listed here can still have an effect in <control>.
bool silent(std::string_view n) {
  if (n == "hint_" || n == "image") return true;
  if (n.size() >= 6 && n.ends_with("_label")) return true;
  if (n.size() >= 8 && n.starts_with("label_cc")) return true;
  if (n.size() >= 5 && n.starts_with("hint_")) return true;
  if (n.size() >= 6 && n.starts_with("set_cc")) return true;
  if (n.size() >= 8 && n.starts_with("set_hdcc")) return true;
  if (n.size() >= 10 && n.starts_with("set_realcc")) return true;
  return n == "note_offset" || n == "default_path" || n == "octave_offset";
}

// Replaces trailing digits with N, so "cutoff_oncc74" and "cutoff_oncc1" share one warning key and
// text. Digits inside a name stay: "eq1_freq" is unchanged.
std::string opcode_family(std::string_view name) {
  std::size_t e = name.size();
  while (e > 0 && name[e - 1] >= '0' && name[e - 1] <= '9') --e;
  std::string f(name.substr(0, e));
  if (e < name.size()) f += 'N';
  return f;
}

namespace {

// Holds the open opcode levels while the tokens are walked. Opcodes are stored as text and not
// interpreted until a region closes, since a level applies to all the regions below it.
struct Machine {
  Parsed& p;
  Control ctl;
  Ops global, master, group, region;
  // Opcodes that come before the first header count as global.
  Section section = Section::global;
  std::vector<Spec> out;
  std::map<fs::path, bool> inside_library;  // per resolved sample path
  // These answers stay valid because granted is set at most once, by the first default_path.
  std::map<fs::path, bool> inside_granted;  // the same for the granted sample folder
  // The recorded sample folder the first default_path names, as written
  // (absolute, "." and ".." folded); none when it names no recorded one.
  std::optional<fs::path> granted;
  bool default_path_seen = false;

  explicit Machine(Parsed& parsed) : p(parsed) {
    // These three controllers start above zero, so modulation tied to them counts even if the file
    // never sets them; the others start at 0.
    ctl.cc[7] = 100.f / 127.f;
    ctl.cc[10] = 0.5f;
    ctl.cc[11] = 1.0f;
    for (const auto& [n, v] : p.bank)
      if (n == "$sample_dir") {
        // Trailing slashes are folded into one, as build() joins path and sample by plain
        // concatenation. This start value does not count as the first default_path, so an opcode
        // can still earn the grant.
        std::string d = v;
        while (!d.empty() && d.back() == '/') d.pop_back();
        ctl.default_path = d + "/";
        break;
      }
  }

  // Grants the folder the instrument's first default path names when it is,
  // links resolved, one of the recorded sample folders. Samples are then
  // judged against the folder as written (and, by inside(), its real place),
  // so neither ".." nor a link inside it leads further.
  void grant(const std::string& dir) {
    if (p.sample_folders.empty() || dir.empty()) return;
    // Without the trailing "/" that a folder name may carry.
    auto trimmed = [](fs::path x) { return x.has_filename() || !x.has_relative_path() ? x : x.parent_path(); };
    std::error_code ec;
    const fs::path named = trimmed(fs::absolute(p.dir / fs::path(dir), ec).lexically_normal());
    if (ec) return;
    const fs::path real = trimmed(fs::weakly_canonical(named, ec).lexically_normal());
    if (ec || !real.has_relative_path()) return;  // never the whole file system
    for (const fs::path& f : p.sample_folders) {
      const fs::path recorded = trimmed(fs::weakly_canonical(f, ec).lexically_normal());
      // A recorded folder that cannot be resolved is skipped, and the rest are still compared.
      if (ec) continue;
      if (recorded == real) {
        granted = named;
        return;
      }
    }
  }

  // Handles an opcode under <control>. The kept ones are saved as the widest level, which build()
  // applies before global, so any other level can override them.
  void control(const std::string& name, const std::string& value) {
    static const char* const kept[] = {"lorand", "hirand", "sw_last", "sw_lokey", "sw_hikey", "sw_default"};
    for (const char* k : kept)
      if (name == k) {
        ctl.ops.emplace_back(name, value);
        return;
      }
    if (name == "note_offset" || name == "octave_offset") {
      auto v = parse_int(first_word(value));
      // A value that is unreadable or out of range sets the offset to 0 rather than leaving the
      // previous one.
      std::int64_t n = v && *v >= INT32_MIN && *v <= INT32_MAX ? *v : 0;
      (name == "note_offset" ? ctl.note_offset : ctl.octave_offset) = n;
      return;
    }
    if (name == "default_path") {
      std::string d = value;
      std::replace(d.begin(), d.end(), '\\', '/');
      if (!d.empty() && d.back() != '/') d += '/';
      ctl.default_path = d;
      // Later default paths still change the prefix, but are not offered for a grant, even if the
      // first one failed.
      if (!default_path_seen) grant(d);
      default_path_seen = true;
      return;
    }
    if (auto cc = set_cc(name, value)) {
      ctl.cc[std::size_t(cc->first)] = cc->second;
      return;
    }
    if (silent(name)) return;
    auto fam = opcode_family(name);
    p.warn.add("ctl:" + fam, "<control> opcode not supported, ignored: " + fam);
  }

  // Converts a key value and adds the <control> offsets. negative reports the number as written,
  // before the offset: -1 with octave_offset=1 returns 11 and still sets it, so that -1 keeps its
  // meaning of "none".
  std::optional<std::uint8_t> note(const std::string& name, const std::string& value, bool& negative) {
    negative = false;
    auto n = key_num(first_word(value), name, value, p.warn);
    if (!n) return std::nullopt;
    if (*n < 0) negative = true;
    std::int64_t k = std::int64_t(*n) + ctl.key_offset();
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(k, 0, 127));
  }

  // Applies one opcode to the region being built. It runs from the widest level to the narrowest
  // and in file order within a level, so the last readable value normally wins, and for most
  // opcodes an unreadable one leaves the earlier value in place.
  void apply(Builder& b, const std::string& name, const std::string& value) {
    Spec& s = b.s;
    Warn& w = p.warn;
    std::string word = ascii_lower(first_word(value));
    bool neg = false;
    auto f = [&]() { return num(name, value, w); };
    if (name == "key" || name == "lokey" || name == "hikey") {
      auto n = note(name, value, neg);
      if (!n) return;
      if (neg) {
        b.keys_disabled = true;
        return;
      }
      if (name == "key") {
        // key also moves the key centre, so it overrides a pitch_keycenter read earlier, and a
        // pitch_keycenter read later overrides it.
        s.lokey = s.hikey = s.keycenter = *n;
        s.keycenter_from_sample = false;
      } else {
        (name == "lokey" ? s.lokey : s.hikey) = *n;
      }
    } else if (name == "lovel" || name == "hivel" || name == "xfin_lovel" || name == "xfin_hivel" ||
               name == "xfout_lovel" || name == "xfout_hivel") {
      auto v = f();
      if (!v) return;
      std::uint8_t* field = name == "lovel" ? &s.lovel : name == "hivel" ? &s.hivel
                          : name == "xfin_lovel" ? &s.xfin_lovel : name == "xfin_hivel" ? &s.xfin_hivel
                          : name == "xfout_lovel" ? &s.xfout_lovel : &s.xfout_hivel;
      *field = vel(*v);
    } else if (name == "pitch_keycenter") {
      if (word == "sample") {
        s.keycenter_from_sample = true;
      } else if (auto n = note(name, value, neg)) {
        s.keycenter = *n;
        s.keycenter_from_sample = false;
      }
    } else if (name == "sw_lokey" || name == "sw_hikey") {
      if (auto n = note(name, value, neg)) (name == "sw_lokey" ? s.sw_lokey : s.sw_hikey) = *n;
    } else if (name == "sw_last" || name == "sw_default") {
      auto n = note(name, value, neg);
      if (!n) return;
      auto& field = name == "sw_last" ? s.sw_last : s.sw_default;
      // A negative key removes a switch inherited from a wider level.
      if (neg) field.reset();
      else field = *n;
    } else if (name == "pitch_keytrack") {
      if (auto v = f()) s.keytrack = *v;
    } else if (name == "tune" || name == "pitch") {
      // tune and pitch write the same field, so they replace rather than add to each other; volume
      // and gain do the same below.
      if (auto v = f()) s.tune = *v;
    } else if (name == "transpose") {
      if (auto v = f()) s.transpose = clamp_trunc<std::int32_t>(*v, INT32_MIN / 2, INT32_MAX / 2);
    } else if (name == "volume" || name == "gain") {
      if (auto v = f()) s.volume_db = *v;
    } else if (name == "pan") {
      if (auto v = f()) s.pan = std::clamp(*v / 100.f, -1.f, 1.f);
    } else if (name == "amp_veltrack") {
      if (auto v = f()) b.amp_veltrack = *v;
    } else if (name.starts_with("amp_velcurve_")) {
      auto n = parse_int(std::string_view(name).substr(13));
      auto v = parse_float(first_word(value));
      if (!n || !v || *n < INT32_MIN || *n > INT32_MAX) {
        w.add("bad:amp_velcurve", "bad " + name + "=" + value);
        return;
      }
      // A narrower level replaces the point with the same number. Numbers are compared as written,
      // so 127 and 200 remain two points although both sit at velocity 127.
      std::erase_if(b.curve, [&](const auto& c) { return c.first == *n; });
      b.curve.push_back({*n, {float(std::clamp<std::int64_t>(*n, 0, 127)), std::clamp(*v, 0.f, 1.f)}});
    } else if (name == "ampeg_delay" || name == "ampeg_attack" || name == "ampeg_hold" || name == "ampeg_decay" ||
               name == "ampeg_release") {
      auto v = f();
      if (!v) return;
      float* field = name == "ampeg_delay" ? &s.delay : name == "ampeg_attack" ? &s.attack
                   : name == "ampeg_hold" ? &s.hold : name == "ampeg_decay" ? &s.decay : &s.release;
      *field = std::max(*v, 0.f);
    } else if (name == "ampeg_sustain") {
      if (auto v = f()) s.sustain = std::clamp(*v / 100.f, 0.f, 1.f);
    } else if (name == "rt_decay") {
      if (auto v = f()) s.rt_decay = std::max(*v, 0.f);
    } else if (name == "sample") {
      b.sample = value;
    } else if (name == "offset") {
      if (auto v = f()) s.offset = frames(*v);
    } else if (name == "end") {
      auto v = f();
      if (!v) return;
      // The opcode names the last frame played, while the spec stores the one after it: end=999
      // becomes 1000. Zero or less drops the region in build().
      if (*v > 0) s.end = frames(*v) + 1;
      else b.end_disabled = true;
    } else if (name == "loop_start" || name == "loopstart") {
      if (auto v = f()) s.loop_start = frames(*v);
    } else if (name == "loop_end" || name == "loopend") {
      if (auto v = f()) s.loop_end = frames(*v) + 1;
    } else if (name == "loop_mode" || name == "loopmode") {
      static const char* const modes[] = {"no_loop", "one_shot", "loop_continuous", "loop_sustain"};
      for (std::uint8_t m = 0; m < 4; ++m)
        if (word == modes[m]) {
          s.loop_mode = m;
          return;
        }
      w.add("bad:loop_mode", "unknown loop_mode: " + value);
    } else if (name == "trigger") {
      if (word == "attack") s.trigger = 0;
      else if (word == "release" || word == "release_key") s.trigger = 1;
      else if (word == "first") s.trigger = 2;
      else if (word == "legato") s.trigger = 3;
      else w.add("bad:trigger", "unknown trigger: " + value);
    } else if (name == "group" || name == "polyphony_group") {
      if (auto v = f()) s.group = clamp_trunc<std::uint32_t>(*v, 0, UINT32_MAX);
    } else if (name == "off_by" || name == "offby") {
      if (auto v = f()) s.off_by = clamp_trunc<std::uint32_t>(*v, 0, UINT32_MAX);
    } else if (name == "lorand") {
      if (auto v = f()) s.lorand = std::clamp(*v, 0.f, 1.f);
    } else if (name == "hirand") {
      if (auto v = f()) s.hirand = std::clamp(*v, 0.f, 1.f);
    } else if (name == "seq_length") {
      if (auto v = f()) s.seq_length = clamp_trunc<std::uint8_t>(*v, 1, 255);
    } else if (name == "seq_position") {
      if (auto v = f()) s.seq_position = clamp_trunc<std::uint8_t>(*v, 1, 255);
    } else if (name == "cutoff") {
      if (auto v = f()) s.cutoff = std::max(*v, 0.f);
    } else if (name == "fil_type" || name == "filtype") {
      // Recorded rather than acted on, because a narrower level may switch back to a low-pass;
      // build() clears the cutoff after the last level.
      b.lowpass = word.starts_with("lpf");
      if (!b.lowpass)
        w.add("fil_type", "fil_type=" + word + " is not supported (low-pass only); the filter is left off");
    } else if (name == "resonance") {
      if (auto v = f()) s.resonance = std::max(*v, 0.f);
    } else if (name == "fil_veltrack") {
      if (auto v = f()) s.fil_veltrack = *v;
    } else if (name == "sw_label") {
      s.label = std::string(trim(value));
    } else if (name == "locc64" || name == "hicc64" || name == "on_locc64" || name == "on_hicc64") {
      auto& field = name == "locc64" ? b.locc64 : name == "hicc64" ? b.hicc64
                  : name == "on_locc64" ? b.on_locc64 : b.on_hicc64;
      field = f();
    } else if (silent(name)) {
    } else if (auto m = env_oncc(name)) {
      // Modulations pile up instead of replacing: the same opcode in a group and in its region is
      // added twice.
      if (auto v = f()) b.mods.push_back({m->first, m->second, *v});
    } else {
      auto fam = opcode_family(name);
      w.add("op:" + fam, "opcode not supported, ignored: " + fam);
    }
  }

  // Closes the open section. Called at every header and once at the end, it does nothing but clear
  // unless a region was open, and it leaves region empty on each way out.
  void build() {
    if (section != Section::region) {
      region.clear();
      return;
    }
    Builder b;
    for (const Ops* level : {&ctl.ops, &global, &master, &group, &region})
      for (const auto& [n, v] : *level) apply(b, n, v);
    region.clear();
    Spec& s = b.s;
    for (const auto& m : b.mods) {
      // Controller 133 is taken from the region's key centre, 60 giving about 0.47, which is why
      // the loop runs after all levels. The others use the <control> value: ampeg_attack_oncc7=2
      // adds about 1.57 when controller 7 was left alone.
      float factor = m.cc == 133 ? float(s.keycenter) / 127.f : ctl.cc[std::size_t(m.cc)];
      float add = m.amount * factor;
      // The sustain slot is null because its amount is a percentage and is handled apart; the test
      // for stage 4 keeps the null from being used.
      float* stage[] = {&s.delay, &s.attack, &s.hold, &s.decay, nullptr, &s.release};
      if (m.stage == 4) s.sustain = std::clamp(s.sustain + add / 100.f, 0.f, 1.f);
      else *stage[m.stage] = std::max(*stage[m.stage] + add, 0.f);
    }
    // The lower bound is looked at first. locc64=64 gives 2, and locc64=0 with hicc64=63 gives 1.
    if (b.locc64 && *b.locc64 >= 64) s.pedal = 2;
    else if (b.hicc64 && *b.hicc64 < 64) s.pedal = 1;
    else s.pedal = 0;
    bool pedal_trigger = b.on_locc64 || b.on_hicc64;
    if (pedal_trigger) {
      // An on_locc64 or on_hicc64 replaces whatever trigger was read. A range of 0 to 63 gives 5,
      // the pedal going up, and 64 to 127 gives 4.
      bool up = b.on_hicc64 && *b.on_hicc64 < 64 && !(b.on_locc64 && *b.on_locc64 >= 64);
      s.trigger = up ? 5 : 4;
    }
    // Disabled keys do not matter to a region that the pedal starts, so it survives them, but not
    // a disabled end.
    if (b.end_disabled || (b.keys_disabled && !pedal_trigger)) return;
    if (!b.sample) {
      p.warn.add("nosample", "region without sample= skipped");
      return;
    }
    std::string sample(trim(*b.sample));
    if (sample.starts_with('*')) {
      p.warn.add("generator", "generated sample " + sample + " is not supported; region skipped");
      return;
    }
    if (!b.lowpass) s.cutoff = 0;
    s.veltrack = std::clamp(b.amp_veltrack / 100.f, 0.f, 1.f);
    if (!b.curve.empty()) {
      std::vector<std::pair<float, float>> pts;
      for (const auto& c : b.curve) pts.push_back(c.second);
      // The curve scales the tracking: amp_veltrack=100 with a straight-line curve ends near 0.78.
      s.veltrack = std::clamp(s.veltrack * curve_factor(std::move(pts)), 0.f, 1.f);
    }
    // The prefix is the one in force when the region closes, not when its sample opcode was read.
    // Backslashes are turned around after joining, which covers both parts.
    std::string name = ctl.default_path + sample;
    std::replace(name.begin(), name.end(), '\\', '/');
    // Only the library and the granted folder are looked at.
    std::vector<fs::path> within{p.library};
    if (granted) within.push_back(*granted);
    // Many regions tend to share a sample, so the folder checks below are remembered by resolved
    // path.
    auto found = p.cache.resolve(p.dir, name, within);
    auto known = inside_library.find(found.path);
    if (known == inside_library.end())
      known = inside_library.emplace(found.path, inside(p.library, found.path)).first;
    if (!known->second && granted) {
      auto g = inside_granted.find(found.path);
      if (g == inside_granted.end()) g = inside_granted.emplace(found.path, inside(*granted, found.path)).first;
      // Both maps have the same type, so known can point into either, and the test below covers
      // both folders.
      known = g;
    }
    if (!known->second) {
      p.warn.add("sample", "sample path leaves the library folder, region skipped: " + sample);
      return;
    }
    // A missing file inside the allowed folders is reported but keeps its region, unlike a path
    // outside them.
    if (!found.found) p.warn.add("sample", "sample not found: " + found.path.string());
    s.sample = found.path;
    out.push_back(std::move(s));
  }

  // A header closes the previous region before any level is cleared. With the order reversed, a
  // <group> header would wipe the group opcodes that the region before it still needs.
  void run() {
    for (const auto& t : p.tokens) {
      if (t.header) {
        build();
        const std::string& h = t.name;
        // A region header clears no level. The wider headers clear their own level and the
        // narrower ones, so a new <master> also forgets the group.
        if (h == "region") section = Section::region;
        else if (h == "group") { group.clear(); section = Section::group; }
        else if (h == "master") { master.clear(); group.clear(); section = Section::master; }
        else if (h == "global") { global.clear(); master.clear(); group.clear(); section = Section::global; }
        else if (h == "control") section = Section::control;
        else {
          p.warn.add("hdr:" + h, "<" + h + "> is not supported; its opcodes are ignored");
          section = Section::other;
        }
        continue;
      }
      switch (section) {
        case Section::control: control(t.name, t.value); break;
        case Section::global: global.emplace_back(t.name, t.value); break;
        case Section::master: master.emplace_back(t.name, t.value); break;
        case Section::group: group.emplace_back(t.name, t.value); break;
        case Section::region: region.emplace_back(t.name, t.value); break;
        case Section::other: break;
      }
    }
    // The last region has no header after it to close it.
    build();
  }
};

}  // namespace

std::vector<Spec> build_specs(Parsed& parsed) {
  Machine m(parsed);
  m.run();
  return std::move(m.out);
}

sf2::Result<Specs> parse_specs(const fs::path& path, const std::optional<fs::path>& library,
                               const std::vector<fs::path>& sample_folders, const std::atomic<bool>* cancel) {
  auto parsed = read_tokens(path, library, cancel);
  if (!parsed) return sf2::Result<Specs>::fail(parsed.error);
  // Must be set before build_specs(), because Machine::grant() reads it. The warnings are copied
  // after that call since it adds its own.
  parsed->sample_folders = sample_folders;
  Specs out;
  out.specs = build_specs(*parsed);
  out.name = parsed->name;
  out.warnings = parsed->warn.list;
  return out;
}

// Lists each sample path once, in order of first use, and maps every spec to its index: samples a,
// b, a give files {a, b} and file_of {0, 1, 0}. On a repeat, emplace keeps the index already
// stored.
SampleFiles sample_files(const std::vector<Spec>& specs) {
  SampleFiles out;
  std::map<fs::path, std::size_t> seen;
  for (const auto& s : specs) {
    auto [it, fresh] = seen.emplace(s.sample, out.files.size());
    if (fresh) out.files.push_back(s.sample);
    out.file_of.push_back(it->second);
  }
  return out;
}

// Fills the gaps in a spec from its sample file. The work is done on a copy, while spec keeps
// telling which values the instrument set itself.
Region to_region(const Spec& spec, std::size_t sample, const FileInfo& file) {
  Region r{spec, sample};
  Spec& s = r.spec;
  // apply() writes modes 0 to 3, so a larger number means none was given, and the file's own loop
  // decides.
  if (s.loop_mode > 3) s.loop_mode = file.loop ? 2 : 0;
  if (s.loop_mode == 2 || s.loop_mode == 3) {
    // The instrument's value goes before the file's; with neither, the loop runs from frame 0 to
    // the end of the region.
    s.loop_start = spec.loop_start ? *spec.loop_start : file.loop ? file.loop->first : 0;
    s.loop_end = spec.loop_end ? *spec.loop_end : file.loop ? file.loop->second : s.end;
  } else {
    s.loop_start = spec.loop_start.value_or(0);
    s.loop_end = spec.loop_end.value_or(0);
  }
  if (s.keycenter_from_sample && file.root_key) s.keycenter = *file.root_key;
  // The key centre is final from here on, even if the file had no root key to offer.
  s.keycenter_from_sample = false;
  return r;
}

}  // namespace sfz
