// A camera's table of parameters, under full dotted names that match in any case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolvik::sim {

struct Parameter {
  std::string name;
  std::string value;
  // What an update may set: "select|a,b,c", "range|least|greatest", "text", or nothing at all.
  std::string choices;

  bool Allows(std::string_view wanted) const;
};

class Parameters {
 public:
  explicit Parameters(std::vector<Parameter> rows) : rows_(std::move(rows)) {}

  // Null when there is none.
  Parameter* Find(std::string_view name);
  // A pattern is a name, or the beginning of some names and a star.
  std::vector<Parameter> Matching(std::string_view pattern) const;

  // Empty when there is none.
  std::string Get(std::string_view name) const;
  // Adds it if it is new, and does not ask what it allows.
  void Set(std::string_view name, std::string_view value);

 private:
  std::vector<Parameter> rows_;
};

}  // namespace tolvik::sim
