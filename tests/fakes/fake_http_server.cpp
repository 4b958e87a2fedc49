/*
 * Runs a loopback HTTP or HTTPS listener whose answers are set per path. Each request is
 * converted, matched to a copy of its route, recorded and only then answered, so a test that waits
 * for the request count may wake before the reply is sent. Replies are produced on the library's
 * threads while tests call the setters and waits, so mutex_ guards routes, requests and stall
 * state, and changed_ wakes the waiters on both sides. A stalled reply blocks in its content
 * provider until it is released, cut, or the server is destroyed.
 */
#include "fakes/fake_http_server.h"

#include <httplib.h>
#include <strings.h>

#include <algorithm>
#include <stdexcept>

#include "fakes/test_ca.h"

namespace fakes {

// Holds either kind of server through the httplib::Server base, so the routing code is the same
// for plain and TLS listeners.
class FakeHttpServer::Impl {
 public:
  explicit Impl(Scheme scheme) {
    if (scheme == Scheme::kHttps) {
      const TestCa& ca = TestCa::Get();
      server = std::make_unique<httplib::SSLServer>(ca.server_cert(), ca.server_key());
    } else {
      server = std::make_unique<httplib::Server>();
    }
  }
  std::unique_ptr<httplib::Server> server;
};

namespace {

// Largest single write to the sink: a huge generated body needs one 64 KiB buffer at a time
// instead of existing whole in memory.
constexpr size_t kChunk = 64 * 1024;

// Copies the request line and headers only. The callers fill in the body, since GET has it ready
// and the other methods stream it. Repeated headers stay separate entries.
ReceivedRequest Convert(const httplib::Request& req) {
  ReceivedRequest out;
  out.method = req.method;
  out.path = req.path;
  out.target = req.target;
  for (const auto& [name, value] : req.headers) out.headers.emplace_back(name, value);
  return out;
}

// Writes bytes [from, to) of `reply`'s body into the sink.
bool WriteRange(const FakeReply& reply, uint64_t from, uint64_t to, httplib::DataSink& sink) {
  // For a range of 0 to 150000 this writes 65536, 65536 and 18928 bytes. An empty range writes
  // nothing and succeeds.
  while (from < to) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(kChunk, to - from));
    bool ok = false;
    if (reply.generated_size != 0) {
      std::string chunk(n, '\0');
      // The pattern follows the absolute offset in the body, so the content does not depend on how
      // the range is split.
      for (size_t i = 0; i < n; ++i) chunk[i] = FakeHttpServer::PatternByte(from + i);
      ok = sink.write(chunk.data(), n);
    } else {
      ok = sink.write(reply.body.data() + from, n);
    }
    if (!ok) return false;
    from += n;
  }
  return true;
}

}  // namespace

// HTTP header names ignore case. The first match wins, and an absent header looks the same as an
// empty one.
std::string ReceivedRequest::Header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
  }
  return {};
}

// Returns the value as it stands in the target, with no percent decoding. For "/a?x=1&y", "x"
// gives "1", while "y" and a missing name both give an empty string.
std::string ReceivedRequest::Query(const std::string& name) const {
  auto q = target.find('?');
  if (q == std::string::npos) return {};
  std::string query = target.substr(q + 1);
  size_t pos = 0;
  while (pos <= query.size()) {
    size_t end = query.find('&', pos);
    if (end == std::string::npos) end = query.size();
    std::string pair = query.substr(pos, end - pos);
    auto eq = pair.find('=');
    // Without '=' eq is npos, so substr(0, eq) takes the whole pair as the name.
    if (pair.substr(0, eq) == name) return eq == std::string::npos ? "" : pair.substr(eq + 1);
    pos = end + 1;
  }
  return {};
}

// The pointer refers into parts, so it lasts only while this request lives and its parts are
// unchanged.
const ReceivedPart* ReceivedRequest::Part(const std::string& name) const {
  for (const auto& part : parts) {
    if (part.name == name) return &part;
  }
  return nullptr;
}

std::string FakeHttpServer::PatternBytes(uint64_t size) {
  std::string out(size, '\0');
  for (uint64_t i = 0; i < size; ++i) out[i] = PatternByte(i);
  return out;
}

