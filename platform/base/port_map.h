#pragma once
// Serial ports by their Windows names. The family's settings name a fiscal
// printer's port "COM3"; on this machine it is a device, which the
// installation maps in its section "[ports]" ("COM3 = /dev/ttyUSB0"). The
// environment variable TILL_PORT_<NAME> (TILL_PORT_COM3=/dev/pts/4)
// overrides the file, so that a started link program finds the port its
// caller was given. Nothing throws.

#include <optional>
#include <string>
#include <string_view>

namespace till {

// The device of port `name` ("COM3", any letter case; blanks around it
// ignored); nullopt when neither the environment nor the installation file
// maps it.
std::optional<std::string> serialDevice(std::string_view name);

}  // namespace till
