#include "pdftools/pdf_decrypt.h"

#include "localconvert/travinex.h"

namespace pdftools {

void CPDFDecrypt::OnConvertEvent(int32_t /*event*/, int32_t code, const wchar_t* /*data*/) {
  if (code == PDF_CONVERT_PENDING) return;
  // A copy: once told, the waiting thread may destroy this object while the call runs.
  const Completion completion = completion_;
  if (completion) completion(code == PDF_CONVERT_OK, code);
}

void CPDFDecrypt::Start(const std::wstring& source, const std::wstring& password,
                        const std::wstring& target, Completion completion) {
  completion_ = std::move(completion);
  Travinex_DecryptFile(source.c_str(), password.c_str(), target.c_str(), 0.01f,
                       static_cast<ILocallConvertCallback*>(this));
}

}  // namespace pdftools
