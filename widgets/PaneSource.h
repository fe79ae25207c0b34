#pragma once
// The rules of a pane's source line ("dev;kind;index[;colour;width]|..."): reading with checks,
// writing, colour choice, merging a new selection into an old line, ordering by kind for the
// subscription, cutting at whole entries to the stored length, and the device edits the
// workspace makes. Plain text in, plain text out; no widget involved.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum TSourceKind : int32_t { SRC_ANALOG = 0, SRC_RELAY = 1, SRC_INPUT = 2 };

// Longest source line a pane record stores.
inline constexpr int kSourceLineMax = 255;
inline constexpr int kSourceColorCount = 48;

struct TSourceItem {
  int32_t dev = 0;
  int32_t kind = SRC_ANALOG;
  int32_t index = 0;
  int32_t color = -1;  // analog only: 0..47, -1 = to be chosen
  int32_t width = -1;  // analog only: 1..5, -1 = to be chosen
  bool operator==(const TSourceItem&) const = default;
};

class TPaneSource {
 public:
  // The non-empty entries of a line, as written (separators at either end and empty entries
  // between them are ignored).
  static std::vector<std::string> Entries(std::string_view line);

  // Reads one entry. False (with the reason in `why`) for a field that is not a number, a
  // device below 1, a kind other than 0..2, a channel outside 0..47, a relay outside 0..31, an
  // input outside 0..11, a colour outside -1..47 or a width outside 1..5 (-1 = to be chosen).
  // An analog entry without colour or width has them to be chosen.
  static bool ParseEntry(std::string_view entry, TSourceItem& item, std::string* why = nullptr);

  // The good items of a line in line order. Each bad entry is dropped and logged under
  // `routine`; `dropped` (when given) counts them.
  static std::vector<TSourceItem> Parse(std::string_view line, std::string_view routine = "Parse",
                                        int* dropped = nullptr);

  // "dev;kind;index;colour;width" for analog items, "dev;kind;index" for the others.
  static std::string FormatEntry(const TSourceItem& item);
  // Every item followed by "|".
  static std::string Format(const std::vector<TSourceItem>& items);

  // The pane's colour rule, on the text: bad entries are dropped (and logged); an analog entry
  // whose colour is -1 gets width 2 and the lowest colour 0..47 not taken by an analog entry
  // before it (such a rewritten entry carries ";" after each field); an entry with a colour
  // but width -1 gets width 2. Every entry is followed by "|".
  static std::string AssignColors(std::string_view line, std::string_view routine = "AddSource");

  // Analog items, then relays, then discrete inputs, each group in line order: the order in
  // which a pane holds its buffers.
  static std::vector<TSourceItem> OrderByKind(const std::vector<TSourceItem>& items);
  // The subscription text of items ("dev;kind;index|..."), in the given order.
  static std::string SubscribeText(const std::vector<TSourceItem>& items);

  // Merges the line of the source dialog into a pane's old line, entries compared by device,
  // kind and index: if either line is empty the result is the new line; else the old analog
  // entries still selected (colour and width kept, old order), then the new relays, inputs
  // and analog entries not kept (new order), each preceded by "|".
  static std::string Merge(std::string_view old_line, std::string_view new_line);

  // The line cut to at most `max` characters at whole entries; entries follow one another
  // with "|", and the last one keeps its "|" when there is room for it.
  static std::string Cut(std::string_view line, int max = kSourceLineMax);
  // How many entries of the line the cut keeps.
  static int FittingEntries(std::string_view line, int max = kSourceLineMax);
  // True when the cut keeps every entry (the pane settings dialog refuses a selection that
  // would not fit).
  static bool Fits(std::string_view line, int max = kSourceLineMax);
  // Fits for the line a pane makes of `line` (colours assigned, which lengthens entries): the
  // check wherever a selection is applied to a pane.
  static bool FitsAsStored(std::string_view line, int max = kSourceLineMax);

  // Drops every entry of device `dev` and numbers the entries of higher devices down by one
  // (a renumbered entry carries ";" after each field); every kept entry is followed by "|".
  static std::string RemoveDevice(std::string_view line, int dev);
  static bool HasDevice(std::string_view line, int dev);

  // The analog entries of a line, each followed by "|".
  static std::string AnalogEntries(std::string_view line);
  // `analog` (its analog entries) followed by the relay and input entries of `line`, each
  // followed by "|"; an empty `analog` leaves the line as it is.
  static std::string ReplaceAnalog(std::string_view line, std::string_view analog);
};
