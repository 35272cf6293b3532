/*
 * Turns a failed answer or a transport phrase into the sentence the screens show. _err picks the
 * text to translate from a failed answer: a JSON body's detail, joined piece by piece when it is
 * an array and taken as text when it is any other truthy value; else a text chosen by status.
 * Every path of _err ends in _zh_err. _zh_err looks the text up in kTranslations by lower-cased
 * substring, prefixes short ASCII text, or keeps it trimmed.
 */
#include "client/core/api_errors.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "base/json.h"
#include "base/text.h"
#include "client/core/json_text.h"

namespace orvel::client {

namespace {

// First key found anywhere in the lower-cased text decides.
const std::pair<const char*, const char*> kTranslations[] = {
    {"not found", "接口不存在或服务端未部署该功能，请联系管理员更新服务器"},
    {"method not allowed", "请求方式不正确"},
    {"unauthorized", "未登录或登录已过期，请重新登录"},
    {"forbidden", "没有权限执行此操作"},
    {"internal server error", "服务器内部错误，请稍后重试或联系管理员"},
    {"bad gateway", "网关错误，请检查服务是否正常"},
    {"service unavailable", "服务暂时不可用，请稍后重试"},
    {"connection refused", "无法连接服务器，请检查网络与服务地址"},
    {"timed out", "连接超时，请检查网络后重试"},
    {"timeout", "连接超时，请检查网络后重试"},
    {"name or service not known", "无法解析服务器地址"},
    {"failed to establish a new connection", "无法连接服务器，请检查网络与服务地址"},
    {"no such table", "数据表尚未创建，请确认服务器已升级到最新版"},
    {"unknown column", "数据库字段不匹配，请确认服务器已升级到最新版"},
    {"field required", "请填写必填项"},
    {"value is not a valid", "填写格式不正确"},
};

// Table order decides. "Read timed out. (read timeout=30)" contains "timed out" before "timeout"
// is tried, and "Not Found" matches "not found".
const char* known_translation(std::string_view text) {
  std::string lower = to_lower_ascii(text);
  for (const auto& [key, chinese] : kTranslations) {
    if (lower.find(key) != std::string::npos) return chinese;
  }
  return nullptr;
}

// One piece of a validation list: "loc.path: msg", else msg, else the element itself.
std::string validation_piece(const Json& element) {
  // Non-object elements are shown as their text.
  if (!element.is_object()) return json_text(element);
  std::vector<std::string> loc;
  if (auto it = element.find("loc"); it != element.end() && it->is_array()) {
    for (const auto& part : *it) loc.push_back(json_text(part));
  }
  // A leading "body" or "query" is dropped. {"loc":["body","phone"],"msg":"field required"} gives
  // "phone: field required", which _zh_err then replaces as a whole by the "field required" entry.
  while (!loc.empty() && (loc.front() == "body" || loc.front() == "query")) {
    loc.erase(loc.begin());
  }
  std::string where = join(loc, ".");
  std::string message;
  // "msg" wins over "message", and falsy values are skipped. A loc without a message still gives
  // "phone: ".
  for (const char* key : {"msg", "message"}) {
    if (auto it = element.find(key); it != element.end() && truthy(*it)) {
      message = json_text(*it);
      break;
    }
  }
  if (!where.empty()) return where + ": " + message;
  if (!message.empty()) return message;
  return json_text(element);
}

std::string detail_text(const Json& detail) {
  std::vector<std::string> pieces;
  for (const auto& element : detail) pieces.push_back(validation_piece(element));
  // Pieces are joined with a full-width semicolon; an empty array falls back to the detail's own
  // text.
  return pieces.empty() ? json_text(detail) : join(pieces, "；");
}

bool starts_with_json_type(std::string_view content_type) {
  return starts_with_ci(trim(content_type), "application/json");
}

}  // namespace

std::string _zh_err(std::string_view text) {
  std::string trimmed = trim(text);
  // Blank input gets a fixed sentence, so the screens never show an empty error.
  if (trimmed.empty()) return "请求失败";
  if (const char* chinese = known_translation(trimmed)) return chinese;
  // Only short ASCII text with a letter is prefixed: "Invalid code" gets "操作失败：" in front. Chinese
  // text is not ASCII, so it is kept, and a translated text therefore passes through unchanged.
  bool ascii = std::all_of(trimmed.begin(), trimmed.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  bool has_letter = std::any_of(trimmed.begin(), trimmed.end(),
                                [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
  if (ascii && has_letter && trimmed.size() < 120) return "操作失败：" + trimmed;
  return trimmed;
}

std::string _err(int status, std::string_view content_type, std::string_view body) {
  std::string status_text = "HTTP " + std::to_string(status);
  // Only a JSON Content-Type is parsed. An object without a usable detail falls back to the whole
  // body, or to "HTTP 422" when the body is blank.
  if (starts_with_json_type(content_type)) {
    Json parsed = Json::parse(body, nullptr, false);
    if (!parsed.is_discarded() && parsed.is_object()) {
      auto it = parsed.find("detail");
      if (it != parsed.end() && it->is_array()) return _zh_err(detail_text(*it));
      if (it != parsed.end() && truthy(*it)) return _zh_err(json_text(*it));
      return _zh_err(trim(body).empty() ? status_text : std::string(body));
    }
  }
  // A non-JSON 404 always maps to the missing-route sentence, whatever its body says.
  if (status == 404) return _zh_err("Not Found");
  if (status >= 500) {
    // A gateway or proxy in front of the server names its own failure ("Bad Gateway",
    // "Service Unavailable"); that is more telling than a generic server error.
    if (known_translation(body)) return _zh_err(body);
    return _zh_err("Internal Server Error");
  }
  // A 403 with an empty body becomes "HTTP 403", which no key matches, so the result is "操作失败：HTTP
  // 403".
  return _zh_err(trim(body).empty() ? status_text : std::string(body));
}

}  // namespace orvel::client
