#pragma once
// The start-up of the desktop executable, from the command line to the login screen.

#include <optional>
#include <string>

namespace orvel::client {

// The argument that makes this executable the insurance check's browser host process.
inline constexpr const char* kWebviewHostArg = "--yibao-webview-host";

// Whether any argument (the program name aside) asks for the browser host process.
bool wants_webview_host(int argc, char** argv);

// Starts the in-process API server and gives its base URL. When the database is locked, asks
// for its password (run_unlock_prompt) and starts once more; nothing when the user closes the
// prompt. Throws what the start reports otherwise.
std::optional<std::string> start_local_server();

// Reads the theme; as browser host process says that this build has none and gives 2; else
// starts the local server (asking for the database password when it is locked), points the
// client at it or at the remote server of the preferences, opens the window on the login
// screen and runs until the window closes. Start-up failures give 1: "启动失败" for a server
// that cannot start, nothing more when the user closes the unlock prompt.
int run_client(int argc, char** argv);

}  // namespace orvel::client
