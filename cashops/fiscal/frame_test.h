#pragma once
// The cash window's hidden "test CRC" button: a sample sale sent as six HD
// frames over a serial port, each frame's answer collected and reported.

#include <optional>
#include <string>
#include <string_view>

namespace till::fiscal {

// Opens `port` (a Windows name, "COM8", mapped to a device by the
// installation) at 28800 baud 8N1 and sends, one after another, the frames
// trcancel, trinit, trline (Mleko ziolowe), trpayment, trend, trcancel. After
// each it polls the port (three bytes a read, 1 ms a poll) until the answer
// holds ETX or 10,000 polls have passed, and adds "Lp: " and the frame's
// number, the answer and its poll count to the report; an answer holding
// "?" replaces the report by "ERROR " and the code and stops there. nullopt
// when the port is not mapped or cannot be opened (nothing sent).
std::optional<std::string> frameTestReport(std::string_view port = "COM8");

// The button's action: the report of COM8 in a message box, or "Nie mogę
// otworzyć portu COM8..." when it cannot be opened.
void frameTest();

}  // namespace till::fiscal