FakeHttpServer::FakeHttpServer(Scheme scheme)
    : scheme_(scheme), impl_(std::make_unique<Impl>(scheme)) {
  httplib::Server& svr = *impl_->server;
  svr.set_keep_alive_timeout(1);
  svr.set_read_timeout(10);
  svr.set_write_timeout(10);

  auto respond = [this](const ReceivedRequest& received, const Route& route,
                        httplib::Response& res) {
    FakeReply reply = route.handler ? route.handler(received) : route.reply;
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) res.set_header(name, value);
    // Must be read before reply is moved below. A nonzero generated_size wins over body, as it
    // does in WriteRange.
    const uint64_t size = reply.generated_size != 0 ? reply.generated_size : reply.body.size();
    // Negative means off for both offsets, so 0 is a real fault point: before the first body byte.
    const bool faulty =
        reply.cut_after >= 0 || reply.stall_after >= 0 || reply.trickle_every.count() > 0;
    if (!faulty && !reply.chunked && reply.generated_size == 0) {
      res.set_content(reply.body, reply.content_type.c_str());
      return;
    }
    // The providers run after this lambda has returned, so they share ownership of the reply.
    auto shared = std::make_shared<FakeReply>(std::move(reply));
    if (shared->chunked) {
      res.set_chunked_content_provider(
          shared->content_type, [this, shared, size](size_t, httplib::DataSink& sink) {
            // Of the fault settings, only stall_after acts on a chunked reply.
            if (shared->stall_after >= 0) {
              if (!WriteRange(*shared, 0, static_cast<uint64_t>(shared->stall_after), sink)) {
                return false;
              }
              if (!WaitWhileStalled()) return false;
              if (!WriteRange(*shared, static_cast<uint64_t>(shared->stall_after), size, sink)) {
                return false;
              }
            } else if (!WriteRange(*shared, 0, size, sink)) {
              return false;
            }
            // Ends the chunked body properly; the false returns above skip this, so the client
            // sees an unfinished body.
            sink.done();
            return true;
          });
      return;
    }
    res.set_content_provider(
        size, shared->content_type,
        [this, shared, size](size_t offset, size_t, httplib::DataSink& sink) {
          // One call writes everything: faults happen at fixed points of the body.
          if (offset != 0) return false;
          // With size 100 and cut_after 40, stop is 40: forty bytes go out, then the last
          // comparison yields false.
          uint64_t stop = size;
          if (shared->cut_after >= 0) stop = std::min<uint64_t>(size, shared->cut_after);
          // Trickling takes precedence over a stall. The pause comes before each byte, so 10 bytes
          // at 50 ms take about half a second.
          if (shared->trickle_every.count() > 0) {
            for (uint64_t at = 0; at < stop; ++at) {
              if (!PauseUnlessStopping(shared->trickle_every)) return false;
              if (!WriteRange(*shared, at, at + 1, sink)) return false;
            }
          } else if (shared->stall_after >= 0) {
            uint64_t at = std::min<uint64_t>(stop, shared->stall_after);
            if (!WriteRange(*shared, 0, at, sink)) return false;
            if (!WaitWhileStalled()) return false;
            if (!WriteRange(*shared, at, stop, sink)) return false;
          } else if (!WriteRange(*shared, 0, stop, sink)) {
            return false;
          }
          return stop == size;  // false closes the connection short of the declared length
        });
  };

  auto plain = [this, respond](const httplib::Request& req, httplib::Response& res) {
    ReceivedRequest received = Convert(req);
    received.body = req.body;
    received.body_size = req.body.size();
    // The route is copied before the request is recorded, so a test that sees the request and then
    // sets a new route does not change this answer.
    Route route = FindRoute(req.path);
    Record(received);
    respond(received, route, res);
  };

  auto with_reader = [this, respond](const httplib::Request& req, httplib::Response& res,
                                     const httplib::ContentReader& reader) {
    ReceivedRequest received = Convert(req);
    // Needed before the body is read, because the route decides whether the bytes are kept or only
    // counted.
    Route route = FindRoute(req.path);
    const bool keep = !route.discard_body;
    if (req.is_multipart_form_data()) {
      reader(
          [&](const httplib::MultipartFormData& part) {
            received.parts.push_back({part.name, part.filename, part.content_type, "", 0});
            return true;
          },
          [&](const char* data, size_t length) {
            // The header callback above has already opened this part, so back() exists. body_size
            // counts part contents only, not boundaries or part headers.
            ReceivedPart& part = received.parts.back();
            part.size += length;
            received.body_size += length;
            if (keep) part.content.append(data, length);
            return true;
          });
    } else {
      reader([&](const char* data, size_t length) {
        received.body_size += length;
        if (keep) received.body.append(data, length);
        return true;
      });
    }
    Record(received);
    respond(received, route, res);
  };

  svr.Get(".*", plain);
  svr.Post(".*", with_reader);
  svr.Put(".*", with_reader);
  svr.Delete(".*", with_reader);

  port_ = svr.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("the fake server cannot bind");
  listener_ = std::thread([&svr] { svr.listen_after_bind(); });
  // Answer only once the accept loop runs, so a test's first request is never refused.
  for (int i = 0; !svr.is_running(); ++i) {
    // Gives up after 10000 sleeps of 1 ms, at least ten seconds. The thread is joined before the
    // throw, since destroying a joinable std::thread terminates the program.
    if (i == 10000) {
      svr.stop();
      listener_.join();
      throw std::runtime_error("the fake server does not start");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// stopping_ must be set and announced before the join: stalled and trickling providers then return
// false, and the listener can finish once its workers do.
FakeHttpServer::~FakeHttpServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  impl_->server->stop();
  if (listener_.joinable()) listener_.join();
}

std::string FakeHttpServer::BaseUrl() const {
  return std::string(scheme_ == Scheme::kHttps ? "https" : "http") +
         "://127.0.0.1:" + std::to_string(port_);
}

void FakeHttpServer::SetReply(const std::string& path, FakeReply reply) {
  std::lock_guard lock(mutex_);
  Route route;
  route.discard_body = reply.discard_request_body;
  route.reply = std::move(reply);
  routes_[path] = std::move(route);
  // Rearms stalls, so a release or cut meant for an earlier reply does not carry over. Call
  // ReleaseStalled or CutStalled after setting the route.
  stall_state_ = StallState::kHold;
}

// The handler runs without mutex_ held, so it may call this server's methods.
void FakeHttpServer::SetHandler(const std::string& path, FakeHandler handler, bool discard_body) {
  std::lock_guard lock(mutex_);
  Route route;
  route.handler = std::move(handler);
  route.discard_body = discard_body;
  routes_[path] = std::move(route);
  stall_state_ = StallState::kHold;
}

// Tries the exact path, then "*", then a 404 page. Returning a copy lets the reply be sent without
// the lock.
FakeHttpServer::Route FakeHttpServer::FindRoute(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = routes_.find(path);
  if (it == routes_.end()) it = routes_.find("*");
  if (it != routes_.end()) return it->second;
  Route missing;
  missing.reply.status = 404;
  missing.reply.content_type = "text/html";
  missing.reply.body = "<html><body>not found</body></html>";
  return missing;
}

void FakeHttpServer::Record(ReceivedRequest request) {
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
  }
  changed_.notify_all();
}

