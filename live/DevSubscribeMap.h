#pragma once
// TDevSubscribeMap: one ring buffer per subscribed item (analog channel, relay, discrete
// input of one device), shared by every widget that shows the item. Links push new values
// into it; a device that stays silent longer than its gap period gets gap markers.
//
// Threads: PushData runs on link threads, gap handling on the timer thread, subscription and
// clearing on the user-interface thread. The structure is guarded by a reader/writer lock
// (pushes and gaps read it, subscription and clearing change it), so clearing never frees a
// buffer under a push or a gap; each buffer carries its own lock for push-versus-read.
// Clearing and destruction wait for a gap callback under way (its event included), so no gap
// event of the old subscriptions arrives after they return and none touches a freed map. A
// gap event handler may clear the map but not destroy it.
#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <string_view>
#include <vector>

#include "live/CycleBuff.h"
#include "live/DeviceRecords.h"
#include "platform/LinkEvent.h"
#include "platform/TimerService.h"

inline constexpr int kSubscribeBuffUnits = 1000;
inline constexpr int32_t kDefaultGapPeriodMs = 1100;
// A unit of a relay or input buffer: 0 off, 1 on, 3 no data.
inline constexpr uint8_t kDiscreteGap = 3;

enum TDigitalType : int32_t {
  D_RELAY = 0,
  D_DIGITAL_IN = 1,
};

enum TSubscribeKind : int32_t {
  SK_CHANNEL = 0,
  SK_RELAY = 1,
  SK_DIGITAL_IN = 2,
};

class TChannelCycleBuff {
 public:
  TChannelCycleBuff(int32_t dev_id, int32_t channel_id);
  int32_t FDev_id;
  int32_t FChannel_id;
  std::array<double, kSubscribeBuffUnits> FBuff{};
  TCycleBuff FCycleBuff;
};

class TDiscreteCycleBuff {
 public:
  TDiscreteCycleBuff(int32_t dev_id, TDigitalType type, int32_t item_id);
  int32_t FDev_id;
  TDigitalType FItemType;
  int32_t FItem_id;
  std::array<uint8_t, kSubscribeBuffUnits> FBuff{};
  TCycleBuff FCycleBuff;
};

struct TSubscribeMap {
  int32_t dev_id = 0;
  platform::TimerId timer_id = 0;
  int64_t gap_due_ms = 0;  // steady-clock time at which a silent device gets its gap marker
  int32_t period = kDefaultGapPeriodMs;
  std::array<int16_t, kChannelCount> channel_map;
  std::array<int16_t, kRelayCount> relay_map;
  std::array<int16_t, kDigitalInCount> di_in_map;
};

class TDevSubscribeMap;
using TGapValue = std::function<void(TDevSubscribeMap* sender, int32_t device_id)>;
using TAskForPeriod =
    std::function<void(TDevSubscribeMap* sender, int32_t item_id, int32_t dev_id)>;

class TDevSubscribeMap {
 public:
  explicit TDevSubscribeMap(platform::TimerService& timers = platform::TimerService::Instance());
  ~TDevSubscribeMap();
  TDevSubscribeMap(const TDevSubscribeMap&) = delete;
  TDevSubscribeMap& operator=(const TDevSubscribeMap&) = delete;

  // For the i-th item of `text` ("dev;kind;item|..."), stores the item's buffer in result[i];
  // an item of an unknown kind or out of range gets nullptr. Items past result's size are
  // ignored. Returns the number of items in the text.
  int GetSubscribePtr(std::span<TCycleBuff*> result, std::string_view text);
  // Appends the subscribed values of device `dev_id` and restarts its gap timer.
  void PushData(int32_t dev_id, const TCommonPtrToVal& values);
  void SetDevPeriod(int32_t entry_index, int32_t period);
  void SetDevicePeriod(int32_t dev_id, int32_t period);
  // Stops every gap timer, waits for a gap callback under way (unless called from it) and
  // frees every buffer; references handed out become invalid.
  void ClearSubscribeMap();

  int32_t DevCount() const;
  int32_t ChannelItemCount() const;
  int32_t DevPeriod(int32_t dev_id) const;  // 0 when the device has no entry

  // FGapEvent: timer thread, after a gap was recorded. FAskPeriod: subscribing thread, when
  // a device entry was created; the handler answers with SetDevPeriod.
  TLinkEvent<TDevSubscribeMap*, int32_t> FGapEvent;
  TLinkEvent<TDevSubscribeMap*, int32_t, int32_t> FAskPeriod;

 private:
  TCycleBuff* Subscribe(int32_t dev, int32_t kind, int32_t id,
                        std::vector<std::pair<int32_t, int32_t>>& created);
  TSubscribeMap* FindEntry(int32_t dev_id);  // caller holds FMapLock
  void OnGapTimer(platform::TimerId id);
  platform::TimerId StartGapTimer(int64_t delay_ms);

  // Gap callbacks under way. Timer callbacks hold it by a shared pointer, so a callback that
  // starts after the map is gone finds the gate closed and never touches the map.
  struct TGapGate {
    std::mutex lock;
    std::condition_variable idle;
    int running = 0;
    bool closed = false;
  };
  void WaitForGapCallbacks();

  platform::TimerService& FTimers;
  std::shared_ptr<TGapGate> FGapGate = std::make_shared<TGapGate>();
  mutable std::shared_mutex FMapLock;  // guards the lists and entries
  mutable std::mutex FTimerLock;       // guards timer_id, gap_due_ms and period of the entries
  std::vector<TSubscribeMap> FMapArray;
  std::vector<std::unique_ptr<TChannelCycleBuff>> FMainChannelBuff;
  std::vector<std::unique_ptr<TDiscreteCycleBuff>> FMainDiscreteBuff;
};
