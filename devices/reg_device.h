#pragma once
// TDevRS485: one logger on an RS-485 line: how it is reached, its poll timer and its value
// block. The link (TRS_Thread) owns it and fills its records from the replies.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "devices/DeviceRecords.h"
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
  bool IsReading() const;
  // Raises FDevInfQuery.
  void GetDeviceInf();

  // Appends one configuration packet's data at FCfgAddr; the first packet of an image starts
  // at 0. Data that would reach past config_buf is not stored.
  void recive_config_data(const uint8_t* data, std::size_t size);
  // recive_config_data for packet `number` of an image; a packet that repeats the one before
  // it (the same number again) is not stored twice: false.
  bool recive_config_packet(int32_t number, const uint8_t* data, std::size_t size);
  // Whether the image in progress came whole: packets numbered one below another and at least
  // the 48 channel records. A lost packet would shift every record behind it.
  bool ConfigImageWhole() const;
  // Applies config_buf to gChanSett and resets the receipt.
  void apply_config_buff();
  // Forgets a half-received image (the line gave up on it).
  void reset_config_receipt();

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
  bool FCfgRead_On = false;
  std::size_t FCfgAddr = 0;
  int32_t FCfgPacket = 0;  // number of the last packet stored in the image in progress
  bool FCfgGap = false;    // a packet of the image in progress is missing

 private:
  mutable std::mutex timer_mutex_;
  platform::TimerId FTimerID = 0;
};
