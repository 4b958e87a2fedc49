#include "components/pdf2word/table_finder.h"

namespace pdf2word {

std::vector<FoundTable> FindTables(PopplerPage* /*page*/, double /*width*/, double /*height*/) {
  return {};
}

}  // namespace pdf2word
