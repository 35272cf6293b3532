/*
 * Seals data in password-based AES-256-GCM containers laid out as magic, salt, nonce, ciphertext
 * and tag, with the key derived by PBKDF2-HMAC-SHA256 from the password and the container's salt.
 * The in-memory and file variants share the Gcm wrapper, which feeds the kind's magic as
 * associated data so a container of another kind fails its tag. Files are streamed in 1 MiB chunks
 * through an AtomicFileWriter that is committed only after the tag is written or verified.
 */
#include "crypto/container.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>

#include "base/atomic_file.h"
#include "base/paths.h"
#include "base/random.h"

namespace orvel {

namespace fs = std::filesystem;

namespace {

constexpr int kKeyBytes = 32;
// EVP takes int lengths, and files go through a piece at a time.
constexpr size_t kSliceBytes = size_t{1} << 30;
constexpr size_t kFileChunkBytes = size_t{1} << 20;

const unsigned char* bytes_of(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

[[noreturn]] void openssl_failed(const char* step) {
  throw std::runtime_error(std::string("OpenSSL failed: ") + step);
}

[[noreturn]] void unreadable(const fs::path& path) {
  throw std::runtime_error("无法读取文件：" + path_text(path));
}

// Keeps derived keys out of freed memory.
struct Key {
  std::string bytes;
  ~Key() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

// AES-256-GCM in one direction under the key and nonce, with the magic as associated data.
class Gcm {
 public:
  Gcm(bool encrypt, const ContainerKind& kind, std::string_view password, std::string_view salt,
      std::string_view nonce)
      : ctx_(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free) {
    Key key{derive_container_key(password, salt)};
    int ignored = 0;
    // The IV length must be set after the cipher is chosen and before the key and nonce are
    // installed by the second init call. The magic then goes in as associated data, with a null
    // output.
    if (!ctx_ ||
        EVP_CipherInit_ex(ctx_.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx_.get(), EVP_CTRL_GCM_SET_IVLEN, kContainerNonceBytes, nullptr) !=
            1 ||
        EVP_CipherInit_ex(ctx_.get(), nullptr, nullptr, bytes_of(key.bytes), bytes_of(nonce),
                          encrypt) != 1 ||
        EVP_CipherUpdate(ctx_.get(), nullptr, &ignored, bytes_of(kind.magic),
                         static_cast<int>(kind.magic.size())) != 1) {
      openssl_failed("AES-256-GCM set-up");
    }
  }

  // Runs in through the cipher into out, which has room for in.size() bytes (GCM is a stream
  // mode: as many bytes come out as go in).
  void update(std::string_view in, char* out) {
    while (!in.empty()) {
      size_t slice = std::min(in.size(), kSliceBytes);
      int written = 0;
      // written must equal slice: GCM outputs each byte at once, and anything else is treated as
      // failure.
      if (EVP_CipherUpdate(ctx_.get(), reinterpret_cast<unsigned char*>(out), &written,
                           bytes_of(in), static_cast<int>(slice)) != 1 ||
          written != static_cast<int>(slice)) {
        openssl_failed("AES-256-GCM");
      }
      in.remove_prefix(slice);
      out += slice;
    }
  }

  // Encryption: the tag over everything that went through.
  std::string tag() {
    std::string tag(kContainerTagBytes, '\0');
    unsigned char none[16];
    int written = 0;
    // In GCM the final call writes no bytes; none only gives it somewhere to write. The tag can be
    // read only after this call.
    if (EVP_CipherFinal_ex(ctx_.get(), none, &written) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx_.get(), EVP_CTRL_GCM_GET_TAG, kContainerTagBytes, tag.data()) !=
            1) {
      openssl_failed("AES-256-GCM tag");
    }
    return tag;
  }

  // Decryption: whether everything that went through carries this tag.
  bool verify(std::string_view tag) {
    // Copied because the SET_TAG control takes a writable pointer.
    std::string expected(tag);
    unsigned char none[16];
    int written = 0;
    if (EVP_CIPHER_CTX_ctrl(ctx_.get(), EVP_CTRL_GCM_SET_TAG, kContainerTagBytes,
                            expected.data()) != 1) {
      openssl_failed("AES-256-GCM tag");
    }
    // Final succeeds only when the computed tag equals the one set.
    return EVP_CipherFinal_ex(ctx_.get(), none, &written) == 1;
  }

 private:
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx_;
};

// Reads up to n bytes into buf (fewer only at the end of the file); returns how many.
size_t read_into(std::ifstream& in, std::string& buf, size_t n, const fs::path& path) {
  // The buffer only grows, so reusing it across chunks avoids reallocation.
  if (buf.size() < n) buf.resize(n);
  in.read(buf.data(), static_cast<std::streamsize>(n));
  // Reaching the end of the file sets eof and fail but not bad, so a short last read is no error.
  if (in.bad()) unreadable(path);
  return static_cast<size_t>(in.gcount());
}

// Decrypts the container file into target when there is one; refuses as decrypt_container.
void open_container_file(const ContainerKind& kind, const fs::path& source, const fs::path* target,
                         std::string_view password) {
  std::error_code ec;
  auto size = fs::file_size(source, ec);
  std::ifstream in(source, std::ios::binary);
  if (ec || !in) unreadable(source);
  std::string header;
  header.resize(read_into(in, header, kContainerHeaderBytes, source));
  // The size check runs first, so a too-short file never reaches the substr calls on a truncated
  // header.
  if (size < kMinContainerBytes || !has_container_magic(kind, header)) {
    throw CryptoError(std::string(kind.not_a_container));
  }
  Gcm gcm(false, kind, password, header.substr(kContainerMagicBytes, kContainerSaltBytes),
          header.substr(kContainerMagicBytes + kContainerSaltBytes, kContainerNonceBytes));
  std::optional<AtomicFileWriter> out;
  // Without a target this only checks password and integrity, decrypting into a buffer that is
  // thrown away.
  if (target) out.emplace(*target);
  std::string piece, plain(kFileChunkBytes, '\0');
  // left counts the ciphertext bytes between header and tag: the file size less
  // kMinContainerBytes.
  for (size_t left = size - kMinContainerBytes; left > 0;) {
    size_t n = read_into(in, piece, std::min(left, kFileChunkBytes), source);
    // Zero bytes before left runs out means the file ended early, for example because it shrank
    // after its size was taken.
    if (n == 0) unreadable(source);
    gcm.update(std::string_view(piece.data(), n), plain.data());
    // Plain text reaches the writer before the tag is checked, which is why commit waits for
    // verify.
    if (out) out->write(std::string_view(plain.data(), n));
    left -= n;
  }
  std::string tag;
  tag.resize(read_into(in, tag, kContainerTagBytes, source));
  // The temporary file with the unverified bytes goes with the writer.
  if (tag.size() != kContainerTagBytes || !gcm.verify(tag)) {
    throw CryptoError(std::string(kind.wrong_password));
  }
  if (out) out->commit();
}

}  // namespace

std::string derive_container_key(std::string_view password, std::string_view salt) {
  std::string key(kKeyBytes, '\0');
  // Password and salt lengths are cast to int for OpenSSL; the 32-byte result is the AES-256 key.
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), bytes_of(salt),
                        static_cast<int>(salt.size()), kContainerKdfIterations, EVP_sha256(),
                        kKeyBytes, reinterpret_cast<unsigned char*>(key.data())) != 1) {
    openssl_failed("PKCS5_PBKDF2_HMAC");
  }
  return key;
}

