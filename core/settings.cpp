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
  IniFile pos(path_, L"pos");
  pos.WriteInt(L"left", left);
  pos.WriteInt(L"right", right);
  pos.WriteInt(L"top", top);
  pos.WriteInt(L"bottom", bottom);
}

void CSettings::SaveViewMode() { IniFile(path_, L"Album").WriteInt(L"viewMode", view_mode); }

CSettings& GetSettings() {
  static CSettings settings;
  return settings;
}
