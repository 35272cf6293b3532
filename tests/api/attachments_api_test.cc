// Attachments in both database modes, uploaded as real multipart forms over HTTP: the names the
// server stores files under, the bounds of an upload, what is shown inline and what only
// downloaded, stored names from the database that try to leave the upload directory, and
// uploads that fail leaving no file behind.

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "base/atomic_file.h"
#include "features/changes/attachment_files.h"
#include "support/api_fixture.h"

namespace orvel::testing {
namespace {

namespace fs = std::filesystem;

// 32 lowercase hex digits, the random part of a well-formed stored name: eight digits, "_", these
// 32 characters, then an optional extension.
const std::string kHex32 = "0123456789abcdef0123456789abcdef";

// stored_extension keeps only what follows the last dot of the last path part, with either slash
// counting. It takes letters and digits only, at most 19 after the dot, case kept. So
// "dir.d/file", "x.p-g" and "报告.文档" have none, and the 26-letter extension is cut to
// ".abcdefghijklmnopqrs".
TEST(StoredNamesTest, ExtensionsAndThePattern) {
  struct Case {
    std::string upload_name, extension;
  };
  const Case cases[] = {
      {"photo.jpg", ".jpg"},
      {"scan", ""},
      {"a.tar.gz", ".gz"},
      {".bashrc", ""},
      {"trailing.", ""},
      {"C:\\fakepath\\证件.JPG", ".JPG"},
      {"../../run.sh", ".sh"},
      {"dir.d/file", ""},
      {"x.p-g", ""},
      {"报告.文档", ""},
      {"x.abcdefghijklmnopqrstuvwxyz", ".abcdefghijklmnopqrs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.upload_name);
    EXPECT_EQ(stored_extension(c.upload_name), c.extension);
    // Whatever the extension, a fresh name passes is_stored_name and has its "_" at index 8, right
    // after the eight digits.
    std::string stored = new_stored_name(c.extension);
    EXPECT_TRUE(is_stored_name(stored)) << stored;
    EXPECT_EQ(stored.substr(8, 1), "_");
  }
  // Two names made back to back differ, even without an extension.
  EXPECT_NE(new_stored_name(""), new_stored_name(""));
  // Each bad name breaks one part of the pattern. The faults are a path step, "-" for "_", a
  // letter among the digits, uppercase hex, a bare dot, a space, 20 extension characters, a 33rd
  // hex digit and an absolute path.
  for (const std::string& bad : std::vector<std::string>{
           "", "../x", "20240101_" + kHex32 + "/../x", "20240101_" + kHex32 + ".",
           "20240101-" + kHex32, "2024010a_" + kHex32, "20240101_" + std::string(32, 'A'),
           "20240101_" + kHex32 + ".p g", "20240101_" + kHex32 + "." + std::string(20, 'a'),
           "20240101_" + kHex32 + "0", "/etc/passwd"}) {
    EXPECT_FALSE(is_stored_name(bad)) << bad;
  }
  // Nineteen extension characters are the most the pattern allows.
  EXPECT_TRUE(is_stored_name("20240101_" + kHex32 + "." + std::string(19, 'a')));
}

class AttachmentsApiTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    // When the base fixture skipped the test nothing more is set up, and gtest runs no test body
    // after a skip in SetUp.
    if (IsSkipped()) return;
    token_ = api().staff_token();
    uploads_ = api().facilities().config().upload_dir;
  }

