// The packer's reading of the documents it packs: the include lines
// assembled, the references of the served pages checked, and the index of
// the table it writes. Apart from asset_pack.cpp so that a fuzz target can
// run them in-process.
#include "pack_document.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <utility>

#include "request_handler.h"
#include "text.h"

namespace orvane::pack {

namespace {

// Around an include line and a reference.
constexpr std::string_view kBlanks = " \t\r";

}  // namespace

Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw PackError("cannot read " + path.string());
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace {

// The path an include line names: `// @include PATH` in a script,
// `/* @include PATH */` in a style sheet, where `//` starts no comment. None
// when `line` (without its blanks) is no include line; `problem` says what is
// wrong with one that names no file.
std::optional<std::string_view> included_path(std::string_view line, std::string& problem) {
  constexpr std::string_view kScript = "// @include ";
  constexpr std::string_view kStyle = "/* @include ";
  constexpr std::string_view kStyleEnd = "*/";
  std::string_view path;
  if (line.starts_with(kScript)) {
    path = line.substr(kScript.size());
  } else if (line.starts_with(kStyle)) {
    path = line.substr(kStyle.size());
    // Left in place, the open comment would swallow the rest of the style sheet.
    if (!path.ends_with(kStyleEnd)) {
      problem = "the include line does not end with \"*/\": " + std::string(line);
      return std::nullopt;
    }
    path.remove_suffix(kStyleEnd.size());
  } else {
    return std::nullopt;
  }
  path = orvane::trim(path, kBlanks);
  if (path.empty()) problem = "the include line names no file: " + std::string(line);
  return path;
}

// Appends `file` to `out` with each include line replaced by the file it
// names, relative to the including file, itself assembled the same way.
// `chain` holds the files being assembled, outermost first, each with the
// line that includes the next, for the messages and to refuse a cycle.
void assemble(const fs::path& file, std::string& out,
              std::vector<std::pair<fs::path, std::size_t>>& chain) {
  const Bytes source = read_file(file);
  const std::string text(source.begin(), source.end());
  chain.emplace_back(file, 0);
  // "app.js:3 (included from index.html:254)"
  const auto where = [&] {
    const auto place = [](const auto& link) {
      return link.first.string() + ":" + std::to_string(link.second);
    };
    std::string at = place(chain.back());
    if (chain.size() > 1) {
      at += " (included from " + place(chain[chain.size() - 2]);
      for (std::size_t i = chain.size() - 2; i-- > 0;) at += ", from " + place(chain[i]);
      at += ")";
    }
    return at;
  };
  std::size_t at = 0;
  while (at < text.size()) {
    ++chain.back().second;
    const std::size_t end = text.find('\n', at);
    const std::size_t line_end = end == std::string::npos ? text.size() : end + 1;
    const std::string_view line(text.data() + at, line_end - at);
    const std::string_view trimmed = orvane::trim(line.substr(0, line.find('\n')), kBlanks);
    std::string problem;
    const std::optional<std::string_view> path = included_path(trimmed, problem);
    if (!problem.empty()) throw PackError(where() + ": " + problem);
    if (path) {
      const fs::path included = file.parent_path() / *path;
      // Not the throwing form: a name too long for the system (ENAMETOOLONG)
      // threw a filesystem_error that named neither the document nor the include.
      std::error_code unreadable;
      if (!fs::is_regular_file(included, unreadable)) {
        throw PackError(where() + ": included file not found: " + included.string());
      }
      for (const auto& link : chain) {
        std::error_code ec;
        if (fs::equivalent(link.first, included, ec)) {
          throw PackError(where() + ": include cycle: " + included.string() + " includes itself");
        }
      }
      const std::size_t before = out.size();
      assemble(included, out, chain);
      if (out.size() > before && out.back() != '\n') out.push_back('\n');
    } else {
      out.append(line);
    }
    at = line_end;
  }
  chain.pop_back();
}

}  // namespace

// The document as served: its include lines replaced by those files.
Bytes assemble_document(const fs::path& document) {
  std::string out;
  std::vector<std::pair<fs::path, std::size_t>> chain;
  assemble(document, out, chain);
  return Bytes(out.begin(), out.end());
}

// ---- references from the served pages ----

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}
bool is_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Where `</name` next starts at or after `from`, ignoring case.
std::size_t find_end_tag(std::string_view html, std::string_view name, std::size_t from) {
  for (std::size_t at = html.find("</", from); at != std::string_view::npos;
       at = html.find("</", at + 2)) {
    if (orvane::ascii_iequals(html.substr(at + 2, name.size()), name)) return at;
  }
  return html.size();
}

}  // namespace

