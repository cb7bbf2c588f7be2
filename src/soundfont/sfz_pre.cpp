/*
 * Turns an instrument file into a list of header and opcode tokens. Defines from a nearby bank
 * file are loaded first; then the text is expanded line by line, with comments removed, #define
 * names replaced and #include files pulled in recursively, and the finished text is split into
 * tokens. One Pre object carries the defines, the output and the read counters through the whole
 * include tree, so a define made in an included file holds for the text that follows the include.
 * An include that fails becomes a warning, but a failure in the outermost file, or a cancel at any
 * depth, ends the read.
 */
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "soundfont/sfz.hpp"
#include "soundfont/text.hpp"

namespace sfz {

namespace {

bool word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// One instrument text (or bank file) is read whole up to this size; the
// text of an instrument with all its includes up to kExpandedCap.
constexpr std::uint64_t kTextCap = std::uint64_t{16} << 20;      // 16 MiB
constexpr std::size_t kExpandedCap = std::size_t{64} << 20;      // 64 MiB

// The whole file, or nothing with the reason in err.
std::optional<std::string> read_text(const fs::path& p, std::string& err) {
  std::string text;
  if (auto why = sftext::read_regular(p, kTextCap, "the file is too large for an instrument text (over 16 MiB)", text)) {
    err = *why;
    return std::nullopt;
  }
  return text;
}

// The value of attr="..." in the piece, when present.
std::optional<std::string> attribute(std::string_view piece, std::string_view attr) {
  std::string pat = std::string(attr) + "=\"";
  auto at = piece.find(pat);
  if (at == std::string_view::npos) return std::nullopt;
  auto start = at + pat.size();
  auto end = piece.find('"', start);
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(piece.substr(start, end - start));
}

// A block comment becomes a space plus its own newlines, so words on either side stay apart and
// later lines stay separate lines: "a", a comment spanning one line break, then "b" gives "a",
// space, newline, "b". An unclosed block runs to the end of the text.
std::string remove_comments(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  for (std::size_t i = 0; i < t.size();) {
    if (t[i] == '/' && i + 1 < t.size() && t[i + 1] == '/') {
      // Stops on the newline itself, which the next round copies to the output.
      auto nl = t.find('\n', i);
      i = nl == std::string_view::npos ? t.size() : nl;
    } else if (t[i] == '/' && i + 1 < t.size() && t[i + 1] == '*') {
      auto close = t.find("*/", i + 2);
      std::size_t stop = close == std::string_view::npos ? t.size() : close;
      out += ' ';
      for (std::size_t k = i + 2; k < stop; ++k)
        if (t[k] == '\n') out += '\n';
      i = close == std::string_view::npos ? t.size() : close + 2;
    } else {
      out += t[i++];
    }
  }
  return out;
}

std::size_t skip_space(std::string_view s, std::size_t i) {
  while (i < s.size()) {
    std::size_t n = space_at(s, i);
    if (n == 0) break;
    i += n;
  }
  return i;
}

std::size_t skip_word(std::string_view s, std::size_t i) {
  while (i < s.size() && space_at(s, i) == 0) ++i;
  return i;
}

}  // namespace

// Looks in the folder and at most two levels above it, never past the library when one is given.
// The first bank file that reads as valid UTF-8 is the only one used, even if it defines nothing;
// files are not merged.
Defines bank_defines(const fs::path& dir, const std::optional<fs::path>& library) {
  std::error_code ec;
  fs::path d = dir.empty() ? fs::path(".") : dir;
  for (int level = 0; level < 3; ++level) {
    if (library && !inside(*library, d)) break;
    fs::directory_iterator it(d, ec);
    if (!ec) {
      for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::string full = it->path().string();
        std::string low = full;
        for (char& c : low) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        // 9 is the length of ".bank.xml". The name was lowered for ASCII letters, so
        // "Piano.Bank.XML" matches as well.
        if (low.size() < 9 || low.compare(low.size() - 9, 9, ".bank.xml") != 0) continue;
        std::string err;
        auto text = read_text(it->path(), err);
        if (!text || !sftext::is_utf8(*text)) continue;
        Defines out;
        std::string_view t = *text;
        std::size_t pos = 0;
        // Cuts the text at each '<', so a piece begins with its tag name. Define name="$KEY"
        // value="60" yields the pair $KEY and 60.
        while (pos <= t.size()) {
          auto lt = t.find('<', pos);
          std::string_view piece = t.substr(pos, lt == std::string_view::npos ? std::string_view::npos : lt - pos);
          if (piece.starts_with("Define")) {
            auto name = attribute(piece, "name");
            auto value = attribute(piece, "value");
            if (name && value && !name->empty() && (*name)[0] == '$') out.emplace_back(*name, *value);
          }
          if (lt == std::string_view::npos) break;
          pos = lt + 1;
        }
        return out;
      }
    }
    ec.clear();
    fs::path abs = fs::absolute(d, ec);
    if (ec || !abs.has_relative_path()) break;  // the file system root
    fs::path parent = abs.lexically_normal().parent_path();
    if (parent == abs || parent.empty()) break;
    d = parent;
  }
  return {};
}

