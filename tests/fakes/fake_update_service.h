// The statistics and update endpoints and the installer file host, on one loopback server:
// "/stat.php" logs every report and checks its "flag" against the shared secret,
// "/version.php" answers scripted manifests, and hosted files answer whole or with a fault.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "fakes/fake_http_server.h"

namespace fakes {

struct StatReport {
  std::string target;  // path and query as sent
  std::string reg;
  bool flag_ok = false;
};

enum class FileFault {
  kNone,
  kNotFound,  // 404
  kNoLength,  // sent without Content-Length
  kCut,       // the connection closes after `fault_at` bytes
  kStall,     // `fault_at` bytes, then held until ReleaseStalled or CutStalled
};

class FakeUpdateService {
 public:
  explicit FakeUpdateService(std::string secret);

  FakeHttpServer& server() { return server_; }
  int port() const { return server_.port(); }
  std::string BaseUrl() const { return server_.BaseUrl(); }
  std::string Url(const std::string& path) const { return server_.Url(path); }

  // Manifests answered by "/version.php" in turn; the last one repeats.
  void SetManifests(std::vector<std::string> manifests);
  // `path` (such as "/files/setup.bin") answers `content`, with a fault when asked.
  void HostFile(const std::string& path, const std::string& content,
                FileFault fault = FileFault::kNone, int64_t fault_at = 0);

  std::vector<StatReport> Reports() const;
  // Requests of a path, in order.
  std::vector<ReceivedRequest> RequestsTo(const std::string& path) const;

  // The "flag" the endpoint expects for a report's parameters.
  std::string ExpectedFlag(const std::string& mid, const std::string& os, const std::string& c,
                           const std::string& reg) const;
  static std::string PercentDecode(const std::string& text);

 private:
  const std::string secret_;
  FakeHttpServer server_;
  mutable std::mutex mutex_;
  std::vector<std::string> manifests_;
  size_t next_manifest_ = 0;
  std::vector<StatReport> reports_;
};

}  // namespace fakes
