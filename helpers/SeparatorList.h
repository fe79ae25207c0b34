#pragma once
// Lists of fields each followed by a one-character separator ("a;b;c;"), as settings
// records and dialogs keep them.
#include <string>
#include <string_view>

// A list is fields each followed by a one-character separator (only the first character of
// sep counts). The free routines strip leading and trailing separators first.

// Number of fields after stripping; 0 for an empty remainder or an empty separator.
int FieldCount(std::string_view text, std::string_view sep);
// Field n (from 0) after stripping; empty when n is out of range. Empty middle fields count.
std::string GetField(std::string_view text, int n, std::string_view sep);
// The list rebuilt from its FieldCount fields, each followed by sep, field n replaced.
std::string ReplaceField(std::string_view text, int n, std::string_view sep,
                         std::string_view value);
// Fields first .. first + count - 1 joined by sep (no trailing sep).
std::string JoinFields(std::string_view text, int first, int count, std::string_view sep);
// Index of the first field f for which key occurs in sep + f, or -1.
int FieldIndexOf(std::string_view text, std::string_view key, std::string_view sep);
// flag 1: add a leading and a trailing sep where missing; flag 0: remove one of each.
std::string RoundSeparatorTF(std::string_view s, std::string_view sep, int flag);

// Text between separator n - 1 and separator n, without stripping (field 0 is the text
// before the first separator); empty when n is out of range.
std::string ExtWord(std::string_view s, int n, std::string_view sep);
// 0 for an empty text or one without a separator; otherwise the number of separators once
// a trailing run of separators is counted as one ("a|b|" and "a|b||" give 2, "a|b" 1).
int CountOfWord(std::string_view s, std::string_view sep);
