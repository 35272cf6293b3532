/*
 * Builds the security page's texts from server JSON: the status line, backup-list cells, dialog
 * refusals and result boxes. Each refusal function returns "" when the input passes and the first
 * failing check's message otherwise. auto_backup_refusal relies on secrets_travel_in_clear to
 * refuse sending a remembered password over plain HTTP to another machine.
 */
#include "client/core/admin/security_text.h"

#include <cstdio>

#include "base/text.h"
#include "client/core/admin/server_place.h"
#include "client/core/json_text.h"

namespace orvel::client {

namespace {

// Two ideographic spaces separate the fields of the status line.
constexpr const char* kGap = "　　";

// The fallback applies only when the text is blank after trimming; otherwise the untrimmed text is
// kept.
std::string or_text(const std::string& text, const char* fallback) {
  return trim(text).empty() ? fallback : text;
}

}  // namespace

std::string security_status_line(const Json& status, std::optional<bool> local_encryption) {
  std::string line =
      std::string("弱密码提醒：") +
      (truthy(status.value("must_change_password", Json())) ? "是（请立即修改）" : "否");
  line += kGap;
  line += std::string("JWT已自定义：") +
          (truthy(status.value("jwt_customized", Json())) ? "是" : "否（使用环境变量）");
  // With nullopt the encryption part is left out entirely, not shown as off.
  if (local_encryption) {
    line += kGap;
    line += std::string("库加密：") + (*local_encryption ? "已开启" : "未开启");
  }
  line += kGap;
  line += "上次备份：" + or_text(member_text(status, "last_backup_at"), "无");
  line += kGap;
  line += "自动间隔：" + member_text(status, "backup_interval_hours") + " 小时";
  return line;
}

std::string backup_size_text(const Json& size) {
  char text[48];
  // as_number gives the byte count: 1536 / 1024 prints "1.5 KB".
  std::snprintf(text, sizeof text, "%.1f KB", static_cast<double>(as_number(size)) / 1024.0);
  return text;
}

std::string backup_encrypted_text(const Json& encrypted) {
  return truthy(encrypted) ? "是" : "旧";
}

std::string backup_password_refusal(const std::string& password, const std::string& confirm) {
  // Length is checked before the match, so a short password reports its length even when the two
  // differ.
  if (utf8_length(password) < 6) return "备份密码至少 6 位";
  if (password != confirm) return "两次密码不一致";
  return "";
}

std::string restore_refusal(const std::string& password, const std::string& confirm_text) {
  if (utf8_length(password) < 6) return "请填写备份密码（至少 6 位）";
  // The confirmation word is trimmed; the password is not.
  if (trim(confirm_text) != "恢复备份") return "请输入「恢复备份」四字确认";
  return "";
}

std::string clearing_refusal(const std::string& confirm_text, bool backup_first,
                             const std::string& password) {
  if (trim(confirm_text) != "清空数据库") return "请输入「清空数据库」四字确认";
  // The backup password matters only when a backup is asked for first.
  if (backup_first && utf8_length(password) < 6) return "勾选备份时请填写至少 6 位备份密码";
  return "";
}

std::string upload_refusal(const std::string& password) {
  return utf8_length(password) < 6 ? "密码至少 6 位" : "";
}

std::string upload_done_text(const Json& answer) {
  return "已上传：" + member_text(answer, "name") + "\n导出时间：" +
         or_text(member_text(answer, "exported_at"), "-") + "\n表数量：" +
         member_text(answer, "table_count");
}

std::string restore_done_text(const Json& answer) {
  return or_text(member_text(answer, "msg"), "已恢复") + "\n来源：" +
         member_text(answer, "restored_from") + "\n安全备份：" +
         or_text(member_text(answer, "safety_backup"), "无");
}

std::string clearing_done_text(const Json& answer) {
  return or_text(member_text(answer, "msg"), "已清空") + "\n备份文件：" +
         or_text(member_text(answer, "backup_name"), "无");
}

std::string auto_backup_refusal(const std::string& base) {
  // Only plain HTTP to a host that is not loopback is refused; loopback or https returns "".
  if (!secrets_travel_in_clear(base)) return "";
  return "服务器连接未加密（HTTP），本机记住的备份密码不会发往其他电脑；请在服务器电脑上备份";
}

std::string auto_backup_result_text(const Json& answer) {
  if (truthy(answer.value("skipped", Json()))) {
    return "未到间隔，跳过。上次：" + member_text(answer, "last_backup_at");
  }
  return "已自动加密备份：" + member_text(answer, "name");
}

std::string backup_extension(const std::string& name) {
  // The match ignores case; any other name gets ".zip".
  return ends_with_ci(name, ".obak") ? ".obak" : ".zip";
}

}  // namespace orvel::client
