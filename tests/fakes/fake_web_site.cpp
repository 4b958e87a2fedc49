/*
 * Fills a fake HTTP server with a fixed set of pages that exercise a browser: subresources, an
 * iframe, a popup, a download, an authentication challenge, a scrolling page and a stalled load.
 * The constructor registers the replies once, and the markup of "/" refers to the other paths, so
 * links and registered paths have to stay in step. RefusingPort stands apart from the site and
 * supplies a port for failed connections.
 */
#include "fakes/fake_web_site.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fakes {

namespace {

FakeReply Html(const std::string& body) {
  FakeReply reply;
  reply.content_type = "text/html; charset=utf-8";
  reply.body = body;
  return reply;
}

// A 1x1 PNG.
const unsigned char kPng[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
    0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
    0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78,
    0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF, 0x89, 0x99,
    0x3D, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

}  // namespace

// Has to follow the markup below: a new subresource of "/" or of its frame needs an entry here and
// a larger array size in the header.
const char* const FakeWebSite::kPagePaths[6] = {"/",      "/script.js", "/image.png",
                                                "/fetch", "/frame",     "/frame-image.png"};

FakeWebSite::FakeWebSite() {
  // The links sit at fixed positions and the body has no margin, so they can be clicked by page
  // coordinates: (150, 250) falls on the popup link and (550, 250) on the download link.
  server_.SetReply("/", Html(R"HTML(<!doctype html><html><head><title>main</title>
<script src="/script.js"></script></head>
<body style="margin:0;background:#3366cc">
<img src="/image.png" width="10" height="10">
<iframe src="/frame" width="100" height="60"></iframe>
<a id="popup" href="/popup" target="_blank"
   style="position:absolute;left:0;top:200px;width:300px;height:100px;background:#22aa22">open</a>
<a id="download" href="/download"
   style="position:absolute;left:400px;top:200px;width:300px;height:100px;background:#aa2222">get</a>
</body></html>)HTML"));
  FakeReply script;
  script.content_type = "application/javascript";
  // The fetched text ends up in window.fetched, where a test can read it once both promises have
  // resolved.
  script.body =
      "fetch('/fetch').then(function (r) { return r.text(); })"
      ".then(function (t) { window.fetched = t; });";
  server_.SetReply("/script.js", script);
  FakeReply image;
  image.content_type = "image/png";
  // The length is passed explicitly because the PNG contains zero bytes; treated as a C string it
  // would end after the first eight.
  image.body.assign(reinterpret_cast<const char*>(kPng), sizeof(kPng));
  server_.SetReply("/image.png", image);
  server_.SetReply("/frame-image.png", image);
  server_.SetReply("/fetch", FakeReply{200, "text/plain", "fetched"});
  server_.SetReply("/frame", Html("<html><body><img src=\"/frame-image.png\"></body></html>"));
  server_.SetReply("/popup",
                   Html("<html><head><title>popup</title></head><body>popup</body></html>"));

  FakeReply download;
  download.content_type = "application/octet-stream";
  download.body = kDownloadBody;
  // The attachment disposition makes a browser save the body under the given name rather than
  // display it.
  download.headers = {
      {"Content-Disposition", std::string("attachment; filename=\"") + kDownloadName + "\""}};
  server_.SetReply("/download", download);

  FakeReply auth = Html("<html><body>denied</body></html>");
  auth.status = 401;
  auth.headers = {{"WWW-Authenticate", "Basic realm=\"kelm\""}};
  server_.SetReply("/auth", auth);

  server_.SetReply("/long", Html(R"HTML(<!doctype html><html><head><title>long</title></head>
<body style="margin:0;background:#ffffff">
<input id="field" style="position:absolute;left:10px;top:10px;width:300px;height:30px">
<div style="height:5000px;background:linear-gradient(#ffffff,#000000)"></div>
</body></html>)HTML"));

  // The body is 12 + 4096 = 4108 bytes long, so a stall after 16 leaves most of it unsent and the
  // load incomplete.
  FakeReply stalled = Html("<html><body>");
  stalled.body += std::string(4096, ' ');
  stalled.stall_after = 16;
  server_.SetReply("/stall", stalled);
}

// Binding to port 0 lets the kernel pick a free port, which getsockname then reads back. Returns 0
// when any of these calls fails. The number is not reserved after the socket closes.
int RefusingPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof(addr);
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  close(fd);  // bound but never listening: connections to it are refused
  return port;
}

}  // namespace fakes
