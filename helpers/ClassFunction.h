#pragma once
// TFunctionClass: the common functions as one object that reads the system decimal separator
// once; the routines themselves live in the helpers' subject headers included here.
#include <string>
#include <string_view>

#include "helpers/Addresses.h"
#include "helpers/Scales.h"
#include "helpers/SeparatorList.h"
#include "helpers/ValueFormat.h"

// The common functions class. Its decimal separator is read from the system once, when the
// object is made; the methods forward to the free routines above.
class TFunctionClass {
 public:
  TFunctionClass();

  std::string ExtWord(std::string_view s, int n, std::string_view sep) const {
    return ::ExtWord(s, n, sep);
  }
  int CountOfWord(std::string_view s, std::string_view sep) const { return ::CountOfWord(s, sep); }
  int GetNumFromName(std::string_view name) const { return ::GetNumFromName(name); }
  int GetBaundRate(int index) const { return ::GetBaundRate(index); }

  float RealMod(float k, float x) const { return ::RealMod(k, x); }
  int RealDiv(float k, float x) const { return ::RealDiv(k, x); }
  float GetMinPoint(bool inverted, float k, float x) const { return ::GetMinPoint(inverted, k, x); }
  float GetMaxPoint(bool inverted, float k, float x) const { return ::GetMaxPoint(inverted, k, x); }
  TEqualArr GetEqualSteps(int n) const { return ::GetEqualSteps(n); }

  // Formatting with the cached separator.
  std::string FormatChannelValue(int decimals, int width, double x) const {
    return ::FormatChannelValue(decimals, width, x, decimal_separator_);
  }
  std::string FormatExportValue(int decimals, double x) const {
    return ::FormatExportValue(decimals, x, decimal_separator_);
  }

  char DecimalSeparator() const { return decimal_separator_; }

 private:
  char decimal_separator_;
};