// The src attributes of the page's tags (not inside comments, scripts or
// style sheets), and the string literals passed to playDemoVideo anywhere in
// the page, its scripts and event-handler attributes included.
std::vector<Reference> page_references(std::string_view html) {
  std::vector<Reference> found;
  std::size_t at = 0;
  while ((at = html.find('<', at)) != std::string_view::npos) {
    if (html.substr(at, 4) == "<!--") {
      const std::size_t end = html.find("-->", at + 4);
      at = end == std::string_view::npos ? html.size() : end + 3;
      continue;
    }
    if (at + 1 >= html.size() || !is_alpha(html[at + 1])) {
      ++at;
      continue;
    }
    std::size_t i = at + 1;
    while (i < html.size() && !is_space(html[i]) && html[i] != '>' && html[i] != '/') ++i;
    const std::string_view tag = html.substr(at + 1, i - at - 1);
    // Attributes up to the closing '>'.
    while (i < html.size() && html[i] != '>') {
      if (is_space(html[i]) || html[i] == '/') {
        ++i;
        continue;
      }
      const std::size_t name_start = i;
      while (i < html.size() && !is_space(html[i]) && html[i] != '=' && html[i] != '>' &&
             html[i] != '/')
        ++i;
      const std::string_view name = html.substr(name_start, i - name_start);
      while (i < html.size() && is_space(html[i])) ++i;
      if (i >= html.size() || html[i] != '=') continue;
      ++i;
      while (i < html.size() && is_space(html[i])) ++i;
      std::size_t value_start = i;
      std::size_t value_end;
      if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
        const char quote = html[i];
        value_start = i + 1;
        value_end = html.find(quote, value_start);
        if (value_end == std::string_view::npos) value_end = html.size();
        i = std::min(value_end + 1, html.size());
      } else {
        while (i < html.size() && !is_space(html[i]) && html[i] != '>') ++i;
        value_end = i;
      }
      if (orvane::ascii_iequals(name, "src")) {
        found.push_back({std::string(html.substr(value_start, value_end - value_start)),
                         value_start, "src attribute"});
      }
    }
    at = std::min(i + 1, html.size());
    // Their text is not markup.
    for (std::string_view raw_text : {"script", "style"}) {
      if (orvane::ascii_iequals(tag, raw_text)) at = find_end_tag(html, raw_text, at);
    }
  }

  constexpr std::string_view kCall = "playDemoVideo";
  for (std::size_t call = html.find(kCall); call != std::string_view::npos;
       call = html.find(kCall, call + kCall.size())) {
    std::size_t i = call + kCall.size();
    while (i < html.size() && is_space(html[i])) ++i;
    if (i >= html.size() || html[i] != '(') continue;
    ++i;
    while (i < html.size() && is_space(html[i])) ++i;
    if (i >= html.size() || (html[i] != '\'' && html[i] != '"' && html[i] != '`')) continue;
    const char quote = html[i];
    const std::size_t end = html.find(quote, i + 1);
    if (end == std::string_view::npos) continue;
    found.push_back({std::string(html.substr(i + 1, end - i - 1)), i + 1, "playDemoVideo call"});
  }
  return found;
}

