#pragma once
// What the source files of the RS-485 link (TRS_Thread) share: its log unit and the
// priorities of its commands in the line's queue.
#include <cstdint>
#include <string_view>

namespace devices {

inline constexpr std::string_view kRsUnit = "RSThread";
inline constexpr uint8_t kPriorityPoll = 1;  // value polls and downloads: asked again on a time-out
inline constexpr uint8_t kPriorityProbe = 3;  // start-up requests: their round counts the tries

}  // namespace devices
