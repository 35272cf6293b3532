#pragma once
// The household dossier ("一户一档") and the person card ("人员卡片") windows: the light
// record first, the history after it, and the household operations started from them.

class QWidget;

namespace orvel::client {

class MainPage;

// Opens the dossier of household hid, with member focus_rid (0: none) first and highlighted.
void open_dossier(MainPage& main, long long hid, long long focus_rid = 0);

// Opens the person card of resident rid.
void open_resident_card(MainPage& main, long long rid);

}  // namespace orvel::client
