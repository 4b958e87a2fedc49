// The one entry point of libKelmPdf2Word.so, looked up by name by the library that loads it.
#pragma once

#include "components/pdf2word/pdf2word.h"

// The name under which the factory is exported.
inline constexpr char kPdf2WordFactoryName[] = "KelmPdf2Word_CreateComponent";

// A new converter for `prog_id` (see pdf2word::CreateComponent), owned by the caller, who
// deletes it through its virtual destructor; null for an unknown ProgID or without memory.
using Pdf2WordFactory = pdf2word::IPdf2WordConverter* (*)(const wchar_t* prog_id);
