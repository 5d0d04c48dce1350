#include "account-lib/util/json_stream.h"

namespace trevalon::util {

Result<ArrayReader> ArrayReader::Open(std::unique_ptr<ResponseBody> body) {
  const std::string_view text = body->Unread();
  const std::size_t at = SkipBlanks(text, 0);
  if (at >= text.size()) return ErrEOF();
  if (text[at] != '[') {
    return Error::New("json: expected the opening bracket of an array, found " +
                      std::string(1, text[at]));
  }
  body->Consume(at + 1);
  return ArrayReader(std::move(body));
}

Result<Doc> ArrayReader::Next() {
  if (ended_ || body_->closed()) return ErrEOF();
  std::string_view text = body_->Unread();
  std::size_t at = SkipBlanks(text, 0);
  if (at >= text.size()) return ErrUnexpectedEOF();
  if (text[at] == ']') {
    body_->Consume(at + 1);
    ended_ = true;
    return ErrEOF();
  }
  if (!first_) {
    if (text[at] != ',') {
      return Error::New("json: expected a comma after an array element, found " +
                        std::string(1, text[at]));
    }
    at = SkipBlanks(text, at + 1);
  }
  auto doc = ParseValueAt(text, at);
  if (doc.error() == ErrEOF()) return ErrUnexpectedEOF();
  first_ = false;
  body_->Consume(at);
  return doc;
}

Error ArrayReader::Close() { return body_->Close(); }

}  // namespace trevalon::util
