#pragma once
// TDevRS485: one logger on an RS-485 line: how it is reached, its poll timer and its value
// block. The link (TRS_Thread) owns it and fills its records from the replies.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>

#include "devices/ConfigImage.h"
#include "live/DeviceRecords.h"
#include "platform/TimerService.h"

class TDevRS485 : public TDeviceValueBlock {
 public:
  using TDevEvent = std::function<void(TDevRS485* sender)>;

  TDevRS485(int index, const RSsettings& settings);
  ~TDevRS485();
  TDevRS485(const TDevRS485&) = delete;
  TDevRS485& operator=(const TDevRS485&) = delete;

  // Periodic timer of FPeriod ms whose tick raises FTimeToQuery (on the timer thread).
  void StartReading();
  void StopReading();
  // Raises FDevInfQuery.
  void GetDeviceInf();

  // Hands one configuration packet (reply 21: its number and data) to the image in progress.
  TConfigImage::TStep recive_config_packet(int32_t number, std::span<const uint8_t> data) {
    return FConfigImage.Add(number, data);
  }
  // Applies a complete image to config_buf and gChanSett and resets the receipt.
  void apply_config_buff() { FConfigImage.ApplyTo(*this); }
  // Forgets a half-received image (the line gave up on it).
  void reset_config_receipt() { FConfigImage.Reset(); }

  int FIndex;
  int16_t FDeviceType;
  uint8_t FBaundRate;
  int32_t FPeriod;
  uint8_t FPortNum;
  uint8_t FAddress;
  TDevEvent FTimeToQuery;
  TDevEvent FDevInfQuery;
  TDeviceInf FDeviceInf{};
  std::string FSerial;
  int FDeviceID = 0;
  // Taken off its line (TRS_Thread::RemoveDevice): polled no more, its address free again.
  std::atomic<bool> FRemoved{false};
  TConfigImage FConfigImage;  // the image being received

 private:
  mutable std::mutex timer_mutex_;
  platform::TimerId FTimerID = 0;
};
