#pragma once
// The route modules' tables; the app adds them in a fixed order (app/server_app.h).

#include "http/route_table.h"

namespace orvel {

// Health, login and the own user record.
const RouteModule& core_routes();
// The change history listing.
const RouteModule& change_log_routes();
// Moves of a resident in and out of households, death registrations and their undoing.
const RouteModule& resident_move_routes();
// Moves and death registrations of many residents at once.
const RouteModule& batch_move_routes();
// The household flags (vacant registration, living away) with the actual address.
const RouteModule& household_flag_routes();
// The recycle bin: listing, restoring and purging deleted residents and households.
const RouteModule& recycle_bin_routes();
// The special-register and population-structure report workbooks.
const RouteModule& report_routes();
// Inspection visits.
const RouteModule& visit_routes();
// Attachments: upload, list, preview, download, delete.
const RouteModule& attachment_routes();
// The buildings tree.
const RouteModule& building_routes();
// Family links between residents, the family view and link suggestions.
const RouteModule& family_link_routes();
// Head change and split of a household with the relations worked out again.
const RouteModule& household_split_routes();
// Villager groups and the assignment of households to them.
const RouteModule& group_routes();
// Grids with their buildings, staff and figures.
const RouteModule& grid_routes();
// The dispute and petition ledger.
const RouteModule& dispute_routes();
// The party-building overview and the party branches.
const RouteModule& party_branch_routes();
// The party roster by stage and branch.
const RouteModule& party_roster_routes();
// The yearly excellent-party-member awards.
const RouteModule& party_award_routes();
// The notice board.
const RouteModule& notice_routes();
// The to-do list computed from the data.
const RouteModule& todo_routes();
// The start page of every login.
const RouteModule& workbench_routes();
// The simple head change of a household.
const RouteModule& simple_head_change_routes();
// The village's figures at a glance.
const RouteModule& stats_routes();
// The committee and the other cadre teams: members, their roles, terms and grids.
const RouteModule& committee_member_routes();
// The dashboard's figures.
const RouteModule& dashboard_routes();
// Houses with their map positions.
const RouteModule& house_routes();
// Households, their dossier and the household-number check.
const RouteModule& household_routes();
// Residents: the register list, records, editing and the identity-number check.
const RouteModule& resident_routes();
// The special registers (veterans, party members, allowance households, disabled persons):
// the same four routes for each.
RouteModule special_register_routes();
// The register's workbooks: export of every list, the import template, the import.
const RouteModule& spreadsheet_routes();
// Organisation settings, the own password, the security status and the signing secret.
const RouteModule& security_routes();
// The office's accounts.
const RouteModule& user_routes();
// The operation log.
const RouteModule& op_log_routes();
// Encrypted backups: list, create, automatic, download, upload, restore.
const RouteModule& backup_routes();
// Clearing the whole database.
const RouteModule& database_clearing_routes();
// The offline snapshot of the register for a field device.
const RouteModule& offline_routes();

}  // namespace orvel
