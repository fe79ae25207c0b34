#pragma once
// Numbers, IPv4 addresses, port names and baud rates as the link settings write them.
#include <cstdint>
#include <string>
#include <string_view>

// Decimal value of a text of digits only; default_value for empty, non-digit or overflow.
int DigitsToInt(std::string_view text, int default_value);
bool IsIPv4Text(std::string_view text);
// First field in the lowest byte; 0 when the text is not an IPv4 address.
uint32_t TextToIP(std::string_view text);
// "?.?.?.?" for 0, else the bytes from the lowest up joined by ".".
std::string IPToText(uint32_t value);
// Decimal digits at the end of a name ("COM12" -> 12), 0 when there are none.
int GetNumFromName(std::string_view name);

// --- Baud rates (index 1..7 = 2400, 4800, 9600, 19200, 38400, 57600, 115200) ---
// Any index outside 1..6 gives 115200.
int GetBaundRate(int index);
// "2400" .. "115200" for 1..7, empty otherwise.
std::string BaudRateText(int index);
// 1..7 for the seven rates, 0 otherwise.
int BaudRateIndex(int rate);