  // A part named "file" carrying content, the browser's file name and the declared content type
  // (empty by default).
  static httplib::MultipartFormData file(std::string content, std::string name,
                                         std::string type = "") {
    return {"file", std::move(content), std::move(name), std::move(type)};
  }
  static httplib::MultipartFormData field(std::string name, std::string value) {
    return {std::move(name), std::move(value), "", ""};
  }
  HttpResult upload(httplib::MultipartFormDataItems items, const std::string& token) {
    return api().upload("/api/attachments", items, token);
  }
  // Every such upload belongs to resident 7, the record the list request below asks for.
  HttpResult upload_for_resident(httplib::MultipartFormData part) {
    return upload({field("entity_type", "resident"), field("entity_id", "7"), std::move(part)},
                  token_);
  }
  // Reads the row straight from the database, past the API; the row is expected to exist.
  db::Row attachment(int64_t id) {
    auto conn = api().db().scope();
    return *conn->query_one("SELECT * FROM attachments WHERE id=%s", {id});
  }
  std::vector<std::string> stored_files() {
    std::vector<std::string> out;
    std::error_code ec;
    // With an error code, an upload directory not yet created gives an empty list instead of an
    // exception.
    for (const auto& entry : fs::directory_iterator(uploads_, ec)) {
      out.push_back(entry.path().filename().string());
    }
    return out;
  }
  int64_t attachment_rows() {
    auto conn = api().db().scope();
    return db::to_int(conn->scalar("SELECT COUNT(*) FROM attachments")).value_or(0);
  }
  std::string path(int64_t id, const std::string& what = "") {
    return "/api/attachments/" + std::to_string(id) + what;
  }

