// The converter behind the ProgID "KelmWord.PDF2Word.4": drives poppler page by page into
// one of the Word writers, with progress, cancel and an all-or-nothing target file.
#pragma once

#include "components/pdf2word/pdf2word.h"

namespace pdf2word {

class Pdf2WordConverter : public IPdf2WordConverter {
 public:
  void Advise(IPdf2WordEvents* events) override { events_ = events; }
  HRESULT Convert(const std::wstring& source, const std::wstring& target,
                  const std::wstring& password, long first_page, long last_page) override;
  long GetPageCount(const std::wstring& path, const std::wstring& password,
                    HRESULT* result) override;

 private:
  HRESULT ConvertPages(const std::string& source, const std::string& target,
                       const std::string& password, long first_page, long last_page);
  IPdf2WordEvents* events_ = nullptr;
};

}  // namespace pdf2word