bool has_container_magic(const ContainerKind& kind, std::string_view bytes) {
  return bytes.substr(0, kContainerMagicBytes) == kind.magic;
}

std::string encrypt_container(const ContainerKind& kind, std::string_view plain,
                              std::string_view password) {
  // A fresh random salt and nonce per call give each container its own derived key and nonce.
  std::string salt = random_bytes(kContainerSaltBytes);
  std::string nonce = random_bytes(kContainerNonceBytes);
  Gcm gcm(true, kind, password, salt, nonce);
  std::string out;
  out.reserve(kContainerHeaderBytes + plain.size() + kContainerTagBytes);
  out.append(kind.magic).append(salt).append(nonce);
  // Grows to header plus plain length so the cipher writes straight into place after the header;
  // the tag is appended.
  out.resize(kContainerHeaderBytes + plain.size());
  gcm.update(plain, out.data() + kContainerHeaderBytes);
  out += gcm.tag();
  return out;
}

std::string decrypt_container(const ContainerKind& kind, std::string_view container,
                              std::string_view password) {
  if (container.size() < kMinContainerBytes || !has_container_magic(kind, container)) {
    throw CryptoError(std::string(kind.not_a_container));
  }
  Gcm gcm(false, kind, password, container.substr(kContainerMagicBytes, kContainerSaltBytes),
          container.substr(kContainerMagicBytes + kContainerSaltBytes, kContainerNonceBytes));
  std::string_view body = container.substr(kContainerHeaderBytes);
  // With the container at least kMinContainerBytes long, the last kContainerTagBytes of the body
  // are the tag and the rest is ciphertext.
  std::string_view ciphertext = body.substr(0, body.size() - kContainerTagBytes);
  std::string plain(ciphertext.size(), '\0');
  // The whole ciphertext is decrypted before the tag is known to match.
  gcm.update(ciphertext, plain.data());
  if (!gcm.verify(body.substr(ciphertext.size()))) {
    // Nothing of an unverified plain text may leave here.
    OPENSSL_cleanse(plain.data(), plain.size());
    throw CryptoError(std::string(kind.wrong_password));
  }
  return plain;
}

void encrypt_container_file(const ContainerKind& kind, const fs::path& source,
                            const fs::path& target, std::string_view password) {
  std::ifstream in(source, std::ios::binary);
  if (!in) unreadable(source);
  std::string salt = random_bytes(kContainerSaltBytes);
  std::string nonce = random_bytes(kContainerNonceBytes);
  Gcm gcm(true, kind, password, salt, nonce);
  AtomicFileWriter out(target);
  out.write(std::string(kind.magic) + salt + nonce);
  std::string piece, sealed(kFileChunkBytes, '\0');
  // The loop ends at the first read that returns nothing, so the source length need not be known
  // beforehand.
  while (size_t n = read_into(in, piece, kFileChunkBytes, source)) {
    gcm.update(std::string_view(piece.data(), n), sealed.data());
    out.write(std::string_view(sealed.data(), n));
  }
  // The tag covers the magic and every chunk; commit follows only once it is written.
  out.write(gcm.tag());
  out.commit();
}

void decrypt_container_file(const ContainerKind& kind, const fs::path& source,
                            const fs::path& target, std::string_view password) {
  open_container_file(kind, source, &target, password);
}

void verify_container_file(const ContainerKind& kind, const fs::path& source,
                           std::string_view password) {
  open_container_file(kind, source, nullptr, password);
}

}  // namespace orvel
