#include "platform/comm/serial_devices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/comm/comm_driver.h"
#include "support/fake_dev.h"

namespace beepline::comm {
namespace {

std::string Describe(const std::vector<SerialDevice>& devices) {
  std::string text;
  for (const SerialDevice& d : devices) text += "  " + d.path + " | " + d.label + "\n";
  return text;
}

// A desktop with two USB modems (one seen twice, by its stable name and as a
// node), an on-board port, phantom on-board ports and names that only look
// like serial devices.
TEST(SerialDevicesTest, ListsTheStableNamesFirstThenEachKindInNumberOrder) {
  test::FakeDeviceTree tree;
  const std::string dev = (tree.Root() / "dev").string();
  tree.SetConsoles("tty0");
  for (const char* node : {"ttyS10", "ttyS2", "ttyS1", "ttyS0", "ttyUSB1", "ttyUSB0", "ttyACM0",
                           "tty0", "ttyUSB", "ttySX", "ttyS1a", "console", "null"}) {
    tree.AddFile(std::string("dev/") + node);
  }
  tree.AddFile("sys/class/tty/ttyS0/type", "4\n");  // a UART
  tree.AddFile("sys/class/tty/ttyS1/type", "0\n");  // no UART behind it
  tree.AddFile("sys/class/tty/ttyS2/type", " 0 ");  // the same
  tree.AddFile("sys/class/tty/ttyS10/type", "16\n");
  tree.AddLink("dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A12345-if00-port0", "../../ttyUSB1");
  tree.AddLink("dev/serial/by-id/usb-Acme_56K_Modem-if00", "../../ttyACM0");
  tree.AddLink("dev/serial/by-id/usb-Unplugged_Modem-if00", "../../ttyUSB7");  // leads nowhere
  tree.AddLink("dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0", "../../ttyUSB0");

  const std::vector<SerialDevice> expected = {
      {dev + "/serial/by-id/usb-Acme_56K_Modem-if00", "usb-Acme_56K_Modem-if00 (ttyACM0)"},
      {dev + "/serial/by-id/usb-FTDI_FT232R_USB_UART_A12345-if00-port0",
       "usb-FTDI_FT232R_USB_UART_A12345-if00-port0 (ttyUSB1)"},
      {dev + "/ttyUSB0", dev + "/ttyUSB0"},
      {dev + "/ttyUSB1", dev + "/ttyUSB1"},
      {dev + "/ttyACM0", dev + "/ttyACM0"},
      {dev + "/ttyS0", dev + "/ttyS0"},
      {dev + "/ttyS10", dev + "/ttyS10"},
  };
  const std::vector<SerialDevice> listed = ListSerialDevices(tree.Root());
  EXPECT_EQ(listed, expected) << Describe(listed);
}

// The console is left out under every name that leads to it: the node, a
// stable name and another node that links to it; /dev/console too.
TEST(SerialDevicesTest, TheActiveConsoleIsNeverListed) {
  test::FakeDeviceTree tree;
  const std::string dev = (tree.Root() / "dev").string();
  tree.SetConsoles("tty0 ttyS0");
  tree.AddFile("dev/ttyS0");
  tree.AddFile("dev/ttyS1");
  tree.AddFile("dev/console");
  tree.AddLink("dev/ttyUSB3", "ttyS0");
  tree.AddLink("dev/ttyACM9", "console");
  tree.AddLink("dev/serial/by-id/usb-Serial_Console-if00", "../../ttyS0");
  const std::vector<SerialDevice> listed = ListSerialDevices(tree.Root());
  const std::vector<SerialDevice> expected = {{dev + "/ttyS1", dev + "/ttyS1"}};
  EXPECT_EQ(listed, expected) << Describe(listed);
}

TEST(SerialDevicesTest, AMachineWithoutSerialDevicesListsNone) {
  test::FakeDeviceTree tree;
  tree.AddFile("dev/tty1");
  EXPECT_EQ(ListSerialDevices(tree.Root()), std::vector<SerialDevice>{});
  EXPECT_EQ(ListSerialDevices(tree.Root() / "missing"), std::vector<SerialDevice>{});
}

// On the machine itself the list agrees with the driver, which refuses to
// open the console: nothing listed is the console.
TEST(SerialDevicesTest, OnThisMachineNothingListedIsTheConsole) {
  for (const SerialDevice& device : ListSerialDevices()) {
    EXPECT_FALSE(IsActiveConsole(device.path)) << device.path;
  }
}

}  // namespace
}  // namespace beepline::comm