std::vector<ReceivedRequest> FakeHttpServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

size_t FakeHttpServer::RequestCount() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

// Compares with the total recorded so far, not with arrivals since the call.
bool FakeHttpServer::WaitForRequests(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

bool FakeHttpServer::WaitForStall(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return stalled_ > 0; });
}

// The state stays released: later replies pass their stall point without waiting until a route is
// set again.
void FakeHttpServer::ReleaseStalled() {
  {
    std::lock_guard lock(mutex_);
    stall_state_ = StallState::kRelease;
  }
  changed_.notify_all();
}

void FakeHttpServer::CutStalled() {
  {
    std::lock_guard lock(mutex_);
    stall_state_ = StallState::kCut;
  }
  changed_.notify_all();
}

// True means the interval ran out. Other notifications on changed_ only resume the wait, because
// the predicate looks at stopping_ alone.
bool FakeHttpServer::PauseUnlessStopping(std::chrono::milliseconds interval) {
  std::unique_lock lock(mutex_);
  return !changed_.wait_for(lock, interval, [&] { return stopping_; });
}

// Announces itself through stalled_ for WaitForStall, then sleeps with the mutex released. Only a
// release returns true; a cut or shutdown makes the provider fail, and shutdown wins over a
// release.
bool FakeHttpServer::WaitWhileStalled() {
  std::unique_lock lock(mutex_);
  ++stalled_;
  changed_.notify_all();
  changed_.wait(lock, [&] { return stopping_ || stall_state_ != StallState::kHold; });
  --stalled_;
  return !stopping_ && stall_state_ == StallState::kRelease;
}

}  // namespace fakes
