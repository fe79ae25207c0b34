#pragma once
// The small settings texts of the settings folder ("scramble.ini", "com_ports.ini"): one
// `NAME = value` per line; blank lines and lines starting with '#' or ';' are comments.
#include <cctype>
#include <string_view>

namespace settings_text {

inline std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

struct Line {
  int number = 0;         // 1-based, counting comment lines too
  std::string_view text;  // the whole line, trimmed
  bool has_equals = false;
  std::string_view name;   // trimmed text before '=' (empty without '=')
  std::string_view value;  // trimmed text after '='
};

// Calls fn(const Line&) for each line that is not blank or a comment. fn returns false to stop;
// ForEachLine then returns false.
template <class Fn>
bool ForEachLine(std::string_view text, Fn&& fn) {
  int number = 0;
  while (!text.empty()) {
    const std::size_t eol = text.find('\n');
    Line line;
    line.number = ++number;
    line.text = Trim(text.substr(0, eol));
    text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
    if (line.text.empty() || line.text.front() == '#' || line.text.front() == ';') continue;
    const std::size_t eq = line.text.find('=');
    if (eq != std::string_view::npos) {
      line.has_equals = true;
      line.name = Trim(line.text.substr(0, eq));
      line.value = Trim(line.text.substr(eq + 1));
    }
    if (!fn(line)) return false;
  }
  return true;
}

}  // namespace settings_text
