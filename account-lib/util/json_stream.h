// Reads a JSON array from an open response body element by element, so a long list is decoded one
// element at a time.
#pragma once

#include <memory>

#include "account-lib/util/json_fields.h"
#include "account-lib/util/request.h"
#include "utils/errors/error.h"

namespace trevalon::util {

class ArrayReader {
 public:
  // Reads the array's opening bracket; fails on anything else. The reader owns the body.
  [[nodiscard]] static Result<ArrayReader> Open(std::unique_ptr<ResponseBody> body);

  // The next element; EOF (the very ErrEOF() value) once the closing bracket was read, and on
  // every call after that.
  [[nodiscard]] Result<Doc> Next();

  // Closes the body.
  [[nodiscard]] Error Close();

 private:
  explicit ArrayReader(std::unique_ptr<ResponseBody> body) : body_(std::move(body)) {}

  std::unique_ptr<ResponseBody> body_;
  bool first_ = true;
  bool ended_ = false;
};

}  // namespace trevalon::util
