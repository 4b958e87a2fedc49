/*
 * Adds the session member's fields and a time to a form, then an MD5 over those values, the file
 * name and a salt.
 */
#include "engine/signed_params.h"

#include <cstdint>
#include <ctime>

#include "core/cipher.h"
#include "engine/convert_session.h"
#include "engine/engine_settings.h"

void BuildSignedMemberParams(std::vector<std::pair<std::string, std::string>>& fields,
                             const std::string& file_name, int64_t now) {
  const auto member = GetConvertSession().Get();
  const EngineSettings settings = GetEngineSettings();
  // Chosen once, so the sent field and the signed text hold the same address.
  const std::string email =
      member.memberEmail.empty() ? settings.default_email : member.memberEmail;
  if (now == 0) now = static_cast<int64_t>(std::time(nullptr));
  const std::string t = std::to_string(static_cast<int32_t>(now));
  fields.emplace_back("memberId", member.memberId);
  fields.emplace_back("memberName", member.memberName);
  fields.emplace_back("memberGrade", member.memberGrade);
  fields.emplace_back("memberEmail", email);
  fields.emplace_back("t", t);
  // The order is part of the signature, and t must be the very text sent above.
  fields.emplace_back("sign", Md5Hex(file_name + member.memberId + settings.sign_salt + email + t));
}
