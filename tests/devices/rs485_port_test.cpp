/*
 * Checks the message a failed serial-port open produces: a permission refusal (EACCES or EPERM)
 * points the user to the dialout group, while any other errno, or a device path that does not
 * exist, names the path alone.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "devices/rs485_port.h"

namespace {

// A port the user may not open names the group that owns serial ports; other failures do not.
TEST(SerialPortOpenError, RefusedPortNamesTheDialoutGroup) {
  struct Case {
    int error_number;
    bool names_group;
  };
  for (const Case c : {Case{EACCES, true}, Case{EPERM, true}, Case{ENOENT, false},
                       Case{EBUSY, false}, Case{ENXIO, false}}) {
    const std::string text = TSerialPort::OpenErrorText("/dev/ttyUSB0", c.error_number);
    // rfind with start position 0 can only match at index 0, so this checks that the text begins
    // with the prefix.
    EXPECT_EQ(text.rfind("cannot open /dev/ttyUSB0: ", 0), 0u) << text;
    EXPECT_EQ(text.find("dialout") != std::string::npos, c.names_group) << text;
  }
}

TEST(SerialPortOpenError, OpeningAMissingDeviceFailsWithItsPath) {
  TSerialPort port;
  std::string error;
  EXPECT_FALSE(port.Open("/dev/korvalis-no-such-port", 9600, &error));
  EXPECT_FALSE(port.IsOpen());
  EXPECT_NE(error.find("/dev/korvalis-no-such-port"), std::string::npos) << error;
  EXPECT_EQ(error.find("dialout"), std::string::npos) << error;
}

}  // namespace
