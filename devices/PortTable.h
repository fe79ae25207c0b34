#pragma once
// The serial port table: gives the serial devices of this machine the "COM" numbers that
// settings records store, in a stable order, with numbers pinned to device paths by the
// text file "settings/com_ports.ini" (one "COMn = /dev/path" per line).
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kMaxComNumber = 255;  // settings records keep the number in one byte

struct TPortEntry {
  int number = 0;        // COM number, 1..255
  std::string path;      // device path to open
  bool pinned = false;   // from the pin file
  bool present = false;  // the device exists on this machine
};

class TPortTable {
 public:
  // Pins parsed from the pin file: COM number -> device path.
  using TPins = std::map<int, std::string>;

  // The pin file under the base folder.
  static std::string PinFilePath();

  // Parses the pin file text. Blank lines and lines starting with '#' or ';' are skipped;
  // malformed lines, numbers out of 1..255 and numbers or paths given twice are described in
  // `errors` (one text per line, naming the line number) and skipped.
  static TPins ParsePins(std::string_view text, std::vector<std::string>* errors);

  // Serial devices below `dev_root` ("/dev" on a real machine) that exist and open: ttyS*,
  // ttyUSB*, ttyACM*; a device with a name under serial/by-id is listed by that stable name.
  // Order: ttyS by number, then by-id names sorted, then the other USB/ACM devices by number.
  static std::vector<std::string> DiscoverPorts(const std::string& dev_root = "/dev");

  // Pinned numbers first; discovered devices that are not pinned get the lowest free numbers
  // in discovery order.
  void Build(const std::vector<std::string>& found, const TPins& pins);

  // Discovers the ports and reads the pin file (a missing file means no pins); malformed
  // lines are logged and skipped. Returns the count of present ports.
  int Load(const std::string& dev_root = "/dev");

  // Device path of a COM number ("" when unknown). A pinned path is given even when absent,
  // so that opening it fails with a clear reason.
  std::string PathOf(int number) const;
  // COM number of a device path (0 when unknown).
  int NumberOf(std::string_view path) const;
  // "COM<n>" names of the present ports, by number.
  std::vector<std::string> Names() const;
  std::vector<TPortEntry> Entries() const;

  // A user's port text: "COMn" (any case) gives the table's path, a text starting with '/'
  // is taken as it stands; anything else gives "".
  std::string Resolve(std::string_view text) const;

  // The process-wide table; loaded from /dev and the pin file on first use, Load() again
  // after the pin file changed.
  static TPortTable& Shared();

 private:
  mutable std::mutex mutex_;
  std::vector<TPortEntry> entries_;  // sorted by number
};

// The adapter's description from a serial/by-id path ("usb-FTDI_FT232R_USB_UART_A9X1-if00-port0"
// gives "FTDI FT232R USB UART"); "" for a path that is not under serial/by-id.
std::string AdapterDescription(std::string_view path);

// "COM" + number parsed from a text such as "COM3" or "com12"; 0 when it is not one.
int ComNumberFromName(std::string_view name);
