#pragma once
// Written from the RS-485 frame layout for the tests: a frame around a payload, and the
// baud rate codes of the port settings.
#include <cstdint>
#include <cstdio>
#include <string>

namespace rs485_test {

inline constexpr uint8_t kBaud9600 = 3;
inline constexpr uint8_t kBaud19200 = 4;

// "****", three digits of length, the payload, "++++" and two zero bytes.
inline std::string Frame(const std::string& payload) {
  char len[4];
  std::snprintf(len, sizeof len, "%03zu", payload.size());
  return "****" + std::string(len) + payload + "++++" + std::string(2, '\0');
}

}  // namespace rs485_test
