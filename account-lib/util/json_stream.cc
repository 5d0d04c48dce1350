/*
 * Steps through a JSON array in a response body, with ended_ making the end final and
 * resync_depth_ remembering a failed element between calls.
 */
#include "account-lib/util/json_stream.h"

namespace trevalon::account::util {

Result<std::unique_ptr<ArrayReader>> ArrayReader::Open(std::unique_ptr<ResponseBody> body) {
  // The constructor is private, so std::make_unique cannot be used here.
  std::unique_ptr<ArrayReader> reader(new ArrayReader(std::move(body)));
  TREVALON_ASSIGN_OR_RETURN(auto kind, reader->reader_.Peek());
  if (kind == core::json::JSONReader::Kind::kNull) {
    TREVALON_RETURN_IF_ERROR(reader->reader_.ReadNull());
    reader->ended_ = true;
    return reader;
  }
  if (kind != core::json::JSONReader::Kind::kArray) {
    return Error::New("json: expected the opening bracket of an array, found " +
                      std::string(core::json::JSONReader::KindName(kind)));
  }
  TREVALON_RETURN_IF_ERROR(reader->reader_.BeginArray());
  return reader;
}

Error ArrayReader::Advance() {
  if (ended_ || body_->closed()) return ErrEOF();
  if (resync_depth_ != 0) {
    // Next recorded this depth before the failed element; skipping back to it drops the element's
    // unread rest, which NextElement would otherwise stumble over.
    const std::size_t depth = resync_depth_;
    resync_depth_ = 0;
    TREVALON_RETURN_IF_ERROR(reader_.SkipTo(depth));
  }
  TREVALON_ASSIGN_OR_RETURN(auto more, reader_.NextElement());
  if (!more) {
    ended_ = true;
    return ErrEOF();
  }
  return Error();
}

Error ArrayReader::Close() { return body_->Close(); }

}  // namespace trevalon::account::util
