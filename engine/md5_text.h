// The MD5 digest of a text as 32 lowercase hex digits, as the servers' signatures use it.
#pragma once

#include <string>
#include <string_view>

std::string Md5HexOf(std::string_view bytes);
