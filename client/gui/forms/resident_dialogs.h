#pragma once
// The dialogs that change a resident's standing: death registration and its undoing, and the
// batch move and batch death registration of the residents selected in the list.

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace orvel::client {

class MainPage;

// "去世登记" of resident rid: the date (today), cause and remark, a confirmation, then the
// registration on a worker; the residents list reloads.
void decease_resident_dialog(MainPage& main, QWidget* parent, long long rid,
                             const std::string& name);

// Undoing a death registration after a confirmation; the residents list reloads, then after
// runs (the dossier or card opens itself again).
void revive_resident_dialog(MainPage& main, QWidget* parent, long long rid,
                            std::function<void()> after = {});

// "迁入 / 迁出" of one resident (rid fills the resident's field; 0 leaves it empty): into the
// household typed, or out of every one when none is; the resident and household lists reload.
void move_resident_dialog(MainPage& main, QWidget* parent, long long rid);

// "批量迁入 / 迁出" and "批量去世登记" of the residents ids.
void batch_move_dialog(MainPage& main, QWidget* parent, const std::vector<long long>& ids);
void batch_decease_dialog(MainPage& main, QWidget* parent, const std::vector<long long>& ids);

}  // namespace orvel::client