// The path below the root that `value`, written in the page `page` (itself
// a path below the root), names; none when it names nothing of ours
// (another origin, a data: URL, a fragment of the page itself).
std::optional<std::string> referenced_file(std::string_view page, std::string value) {
  value = std::string(orvane::trim(value, kBlanks));
  if (value.empty() || value[0] == '#' || value.starts_with("//")) return std::nullopt;
  const std::size_t colon = value.find(':');
  if (colon != std::string::npos && is_alpha(value[0]) &&
      std::all_of(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
        return is_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
      })) {
    return std::nullopt;
  }
  value = value.substr(0, value.find_first_of("?#"));
  // Decoded as the request handler decodes the path it is asked for.
  const std::string decoded = orvane::percent_decode_utf8(value);
  std::vector<std::string> parts;
  std::string path = decoded;
  if (!decoded.starts_with("/")) {
    const std::size_t slash = page.rfind('/');
    path = (slash == std::string_view::npos ? std::string() : std::string(page.substr(0, slash))) +
           "/" + decoded;
  }
  std::stringstream segments(path);
  for (std::string segment; std::getline(segments, segment, '/');) {
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      // As in URL resolution, ".." at the root stays at the root.
      if (!parts.empty()) parts.pop_back();
    } else {
      parts.push_back(segment);
    }
  }
  std::string file;
  for (const std::string& part : parts) file += (file.empty() ? "" : "/") + part;
  return file;
}

bool is_page(const std::string& rel) {
  const std::size_t dot = rel.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string_view ext = std::string_view(rel).substr(dot + 1);
  return orvane::ascii_iequals(ext, "html") || orvane::ascii_iequals(ext, "htm");
}

// Fails, naming each one, when a served page refers to a file that is
// neither served here nor in `elsewhere`.
void check_references(const std::map<std::string, Bytes>& served,
                      const std::set<std::string>& elsewhere) {
  const auto is_served = [&](const std::string& file) {
    return served.count(file) || elsewhere.count(file);
  };
  std::vector<std::string> missing;
  for (const auto& [rel, bytes] : served) {
    if (!is_page(rel)) continue;
    const std::string_view html(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    for (const Reference& ref : page_references(html)) {
      const std::optional<std::string> file = referenced_file(rel, ref.value);
      if (!file) continue;
      // The request handler's own candidates, short of its last resort, the
      // document, which is what a missing file would get.
      const auto keys = orvane::candidate_keys(*file);
      if (std::any_of(keys.begin(), keys.end() - 1,
                      [&](const std::string& key) { return is_served(key.substr(1)); })) {
        continue;
      }
      const auto line =
          1 +
          std::count(html.begin(), html.begin() + static_cast<std::ptrdiff_t>(ref.offset), '\n');
      missing.push_back(rel + ":" + std::to_string(line) + ": the " + ref.how + " names \"" +
                        printable(ref.value) + "\", but no served file is " + printable(*file));
    }
  }
  if (missing.empty()) return;
  std::string message = "a page refers to files that are not packed:";
  for (const std::string& m : missing) message += "\n  " + m;
  throw PackError(message);
}

std::string printable(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      out += escape;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// ---- the table's index ----

// Hash-and-displace: every bucket of keys gets the smallest displacement that
// sends all its keys to free slots. Returns the slot of each key.
std::vector<std::size_t> build_perfect_hash(const std::vector<std::string>& keys,
                                            std::vector<std::uint32_t>& displacements) {
  const std::size_t n = keys.size();
  std::vector<std::size_t> slot_of(n);
  displacements.assign(n, 0);
  if (n == 0) return slot_of;
  std::vector<std::uint64_t> hashes(n);
  std::vector<std::vector<std::size_t>> buckets(n);
  for (std::size_t i = 0; i < n; ++i) {
    hashes[i] = orvane::asset_key_hash(keys[i]);
    buckets[hashes[i] % n].push_back(i);
  }
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return buckets[a].size() > buckets[b].size();
  });
  std::vector<bool> taken(n, false);
  for (std::size_t b : order) {
    if (buckets[b].empty()) break;
    bool placed = false;
    for (std::uint32_t d = 0; d < (1u << 24) && !placed; ++d) {
      std::vector<std::size_t> slots;
      for (std::size_t key : buckets[b]) {
        const std::size_t s = orvane::asset_slot(hashes[key], d, n);
        if (taken[s] || std::find(slots.begin(), slots.end(), s) != slots.end()) break;
        slots.push_back(s);
      }
      if (slots.size() != buckets[b].size()) continue;
      for (std::size_t k = 0; k < slots.size(); ++k) {
        taken[slots[k]] = true;
        slot_of[buckets[b][k]] = slots[k];
      }
      displacements[b] = d;
      placed = true;
    }
    if (!placed) throw PackError("no perfect hash found for the keys");
  }
  return slot_of;
}

}  // namespace orvane::pack
