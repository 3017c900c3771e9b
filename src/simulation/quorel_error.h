#pragma once

#include <stdexcept>
#include <string>

// The program's exception type: an internal check failed. Where it is caught, its message is
// shown to the user under the caption "Error!".
class quorel_error : public std::runtime_error {
 public:
  explicit quorel_error(const std::string& message) : std::runtime_error(message) {}
};
