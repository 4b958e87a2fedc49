/*
 * Builds the surroundings that the updater tests run in, so that results do not depend on the real
 * machine, day or network. Settings go to a file and are then reloaded into the running process,
 * stored values are deleted by name, and the client record is returned by value for a test to
 * alter. The pictures are strips of plain colours, which lets the window tests recognise a
 * button's state from one pixel.
 */
#include "updater_test_util.h"

#include <cairo.h>

#include <cstdlib>

#include "core/app_config.h"
#include "fakes/loopback.h"
#include "platform/registry.h"
#include "support/test_env.h"

namespace updater_test {

void WriteSettings(const fakes::FakeUpdateService* service, const std::string& publisher_key) {
  const std::string base = service
                               ? service->BaseUrl()
                               : "http://127.0.0.1:" + std::to_string(fakes::ClosedLoopbackPort());
  const std::string port =
      service ? std::to_string(service->port()) : base.substr(base.rfind(':') + 1);
  // The environment variable must be set before this is called; its value is the path of the file
  // that is overwritten.
  testenv::WriteFile(
      std::getenv("KELMORIA_CONFIG"),
      "[update]\nstats_url=" + base + "\nversion_url=" + base + "\nstats_secret=" + kSecret +
          "\ndownload_port=" + port +
          "\nrequest_timeout=30\n[http]\nstall_timeout=60\n[signing]\npublisher_key=" +
          publisher_key + "\n");
  // Without the reload the process would go on using the settings it read earlier.
  utils::AppConfig::Reload();
}

ClientSources FixedSources() {
  ClientSources sources;
  sources.version = OsVersionRecord{10, 0, OsVersionRecord::Platform::kNt, true};
  // A fresh folder with nothing in it, so the search for network adapters finds none.
  sources.sys_net_root = testenv::MakeDir("no-sysnet").string();
  sources.today = {2021, 3, 3};
  sources.locale = "zh_CN.UTF-8";
  return sources;
}

void ClearUpdaterValues() {
  // The names are listed one by one, so a new stored value must be added here or it will leak from
  // one test into the next.
  for (const wchar_t* name : {L"fday", L"fver", L"setup", L"ch", L"os", L"install", L"rday"}) {
    os::RegDeleteValue(os::RegRoot::kCurrentUser, kUpdaterRegKey, name);
  }
}

namespace {

// A w x h picture of `frames` cells, cell i filled with colours[i].
void WritePng(const std::filesystem::path& path, int width, int height, int frames,
              const uint32_t* colors) {
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width * frames, height);
  cairo_t* cr = cairo_create(surface);
  for (int i = 0; i < frames; ++i) {
    // The array must hold at least `frames` colours.
    const uint32_t c = colors[i];
    cairo_set_source_rgb(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                         (c & 0xFF) / 255.0);
    cairo_rectangle(cr, i * width, 0, width, height);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  std::filesystem::create_directories(path.parent_path());
  cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_destroy(surface);
}

}  // namespace

void WriteSkinPictures(const std::filesystem::path& folder) {
  const auto up = folder / "Data" / "up";
  // The order is normal, hover, pressed. A picture with one cell takes the first colour only.
  const uint32_t brand[] = {0x2B6DF8, 0x4D86FA, 0x1F57D6};
  const uint32_t close[] = {0xE3E6EB, 0xEEF3FE, 0xDCE6FD};
  const uint32_t grey[] = {0xE3E6EB};
  const uint32_t fill[] = {0x2BA471};
  WritePng(up / "up_close.png", 24, 24, 3, close);
  WritePng(up / "up_now.png", 100, 32, 3, brand);
  WritePng(up / "install.png", 100, 32, 3, brand);
  WritePng(up / "up_button.png", 100, 32, 3, brand);
  WritePng(up / "up_xing.png", 16, 16, 1, brand);
  WritePng(up / "up.png", 40, 40, 1, brand);
  // Both bar pictures are 250 wide; the bar positions in the window tests rely on that.
  WritePng(up / "promanualbg.png", 250, 10, 1, grey);
  WritePng(up / "promanualfg.png", 250, 10, 1, fill);
}

}  // namespace updater_test
