/*
 * Answers what a kind number means for a conversion page through one table lookup, with unknown
 * kinds ending in the empty row 0.
 */
#include "app/pages/tf_document.h"

#include <array>

namespace {

struct KindRow {
  const wchar_t* name;
  const wchar_t* filter;
  const wchar_t* extension;
};

// Indexed by kind; row 0 stands for every unknown kind.
constexpr std::array<KindRow, 10> kKinds{{
    {L"", L"", L""},
    {L"word", L"*.docx;*.doc;", L".doc"},
    {L"ppt", L"*.ppt;*.pptx;", L".ppt"},
    {L"pdf", L"*.pdf;", L".pdf"},
    {L"jpg", L"*.jpg;*.jpeg;*.png;", L".zip"},
    {L"caj", L"*.caj", L".caj"},
    {L"excel", L"*.xls;*.xlsx;", L".xls"},
    {L"html", L"*.html;*.htm;", L".html"},
    {L"pdf", L"*.pdf;", L""},
    {L"pdf", L"*.pdf;", L".pdf"},
}};

// ToType limits the index to 0..9, so the table needs ten rows; kind 12 reads row 0 and gives
// empty strings.
const KindRow& RowOf(uint32_t kind) { return kKinds[ToType(kind)]; }

}  // namespace

uint16_t ToType(uint32_t value) {
  return value >= 1 && value <= 9 ? static_cast<uint16_t>(value) : 0;
}

// Source 3 and target 1 give (1 << 16) | 3 = 65539.
ConvertTypeCode MakePageCode(uint32_t source, uint32_t target) {
  return MakeConvertTypeCode(ToType(source), ToType(target));
}

std::wstring CTFDocument::GetKindName() const { return RowOf(kind_).name; }
std::wstring CTFDocument::GetOpenFilter() const { return RowOf(kind_).filter; }
std::wstring CTFDocument::GetOutputExtension() const { return RowOf(kind_).extension; }
