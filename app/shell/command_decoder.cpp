/*
 * Turns an enciphered message into a typed command: decrypt, parse as JSON, read "type", then fill
 * the matching struct. Each failure on the way returns the empty variant, so a caller needs to
 * test only which alternative is held.
 */
#include "app/shell/command_decoder.h"

#include "core/cipher.h"
#include "core/file_util.h"
#include "core/json.h"
#include "platform/text_codec.h"

std::wstring GetCommandString(const utils::JsonDecoder& json, const char* name) {
  std::string encoded;
  if (!json.GetString(name, encoded)) return {};
  return os::Utf8ToWide(Base64Decode(encoded));
}

DecodedCommand DecodeCommand(std::string_view bytes, std::string_view key) {
  const std::string plain = DesDecrypt(key, bytes);
  // Empty plaintext is taken as a failed decipher, so an empty message ends here too.
  if (plain.empty()) return {};
  utils::JsonDecoder json;
  std::string type;
  if (!json.Parse(std::string_view(plain)) || !json.GetString("type", type)) return {};
  if (type == "login") {
    LoginCommand login;
    // A loginType that cannot be read becomes 0 and does not reject the sign-in.
    if (!json.GetInt("loginType", login.login_type)) login.login_type = 0;
    login.user_id = GetCommandString(json, "userID");
    login.head_pic = GetCommandString(json, "headPic");
    if (!login.head_pic.empty() && !FileExists(login.head_pic)) login.head_pic.clear();
    login.nickname = GetCommandString(json, "username");
    login.email = GetCommandString(json, "email");
    return login;
  }
  if (type == "addpdf2word") {
    return AddFileCommand{GetCommandString(json, "pdf"), GetCommandString(json, "password")};
  }
  return {};
}

DecodedCommand DecodeCommand(std::string_view bytes) {
  return DecodeCommand(bytes, GetCommandKey());
}
