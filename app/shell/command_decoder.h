// The command channel's message: DES-ECB under the command key around a JSON object whose
// "type" names the command and whose text fields are base64 of UTF-8. Other processes of the
// user send it as WM_COPYDATA 0x100; its bytes are outside input.
#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace utils {
class JsonDecoder;
}

// "login": a user signed in by another program of ours.
struct LoginCommand {
  int login_type = 0;
  std::wstring user_id;
  std::wstring head_pic;  // empty unless a file exists there
  std::wstring nickname;
  std::wstring email;
};

// "addpdf2word": a PDF to add to the PDF-to-Word page.
struct AddFileCommand {
  std::wstring path;
  std::wstring password;
};

using DecodedCommand = std::variant<std::monostate, LoginCommand, AddFileCommand>;

// Nothing (monostate) for bytes that do not decipher under `key`, text that is not a JSON
// object, no "type", or a type we do not know.
DecodedCommand DecodeCommand(std::string_view bytes, std::string_view key);
// The same under the configured command key.
DecodedCommand DecodeCommand(std::string_view bytes);

// A text field: base64 of UTF-8; empty when missing or not base64.
std::wstring GetCommandString(const utils::JsonDecoder& json, const char* name);
