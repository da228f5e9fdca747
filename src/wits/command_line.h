#pragma once
// Command-line switches of the Wits program.

#include <string_view>

// True for the automation registration switches ("/Regserver", "-Unregister", their PerUser
// forms; any case). Nothing on this system would call an automation class, so Wits registers
// none and ends at once, with status 0, when started with one of them.
bool IsRegistrationSwitch(std::string_view argument);
