/*
 * Splits one-character-separator lists and edits them field by field. SepChar takes the first
 * character of sep, Strip drops separators at both ends, and SplitStripped cuts the remainder into
 * views into the caller's text. FieldCount, GetField, ReplaceField, JoinFields and FieldIndexOf
 * each split the text afresh and work on those views. ExtWord and CountOfWord scan the raw text
 * instead, so leading separators count there.
 */
#include "helpers/SeparatorList.h"

#include <vector>

namespace {

// The separator character, or '\0' when sep is empty.
char SepChar(std::string_view sep) { return sep.empty() ? '\0' : sep.front(); }

// The text with leading and trailing separators removed.
std::string_view Strip(std::string_view text, char sep) {
  while (!text.empty() && text.front() == sep) text.remove_prefix(1);
  while (!text.empty() && text.back() == sep) text.remove_suffix(1);
  return text;
}

// Fields of a stripped list (empty middle fields kept); nothing for an empty list.
std::vector<std::string_view> SplitStripped(std::string_view text, std::string_view sep) {
  std::vector<std::string_view> fields;
  char c = SepChar(sep);
  if (c == '\0') return fields;
  // Stripping first makes ";a;b;" and "a;b" the same two fields, while middle empties stay: "a;;b"
  // gives "a", "" and "b".
  std::string_view rest = Strip(text, c);
  if (rest.empty()) return fields;
  std::size_t pos = 0;
  for (;;) {
    std::size_t next = rest.find(c, pos);
    if (next == std::string_view::npos) {
      fields.push_back(rest.substr(pos));
      break;
    }
    fields.push_back(rest.substr(pos, next - pos));
    // Steps past the separator. A separator at the very end cannot occur here because of the
    // strip, so no empty last field is pushed.
    pos = next + 1;
  }
  return fields;
}

}  // namespace

int FieldCount(std::string_view text, std::string_view sep) {
  return static_cast<int>(SplitStripped(text, sep).size());
}

std::string GetField(std::string_view text, int n, std::string_view sep) {
  if (n < 0) return {};
  // With no separator, the whole text is field 0 and every other index is empty.
  if (SepChar(sep) == '\0') return n == 0 ? std::string(text) : std::string();
  auto fields = SplitStripped(text, sep);
  if (static_cast<std::size_t>(n) >= fields.size()) return {};
  return std::string(fields[static_cast<std::size_t>(n)]);
}

std::string ReplaceField(std::string_view text, int n, std::string_view sep,
                         std::string_view value) {
  char c = SepChar(sep);
  if (c == '\0') return std::string(text);
  auto fields = SplitStripped(text, sep);
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // An n outside the fields replaces nothing, so the result is just the stripped list with a
    // separator after each field: (";a;b", 5) gives "a;b;".
    out += (n >= 0 && i == static_cast<std::size_t>(n)) ? value : fields[i];
    out += c;
  }
  return out;
}

std::string JoinFields(std::string_view text, int first, int count, std::string_view sep) {
  char c = SepChar(sep);
  auto fields = SplitStripped(text, sep);
  if (first < 0 || count <= 0 || static_cast<std::size_t>(first) >= fields.size()) return {};
  std::string out;
  // count is clamped to the fields there are: ("a;b;c;", 1, 5, ";") gives "b;c".
  std::size_t last = std::min(fields.size(), static_cast<std::size_t>(first) + count);
  for (std::size_t i = static_cast<std::size_t>(first); i < last; ++i) {
    if (i > static_cast<std::size_t>(first)) out += c;
    out += fields[i];
  }
  return out;
}

int FieldIndexOf(std::string_view text, std::string_view key, std::string_view sep) {
  char c = SepChar(sep);
  auto fields = SplitStripped(text, sep);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // Prefixing the separator lets a key that starts with it match only at a field's start: key
    // ";b" finds "bc" but not "ab".
    std::string probe(1, c);
    probe += fields[i];
    if (probe.find(key) != std::string::npos) return static_cast<int>(i);
  }
  return -1;
}

std::string RoundSeparatorTF(std::string_view s, std::string_view sep, int flag) {
  std::string out(s);
  char c = SepChar(sep);
  if (out.empty() || c == '\0') return out;
  if (flag == 1) {
    if (out.front() != c) out.insert(out.begin(), c);
    if (out.back() != c) out += c;
  } else if (flag == 0) {
    // Only one separator is removed at each end, unlike Strip. Any other flag returns s unchanged.
    if (!out.empty() && out.front() == c) out.erase(out.begin());
    if (!out.empty() && out.back() == c) out.pop_back();
  }
  return out;
}

std::string ExtWord(std::string_view s, int n, std::string_view sep) {
  char c = SepChar(sep);
  if (n < 0) return {};
  if (c == '\0') return n == 0 ? std::string(s) : std::string();
  std::size_t start = 0;
  // Walks past n separators; fewer than n gives an empty result. ("|a|b", 1, "|") gives "a", since
  // the leading separator ends an empty field 0.
  for (int i = 0; i < n; ++i) {
    std::size_t p = s.find(c, start);
    if (p == std::string_view::npos) return {};
    start = p + 1;
  }
  std::size_t end = s.find(c, start);
  if (end == std::string_view::npos) end = s.size();
  return std::string(s.substr(start, end - start));
}

int CountOfWord(std::string_view s, std::string_view sep) {
  char c = SepChar(sep);
  if (s.empty() || c == '\0' || s.find(c) == std::string_view::npos) return 0;
  bool trailing = s.back() == c;
  while (!s.empty() && s.back() == c) s.remove_suffix(1);
  int count = 0;
  for (char ch : s)
    if (ch == c) ++count;
  return count + (trailing ? 1 : 0);
}
