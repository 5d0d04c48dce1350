#include "account-lib/util/json_stream.h"

namespace trevalon::util {

Result<std::unique_ptr<ArrayReader>> ArrayReader::Open(std::unique_ptr<ResponseBody> body) {
  std::unique_ptr<ArrayReader> reader(new ArrayReader(std::move(body)));
  auto kind = reader->reader_.Peek();
  if (!kind.ok()) return kind.error();
  if (*kind == core::json::JSONReader::Kind::kNull) {
    if (auto err = reader->reader_.ReadNull(); err) return err;
    reader->ended_ = true;
    return reader;
  }
  if (*kind != core::json::JSONReader::Kind::kArray) {
    return Error::New("json: expected the opening bracket of an array, found " +
                      std::string(core::json::JSONReader::KindName(*kind)));
  }
  if (auto err = reader->reader_.BeginArray(); err) return err;
  return reader;
}

Error ArrayReader::Advance() {
  if (ended_ || body_->closed()) return ErrEOF();
  if (resync_depth_ != 0) {
    const std::size_t depth = resync_depth_;
    resync_depth_ = 0;
    if (auto err = reader_.SkipTo(depth); err) return err;
  }
  auto more = reader_.NextElement();
  if (!more.ok()) return more.error();
  if (!*more) {
    ended_ = true;
    return ErrEOF();
  }
  return Error();
}

Error ArrayReader::Close() { return body_->Close(); }

}  // namespace trevalon::util
