/*
 * Serves scripted answers for statistics reports, version checks and file downloads, and keeps
 * what it received for a test to inspect. The constructor registers two handlers on the server:
 * one decodes a report, recomputes its digest with the shared secret and stores the outcome, the
 * other hands out manifests in turn. Both take the mutex around the state they share with
 * SetManifests and Reports, while hosted files are plain replies stored in the server.
 */
#include "fakes/fake_update_service.h"

#include <openssl/evp.h>

#include <cctype>
#include <cstdio>
#include <string>

namespace fakes {
namespace {

std::string Md5Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  std::string hex;
  char byte[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(byte, sizeof(byte), "%02x", digest[i]);
    hex += byte;
  }
  return hex;
}

}  // namespace

FakeUpdateService::FakeUpdateService(std::string secret) : secret_(std::move(secret)) {
  server_.SetHandler("/stat.php", [this](const ReceivedRequest& request) {
    StatReport report;
    report.target = request.target;
    report.reg = PercentDecode(request.Query("reg"));
    // The digest covers the decoded values, so a client must hash before it percent-encodes. The
    // comparison is exact and Md5Hex writes lower-case digits, so an upper-case flag does not
    // match.
    report.flag_ok =
        request.Query("flag") == ExpectedFlag(PercentDecode(request.Query("mid")),
                                              PercentDecode(request.Query("os")),
                                              PercentDecode(request.Query("c")), report.reg);
    std::lock_guard lock(mutex_);
    reports_.push_back(std::move(report));
    FakeReply reply;
    reply.body = "ok";
    return reply;
  });
  server_.SetHandler("/version.php", [this](const ReceivedRequest&) {
    FakeReply reply;
    std::lock_guard lock(mutex_);
    if (!manifests_.empty()) {
      // Clamping the index makes the last manifest repeat: with two manifests, successive requests
      // get entries 0, 1, 1 and so on.
      reply.body = manifests_[std::min(next_manifest_, manifests_.size() - 1)];
      ++next_manifest_;
    }
    return reply;
  });
}

void FakeUpdateService::SetManifests(std::vector<std::string> manifests) {
  std::lock_guard lock(mutex_);
  manifests_ = std::move(manifests);
  // A new script starts from its first entry, however many requests the old one answered.
  next_manifest_ = 0;
}

void FakeUpdateService::HostFile(const std::string& path, const std::string& content,
                                 FileFault fault, int64_t fault_at) {
  FakeReply reply;
  reply.content_type = "application/octet-stream";
  reply.body = content;
  switch (fault) {
    case FileFault::kNone:
      break;
    case FileFault::kNotFound:
      reply.status = 404;
      reply.body = "not found";
      break;
    case FileFault::kNoLength:
      reply.chunked = true;
      break;
    case FileFault::kCut:
      reply.cut_after = fault_at;
      break;
    case FileFault::kStall:
      reply.stall_after = fault_at;
      break;
  }
  server_.SetReply(path, std::move(reply));
}

std::vector<StatReport> FakeUpdateService::Reports() const {
  std::lock_guard lock(mutex_);
  return reports_;
}

std::vector<ReceivedRequest> FakeUpdateService::RequestsTo(const std::string& path) const {
  std::vector<ReceivedRequest> out;
  for (auto& request : server_.Requests()) {
    if (request.path == path) out.push_back(std::move(request));
  }
  return out;
}

std::string FakeUpdateService::ExpectedFlag(const std::string& mid, const std::string& os,
                                            const std::string& c, const std::string& reg) const {
  return Md5Hex("mid=" + mid + "&os=" + os + "&c=" + c + "&reg=" + reg + "&secret=" + secret_);
}

std::string FakeUpdateService::PercentDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // An escape needs two characters after the percent sign: "%41+b" becomes "A b", while a
    // trailing "%4" is copied as it stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      const std::string hex = text.substr(i + 1, 2);
      // Both digits are checked first because std::stoi throws on "zz" and would read "4g" as 4.
      if (std::isxdigit(static_cast<unsigned char>(hex[0])) &&
          std::isxdigit(static_cast<unsigned char>(hex[1]))) {
        out += static_cast<char>(std::stoi(hex, nullptr, 16));
        i += 2;
        continue;
      }
    }
    out += text[i] == '+' ? ' ' : text[i];
  }
  return out;
}

}  // namespace fakes
