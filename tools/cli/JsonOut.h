#pragma once
// Every --json output of korvalis-cli is built as a JSON value and written by WriteJson: the
// JSON library escapes every string; bytes that are not UTF-8 (a damaged name in a file) are
// written as U+FFFD instead of failing; NaN and infinite numbers come out as null.
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

namespace cli {

// Keys stay in the order they are set.
using Json = nlohmann::ordered_json;

// `value` and a newline on standard output: on one line, or indented by `indent` spaces a
// level.
inline void WriteJson(const Json& value, int indent = -1) {
  const std::string text = value.dump(indent, ' ', false, Json::error_handler_t::replace);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

}  // namespace cli
