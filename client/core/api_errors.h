#pragma once
// Turning a failed server answer or a transport failure into the one short Chinese sentence the
// screens show.

#include <string>
#include <string_view>

namespace orvel::client {

// The Chinese sentence for an error text: known English phrases (missing route, refused
// connection, time-out, missing column, failed validation, ...) become their Chinese text;
// any other short English text becomes "操作失败：" followed by it; everything else (Chinese
// server messages) is kept, trimmed. Translating a translated text changes nothing.
std::string _zh_err(std::string_view text);

// The Chinese sentence for an answer with status 400 or above: the `detail` of a JSON error
// body (a validation list joined piece by piece), else a text chosen by status, translated.
std::string _err(int status, std::string_view content_type, std::string_view body);

}  // namespace orvel::client
