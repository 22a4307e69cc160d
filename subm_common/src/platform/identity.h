#pragma once

#include <string>

namespace os {

// The computer's host name; empty when the system cannot give it.
std::wstring GetComputerName();
// The account name of the effective user; empty when the system cannot give it. Linux names have no
// domain part.
std::wstring GetUserName();
// User name, "@", computer name; an empty part stays empty.
std::wstring GetUserAtHost();

} // namespace os
