// The buildings tree (楼栋树): buildings, their units, the houses in each and the households
// living there.

#include "features/changes/buildings_tree.h"
#include "features/modules.h"
#include "http/request_context.h"

namespace orvel {

namespace {

Response buildings_tree(RequestContext& ctx);

}  // namespace

const RouteModule& building_routes() {
  static const RouteModule module{
      "buildings",
      {
          {"GET", "/api/buildings/tree", Access::kLoggedIn, buildings_tree},
      }};
  return module;
}

namespace {

Response buildings_tree(RequestContext& ctx) {
  return Response::bytes(buildings_tree_body(ctx.db().query(kBuildingsTreeSql)),
                         "application/json");
}

}  // namespace

}  // namespace orvel
