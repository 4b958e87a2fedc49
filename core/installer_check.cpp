/*
 * Decides whether a downloaded installer may run, and starts it. FetchAndCheckInstaller replaces
 * the signature file and passes on to CheckInstaller, which takes the key from the settings, reads
 * the signature and streams the installer through OpenSSL's digest verification. The steps share
 * no state in memory, just the two files on disk. StartCheckedInstaller repeats the check itself,
 * so it does not rely on a verdict given earlier.
 */
#include "core/installer_check.h"

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/app_config.h"
#include "core/cipher.h"
#include "core/text_util.h"

namespace utils {
namespace {

// Real signatures are a few hundred bytes; anything larger is not one.
constexpr std::uintmax_t kMaxSignatureBytes = 16 * 1024;
constexpr int kMinRsaBits = 2048;
// Hashing holds one block of this size in memory, whatever the installer's size.
constexpr size_t kReadBlock = 64 * 1024;

struct PkeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxDeleter {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
// unique_ptr skips its deleter for a null pointer, so a failed fopen does not reach fclose.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Uses the same UTF-8 conversion as the fopen and chmod calls below, so they all name the same
// file.
std::filesystem::path PathOf(const std::wstring& path) {
  return std::filesystem::path(WideToUtf8(path));
}

// The pinned key, when it is one of the accepted kinds.
std::unique_ptr<EVP_PKEY, PkeyDeleter> LoadPublicKey(const std::string& base64) {
  const std::string der = Base64Decode(base64);
  if (der.empty()) return nullptr;
  // d2i_PUBKEY advances the pointer it is given, so it gets a separate cursor.
  const auto* cursor = reinterpret_cast<const unsigned char*>(der.data());
  std::unique_ptr<EVP_PKEY, PkeyDeleter> key(
      d2i_PUBKEY(nullptr, &cursor, static_cast<long>(der.size())));
  if (!key) return nullptr;
  if (EVP_PKEY_is_a(key.get(), "RSA")) {
    return EVP_PKEY_get_bits(key.get()) >= kMinRsaBits ? std::move(key) : nullptr;
  }
  if (EVP_PKEY_is_a(key.get(), "EC")) {
    char group[64] = {};
    size_t length = 0;
    if (EVP_PKEY_get_group_name(key.get(), group, sizeof(group), &length) != 1) return nullptr;
    // prime256v1 is OpenSSL's name for P-256; a key on another curve is refused.
    return std::string(group) == "prime256v1" ? std::move(key) : nullptr;
  }
  return nullptr;
}

bool ReadSignatureFile(const std::wstring& path, std::string* bytes) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(PathOf(path), ec);
  // The size is tested before the buffer is allocated, so an oversized file costs no memory. A
  // missing file sets ec and ends here too.
  if (ec || size == 0 || size > kMaxSignatureBytes) return false;
  std::ifstream in(PathOf(path), std::ios::binary);
  bytes->assign(static_cast<size_t>(size), '\0');
  // The read succeeds if the full size arrives; a file that has shrunk since it was measured gives
  // false.
  return static_cast<bool>(in.read(bytes->data(), static_cast<std::streamsize>(size)));
}

}  // namespace

std::wstring InstallerSignaturePath(const std::wstring& installer) { return installer + L".sig"; }

std::wstring InstallerSignatureUrl(const std::wstring& address) { return address + L".sig"; }

bool VerifyDetachedSignature(const std::wstring& file, const std::string& signature,
                             const std::string& public_key) {
  auto key = LoadPublicKey(public_key);
  if (!key || signature.empty()) return false;
  std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> ctx(EVP_MD_CTX_new());
  // The digest is fixed here and not taken from the signature, so the signing side has to use
  // SHA-256 as well.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1) {
    return false;
  }
  std::unique_ptr<std::FILE, FileCloser> in(std::fopen(WideToUtf8(file).c_str(), "rb"));
  if (!in) return false;
  std::vector<unsigned char> block(kReadBlock);
  size_t n = 0;
  while ((n = std::fread(block.data(), 1, block.size(), in.get())) > 0) {
    if (EVP_DigestVerifyUpdate(ctx.get(), block.data(), n) != 1) return false;
  }
  // fread returns 0 both at the end and on an error. Without this test a file that failed halfway
  // would be judged by the part that was read.
  if (std::ferror(in.get())) return false;
  // A mismatch gives 0 and other failures can give a negative number, so the result is compared
  // with 1 and not used as a truth value.
  return EVP_DigestVerifyFinal(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                               signature.size()) == 1;
}

// The overloads taking an error code do not throw, and removing a missing file is no error, so
// this may be called when either file is absent.
void DeleteInstallerFiles(const std::wstring& installer) {
  std::error_code ec;
  std::filesystem::remove(PathOf(installer), ec);
  std::filesystem::remove(PathOf(InstallerSignaturePath(installer)), ec);
}

InstallerVerdict CheckInstaller(const std::wstring& installer) {
  const std::string key = GetConfigString("signing", "publisher_key", "");
  std::string signature;
  std::error_code ec;
  // The chain stops at the first failure, with the costly hashing last. A missing key therefore
  // rejects the installer before its files are read.
  const bool trusted = !key.empty() && std::filesystem::is_regular_file(PathOf(installer), ec) &&
                       ReadSignatureFile(InstallerSignaturePath(installer), &signature) &&
                       VerifyDetachedSignature(installer, signature, key);
  if (trusted) return InstallerVerdict::kTrusted;
  DeleteInstallerFiles(installer);
  return InstallerVerdict::kRejected;
}

InstallerVerdict FetchAndCheckInstaller(const std::wstring& address, const std::wstring& installer,
                                        const SignatureFetcher& fetch) {
  const std::wstring signature = InstallerSignaturePath(installer);
  std::error_code ec;
  std::filesystem::remove(PathOf(signature), ec);  // never a stale one
  // An empty fetch function counts as a failed fetch; it is tested first because calling it would
  // throw.
  if (!fetch || !fetch(InstallerSignatureUrl(address), signature)) {
    DeleteInstallerFiles(installer);
    return InstallerVerdict::kRejected;
  }
  return CheckInstaller(installer);
}

std::unique_ptr<os::Process> StartCheckedInstaller(const std::wstring& installer,
                                                   const std::vector<std::string>& args,
                                                   InstallerStdio stdio) {
  if (CheckInstaller(installer) != InstallerVerdict::kTrusted) return nullptr;
  const std::string path = WideToUtf8(installer);
  // Runs after the check, so a rejected installer is not made executable here. chmod replaces the
  // permission bits, which takes away whatever access group and others had.
  if (chmod(path.c_str(), S_IRWXU) != 0) return nullptr;
  return stdio == InstallerStdio::kDevNull ? os::Process::SpawnQuiet(path, args)
                                           : os::Process::Spawn(path, args);
}

}  // namespace utils
