// The member fields every upload carries, signed with an MD5 "sign" the server checks.
#pragma once

#include <string>
#include <utility>
#include <vector>

// Appends "memberId", "memberName", "memberGrade", "memberEmail", "t" and "sign", in order.
// `now` is the time in seconds since 1970; 0 takes the current time.
void BuildSignedMemberParams(std::vector<std::pair<std::string, std::string>>& fields,
                             const std::string& file_name, int64_t now = 0);
