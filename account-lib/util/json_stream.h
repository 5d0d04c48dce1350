// Reads a JSON array from an open response body element by element as its bytes arrive, so the
// first element is there before the server has sent the rest.
#pragma once

#include <memory>

#include "account-lib/util/request.h"
#include "core/json_fields.h"
#include "utils/errors/error.h"

namespace trevalon::account::util {

class ArrayReader {
 public:
  // Reads the array's opening bracket; a null answer is an array without elements. Fails on
  // anything else. The reader owns the body.
  [[nodiscard]] static Result<std::unique_ptr<ArrayReader>> Open(
      std::unique_ptr<ResponseBody> body);

  // Decodes the next element into `out`; ErrEOF() (the very value) once the closing bracket was
  // read, and on every call after that. After an element that failed to decode, the next call
  // goes on with the element after it.
  template <class T>
  [[nodiscard]] Error Next(T& out, const core::json::Target& t) {
    TREVALON_RETURN_IF_ERROR(Advance());
    const std::size_t depth = reader_.Depth();
    Error err = core::json::ReadValue(reader_, out, t);
    if (err) resync_depth_ = depth;
    return err;
  }

  // Closes the body.
  [[nodiscard]] Error Close();

 private:
  explicit ArrayReader(std::unique_ptr<ResponseBody> body)
      : body_(std::move(body)), reader_(*body_, core::json::JSONReader::Check::kElements) {}
  // Moves to the next element; ErrEOF() at the end.
  [[nodiscard]] Error Advance();

  std::unique_ptr<ResponseBody> body_;
  core::json::JSONReader reader_;
  bool ended_ = false;
  std::size_t resync_depth_ = 0;  // nonzero: the last element failed; finish it first
};

}  // namespace trevalon::account::util
