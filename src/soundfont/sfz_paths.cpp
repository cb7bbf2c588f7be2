/*
 * Handles the text and path work behind reading an instrument: trimming Unicode white space,
 * lower-casing, and finding files whose names may differ in case from what is on disk. Path lookup
 * walks a name one component at a time, and lists a folder only after the containment test has
 * placed it within one of the caller's folders. Folder listings and containment answers are
 * remembered in the DirCache, so changes on disk are not noticed once a folder has been looked at.
 */
#include <clocale>
#include <cstdint>
#include <system_error>
#include <wctype.h>

#include "soundfont/sfz.hpp"
#include "soundfont/text.hpp"

namespace sfz {

// Most keys are reported once, whatever the message says. For define, sample and include the
// message is part of the test, so two different missing includes both get through and a repeat of
// either does not.
void Warn::add(const std::string& key, const std::string& message) {
  std::string dedup = (key == "define" || key == "sample" || key == "include") ? key + ":" + message : key;
  if (seen.insert(dedup).second) list.push_back(message);
}

// Returns the byte length of the white space character at i, or 0 if there is none. Reads past the
// end give 0, so a sequence cut short matches nothing.
std::size_t space_at(std::string_view s, std::size_t i) {
  auto b = [&](std::size_t k) { return k < s.size() ? static_cast<std::uint8_t>(s[k]) : 0; };
  std::uint8_t c = b(i);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (c == 0xC2 && (b(i + 1) == 0x85 || b(i + 1) == 0xA0)) return 2;
  if (c == 0xE1 && b(i + 1) == 0x9A && b(i + 2) == 0x80) return 3;  // U+1680
  if (c == 0xE2 && b(i + 1) == 0x80) {
    std::uint8_t d = b(i + 2);
    // Covers U+2000 to U+200A, U+2028, U+2029 and U+202F.
    if ((d >= 0x80 && d <= 0x8A) || d == 0xA8 || d == 0xA9 || d == 0xAF) return 3;
  }
  if (c == 0xE2 && b(i + 1) == 0x81 && b(i + 2) == 0x9F) return 3;  // U+205F
  if (c == 0xE3 && b(i + 1) == 0x80 && b(i + 2) == 0x80) return 3;  // U+3000
  return 0;
}

std::string_view trim(std::string_view s) {
  std::size_t a = 0;
  while (a < s.size()) {
    std::size_t n = space_at(s, a);
    if (n == 0) break;
    a += n;
  }
  s.remove_prefix(a);
  // From the end: step back over characters and check each is a space.
  for (;;) {
    std::size_t e = s.size();
    if (e == 0) break;
    std::size_t st = e - 1;
    while (st > 0 && (static_cast<std::uint8_t>(s[st]) & 0xC0) == 0x80 && e - st < 4) --st;
    // The space must fill the whole stretch stepped over. A blank followed by a stray byte 0x80
    // measures 2 against a space length of 1, so trimming stops there.
    if (space_at(s, st) == e - st) s.remove_suffix(e - st);
    else break;
  }
  return s;
}

namespace {

// Unicode lower-casing comes from the C library's UTF-8 character tables,
// which hold every script; the program's own locale is left alone.
locale_t utf8_ctype() {
  // Opened once and kept for the life of the process. It is null when neither name can be opened,
  // and lower then leaves non-ASCII letters as they are.
  static const locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (!l) l = newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(nullptr));
    return l;
  }();
  return loc;
}

// The code point of a well-formed UTF-8 sequence at `i`, with its length;
// a length of 0 for anything else.
std::size_t decode_at(std::string_view s, std::size_t i, char32_t& cp) {
  auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  std::uint8_t c = b(i);
  std::size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // The least code point each length may carry, which rejects overlong forms: C0 AF decodes to
  // 0x2F, below the 0x80 needed for two bytes.
  static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

// Malformed bytes are copied through one at a time, so any input gives a result. The byte length
// may change, so offsets into the input don't carry over to the output.
std::string lower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  locale_t loc = utf8_ctype();
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<std::uint8_t>(s[i]);
    if (c < 0x80) {
      out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
      ++i;
      continue;
    }
    char32_t cp = 0;
    std::size_t n = decode_at(s, i, cp);
    if (n == 0) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    char32_t lo = cp;
    if (loc) lo = static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), loc));
    sftext::append_code_point(out, lo);
    i += n;
  }
  return out;
}