  std::string token_;
  fs::path uploads_;
};

TEST_P(AttachmentsApiTest, UploadStoresThePrivateFileUnderAServerName) {
  auto res = upload({field("entity_type", "household"), field("entity_id", "12"),
                     field("category", "证件"), field("remark", std::string(300, 'r')),
                     file("PNGDATA", "C:\\照片\\户口本.PNG", "image/png")},
                    token_);
  ASSERT_EQ(res.status, 200) << res.body;
  // The name shown is the browser's name unchanged, path included; only the stored name is the
  // server's own.
  EXPECT_EQ(res.json["file_name"], "C:\\照片\\户口本.PNG");
  auto row = attachment(res.json["id"]);
  std::string stored = row.text("stored_name");
  EXPECT_TRUE(is_stored_name(stored)) << stored;
  // The stored name keeps the extension in its original case: its last four characters are ".PNG".
  EXPECT_EQ(stored.substr(stored.size() - 4), ".PNG");
  EXPECT_EQ(row.text("entity_type"), "household");
  EXPECT_EQ(row.integer("entity_id"), 12);
  EXPECT_EQ(row.text("category"), "证件");
  EXPECT_EQ(row.text("mime_type"), "image/png");
  EXPECT_EQ(row.integer("file_size"), 7);
  // The 300-character remark is kept to its first 255; the size is the 7 bytes of "PNGDATA".
  EXPECT_EQ(row.text("remark").size(), 255u);
  EXPECT_EQ(stored_files(), std::vector<std::string>{stored});
  EXPECT_EQ(read_file(uploads_ / stored), "PNGDATA");
  struct stat info {};
  ASSERT_EQ(::stat((uploads_ / stored).c_str(), &info), 0);
  // The file is readable and writable by its owner only, and the directory is open to its owner
  // only.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(uploads_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // Without a file name the upload is "file.bin"; a name without an extension stores none.
  auto unnamed = upload_for_resident(file("x", "", "application/octet-stream"));
  ASSERT_EQ(unnamed.status, 200) << unnamed.body;
  EXPECT_EQ(unnamed.json["file_name"], "file.bin");
  // With no name the server uses "file.bin". Eight digits, "_" and 32 hex digits make 41
  // characters, so substr(41) is the extension alone.
  EXPECT_EQ(attachment(unnamed.json["id"]).text("stored_name").substr(41), ".bin");
  auto scan = upload_for_resident(file("x", "scan"));
  // Exactly 41 characters: "scan" has no extension to add.
  EXPECT_EQ(attachment(scan.json["id"]).text("stored_name").size(), 41u);

  auto list =
      api().get("/api/attachments?entity_type=resident&entity_id=7", api().viewer_token()).json;
  ASSERT_EQ(list["items"].size(), 2u);
  // "scan" was uploaded second, so newest-first order puts it at index 0; the operator name comes
  // from the staff account.
  EXPECT_EQ(list["items"][0]["file_name"], "scan") << "newest first";
  EXPECT_EQ(list["items"][0]["operator_name"], "staff（测试）");
  // Listing needs both entity_type and entity_id; without the id the request fails validation with
  // 422.
  EXPECT_EQ(api().get("/api/attachments?entity_type=resident", token_).status, 422);
  auto conn = api().db().scope();
  // The first upload's log entry keeps the browser's file name as its detail.
  EXPECT_EQ(conn->query_one("SELECT detail FROM op_logs WHERE action='upload' ORDER BY id LIMIT 1")
                ->text("detail"),
            "C:\\照片\\户口本.PNG");
}

TEST_P(AttachmentsApiTest, RefusedUploadsLeaveNothing) {
  // 20 MiB is 20 × 1,048,576 = 20,971,520 bytes, the largest file taken.
  const size_t mib20 = size_t{20} << 20;
  struct Case {
    std::string what;
    httplib::MultipartFormDataItems items;
    int status;
    std::string detail;
  };
  // Each case fails at one check: an entity type uploads do not take, an empty file, 20,971,521
  // bytes. The last three are forms missing or garbling a field, which fail validation (422) with
  // no detail checked.
  const Case cases[] = {
      {"another kind of record",
       {field("entity_type", "user"), field("entity_id", "1"), file("x", "a.txt")},
       400,
       "不支持的附件对象"},
      {"an empty file",
       {field("entity_type", "visit"), field("entity_id", "1"), file("", "a.txt")},
       400,
       "空文件"},
      {"one byte over 20 MiB",
       {field("entity_type", "house"), field("entity_id", "1"),
        file(std::string(mib20 + 1, 'x'), "big.bin")},
       400,
       "文件不能超过 20MB"},
      {"no file", {field("entity_type", "house"), field("entity_id", "1")}, 422, ""},
      {"no record id", {field("entity_type", "house"), file("x", "a.txt")}, 422, ""},
      {"a record id that is no number",
       {field("entity_type", "house"), field("entity_id", "一"), file("x", "a.txt")},
       422,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto res = upload(c.items, token_);
    EXPECT_EQ(res.status, c.status) << res.body.substr(0, 300);
    if (!c.detail.empty()) {
      EXPECT_EQ(res.json["detail"], c.detail);
    }
  }
  // The viewer account cannot upload, even with a valid form.
  EXPECT_EQ(upload({field("entity_type", "house"), field("entity_id", "1"), file("x", "a.txt")},
                   api().viewer_token())
                .status,
            403);
  // No refused upload left a row or a file.
  EXPECT_EQ(attachment_rows(), 0);
  EXPECT_TRUE(stored_files().empty());

  // A body beyond the form's room is refused by the transport before it is read.
  std::string boundary = "----orvelboundary";
  // Built by hand so the transport sees the full size: the file part alone is 20 MiB + 2 MiB =
  // 23,068,672 bytes.
  std::string body = "--" + boundary +
                     "\r\nContent-Disposition: form-data; name=\"entity_type\"\r\n\r\nhouse\r\n--" +
                     boundary +
                     "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"big.bin\"\r\n"
                     "Content-Type: application/octet-stream\r\n\r\n" +
                     std::string(mib20 + (size_t{2} << 20), 'x') + "\r\n--" + boundary + "--\r\n";
  std::string answer = send_raw_http(
      api().port(), "POST /api/attachments HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token_ +
                        "\r\nContent-Type: multipart/form-data; boundary=" + boundary +
                        "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  // The answer is a 413 carrying the server's own "请求内容过大" message.
  EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 413") << answer.substr(0, 200);
  EXPECT_NE(answer.find("请求内容过大"), std::string::npos);

  // A file of exactly 20 MiB is taken.
  auto res = upload_for_resident(file(std::string(mib20, 'y'), "big.bin"));
  // Exactly 20,971,520 bytes is accepted, so the limit is inclusive, and this is the only file in
  // the folder.
  EXPECT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(stored_files().size(), 1u);
}

// The row is inserted after the file is written: when the database refuses it, the file goes.
TEST_P(AttachmentsApiTest, AnUploadTheDatabaseRefusesLeavesNoFile) {
  {
    auto conn = api().db().scope();
    // Dropping the table makes the row insert fail after the file has been written.
    conn->execute("DROP TABLE attachments");
  }
  auto res = upload_for_resident(file("data", "a.pdf", "application/pdf"));
  // The failed insert answers 500, and the file already written is removed.
  EXPECT_EQ(res.status, 500);
  EXPECT_TRUE(stored_files().empty());
}

// Preview serves only raster images, typed by the stored extension and not the declared type.
// "page.png" declared text/html is served as image/png, while an SVG, and "scan" and "x.html"
// declared image/png, are refused.
TEST_P(AttachmentsApiTest, OnlyImagesShowInlineAndAsTheServerTypesThem) {
  struct Case {
    std::string name, declared;
    int status;
    std::string type;
  };
  const Case cases[] = {
      {"photo.JPG", "", 200, "image/jpeg"},
      {"x.jpeg", "image/jpeg", 200, "image/jpeg"},
      {"page.png", "text/html", 200, "image/png"},
      {"x.gif", "image/gif", 200, "image/gif"},
      {"x.webp", "", 200, "image/webp"},
      {"x.bmp", "", 200, "image/bmp"},
      {"x.svg", "image/svg+xml", 400, ""},
      {"x.pdf", "application/pdf", 400, ""},
      {"scan", "image/png", 400, ""},
      {"x.html", "image/png", 400, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each upload's content names its own file, so the body check shows which file was served.
    auto up = upload_for_resident(file("bytes of " + c.name, c.name, c.declared));
    ASSERT_EQ(up.status, 200) << up.body;
    auto res = api().get(path(up.json["id"], "/preview"), api().viewer_token());
    EXPECT_EQ(res.status, c.status) << res.body;
    // The nosniff header comes with refusals too, not only with served images.
    EXPECT_EQ(res.header("X-Content-Type-Options"), "nosniff");
    if (c.status == 200) {
      EXPECT_EQ(res.header("Content-Type"), c.type);
      // No Content-Disposition: the image is meant to show inline.
      EXPECT_EQ(res.header("Content-Disposition"), "");
      EXPECT_EQ(res.body, "bytes of " + c.name);
    } else {
      EXPECT_EQ(res.json["detail"], "仅支持预览图片附件，其他类型请下载");
    }
  }
}

// Downloads always carry an attachment disposition. The declared type is kept for PDF and HTML; no
// declared type, and the "text/plain; charset=utf-8" case, give application/octet-stream.
TEST_P(AttachmentsApiTest, DownloadsAreAttachmentsWithTheirName) {
  struct Case {
    std::string name, declared, type;
  };
  const Case cases[] = {
      {"证件 照.pdf", "application/pdf", "application/pdf"},
      {"page.html", "text/html", "text/html"},
      {"notes.txt", "", "application/octet-stream"},
      {"a;b.txt", "text/plain; charset=utf-8", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto up = upload_for_resident(file("content", c.name, c.declared));
    ASSERT_EQ(up.status, 200) << up.body;
    auto res = api().get(path(up.json["id"], "/download"), api().viewer_token());
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.body, "content");
    EXPECT_EQ(res.header("Content-Type"), c.type);
    std::string disposition = res.header("Content-Disposition");
    // rfind at 0 checks that the header begins with the plain filename form; the UTF-8 form must
    // follow somewhere after it.
    EXPECT_EQ(disposition.rfind("attachment; filename=\"", 0), 0u) << disposition;
    EXPECT_NE(disposition.find("filename*=UTF-8''"), std::string::npos) << disposition;
  }
  // On the wire (the test client decodes header values): the UTF-8 name percent-encoded.
  auto up = upload_for_resident(file("content", "证件 照.pdf"));
  // Read raw because the test client decodes header values. The plain form has one "_" per UTF-8
  // byte of each non-ASCII character, three each here, so six and three, and keeps the space.
  // filename* percent-encodes the bytes, with the space as %20.
  std::string answer = send_raw_http(
      api().port(), "GET " + path(up.json["id"], "/download") +
                        " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nAuthorization: Bearer " +
                        token_ + "\r\n\r\n");
  EXPECT_NE(answer.find("Content-Disposition: attachment; filename=\"______ ___.pdf\"; "
                        "filename*=UTF-8''%E8%AF%81%E4%BB%B6%20%E7%85%A7.pdf\r\n"),
            std::string::npos)
      << answer;
}

// A stored name comes back from the database, which a restored backup may have filled: one
// that is not a name this server makes names no file, whatever it points at.
TEST_P(AttachmentsApiTest, StoredNamesFromTheDatabaseCannotLeaveTheFolder) {
  // The target sits beside the upload directory, one ".." away from inside it.
  fs::path outside = uploads_.parent_path() / "outside.png";
  {
    std::ofstream(outside) << "secret";
    fs::create_directories(uploads_);
  }
  // Relative escapes, an absolute path, a well-formed prefix followed by a path, and an empty
  // name: none of them passes is_stored_name.
  const std::string names[] = {"../outside.png", "../../outside.png", outside.string(),
                               "20240101_" + kHex32 + "/../../outside.png", ""};
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    int64_t id = 0;
    {
      auto conn = api().db().scope();
      // Inserted directly, as a restored backup could, so no API check stands between the name and
      // the handlers.
      id = conn->execute(
                   "INSERT INTO attachments (entity_type, entity_id, file_name, stored_name) "
                   "VALUES ('resident', 1, 'outside.png', %s)",
                   {name})
               .lastrowid.value();
    }
    for (const char* what : {"/download", "/preview"}) {
      auto res = api().get(path(id, what), token_);
      // A rejected name is answered as if the attachment did not exist.
      EXPECT_EQ(res.status, 404) << what;
      EXPECT_EQ(res.json["detail"], "附件不存在") << what;
    }
    // Delete refuses too, so the file outside is never removed and still reads "secret".
    auto res = api().del(path(id), token_);
    EXPECT_EQ(res.status, 404);
    EXPECT_EQ(res.json["detail"], "附件不存在");
    EXPECT_EQ(read_file(outside), "secret");
  }
  // The refused requests, deletes included, leave all five rows in place.
  EXPECT_EQ(attachment_rows(), 5);
}

TEST_P(AttachmentsApiTest, DeleteRemovesTheRowAndThenTheFile) {
  auto up = upload_for_resident(file("png", "x.png"));
  ASSERT_EQ(up.status, 200);
  int64_t id = up.json["id"];
  std::string stored = attachment(id).text("stored_name");
  // A viewer cannot delete; the row and the file survive the attempt.
  EXPECT_EQ(api().del(path(id), api().viewer_token()).status, 403);
  // Success answers exactly {"ok": true}, after which both the row and the file are gone.
  EXPECT_EQ(api().del(path(id), token_).json, (Json{{"ok", true}}));
  EXPECT_EQ(attachment_rows(), 0);
  EXPECT_TRUE(stored_files().empty());
  // A second delete, and a download of the deleted id, both answer that the attachment does not
  // exist.
  EXPECT_EQ(api().del(path(id), token_).json["detail"], "附件不存在");
  EXPECT_EQ(api().get(path(id, "/download"), token_).json["detail"], "附件不存在");

  // A row whose file went missing says so.
  auto lost = upload_for_resident(file("png", "y.png"));
  // The file is removed behind the server's back, and the row stays.
  fs::remove(uploads_ / attachment(lost.json["id"]).text("stored_name"));
  for (const char* what : {"/download", "/preview"}) {
    auto res = api().get(path(lost.json["id"], what), token_);
    EXPECT_EQ(res.status, 404) << what;
    // A row whose file is gone gives "文件已丢失", told apart from "附件不存在".
    EXPECT_EQ(res.json["detail"], "文件已丢失") << what;
  }
  // Deleting such a row still succeeds.
  EXPECT_EQ(api().del(path(lost.json["id"]), token_).status, 200);
}

ORVEL_API_TEST_SUITE(AttachmentsApiTest);

}  // namespace
}  // namespace orvel::testing
