#pragma once
// Channel values as displays, grids, print pages and CSV files write them (the system
// decimal separator unless one is given).
#include <string>

// "nan" is written for exactly this value; "----" for not-a-number.
inline constexpr double kNanMarkerValue = -1000000000.0;
// For displays, grids and print pages: decimals = point_pos, width = count_of_bits.
std::string FormatChannelValue(int decimals, int width, double x);
// For CSV files: fixed notation with exactly `decimals` digits.
std::string FormatExportValue(int decimals, double x);
// Both with an explicit separator (the two above pass platform::DecimalSeparator()).
std::string FormatChannelValue(int decimals, int width, double x, char separator);
std::string FormatExportValue(int decimals, double x, char separator);
// x in Delphi's general notation (15 significant digits, "1E20", "1.5E-5").
std::string FloatToGeneralText(double x, char separator);
