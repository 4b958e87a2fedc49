#include "app/images/image_list.h"

namespace {

constexpr ConvertTypeCode kJpgToWord = MakeConvertTypeCode(4, 1);

}  // namespace

ImageList& GetImageList(ConvertTypeCode code) {
  static ImageList word_pictures;
  static ImageList other_pictures;
  return code == kJpgToWord ? word_pictures : other_pictures;
}
