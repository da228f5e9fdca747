/*
 * Recognises one argument as a registration switch by stripping a single leading slash or dash and
 * comparing the lower-cased rest with a fixed list.
 */
#include "wits/command_line.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

bool IsRegistrationSwitch(std::string_view argument)
{
    if (argument.size() < 2 || (argument.front() != '/' && argument.front() != '-'))
        return false;
    std::string name(argument.substr(1));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static constexpr std::array<std::string_view, 8> kSwitches = {
        "register", "regserver", "unregister", "unregserver",
        "registerperuser", "regserverperuser", "unregisterperuser", "unregserverperuser"};
    // The whole name must match, so "--register" and "/register:x" are refused.
    return std::find(kSwitches.begin(), kSwitches.end(), name) != kSwitches.end();
}
