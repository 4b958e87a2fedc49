// The receiver of the local conversion library's events: the user pointer of every library
// request is the address of the requester's ILocallConvertCallback part.
#pragma once

#include <cstdint>

class ILocallConvertCallback {
 public:
  virtual ~ILocallConvertCallback() = default;
  // `code`: 0 the request ended well, -1 under way, anything else a failure. `data` is the
  // progress percentage text of event 3 and null for every other event.
  virtual void OnConvertEvent(int32_t event, int32_t code, const wchar_t* data) = 0;
};
