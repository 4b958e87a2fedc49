// A value passed between a page's script and the host through the script bridge: a text, a
// number, a truth value, or nothing (undefined, null and everything else a script may pass).
#pragma once

#include <string>
#include <utility>

namespace webengine {

struct ScriptValue {
  enum class Type { kUndefined, kString, kNumber, kBool };
  Type type = Type::kUndefined;
  std::string text;
  double number = 0;
  bool flag = false;

  static ScriptValue String(std::string value) {
    ScriptValue v;
    v.type = Type::kString;
    v.text = std::move(value);
    return v;
  }
  static ScriptValue Number(double value) {
    ScriptValue v;
    v.type = Type::kNumber;
    v.number = value;
    return v;
  }
  static ScriptValue Bool(bool value) {
    ScriptValue v;
    v.type = Type::kBool;
    v.flag = value;
    return v;
  }
};

}  // namespace webengine
