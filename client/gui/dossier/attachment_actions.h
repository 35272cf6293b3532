#pragma once
// What the dossier and the person card do with an attachment: preview it inside the program
// (images; a PDF through the system's viewer), save it where the user chooses, upload a new one
// and delete one. No file the server names is ever handed to the desktop to run: what cannot be
// shown is offered for saving instead.

#include <functional>

#include "base/json.h"

class QWidget;

namespace orvel::client {

// attachment is a record of the dossier's attachments (id, file_name, category).
void preview_attachment(QWidget* parent, const Json& attachment);
void download_attachment(QWidget* parent, const Json& attachment);

// Asks for a file ("选择附件"), then its category and remark ("上传附件"), and uploads it as an
// attachment of the household; done runs after the upload.
void upload_attachment_dialog(QWidget* parent, long long household_id, std::function<void()> done);

// Asks, then deletes the attachment; done runs after the deletion.
void delete_attachment_asked(QWidget* parent, const Json& attachment, std::function<void()> done);

}  // namespace orvel::client
