#pragma once
// The person card's family-link dialogs: linking a relative by hand ("手动关联家人"), writing
// the links the relations to the head suggest ("智能关联"), and unlinking.

#include <functional>

class QWidget;

namespace orvel::client {

// Each runs done after a change (the card opens itself again).
void manual_link_dialog(QWidget* parent, long long rid, std::function<void()> done);
void smart_link_dialog(QWidget* parent, long long rid, std::function<void()> done);
void unlink_relative(QWidget* parent, long long link_id, std::function<void()> done);

}  // namespace orvel::client
