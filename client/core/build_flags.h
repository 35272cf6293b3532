#pragma once
// Flags of this build, decided once at start.

namespace orvel::client {

// ORVEL_WIN7 (trimmed, lower case) is 1/true/yes/win7, or a win7.mode marker lies in the
// program's resource folder, beside the executable or in its _internal folder.
bool is_win7_build();

// A Windows 7 build, or Windows older than 8 underneath (never on other systems).
bool is_win7_client();

// The medical-insurance check is offered: not a Windows 7 client.
bool yibao_enabled();

}  // namespace orvel::client
