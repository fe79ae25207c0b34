/*
 * Reads, writes and rewrites a pane's source line, a text of entries
 * "dev;kind;index[;colour;width]" joined by "|". Entries splits off the non-empty entries, and
 * every routine works entry by entry on that list. The line-level routines rebuild the text and
 * keep the entries they do not change exactly as written. Routines that need only the device or
 * kind read it with FieldInt and do not check the rest of the entry.
 */
#include "widgets/PaneSource.h"

#include <algorithm>
#include <charconv>

#include "live/DeviceRecords.h"
#include "helpers/SeparatorList.h"
#include "logging/logger_unit.h"

namespace {

constexpr std::string_view kPaneSourceUnit = "ChildPanel";

// Keeps empty parts, because the loop runs while start <= size: "a|" gives "a" and "", and ""
// gives one empty part. Callers drop the empties they do not want.
std::vector<std::string_view> Split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find(sep, start);
    if (end == std::string_view::npos) {
      parts.push_back(text.substr(start));
      break;
    }
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

bool ReadInt(std::string_view text, int32_t& value) {
  // Eleven characters is the longest int32 text ("-2147483648"). from_chars takes no spaces or "+"
  // and fails on overflow, and the ptr check refuses trailing characters, so "12x" is not a
  // number.
  if (text.empty() || text.size() > 11) return false;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end;
}

// Returns `ok` unchanged so checks can chain in conditions; the reason is stored only on failure
// and only when `why` is given.
bool Check(bool ok, std::string* why, const char* text) {
  if (!ok && why) *why = text;
  return ok;
}

// Device, kind and index of an entry, for comparisons that need no full check.
std::string Key(std::string_view entry) { return JoinFields(entry, 0, 3, ";"); }

// Gives -1 for a field that is not a number. -1 equals no kind, so kind tests treat such an entry
// as not analog.
int32_t FieldInt(std::string_view entry, int n) {
  int32_t v = 0;
  return ReadInt(GetField(entry, n, ";"), v) ? v : -1;
}

}  // namespace

std::vector<std::string> TPaneSource::Entries(std::string_view line) {
  std::vector<std::string> entries;
  for (std::string_view part : Split(line, '|'))
    if (!part.empty()) entries.emplace_back(part);
  return entries;
}

bool TPaneSource::ParseEntry(std::string_view entry, TSourceItem& item, std::string* why) {
  // Entries rewritten by the field routines carry ";" after their last field.
  if (!entry.empty() && entry.back() == ';') entry.remove_suffix(1);
  // Only one trailing ";" is stripped, so "1;0;3;5;2;" reads as five fields. Fields past the
  // fifth, and past the third for relays and inputs, are never read or checked.
  const std::vector<std::string_view> f = Split(entry, ';');
  if (!Check(f.size() >= 3, why, "fewer than three fields")) return false;
  TSourceItem it;
  if (!Check(ReadInt(f[0], it.dev) && ReadInt(f[1], it.kind) && ReadInt(f[2], it.index), why,
             "a field is not a number"))
    return false;
  if (!Check(it.dev >= 1, why, "device number below 1")) return false;
  switch (it.kind) {
    case SRC_ANALOG:
      if (!Check(it.index >= 0 && it.index < kChannelCount, why, "channel outside 0..47"))
        return false;
      if (f.size() > 3 && !Check(ReadInt(f[3], it.color), why, "colour is not a number"))
        return false;
      if (f.size() > 4 && !Check(ReadInt(f[4], it.width), why, "width is not a number"))
        return false;
      if (!Check(it.color >= -1 && it.color < kSourceColorCount, why, "colour outside 0..47"))
        return false;
      if (!Check(it.width == -1 || (it.width >= 1 && it.width <= 5), why, "width outside 1..5"))
        return false;
      break;
    case SRC_RELAY:
      if (!Check(it.index >= 0 && it.index < kRelayCount, why, "relay outside 0..31")) return false;
      break;
    case SRC_INPUT:
      if (!Check(it.index >= 0 && it.index < kDigitalInCount, why, "input outside 0..11"))
        return false;
      break;
    default:
      return Check(false, why, "kind outside 0..2");
  }
  item = it;
  return true;
}

