/*
 * Starts the desktop client. It applies the theme and turns away a browser-host request. It then
 * sets up the Qt application, signal handling and look, and starts the local API server, with the
 * unlock prompt when its database is locked. Finally it opens the login screen.
 */
#include "client/gui/startup/startup.h"

#include <QApplication>
#include <cstring>
#include <exception>
#include <iostream>
#include <optional>
#include <string>

#include "client/core/api.h"
#include "client/core/build_flags.h"
#include "client/core/colors.h"
#include "client/core/conn_prefs.h"
#include "client/core/themes.h"
#include "client/gui/look.h"
#include "client/gui/main_window/app_window.h"
#include "client/gui/message_box.h"
#include "client/gui/startup/ending_signals.h"
#include "client/gui/startup/unlock_prompt.h"
#include "host/local_host.h"

namespace orvel::client {

std::optional<std::string> start_local_server() {
  try {
    return host::start_local_api(20);
  } catch (const std::exception& e) {
    // Only the locked-database failure, matched by its exact message, leads to the prompt; any
    // other start failure goes up to run_client as "启动失败".
    if (std::strcmp(e.what(), host::kDbLocked) != 0) throw;
  }
  if (!run_unlock_prompt()) return std::nullopt;
  // A failure of this second start is thrown up as well.
  return host::start_local_api(20);
}

bool wants_webview_host(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], kWebviewHostArg) == 0) return true;
  }
  return false;
}

int run_client(int argc, char** argv) {
  apply_theme_to(colors(), get_theme_id());
  yibao_enabled();
  if (wants_webview_host(argc, argv)) {
    std::cerr << "乡簿系统：此版本不含湘医保浏览器宿主进程（" << kWebviewHostArg
              << "），未启动任何服务。\n";
    return 2;
  }

  QApplication app(argc, argv);
  QApplication::setApplicationName("乡簿系统");
  quit_on_ending_signals(app);
  install_look(app);

  std::optional<std::string> url;
  try {
    url = start_local_server();
  } catch (const std::exception& e) {
    show_error(nullptr, "启动失败", "本机服务未能启动：\n" + QString::fromUtf8(e.what()));
    return 1;
  }
  if (!url) return 1;
  api().set_base(url->empty() ? local_api_url() : *url);

  ConnPrefs prefs = load_prefs();
  // Remote preferences with a URL replace the local base set just above; the local server keeps
  // running either way.
  if (prefs.mode == "remote" && !prefs.remote_url.empty()) api().set_base(prefs.remote_url);

  App window;
  window.showMaximized();
  window.show_login();
  return app.exec();
}

}  // namespace orvel::client
