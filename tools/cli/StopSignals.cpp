/*
 * Installs one handler for SIGINT and SIGTERM that only stores true into a shared atomic flag;
 * construction clears the flag and saves the previous handlers, and destruction puts them back.
 */
#include "tools/cli/StopSignals.h"

namespace cli {

namespace {
std::atomic<bool> g_stop{false};
void OnStopSignal(int) { g_stop.store(true); }
}  // namespace

TStopSignals::TStopSignals() {
  g_stop.store(false);
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, &old_int_);
  sigaction(SIGTERM, &sa, &old_term_);
}

TStopSignals::~TStopSignals() {
  sigaction(SIGINT, &old_int_, nullptr);
  sigaction(SIGTERM, &old_term_, nullptr);
}

std::atomic<bool>& TStopSignals::Flag() { return g_stop; }

}  // namespace cli
