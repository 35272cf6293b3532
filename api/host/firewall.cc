/*
 * Looks up, and if needed adds, an inbound netsh rule for the server's port through an injected
 * CommandRunner. start_firewall_opener does this on a detached thread and stores the resulting
 * note under a mutex, so firewall_note can read it at any time.
 */
#include "host/firewall.h"

#include <mutex>
#include <thread>

namespace orvel::host {

namespace {

std::mutex g_mutex;
std::string g_note;  // guarded by g_mutex

}  // namespace

std::string ensure_firewall_rule(int port, const CommandRunner& run) {
  std::string rule = "OrvelStandalone_" + std::to_string(port);
  std::string generic_note = "若手机连不上，请在防火墙放行 TCP " + std::to_string(port);
  CommandOutcome shown = run("netsh advfirewall firewall show rule name=" + rule);
  // A lookup that did not run to its end gives the generic note. A rule already listed by name
  // needs nothing more.
  if (!shown.ran) return generic_note;
  if (shown.exit_code == 0 && shown.output.find(rule) != std::string::npos) return "";
  CommandOutcome added =
      run("netsh advfirewall firewall add rule name=" + rule +
          " dir=in action=allow protocol=TCP localport=" + std::to_string(port) + " profile=any");
  if (!added.ran) return generic_note;
  // A non-zero exit from the add gives the note that also suggests running the program once as
  // administrator.
  if (added.exit_code == 0) return "";
  return "若手机连不上，请在 Windows 防火墙放行 TCP " + std::to_string(port) +
         "（或用管理员运行一次本程序）";
}

void start_firewall_opener(int port) {
  auto runner = firewall_command_runner();
  if (!runner) return;
  std::thread([port, run = std::move(*runner)] {
    std::string note = ensure_firewall_rule(port, run);
    std::lock_guard lock(g_mutex);
    g_note = note;
  }).detach();
}

std::string firewall_note() {
  std::lock_guard lock(g_mutex);
  return g_note;
}

#ifndef _WIN32
// No Windows firewall here; a Windows build supplies a runner for netsh.
std::optional<CommandRunner> firewall_command_runner() {
  return std::nullopt;
}
#endif

}  // namespace orvel::host
