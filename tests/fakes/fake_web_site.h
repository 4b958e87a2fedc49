// A small web site on FakeHttpServer for the browser tests: a page with a script, an image, a
// fetch, an iframe with its own image and a link that opens a new window; a download; a page
// behind HTTP authentication; a long page with a text field; a page that never finishes.
#pragma once

#include <string>

#include "fakes/fake_http_server.h"

namespace fakes {

class FakeWebSite {
 public:
  FakeWebSite();

  FakeHttpServer& server() { return server_; }
  std::string Url(const std::string& path) const { return server_.Url(path); }

  // The paths every full load of "/" requests (the page, its script, image, fetch, iframe and
  // the iframe's image).
  static const char* const kPagePaths[6];
  static constexpr char kDownloadName[] = "report.txt";
  static constexpr char kDownloadBody[] = "downloaded body";

 private:
  FakeHttpServer server_;
};

// A free port of 127.0.0.1 that refuses connections (nothing listens there).
int RefusingPort();

}  // namespace fakes
