#pragma once
// Ctrl-C and SIGTERM ask a long command to stop: while a TStopSignals lives, either signal sets
// one flag, which the command polls or hands to the routine it runs; the handlers that were
// there before come back when it ends.
#include <signal.h>

#include <atomic>

namespace cli {

class TStopSignals {
 public:
  TStopSignals();
  ~TStopSignals();
  TStopSignals(const TStopSignals&) = delete;
  TStopSignals& operator=(const TStopSignals&) = delete;

  // Set by either signal; false again when a TStopSignals is made.
  static std::atomic<bool>& Flag();

 private:
  struct sigaction old_int_ {};
  struct sigaction old_term_ {};
};

}  // namespace cli
