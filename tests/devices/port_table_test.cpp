/*
 * Tests the table that maps COM numbers to serial device paths. ParsePins turns pin-file text into
 * a number-to-path map and collects an error for each bad line; Build combines such pins with the
 * device paths found. DiscoverPorts lists serial devices under a given folder, and Load reads the
 * pin file from PinFilePath together with a device folder. The discovery tests use
 * pseudo-terminals so the listed paths really open.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "TempHome.h"
#include "devices/PortTable.h"
#include "platform/BaseDir.h"

namespace {

namespace fs = std::filesystem;

// A pseudo-terminal whose slave path serves as a serial device that really opens.
struct PtyPair {
  // -1 means no master. If any setup step fails, path stays empty and links made to it point
  // nowhere.
  int master = -1;
  std::string path;
  PtyPair() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    // grantpt and unlockpt must both succeed before the slave named by ptsname can be opened.
    if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) path = ptsname(master);
  }
  ~PtyPair() {
    // Closing the master ends the pair, so each PtyPair must outlive every use of its path.
    if (master >= 0) close(master);
  }
};

TEST(PortTablePins, ParsesGoodLinesAndReportsEachBadOne) {
  const char* text =
      "# pinned adapters\n"
      "COM3 = /dev/ttyUSB0\n"
      "  com12=/dev/serial/by-id/usb-adapter  \r\n"
      "\n"
      "; another comment\n"
      "COM4 /dev/ttyS1\n"      // no '='
      "PORT5 = /dev/ttyS2\n"   // not a COM name
      "COM0 = /dev/ttyS3\n"    // out of range
      "COM256 = /dev/ttyS3\n"  // out of range
      "COM7 = ttyS4\n"         // relative path
      "COM3 = /dev/ttyS5\n"    // number twice
      "COM8 = /dev/ttyUSB0\n"  // path twice
      "COM9 =\n";              // no path
  std::vector<std::string> errors;
  TPortTable::TPins pins = TPortTable::ParsePins(text, &errors);
  // On a repeated number or path the first line wins: the second COM3 and COM8, which reuses
  // /dev/ttyUSB0, both become errors.
  EXPECT_EQ(pins, (TPortTable::TPins{{3, "/dev/ttyUSB0"}, {12, "/dev/serial/by-id/usb-adapter"}}));
  ASSERT_EQ(errors.size(), 8u);
  EXPECT_NE(errors[0].find("line 6"), std::string::npos) << errors[0];
  EXPECT_NE(errors[7].find("line 13"), std::string::npos) << errors[7];
}

TEST(PortTableBuild, PinnedNumbersStayAndOthersTakeTheLowestFreeNumbers) {
  TPortTable table;
  // Pins take 1 and 3 first. Unpinned paths then get the lowest free numbers in the order given:
  // ttyS0 gets 2, and ttyACM0 gets 4 because 3 is pinned.
  table.Build({"/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyACM0"},
              {{1, "/dev/ttyUSB0"}, {3, "/dev/absent-adapter"}});
  EXPECT_EQ(table.PathOf(1), "/dev/ttyUSB0");
  EXPECT_EQ(table.PathOf(2), "/dev/ttyS0");
  EXPECT_EQ(table.PathOf(3), "/dev/absent-adapter");  // pinned but not present
  EXPECT_EQ(table.PathOf(4), "/dev/ttyACM0");
  EXPECT_EQ(table.PathOf(5), "");
  EXPECT_EQ(table.NumberOf("/dev/ttyACM0"), 4);
  EXPECT_EQ(table.NumberOf("/dev/nothing"), 0);
  // The pinned but absent adapter keeps its number but is left out of Names.
  EXPECT_EQ(table.Names(), (std::vector<std::string>{"COM1", "COM2", "COM4"}));
  // Resolve accepts a COM name in any case or an absolute path, which passes through unchanged;
  // anything else gives an empty string.
  EXPECT_EQ(table.Resolve("com4"), "/dev/ttyACM0");
  EXPECT_EQ(table.Resolve("/dev/ttyS9"), "/dev/ttyS9");
  EXPECT_EQ(table.Resolve("COM"), "");
  EXPECT_EQ(table.Resolve("ttyS0"), "");
}

TEST(PortTableDiscover, OrdersKindsByNumberAndPrefersStableNames) {
  testing_support::TempHome home;
  PtyPair s0, s10, s2, usb1, usb0, acm0, dead;
  std::string dev = home.file("dev");
  fs::create_directories(dev + "/serial/by-id");
  fs::create_symlink(s10.path, dev + "/ttyS10");
  fs::create_symlink(s2.path, dev + "/ttyS2");
  fs::create_symlink(s0.path, dev + "/ttyS0");
  fs::create_symlink(usb1.path, dev + "/ttyUSB1");
  fs::create_symlink(usb0.path, dev + "/ttyUSB0");
  fs::create_symlink(acm0.path, dev + "/ttyACM0");
  fs::create_symlink("/dev/does-not-exist", dev + "/ttyS3");  // listed but does not open
  fs::create_symlink(s0.path, dev + "/ttyX0");                // not a serial device name
  fs::create_symlink("../../ttyUSB1", dev + "/serial/by-id/usb-Maker_Adapter_A1-if00");
  // ttyS devices sort by number (0, 2, 10), not as text, and come before USB and then ACM devices.
  // ttyUSB1 appears under its by-id name, while ttyS3, which does not open, and ttyX0 are left
  // out.
  std::vector<std::string> found = TPortTable::DiscoverPorts(dev);
  EXPECT_EQ(found, (std::vector<std::string>{dev + "/ttyS0", dev + "/ttyS2", dev + "/ttyS10",
                                             dev + "/serial/by-id/usb-Maker_Adapter_A1-if00",
                                             dev + "/ttyUSB0", dev + "/ttyACM0"}));
}

TEST(PortTableDiscover, AdapterDescriptionFromTheStableName) {
  struct Case {
    const char* path;
    const char* description;
  } cases[] = {
      {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9X1B2C3-if00-port0", "FTDI FT232R USB UART"},
      {"/dev/serial/by-id/usb-1a86_USB2.0-Serial-if00-port0", "1a86"},
      {"/x/dev/serial/by-id/usb-Silicon_Labs_CP2102_0001-if00", "Silicon Labs CP2102"},
      {"/dev/ttyUSB0", ""},
      {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0", ""},
  };
  // The description comes from the text after "usb-" up to "-if": its last underscore-separated
  // part is dropped and underscores become spaces. Paths outside by-id give an empty description.
  for (const Case& c : cases) EXPECT_EQ(AdapterDescription(c.path), c.description) << c.path;
}

TEST(PortTableLoad, PinFilePinsAPseudoTerminalAndSkipsMalformedLines) {
  testing_support::TempHome home;
  PtyPair pty;
  fs::create_directories(home.file("settings"));
  // PinFilePath resolves inside the temporary home, so the pin file is written where Load will
  // read it.
  testing_support::WriteFile(TPortTable::PinFilePath(), "COM7 = " + pty.path + "\nbroken line\n");
  EXPECT_EQ(TPortTable::PinFilePath(), home.file("settings/com_ports.ini"));
  TPortTable table;
  // The device folder does not exist, so only the pinned pseudo-terminal ends up in the table; the
  // broken line is skipped and does not stop the load.
  EXPECT_EQ(table.Load(home.file("no-dev")), 1);
  EXPECT_EQ(table.PathOf(7), pty.path);
  EXPECT_EQ(table.Names(), (std::vector<std::string>{"COM7"}));
}

}  // namespace
