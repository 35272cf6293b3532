// The firewall rule steps, with the commands answered by a stand-in for netsh.

#include "host/firewall.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvel::host {
namespace {

// Each row gives the answers the runner hands back in call order, how many commands must have run,
// and the note ensure_firewall_rule must return; c.answers.at throws if more commands run than the
// row scripted.
struct Case {
  const char* situation;
  std::vector<CommandOutcome> answers;  // to the lookup, then to the add
  size_t commands_run;
  std::string note;
};

TEST(FirewallTest, RuleStepsAndNotes) {
  const std::string rule = "OrvelStandalone_18765";
  const std::string generic = "若手机连不上，请在防火墙放行 TCP 18765";
  const std::string windows =
      "若手机连不上，请在 Windows 防火墙放行 TCP 18765（或用管理员运行一次本程序）";
  // The rows show the rules: exit code 0 with the rule name in the output ends after one command.
  // Exit code 0 without the name, or a non-zero code, goes on to the add. An add that ran but
  // exited with 1 gives the Windows note. A command that could not run (first field false) gives
  // the generic note.
  const Case cases[] = {
      {"rule exists", {{true, 0, "Rule Name: " + rule + "\n"}}, 1, ""},
      {"lookup finds nothing, add works",
       {{true, 1, "No rules match the specified criteria."}, {true, 0, "Ok."}},
       2,
       ""},
      {"lookup answers without the rule", {{true, 0, "some other text"}, {true, 0, "Ok."}}, 2, ""},
      {"add refused (no administrator rights)",
       {{true, 1, ""}, {true, 1, "The requested operation requires elevation."}},
       2,
       windows},
      {"netsh cannot run", {{false, -1, ""}}, 1, generic},
      {"add times out", {{true, 1, ""}, {false, -1, ""}}, 2, generic},
  };
  for (const auto& c : cases) {
    std::vector<std::string> commands;
    auto note = ensure_firewall_rule(18765, [&](const std::string& command) {
      commands.push_back(command);
      // commands.size() - 1 is the index of the call in progress, so the first command gets
      // answers[0] and the second gets answers[1].
      return c.answers.at(commands.size() - 1);
    });
    EXPECT_EQ(note, c.note) << c.situation;
    // This is an ASSERT rather than an EXPECT so a wrong count stops the case before commands[0]
    // is read.
    ASSERT_EQ(commands.size(), c.commands_run) << c.situation;
    EXPECT_EQ(commands[0], "netsh advfirewall firewall show rule name=" + rule);
    if (commands.size() > 1) {
      EXPECT_EQ(commands[1], "netsh advfirewall firewall add rule name=" + rule +
                                 " dir=in action=allow protocol=TCP localport=18765 profile=any");
    }
  }
}

TEST(FirewallTest, NothingHappensWithoutAWindowsFirewall) {
  // The test expects no runner on this host; with none, opening the firewall must leave the note
  // empty.
  EXPECT_FALSE(firewall_command_runner());
  start_firewall_opener(18765);
  EXPECT_EQ(firewall_note(), "");
}

}  // namespace
}  // namespace orvel::host
