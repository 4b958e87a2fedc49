// The main program's user settings in "ini.ini" in the data folder: the main window's
// rectangle, the album view mode and the debugging-proxy switch. Used on the UI thread.
#pragma once

#include <string>

class CSettings {
 public:
  CSettings();
  // A settings object over another file (tests).
  explicit CSettings(std::wstring path);

  // The data folder ($XDG_DATA_HOME/Kelmoria/) followed by "ini.ini".
  static std::wstring DefaultPath();
  const std::wstring& GetPath() const { return path_; }

  // Reads the six values; missing ones keep their defaults (0, view mode as held, proxy 0).
  void Load();
  // Writes and keeps the rectangle (keys in the order left, right, top, bottom).
  void SavePosition(int left_edge, int top_edge, int right_edge, int bottom_edge);
  // Writes the view mode held in memory.
  void SaveViewMode();

  // Read directly by start-up and the main window.
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int view_mode = 1;
  int proxy = 0;

 private:
  std::wstring path_;
};

// The process's settings, created on first use.
CSettings& GetSettings();
