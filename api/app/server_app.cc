#include "app/server_app.h"

#include <spdlog/spdlog.h>

#include "base/private_files.h"
#include "base/random.h"
#include "base/text.h"
#include "db/schema_steps.h"
#include "db/settings.h"
#include "features/changes/change_writer.h"
#include "features/modules.h"

namespace orvel {

void load_signing_secret(const Facilities& f) {
  try {
    auto conn = f.db();
    auto stored = get_setting(*conn, "jwt_secret");
    if (stored && !trim(*stored).empty()) {
      f.set_secret(trim(*stored));
      return;
    }
    if (!f.get_secret().empty()) return;
    std::string fresh = generate_signing_secret();
    set_setting(*conn, "jwt_secret", fresh);
    conn.close();
    f.set_secret(fresh);
  } catch (const std::exception&) {
    // Tokens keep the configured secret; a later start tries again.
  }
  if (f.get_secret().empty()) {
    // Without a database to keep it, a secret of this process still lets users log in.
    f.set_secret(generate_signing_secret());
  }
}

std::unique_ptr<App> assemble_routes(const Facilities* facilities) {
  auto app = std::make_unique<App>(facilities);
  app->add(core_routes());
  if (facilities) install_change_writers(facilities->change_writers());
  app->add(change_log_routes());
  app->add(resident_move_routes());
  app->add(batch_move_routes());
  app->add(visit_routes());
  app->add(attachment_routes());
  app->add(building_routes());
  app->add(family_link_routes());
  app->add(household_split_routes());
  app->add(household_flag_routes());
  app->add(simple_head_change_routes());
  app->add(recycle_bin_routes());
  app->add(report_routes());
  app->add(group_routes());
  app->add(grid_routes());
  app->add(dispute_routes());
  app->add(party_branch_routes());
  app->add(party_roster_routes());
  app->add(party_award_routes());
  app->add(committee_member_routes());
  app->add(dashboard_routes());
  app->add(stats_routes());
  app->add(notice_routes());
  app->add(todo_routes());
  app->add(workbench_routes());
  app->add(house_routes());
  app->add(household_routes());
  app->add(resident_routes());
  app->add(special_register_routes());
  app->add(spreadsheet_routes());
  app->add(security_routes());
  app->add(backup_routes());
  app->add(user_routes());
  app->add(op_log_routes());
  app->add(database_clearing_routes());
  app->add(offline_routes());
  return app;
}

std::unique_ptr<ServerApp> build_server_app(Config config) {
  auto server = std::make_unique<ServerApp>();
  server->facilities = std::make_unique<Facilities>(std::move(config));
  const Facilities& f = *server->facilities;
  {
    auto conn = f.db();
    // Only the steps that make one wait: a new database takes all of them in moments.
    db::upgrade_schema(*conn, [](const db::StepDone& step) {
      if (step.seconds < 0.5) return;
      spdlog::info("数据库结构升级：第 {}/{} 步“{}”完成，用时 {:.1f} 秒", step.number, step.last,
                   step.what, step.seconds);
    });
  }
  // A folder that cannot be made now is tried again by each upload, which then reports it.
  make_private_dir(f.config().upload_dir);
  server->app = assemble_routes(&f);
  load_signing_secret(f);
  return server;
}

}  // namespace orvel
