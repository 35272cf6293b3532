#pragma once
// Opening the Windows firewall for the local server's port, so phones can connect. Where the
// platform has no firewall to open nothing happens and the note stays empty.

#include <functional>
#include <optional>
#include <string>

namespace orvel::host {

// What running a command gave: whether it ran to its end within its time-out, its exit code
// and its output.
struct CommandOutcome {
  bool ran = false;
  int exit_code = -1;
  std::string output;
};
using CommandRunner = std::function<CommandOutcome(const std::string& command)>;

// Makes sure the inbound rule "OrvelStandalone_{port}" exists (looked up first, added when
// missing) with run, and returns the note for the user: empty when the rule is in place, else
// how to open the port by hand.
std::string ensure_firewall_rule(int port, const CommandRunner& run);

// Runs ensure_firewall_rule on a background thread and keeps its note; never waits and never
// fails. Does nothing where the platform offers no runner.
void start_firewall_opener(int port);

// The current note; empty when there is nothing to tell.
std::string firewall_note();

// The platform's side: a runner that starts a command without a console window and gives up
// after 8 seconds, or nothing where there is no firewall to open.
std::optional<CommandRunner> firewall_command_runner();

}  // namespace orvel::host