// A bare file name gives an empty path, which listing and inside both read as the current folder.
fs::path directory_of(const fs::path& path) {
  if (!path.has_filename() && path.empty()) return ".";
  auto parent = path.parent_path();
  if (path.has_filename()) return parent;
  return ".";
}

const std::optional<std::vector<std::string>>& DirCache::listing(const fs::path& dir) {
  auto it = listings_.find(dir);
  if (it != listings_.end()) return it->second;
  std::optional<std::vector<std::string>> names;
  std::error_code ec;
  fs::directory_iterator d(dir.empty() ? fs::path(".") : dir, ec);
  if (!ec) {
    names.emplace();
    for (; d != fs::directory_iterator(); d.increment(ec)) {
      if (ec) break;
      names->push_back(sftext::utf8_lossy(d->path().filename().string()));
    }
  }
  // A folder that can't be opened is stored as an empty optional, so it is not tried again.
  return listings_.emplace(dir, std::move(names)).first->second;
}

bool DirCache::may_list(const fs::path& dir, const std::vector<fs::path>& within) {
  for (const fs::path& f : within) {
    auto [it, fresh] = inside_.try_emplace({f, dir}, false);
    if (fresh) it->second = inside(f, dir);
    if (it->second) return true;
  }
  return false;
}

// An exact spelling wins over one that differs only in case. The result's found flag stays true
// for components in a folder that may not be listed, so it doesn't prove the file is there;
// callers test containment too.
DirCache::Found DirCache::resolve(const fs::path& base, std::string_view name, const std::vector<fs::path>& within) {
  std::string n(trim(name));
  for (char& c : n)
    if (c == '\\') c = '/';
  Found r;
  r.path = !n.empty() && n[0] == '/' ? fs::path("/") : base;
  r.found = true;
  std::size_t pos = 0;
  while (pos <= n.size()) {
    std::size_t slash = n.find('/', pos);
    if (slash == std::string::npos) slash = n.size();
    std::string comp = n.substr(pos, slash - pos);
    pos = slash + 1;
    if (comp.empty() || comp == ".") continue;
    if (comp == "..") {
      // A path ending in a slash has no file name, and its first parent_path only drops the slash:
      // "a/b/" gives "a/b", then "a".
      r.path = r.path.has_filename() ? r.path.parent_path() : r.path.parent_path().parent_path();
      continue;
    }
    // Past a name that is not there, or in a folder outside the ones the
    // caller may read, the rest is taken as written: such a folder is
    // never listed.
    if (!r.found || !may_list(r.path, within)) {
      r.path /= comp;
      continue;
    }
    const auto& names = listing(r.path);
    const std::string* pick = nullptr;
    if (names) {
      for (const auto& e : *names)
        if (e == comp) {
          pick = &e;
          break;
        }
      if (!pick) {
        std::string want = lower(comp);
        for (const auto& e : *names)
          if (lower(e) == want) {
            pick = &e;
            break;
          }
      }
    }
    if (pick) {
      r.path /= *pick;
    } else {
      // The name may still exist when the folder couldn't be listed, so the disk is asked
      // directly.
      r.path /= comp;
      std::error_code ec;
      r.found = fs::exists(r.path, ec);
    }
  }
  return r;
}

bool inside(const fs::path& folder, const fs::path& path) {
  auto within = [](const fs::path& f, const fs::path& p) {
    // Compares whole components, not characters: from "/lib", "/lib/a" gives "a" and is inside,
    // while "/library" gives "../library" and is not. The folder itself gives "." and counts as
    // inside.
    auto rel = p.lexically_relative(f);
    if (rel.empty()) return false;
    auto first = *rel.begin();
    return first != ".." && !rel.is_absolute();
  };
  std::error_code ec;
  fs::path f = fs::absolute(folder.empty() ? fs::path(".") : folder, ec).lexically_normal();
  fs::path p = fs::absolute(path.empty() ? fs::path(".") : path, ec).lexically_normal();
  if (!within(f, p)) return false;
  // Links may lead out of the folder: judge the real place as well.
  fs::path rf = fs::weakly_canonical(f, ec);
  if (ec) return true;
  fs::path rp = fs::weakly_canonical(p, ec);
  if (ec) return true;
  return within(rf, rp);
}

}  // namespace sfz
