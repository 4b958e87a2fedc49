// The pictures listed on the image pages: two process-wide ordered lists of paths, one for
// JPG to Word and one for every other image conversion. They outlive the pages, so pictures
// stay listed when a page is built again. A path occurs at most once in a list.
#pragma once

#include <string>

#include "core/safe_array.h"
#include "engine/convert_type.h"

using ImageList = SafeArray<std::wstring>;

ImageList& GetImageList(ConvertTypeCode code);
