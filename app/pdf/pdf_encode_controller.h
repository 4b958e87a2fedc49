// The encrypt and decrypt pages: one PDF in, one PDF out, in the local library. Encrypting
// asks for the new password and the two restrictions first; decrypting uses the password
// given when the file was added.
#pragma once

#include <memory>
#include <string>

#include "app/pages/convert_controller.h"
#include "app/pdf/encode_set_controller.h"
#include "app/pdf/pdf_page_steps.h"

class CPDFEncodeController : public CConvertController {
 public:
  static constexpr const wchar_t* kStartImage = L"transform/start_encode.png";
  static constexpr const wchar_t* kSuffix = L"_加密";

  gui::CView* CreateView(const std::wstring& list_layout,
                         const std::wstring& output_layout) override;
  bool RunsLocally() const override { return true; }
  // The password popup, then the start; Cancel gives the file back and starts the next one.
  void StartTask(const ConvertTaskPtr& task) override;

  CPDFEncodeSetController* GetEncodePopup() const;

 private:
  bool OnPasswordSet(const ConvertTaskPtr& task, const std::wstring& password, bool forbid_print,
                     bool forbid_edit);
  void OnPasswordCancelled(const ConvertTaskPtr& task);

  CPopupHandle<CPDFEncodeSetController> popup_;
  CPdfOutputNames pdf_output_names_;
};

class CPDFDecodeController : public CConvertController {
 public:
  static constexpr const wchar_t* kStartImage = L"transform/start_decode.png";
  static constexpr const wchar_t* kSuffix = L"_解密";

  gui::CView* CreateView(const std::wstring& list_layout,
                         const std::wstring& output_layout) override;
  bool RunsLocally() const override { return true; }
  void StartTask(const ConvertTaskPtr& task) override;

 private:
  CPdfOutputNames pdf_output_names_;
};

// Big files stay in the list and "start" shows `image` (3 cells).
gui::CView* CreatePdfToolView(CConvertController& page, const std::wstring& list_layout,
                              const std::wstring& output_layout, const std::wstring& image);
