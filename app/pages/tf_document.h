// One side of a conversion: a document kind with the name its icons use, the files its open
// dialog accepts and the extension its outputs get.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/convert_type.h"

// A kind in 1..9 is itself; anything else is 0.
uint16_t ToType(uint32_t value);
// The conversion code of a page: (target << 16) | source, each kind through ToType.
ConvertTypeCode MakePageCode(uint32_t source, uint32_t target);

class CTFDocument {
 public:
  explicit CTFDocument(uint32_t kind) : kind_(kind) {}

  uint32_t GetKind() const { return kind_; }
  // "word", "pdf"...: names the row and empty-page icons; empty for an unknown kind.
  std::wstring GetKindName() const;
  // "*.docx;*.doc;": the files a page of this source kind takes.
  std::wstring GetOpenFilter() const;
  // Appended to an output's name; empty when the page names its outputs itself.
  std::wstring GetOutputExtension() const;

 private:
  uint32_t kind_;
};

using TFDocumentPtr = std::shared_ptr<CTFDocument>;
