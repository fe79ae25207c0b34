/*
 * Keeps the live ring buffers behind TDevSubscribeMap. GetSubscribePtr parses a subscription text
 * and, through Subscribe, finds or creates a device entry whose per-item maps hold indexes into
 * the channel and discrete buffer lists. PushData appends a device's values to the buffers its
 * entry maps and moves the entry's gap due time. The one-shot gap timer, started by the first
 * push, either re-arms for the rest of that time or pushes gap markers and raises FGapEvent.
 * FMapLock is always taken before FTimerLock, and the TGapGate shared with each timer callback
 * lets clearing and destruction wait for callbacks under way.
 */
#include "live/DevSubscribeMap.h"

#include <charconv>
#include <chrono>

#include "logging/logger_unit.h"

namespace {

// Separators are trimmed from both ends first, so "|a|b|" gives two items while "a||b" keeps an
// empty middle item; an empty or all-separator text gives none.
std::vector<std::string_view> Split(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  while (!text.empty() && text.front() == sep) text.remove_prefix(1);
  while (!text.empty() && text.back() == sep) text.remove_suffix(1);
  if (text.empty()) return out;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(sep, start);
    out.push_back(text.substr(start, at == std::string_view::npos ? text.npos : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return out;
}

// Accepts a whole decimal number with optional surrounding blanks: " 1 " gives 1, while "1x", ""
// or a value beyond int32_t range fail.
bool ParseInt(std::string_view field, int32_t& out) {
  while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
  while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
  if (field.empty()) return false;
  auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), out);
  return ec == std::errc() && end == field.data() + field.size();
}

// Pushes one unit to each mapped buffer of a relay or input block: 1 or 0 from `values`, or
// kDiscreteGap for every mapped item when `values` is null, which is how OnGapTimer marks a
// silence. A negative map slot means the item is not subscribed.
template <std::size_t N>
void PushDiscrete(std::vector<std::unique_ptr<TDiscreteCycleBuff>>& list,
                  const std::array<int16_t, N>& map, const std::array<bool, N>* values) {
  for (std::size_t i = 0; i < N; ++i) {
    if (map[i] < 0) continue;
    const uint8_t unit = values ? ((*values)[i] ? 1 : 0) : kDiscreteGap;
    list[map[i]]->FCycleBuff.push_data(&unit);
  }
}

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

TChannelCycleBuff::TChannelCycleBuff(int32_t dev_id, int32_t channel_id)
    : FDev_id(dev_id),
      FChannel_id(channel_id),
      FCycleBuff(FBuff.data(), I_DOUBLE, static_cast<int32_t>(sizeof(FBuff))) {
  // Every channel buffer starts with one no-value unit, so a reader sees a gap before the first
  // real value arrives.
  const double gap = NoValueNaN();
  FCycleBuff.push_data(&gap);
}

TDiscreteCycleBuff::TDiscreteCycleBuff(int32_t dev_id, TDigitalType type, int32_t item_id)
    : FDev_id(dev_id),
      FItemType(type),
      FItem_id(item_id),
      FCycleBuff(FBuff.data(), I_BYTE, static_cast<int32_t>(sizeof(FBuff))) {}

TDevSubscribeMap::TDevSubscribeMap(platform::TimerService& timers) : FTimers(timers) {}

TDevSubscribeMap::~TDevSubscribeMap() {
  {
    // Closing the gate first makes any callback that fires from now on return at once, so only
    // callbacks already counted in running remain for ClearSubscribeMap to wait for.
    std::lock_guard lock(FGapGate->lock);
    FGapGate->closed = true;
  }
  ClearSubscribeMap();
}

void TDevSubscribeMap::WaitForGapCallbacks() {
  // On the timer thread the only callback under way is the caller itself.
  if (FTimers.IsTimerThread()) return;
  std::unique_lock lock(FGapGate->lock);
  FGapGate->idle.wait(lock, [&] { return FGapGate->running == 0; });
}

TSubscribeMap* TDevSubscribeMap::FindEntry(int32_t dev_id) {
  for (auto& entry : FMapArray)
    if (entry.dev_id == dev_id) return &entry;
  return nullptr;
}

TCycleBuff* TDevSubscribeMap::Subscribe(int32_t dev, int32_t kind, int32_t id,
                                        std::vector<std::pair<int32_t, int32_t>>& created) {
  // Example: SK_RELAY accepts ids 0 to 31; an unknown kind gets limit 0, so every id is refused
  // before any entry is created.
  const int32_t limit = kind == SK_CHANNEL      ? kChannelCount
                        : kind == SK_RELAY      ? kRelayCount
                        : kind == SK_DIGITAL_IN ? kDigitalInCount
                                                : 0;
  if (id < 0 || id >= limit) return nullptr;
  TSubscribeMap* entry = FindEntry(dev);
  // A device's first subscription creates its entry with every slot at -1 and records its index
  // and device for FAskPeriod; the pointer is taken again after push_back, which may move the
  // entries.
  if (!entry) {
    TSubscribeMap fresh;
    fresh.dev_id = dev;
    fresh.channel_map.fill(-1);
    fresh.relay_map.fill(-1);
    fresh.di_in_map.fill(-1);
    FMapArray.push_back(fresh);
    entry = &FMapArray.back();
    created.emplace_back(static_cast<int32_t>(FMapArray.size() - 1), dev);
  }
  if (kind == SK_CHANNEL) {
    int16_t& slot = entry->channel_map[id];
    // First subscriber of this item takes the first null slot of the list, or appends one; later
    // subscribers get the same buffer, so all widgets showing one item share it.
    if (slot < 0) {
      std::size_t free = 0;
      while (free < FMainChannelBuff.size() && FMainChannelBuff[free]) ++free;
      if (free == FMainChannelBuff.size()) FMainChannelBuff.emplace_back();
      FMainChannelBuff[free] = std::make_unique<TChannelCycleBuff>(dev, id);
      slot = static_cast<int16_t>(free);
    }
    return &FMainChannelBuff[slot]->FCycleBuff;
  }
  int16_t& slot = kind == SK_RELAY ? entry->relay_map[id] : entry->di_in_map[id];
  if (slot < 0) {
    std::size_t free = 0;
    while (free < FMainDiscreteBuff.size() && FMainDiscreteBuff[free]) ++free;
    if (free == FMainDiscreteBuff.size()) FMainDiscreteBuff.emplace_back();
    FMainDiscreteBuff[free] =
        std::make_unique<TDiscreteCycleBuff>(dev, kind == SK_RELAY ? D_RELAY : D_DIGITAL_IN, id);
    slot = static_cast<int16_t>(free);
  }
  return &FMainDiscreteBuff[slot]->FCycleBuff;
}

int TDevSubscribeMap::GetSubscribePtr(std::span<TCycleBuff*> result, std::string_view text) {
  const auto items = Split(text, '|');
  std::vector<std::pair<int32_t, int32_t>> created;
  {
    std::unique_lock lock(FMapLock);
    // The unique lock covers the whole loop because Subscribe may append entries and buffers; a
    // malformed item leaves nullptr in its place.
    for (std::size_t i = 0; i < items.size() && i < result.size(); ++i) {
      result[i] = nullptr;
      const auto fields = Split(items[i], ';');
      int32_t dev, kind, id;
      if (fields.size() < 3 || !ParseInt(fields[0], dev) || !ParseInt(fields[1], kind) ||
          !ParseInt(fields[2], id)) {
        LogWarning("DevSubscribeMap", "GetSubscribePtr", "Bad subscription item");
        continue;
      }
      result[i] = Subscribe(dev, kind, id, created);
    }
  }
  // Raised without the lock held: the handler answers with SetDevPeriod.
  for (auto [index, dev] : created) FAskPeriod(this, index, dev);
  return static_cast<int>(items.size());
}

platform::TimerId TDevSubscribeMap::StartGapTimer(int64_t delay_ms) {
  // Delays of 0 or less become 1 ms. The callback keeps its own reference to the gate, so the gate
  // outlives the map; it counts itself in running around OnGapTimer and wakes waiters when the
  // count returns to 0.
  return FTimers.StartTimer(static_cast<uint32_t>(delay_ms > 0 ? delay_ms : 1),
                            platform::TimerKind::OneShot,
                            [this, gate = FGapGate](platform::TimerId id, uintptr_t) {
                              {
                                std::lock_guard lock(gate->lock);
                                if (gate->closed) return;
                                ++gate->running;
                              }
                              OnGapTimer(id);
                              std::lock_guard lock(gate->lock);
                              if (--gate->running == 0) gate->idle.notify_all();
                            });
}

void TDevSubscribeMap::PushData(int32_t dev_id, const TCommonPtrToVal& values) {
  // A shared lock suffices: a push changes no list or map, only buffer contents, which each buffer
  // guards itself.
  std::shared_lock lock(FMapLock);
  if (FMapArray.empty()) return;
  TSubscribeMap* entry = FindEntry(dev_id);
  if (!entry) return;
  if (values.channel_ptr) {
    for (int i = 0; i < kChannelCount; ++i) {
      const int16_t slot = entry->channel_map[i];
      if (slot >= 0) FMainChannelBuff[slot]->FCycleBuff.push_data(&(*values.channel_ptr)[i]);
    }
  }
  if (values.relay_ptr) PushDiscrete(FMainDiscreteBuff, entry->relay_map, values.relay_ptr);
  if (values.di_in_ptr) PushDiscrete(FMainDiscreteBuff, entry->di_in_map, values.di_in_ptr);
  // Restarting the gap timer only moves its due time; the timer itself is started once and
  // re-armed by its own expiry, so a push never allocates.
  std::lock_guard timer_lock(FTimerLock);
  // Example: period 0 falls back to 1100 ms, so a push at 5000 ms sets the due time to 6100; only
  // a push that finds no timer starts one.
  const int32_t period = entry->period > 0 ? entry->period : kDefaultGapPeriodMs;
  entry->gap_due_ms = NowMs() + period;
  if (!entry->timer_id) entry->timer_id = StartGapTimer(period);
}

void TDevSubscribeMap::OnGapTimer(platform::TimerId id) {
  int32_t dev_id = 0;
  {
    std::shared_lock lock(FMapLock);
    std::lock_guard timer_lock(FTimerLock);
    TSubscribeMap* entry = nullptr;
    for (auto& e : FMapArray)
      if (e.timer_id == id) entry = &e;
    if (!entry) return;  // cleared meanwhile
    const int64_t now = NowMs();
    // Example: a timer started by a push at 5000 ms fires at 6100, but a push at 5500 moved the
    // due time to 6600, so it re-arms for 500 ms.
    if (now < entry->gap_due_ms) {
      entry->timer_id = StartGapTimer(entry->gap_due_ms - now);  // values arrived meanwhile
      return;
    }
    const double gap = NoValueNaN();
    for (int i = 0; i < kChannelCount; ++i) {
      const int16_t slot = entry->channel_map[i];
      if (slot >= 0) FMainChannelBuff[slot]->FCycleBuff.push_data(&gap);
    }
    PushDiscrete<kRelayCount>(FMainDiscreteBuff, entry->relay_map, nullptr);
    PushDiscrete<kDigitalInCount>(FMainDiscreteBuff, entry->di_in_map, nullptr);
    // A silent device gets one gap marker per period.
    const int32_t period = entry->period > 0 ? entry->period : kDefaultGapPeriodMs;
    entry->gap_due_ms = now + period;
    entry->timer_id = StartGapTimer(period);
    dev_id = entry->dev_id;
  }
  // Raised after both locks are released, so a handler may take FMapLock itself, for instance by
  // clearing the map.
  FGapEvent(this, dev_id);
}

void TDevSubscribeMap::SetDevPeriod(int32_t entry_index, int32_t period) {
  std::shared_lock lock(FMapLock);
  // entry_index is the index FAskPeriod reported. A period of 0 or less makes the gap timer fall
  // back to kDefaultGapPeriodMs.
  if (entry_index < 0 || entry_index >= static_cast<int32_t>(FMapArray.size())) return;
  std::lock_guard timer_lock(FTimerLock);
  FMapArray[entry_index].period = period;
}

void TDevSubscribeMap::SetDevicePeriod(int32_t dev_id, int32_t period) {
  std::shared_lock lock(FMapLock);
  TSubscribeMap* entry = FindEntry(dev_id);
  if (!entry) return;
  std::lock_guard timer_lock(FTimerLock);
  entry->period = period;
}

void TDevSubscribeMap::ClearSubscribeMap() {
  std::vector<platform::TimerId> timers;
  {
    // Timer ids are collected under the locks, but stopping and waiting happen with none held: a
    // callback blocked on FMapLock must be able to finish and leave the gate.
    std::unique_lock lock(FMapLock);
    {
      std::lock_guard timer_lock(FTimerLock);
      for (auto& entry : FMapArray)
        if (entry.timer_id) timers.push_back(entry.timer_id);
    }
    FMapArray.clear();
    FMainChannelBuff.clear();
    FMainDiscreteBuff.clear();
  }
  // A callback of these timers that starts now finds no entry and does nothing; one that
  // found its entry before the clear may still be raising its event.
  for (platform::TimerId id : timers) FTimers.StopTimer(id);
  WaitForGapCallbacks();
}

int32_t TDevSubscribeMap::DevCount() const {
  std::shared_lock lock(FMapLock);
  return static_cast<int32_t>(FMapArray.size());
}

int32_t TDevSubscribeMap::ChannelItemCount() const {
  std::shared_lock lock(FMapLock);
  return static_cast<int32_t>(FMainChannelBuff.size());
}

int32_t TDevSubscribeMap::DevPeriod(int32_t dev_id) const {
  std::shared_lock lock(FMapLock);
  for (const auto& entry : FMapArray)
    if (entry.dev_id == dev_id) {
      std::lock_guard timer_lock(FTimerLock);
      return entry.period;
    }
  return 0;
}
