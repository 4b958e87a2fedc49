#include "core/settings.h"

#include "core/ini_file.h"
#include "platform/folders.h"

CSettings::CSettings() : path_(DefaultPath()) {}

CSettings::CSettings(std::wstring path) : path_(std::move(path)) {}

std::wstring CSettings::DefaultPath() { return os::AppDataDir() + L"/Kelmoria/ini.ini"; }

void CSettings::Load() {
  IniFile pos(path_, L"pos");
  left = pos.ReadInt(L"left", 0);
  right = pos.ReadInt(L"right", 0);
  top = pos.ReadInt(L"top", 0);
  bottom = pos.ReadInt(L"bottom", 0);
  view_mode = IniFile(path_, L"Album").ReadInt(L"viewMode", view_mode);
  proxy = IniFile(path_, L"curl").ReadInt(L"proxy", 0);
}

void CSettings::SavePosition(int left_edge, int top_edge, int right_edge, int bottom_edge) {
  left = left_edge;
  top = top_edge;
  right = right_edge;
  bottom = bottom_edge;
  // Write failures are ignored: the window simply opens at its default place next time.
  // One write: a crash in between never leaves two rectangles mixed.
  IniFile(path_, L"pos")
      .WriteStrings({{L"left", std::to_wstring(left)},
                     {L"right", std::to_wstring(right)},
                     {L"top", std::to_wstring(top)},
                     {L"bottom", std::to_wstring(bottom)}});
}

void CSettings::SaveViewMode() { IniFile(path_, L"Album").WriteInt(L"viewMode", view_mode); }

CSettings& GetSettings() {
  static CSettings settings;
  return settings;
}
