#pragma once
// Whether a serial port can be opened, with the system's own error text,
// for the family's procedure library. A Windows port name ("COM3") is the
// device the installation's [ports] maps it to; any other name is taken as
// a device path as it is, so an unmapped "COM3" fails as a port that does
// not exist. Nothing is read or written; nothing throws.

#include <string>
#include <string_view>

namespace till::library {

// Opens the port for reading, only when it exists, without making it the
// controlling terminal and taking it exclusively (a port another program
// holds under its exclusive lock fails), and closes it again at once.
// "Ok", or "Error " + the system's error number + ". " + GetErrorMessage.
std::string TestPort(std::string_view port);

// Kept for callers that make the system functions callable before
// TestPort; there is nothing to prepare here.
void decl();

// The system's text for error number `code`, every CR LF removed, at most
// 500 characters; "[]" for a number the system has no text for.
std::string GetErrorMessage(int code);

}  // namespace till::library