std::vector<TSourceItem> TPaneSource::Parse(std::string_view line, std::string_view routine,
                                            int* dropped) {
  std::vector<TSourceItem> items;
  int bad = 0;
  for (const std::string& entry : Entries(line)) {
    TSourceItem item;
    std::string why;
    if (ParseEntry(entry, item, &why)) {
      items.push_back(item);
    } else {
      ++bad;
      LogWarning(kPaneSourceUnit, routine, "Source item dropped (" + why + "): " + entry);
    }
  }
  if (dropped) *dropped = bad;
  return items;
}

std::string TPaneSource::FormatEntry(const TSourceItem& item) {
  std::string s = std::to_string(item.dev) + ";" + std::to_string(item.kind) + ";" +
                  std::to_string(item.index);
  // Analog items always get both fields, -1 included, so the text parses back to the same item.
  if (item.kind == SRC_ANALOG) s += ";" + std::to_string(item.color) + ";" + std::to_string(item.width);
  return s;
}

std::string TPaneSource::Format(const std::vector<TSourceItem>& items) {
  std::string s;
  for (const TSourceItem& item : items) s += FormatEntry(item) + "|";
  return s;
}

std::string TPaneSource::AssignColors(std::string_view line, std::string_view routine) {
  // Marks the colours held by earlier analog entries, explicit or newly chosen, and a later entry
  // with colour -1 takes the lowest unmarked one. An explicit colour already taken is kept, so
  // duplicates stay. E.g. "1;0;0|1;0;1;0;3|1;0;2" becomes "1;0;0;0;2;|1;0;1;0;3|1;0;2;1;2;|".
  std::vector<bool> taken(kSourceColorCount, false);
  std::string out;
  for (const std::string& raw : Entries(line)) {
    TSourceItem item;
    std::string why;
    if (!ParseEntry(raw, item, &why)) {
      LogWarning(kPaneSourceUnit, routine, "Source item dropped (" + why + "): " + raw);
      continue;
    }
    std::string entry = raw;
    if (item.kind == SRC_ANALOG) {
      if (item.color == -1) {
        int color = 0;
        while (color < kSourceColorCount && taken[static_cast<std::size_t>(color)]) ++color;
        if (color == kSourceColorCount) color = 0;  // all 48 taken: colours repeat
        item.color = color;
        item.width = 2;
        entry = FormatEntry(item) + ";";
      } else if (item.width == -1) {
        item.width = 2;
        entry = FormatEntry(item) + ";";
      }
      taken[static_cast<std::size_t>(item.color)] = true;
    }
    out += entry + "|";
  }
  return out;
}

std::vector<TSourceItem> TPaneSource::OrderByKind(const std::vector<TSourceItem>& items) {
  std::vector<TSourceItem> ordered;
  ordered.reserve(items.size());
  for (int32_t kind : {SRC_ANALOG, SRC_RELAY, SRC_INPUT})
    for (const TSourceItem& item : items)
      if (item.kind == kind) ordered.push_back(item);
  return ordered;
}

std::string TPaneSource::SubscribeText(const std::vector<TSourceItem>& items) {
  std::string s;
  for (const TSourceItem& item : items)
    s += std::to_string(item.dev) + ";" + std::to_string(item.kind) + ";" +
         std::to_string(item.index) + "|";
  return s;
}

