#pragma once
// What a link's download events reported, with a wait on it; shared by the download tests of
// both links.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "devices/DownloadTypes.h"

namespace testing_support {

// State changed under a lock by event handlers, waited for by the test thread.
struct Waitable {
  std::mutex m;
  std::condition_variable cv;

  template <typename F>
  void Add(F f) {
    {
      std::lock_guard l(m);
      f();
    }
    cv.notify_all();
  }
  template <typename P>
  bool Wait(P p) {
    std::unique_lock l(m);
    return cv.wait_for(l, std::chrono::seconds(20), p);
  }
};

struct DownloadSeen : Waitable {
  int ranges = 0, range = 0, files = 0;
  std::vector<std::string> errors;
  std::vector<int32_t> progress;
  TArch_time_ranges last{};
  TTime_Interval interval{};

  void Clear() {
    std::lock_guard l(m);
    ranges = range = files = 0;
    errors.clear();
    progress.clear();
  }
  template <typename TLink>
  void Bind(TLink& link) {
    link.FonReciveRanges = [this](TLink*, uint32_t, const TArch_time_ranges* r) {
      Add([&] { ++ranges, last = *r; });
    };
    link.FonReciveRange = [this](TLink*, uint32_t, TTime_Interval r) {
      Add([&] { ++range, interval = r; });
    };
    link.FonReciveError = [this](TLink*, uint32_t, TReciveErrorCod, std::string why) {
      Add([&] { errors.push_back(why); });
    };
    link.FonReciveProgress = [this](TLink*, uint32_t, int32_t v) {
      Add([&] { progress.push_back(v); });
    };
    link.FonReciveFile = [this](TLink*, uint32_t) { Add([&] { ++files; }); };
  }
  // The user's choice: the whole of the first archive range with channels 1, 2 and 4, or
  // the whole journal range.
  TDownloadParams Choice(bool archive, const std::string& path) {
    std::lock_guard l(m);
    TDownloadParams p;
    if (archive) {
      p.arch_store_id = last.range_list[0].store_id;
      p.time_from = last.range_list[0].time_from;
      p.time_to = last.range_list[0].time_to;
      p.exp_ch.channels_count = 3;
      p.exp_ch.ch_id[0] = 1, p.exp_ch.ch_id[1] = 2, p.exp_ch.ch_id[2] = 4;
    } else {
      p.time_from = interval.time_from;
      p.time_to = interval.time_to;
    }
    p.path = path;
    return p;
  }
};

}  // namespace testing_support
