// Download of a 90 MiB answer from the fake server on loopback into a file: HttpClient
// against the curl command line, side by side, and the process's peak memory growth.
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "bench/http_bench_util.h"
#include "core/http_client.h"
#include "fakes/fake_http_server.h"

// Returns 2 when the setup or a transfer fails; otherwise the exit code is Report's, 0 or 1.
int main() {
  if (!HttpGlobalInit()) return 2;
  fakes::FakeHttpServer server;
  fakes::FakeReply reply;
  reply.content_type = "application/octet-stream";
  reply.generated_size = bench::kTransferSize;
  server.SetReply("/result.docx", reply);

  auto dir = bench::MakeWorkDir();
  const std::string url = server.Url("/result.docx");
  const std::wstring folder = dir.wstring() + L"/";

  std::vector<double> ours_runs;
  std::vector<double> curl_runs;
  uint64_t worst_growth = 0;
  HttpClient client;
  for (int round = 0; round < bench::kRounds; ++round) {
    std::mutex mutex;
    std::condition_variable cv;
    int code = -1;
    std::wstring path;
    // The baseline for this round's growth: with 20 MiB resident here and a later peak of 27 MiB,
    // the growth is 7 MiB.
    uint64_t before = bench::StatusBytes("VmRSS");
    bench::ResetPeak();
    auto start = std::chrono::steady_clock::now();
    client.Download(
        url, folder, [](int64_t, int64_t) {},
        [&](const HttpResult& result, const std::string&, const std::wstring& p) {
          // The path and the code change under one lock, so a waiter that sees the code also has
          // the path. Notifying under the lock keeps cv, a local of this round, alive until the
          // call is done.
          std::lock_guard lock(mutex);
          path = p;
          code = result.code();
          cv.notify_all();
        });
    {
      std::unique_lock lock(mutex);
      // The predicate also covers a callback that ran before the wait began.
      cv.wait(lock, [&] { return code != -1; });
    }
    double ours = bench::Seconds(std::chrono::steady_clock::now() - start);
    // Read before curl starts, so the peak belongs to our transfer.
    uint64_t peak = bench::StatusBytes("VmHWM");
    // An empty path is ruled out before file_size, which throws for a missing file. Status 200
    // alone does not pass: the size must match too.
    if (code != 200 || path.empty() ||
        std::filesystem::file_size(std::filesystem::path(path)) != bench::kTransferSize) {
      std::fprintf(stderr, "download failed: %d\n", code);
      return 2;
    }
    std::filesystem::remove(std::filesystem::path(path));
    auto target = dir / "curl.docx";
    double cli = bench::TimeCurl({"-s", "-o", target.string(), url});
    if (cli < 0 || std::filesystem::file_size(target) != bench::kTransferSize) {
      std::fprintf(stderr, "curl failed\n");
      return 2;
    }
    std::filesystem::remove(target);
    ours_runs.push_back(ours);
    curl_runs.push_back(cli);
    // Both values are unsigned, so a peak below the baseline counts as 0 instead of wrapping.
    // Memory keeps the worst round, while times use the median.
    worst_growth = std::max(worst_growth, peak > before ? peak - before : 0);
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return bench::Report("Download", bench::Median(ours_runs), bench::Median(curl_runs),
                       worst_growth);
}