// The longest define that begins the run wins, and between equal names the later one. With $K as 1
// and $KEY as 60, "$KEYS" becomes "60S". Inserted values are not scanned again, so a value holding
// its own name can't loop.
std::string Pre::substitute(const Defines& defines, std::string_view text) {
  if (defines.empty() || text.find('$') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '$') {
      out += text[i++];
      continue;
    }
    std::size_t e = i + 1;
    while (e < text.size() && word_char(text[e])) ++e;
    std::string_view run = text.substr(i, e - i);
    const std::pair<std::string, std::string>* best = nullptr;
    for (const auto& d : defines)
      if (run.starts_with(d.first) && (!best || d.first.size() >= best->first.size())) best = &d;
    if (best && !best->first.empty()) {
      out += best->second;
      i += best->first.size();
    } else {
      // No define fits, so the '$' stays as plain text and scanning goes on right after it.
      out += '$';
      ++i;
    }
  }
  return out;
}

// Appends the expanded file to out. An empty result means done, or skipped as a cycle with a
// warning; a string is the reason for failure.
std::optional<std::string> Pre::expand_file(const fs::path& path, int depth) {
  std::error_code ec;
  // The canonical path lets a file reached through a link or another spelling be recognised as the
  // same one.
  fs::path key = fs::canonical(path, ec);
  if (ec) key = path;
  // The chain holds the files now being expanded, not those finished, so a file may be included
  // twice in a row but not from within itself.
  if (depth > 32 || chain.count(key)) {
    warn->add("include", "#include cycle skipped: " + path.string());
    return std::nullopt;
  }
  if (cancelled || (cancel && cancel->load(std::memory_order_relaxed))) {
    // The flag stays set, so the enclosing levels pass the cancel upward and don't turn it into an
    // include warning.
    cancelled = true;
    return std::string("cancelled");
  }
  // Comments and text skipped count as much as text kept: an include tree
  // of files that are all comment is read as often as it is named.
  if (files_opened >= kIncludeFileCap)
    return path.string() + ": the instrument with its includes opens too many files (over " +
           std::to_string(kIncludeFileCap) + ")";
  if (bytes_read >= kIncludeReadCap)
    return path.string() + ": the instrument with its includes is too large (over 128 MiB read)";
  // Counted before the read, so files that fail to read use up the allowance too.
  ++files_opened;
  std::string err;
  auto bytes = read_text(path, err);
  if (!bytes) return path.string() + ": " + err;
  bytes_read += bytes->size();
  if (bytes_read > kIncludeReadCap)
    return path.string() + ": the instrument with its includes is too large (over 128 MiB read)";
  // An early test on the raw size. Substitution can make the text grow, so the size is tested
  // again as lines are added.
  if (out.size() + bytes->size() > kExpandedCap)
    return path.string() + ": the instrument with its includes is too large (over 64 MiB of text)";
  chain.insert(key);

  std::string text;
  // Text that isn't valid UTF-8 is taken as Latin-1. Leading byte order marks are dropped, since
  // they would otherwise stick to the first word.
  if (sftext::is_utf8(*bytes)) {
    std::string_view v = *bytes;
    while (v.starts_with("\xEF\xBB\xBF")) v.remove_prefix(3);
    text = v;
  } else {
    text = sftext::latin1(*bytes);
  }
  text = remove_comments(text);
  fs::path dir = directory_of(path);

  std::string_view all = text;
  std::size_t start = 0;
  while (start < all.size()) {
    auto nl = all.find('\n', start);
    if (nl == std::string_view::npos) nl = all.size();
    std::string_view line = all.substr(start, nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    start = nl + 1;

    std::string_view rest = line;
    // One line may hold several directives. Each pass handles the earliest and goes on with what
    // follows it.
    for (;;) {
      auto def = rest.find("#define");
      auto inc = rest.find("#include");
      if (def == std::string_view::npos && inc == std::string_view::npos) {
        out += substitute(defines, rest);
        out += '\n';
        if (out.size() > kExpandedCap)
          return path.string() + ": the instrument with its includes is too large (over 64 MiB of text)";
        break;
      }
      // npos is the largest value, so the comparison also holds when only one of the two was
      // found.
      bool is_inc = inc < def;
      std::size_t at = is_inc ? inc : def;
      out += substitute(defines, rest.substr(0, at));
      out += ' ';
      // 8 and 7 are the lengths of "#include" and "#define".
      std::string_view after = rest.substr(at + (is_inc ? 8 : 7));
      if (is_inc) {
        auto q1 = after.find('"');
        auto q2 = q1 == std::string_view::npos ? q1 : after.find('"', q1 + 1);
        if (q2 == std::string_view::npos) {
          warn->add("include", "bad #include: " + std::string(trim(after)));
          out += '\n';
          break;
        }
        // Defines apply inside the quoted name, with the values in force at this point.
        std::string name = substitute(defines, after.substr(q1 + 1, q2 - q1 - 1));
        // Only the library's folders are looked at: a name leading out of
        // it is refused before anything outside is read.
        const std::vector<fs::path> within{library};
        auto found = cache->resolve(dir, name, within);
        // The name is tried from the including file's folder first, then from the folder of the
        // main instrument.
        if (!found.found) found = cache->resolve(root, name, within);
        // Tested before the found flag, because resolve can report a name as found in a folder it
        // was not allowed to list.
        if (!inside(library, found.path)) {
          warn->add("include", "#include leaves the library folder, skipped: " + name);
        } else if (!found.found) {
          warn->add("include", "#include not found: " + name);
        } else if (auto e = expand_file(found.path, depth + 1)) {
          if (cancelled) {
            chain.erase(key);
            return e;
          }
          warn->add("include", "#include failed: " + *e);
        }
        out += '\n';
        rest = after.substr(q2 + 1);
      } else {
        // Name and value are one word each, and the rest of the line is still read. "#define $KEY
        // 60 key=$KEY" sets $KEY to 60 and then puts out "key=60".
        std::size_t n0 = skip_space(after, 0), n1 = skip_word(after, n0);
        std::size_t v0 = skip_space(after, n1), v1 = skip_word(after, v0);
        std::string_view name = after.substr(n0, n1 - n0);
        if (name.size() < 2 || name[0] != '$') {
          warn->add("define", "bad #define: " + std::string(trim(after)));
        } else {
          // The value is expanded now, so redefining a name used in it later doesn't change it.
          std::string value = substitute(defines, after.substr(v0, v1 - v0));
          bool replaced = false;
          for (auto& d : defines)
            if (d.first == name) {
              d.second = value;
              replaced = true;
              break;
            }
          if (!replaced) defines.emplace_back(std::string(name), std::move(value));
        }
        rest = after.substr(v1);
      }
    }
  }
  chain.erase(key);
  return std::nullopt;
}

namespace {

bool op_char(char c) { return word_char(c) || c == '$'; }

// Whether an opcode name followed by '=' starts at i.
bool opcode_at(std::string_view t, std::size_t i) {
  // Needs at least one name character with '=' directly after, so "key =60" is not an opcode.
  std::size_t e = i;
  while (e < t.size() && op_char(t[e])) ++e;
  return e > i && e < t.size() && t[e] == '=';
}

}  // namespace

// Header tokens carry a lowered name and no value; opcode tokens carry a lowered name and a
// trimmed value with its case kept, as sample paths need.
std::vector<Tok> tokenize(std::string_view t, Warn& warn) {
  std::vector<Tok> out;
  std::size_t i = 0;
  while (i < t.size()) {
    if (std::size_t n = space_at(t, i)) {
      i += n;
      continue;
    }
    if (t[i] == '<') {
      // A header missing its '>' ends at the line break, so it can't swallow the lines below.
      std::size_t e = i + 1;
      while (e < t.size() && t[e] != '>' && t[e] != '\n') ++e;
      out.push_back({true, lower(trim(t.substr(i + 1, e - i - 1))), {}});
      i = e < t.size() ? e + 1 : e;
      continue;
    }
    if (opcode_at(t, i)) {
      std::size_t eq = i;
      while (t[eq] != '=') ++eq;
      std::string name = lower(t.substr(i, eq - i));
      std::size_t v = eq + 1, e = v;
      while (e < t.size() && t[e] != '\n' && t[e] != '<') {
        if (space_at(t, e) != 0) {
          std::size_t k = skip_space(t, e);
          // White space ends a value only if another opcode follows it, which lets file names hold
          // spaces: "sample=Grand Piano.wav key=60" gives "Grand Piano.wav", then key.
          if (k < t.size() && opcode_at(t, k)) break;
          e = k;
          continue;
        }
        ++e;
      }
      out.push_back({false, std::move(name), std::string(trim(t.substr(v, e - v)))});
      i = e;
      continue;
    }
    // At this point the character is neither a space nor '<', so at least one byte is taken and
    // the loop moves on.
    std::size_t e = i;
    while (e < t.size() && t[e] != '<' && space_at(t, e) == 0) ++e;
    warn.add("stray", "ignored text that is not an opcode: " + std::string(t.substr(i, e - i)));
    i = e;
  }
  return out;
}

std::string program_name(const fs::path& path) {
  if (!path.has_filename()) return "SFZ";
  std::string f = path.filename().string();
  auto dot = f.rfind('.');
  // Only the last extension goes: "Grand.Piano.sfz" gives "Grand.Piano". A leading dot is no
  // extension, so ".sfz" stays whole.
  if (dot != std::string::npos && dot != 0) f.resize(dot);
  return sftext::utf8_lossy(f);
}

sf2::Result<Parsed> read_tokens(const fs::path& path, const std::optional<fs::path>& library,
                                const std::atomic<bool>* cancel) {
  Parsed p;
  p.dir = directory_of(path);
  // Without a library the instrument's own folder is the limit, which also keeps the bank search
  // from climbing above it.
  p.library = library ? *library : p.dir;
  Pre pre;
  pre.defines = bank_defines(p.dir, p.library);
  // Copied before expansion, so it holds the bank's defines alone and none from the instrument
  // text.
  p.bank = pre.defines;
  pre.root = p.dir;
  pre.library = p.library;
  // Pre borrows the warnings and the folder cache from p, so p must outlive the expansion.
  pre.warn = &p.warn;
  pre.cache = &p.cache;
  pre.cancel = cancel;
  if (library && !inside(p.library, path)) return sf2::Result<Parsed>::fail(path.string() + ": the instrument lies outside its library folder");
  if (auto e = pre.expand_file(path, 0)) return sf2::Result<Parsed>::fail(*e);
  p.tokens = tokenize(pre.out, p.warn);
  p.name = program_name(path);
  return p;
}

}  // namespace sfz
