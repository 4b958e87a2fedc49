// The helper program's one request to the local conversion library: decrypt a PDF into a
// new file, and tell a completion function how the request ended.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "localconvert/local_convert_callback.h"

namespace pdftools {

class CPDFDecrypt : public ILocallConvertCallback {
 public:
  using Completion = std::function<void(bool success, int32_t code)>;

  // The start event (code -1) is ignored; the end event calls the completion function.
  void OnConvertEvent(int32_t event, int32_t code, const wchar_t* data) override;
  // Queues the decrypt request with this object as its user pointer.
  virtual void Start(const std::wstring& source, const std::wstring& password,
                     const std::wstring& target, Completion completion);

 private:
  Completion completion_;
};

}  // namespace pdftools
