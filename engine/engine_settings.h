// Addresses, keys and timings of the conversion server and the pay service. They come from
// the program's settings file, with built-in defaults; tests replace them.
#pragma once

#include <string>

#include "platform/win_types.h"

struct EngineSettings {
  // https base address of the conversion server (uploads, status, records).
  std::string convert_base_url = "https://api.kelmoria.invalid";
  // http base address of the pay service.
  std::string pay_base_url = "http://pay.kelmoria.invalid";
  // Shared with the conversion server: salts the upload "sign" (12 characters).
  std::string sign_salt = "kelm20180601";
  // Sent as "memberEmail" when the member has no address.
  std::string default_email = "service@kelmoria.invalid";
  // The pay service's RSA public key: the modulus as decimal text (exponent 65537).
  std::string pay_public_key;
  // Shared with the pay service: salts the "flag" digest (27 characters).
  std::string pay_flag_key = "kelmoria_pay_flag_2018_0601";
  // Wait between two status requests of one conversion.
  DWORD repoll_interval_ms = 30000;
};

// The settings in force: the settings file's values the first time, or what was set since.
EngineSettings GetEngineSettings();
// Replaces the settings for the whole process (tests).
void SetEngineSettings(const EngineSettings& settings);
// Reads the settings file again: sections [conversion] and [pay].
void ReloadEngineSettings();
