// The numbered font list that the RTF and Word 97 writers emit: each family once, numbered
// in order of first use.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace pdf2word {

class FontList {
 public:
  // The number of `name`, added at the end when new; an empty name counts as the default
  // serif face.
  int IndexOf(const std::string& name) {
    const std::string& key = name.empty() ? kDefaultFont : name;
    const auto found = index_.find(key);
    if (found != index_.end()) return found->second;
    const int index = static_cast<int>(names_.size());
    names_.push_back(key);
    index_.emplace(key, index);
    return index;
  }
  const std::vector<std::string>& names() const { return names_; }
  bool empty() const { return names_.empty(); }
  size_t size() const { return names_.size(); }

  static inline const std::string kDefaultFont = "Times New Roman";

 private:
  std::vector<std::string> names_;
  std::map<std::string, int> index_;
};

}  // namespace pdf2word