std::string TPaneSource::Merge(std::string_view old_line, std::string_view new_line) {
  const std::vector<std::string> old_entries = Entries(old_line);
  const std::vector<std::string> new_entries = Entries(new_line);
  if (old_entries.empty() || new_entries.empty()) return std::string(new_line);
  std::vector<std::string> new_keys, kept_keys;
  for (const std::string& e : new_entries) new_keys.push_back(Key(e));
  std::string out;
  // Old analog entries that are still selected keep their old text, so their colour and width
  // survive. Old relays and inputs are dropped here and come back from the new line. E.g. old
  // "1;0;0;5;3|1;1;2" and new "1;0;0|1;0;1|1;1;4" give "|1;0;0;5;3|1;0;1|1;1;4".
  for (const std::string& e : old_entries) {
    if (FieldInt(e, 1) != SRC_ANALOG) continue;
    const std::string key = Key(e);
    if (std::find(new_keys.begin(), new_keys.end(), key) == new_keys.end()) continue;
    kept_keys.push_back(key);
    out += "|" + e;
  }
  for (const std::string& e : new_entries) {
    if (FieldInt(e, 1) == SRC_ANALOG &&
        std::find(kept_keys.begin(), kept_keys.end(), Key(e)) != kept_keys.end())
      continue;
    out += "|" + e;
  }
  return out;
}

int TPaneSource::FittingEntries(std::string_view line, int max) {
  // Measures the entries joined by single "|" with no separator at either end, as Cut writes them;
  // empty entries of the line add nothing. E.g. max 10 and "1;0;0;5;2|1;1;3": 9 fits, but 9 + 1 +
  // 5 = 15 does not, so the count is 1.
  std::size_t length = 0;
  int count = 0;
  for (const std::string& e : Entries(line)) {
    // Entries after the first are preceded by the "|" that ends the one before.
    const std::size_t next = length + (count > 0 ? 1 : 0) + e.size();
    if (next > static_cast<std::size_t>(max)) break;
    length = next;
    ++count;
  }
  return count;
}

std::string TPaneSource::Cut(std::string_view line, int max) {
  const std::vector<std::string> entries = Entries(line);
  const int keep = FittingEntries(line, max);
  std::string out;
  for (int i = 0; i < keep; ++i) {
    if (i > 0) out += "|";
    out += entries[static_cast<std::size_t>(i)];
  }
  // The closing "|" is added only while the text is shorter than `max`, so the result never
  // exceeds it: max 10 with a kept 9-character entry gives exactly 10. No fitting entry gives an
  // empty text.
  if (keep > 0 && out.size() < static_cast<std::size_t>(max)) out += "|";
  return out;
}

bool TPaneSource::Fits(std::string_view line, int max) {
  return FittingEntries(line, max) == static_cast<int>(Entries(line).size());
}

bool TPaneSource::FitsAsStored(std::string_view line, int max) {
  // Measures the text after colours are assigned, so rewritten entries count at their stored
  // length. Bad entries are dropped and logged under "FitsAsStored" and count for nothing.
  return Fits(AssignColors(line, "FitsAsStored"), max);
}

std::string TPaneSource::RemoveDevice(std::string_view line, int dev) {
  std::string out;
  for (const std::string& e : Entries(line)) {
    const int32_t d = FieldInt(e, 0);
    // Removing device 2 drops its entries and writes device 3 as 2, so the numbering keeps no gap;
    // lower devices stay as written.
    if (d == dev) continue;
    if (d > dev)
      out += ReplaceField(e, 0, ";", std::to_string(d - 1)) + "|";
    else
      out += e + "|";
  }
  return out;
}

bool TPaneSource::HasDevice(std::string_view line, int dev) {
  for (const std::string& e : Entries(line))
    if (FieldInt(e, 0) == dev) return true;
  return false;
}

std::string TPaneSource::AnalogEntries(std::string_view line) {
  std::string out;
  for (const std::string& e : Entries(line))
    if (FieldInt(e, 1) == SRC_ANALOG) out += e + "|";
  return out;
}

std::string TPaneSource::ReplaceAnalog(std::string_view line, std::string_view analog) {
  // Only an empty `analog` returns the line as it is. A non-empty one with no entries, such as
  // "|", still removes the line's analog entries. Every entry of `analog` is copied whatever its
  // kind.
  if (analog.empty()) return std::string(line);
  std::string out;
  for (const std::string& e : Entries(analog)) out += e + "|";
  for (const std::string& e : Entries(line))
    if (FieldInt(e, 1) != SRC_ANALOG) out += e + "|";
  return out;
}
