/*
** Fuzz target of the JSON front end: any bytes as a JSON text.
**
** The text is parsed whole (DomReaderJson::FromString) and as a stream of chunks (FromStream, through
** the push parser): both must agree on the outcome, the error text and the document. A document that
** parses is written, read back and written again, which must give the same text, and its first part
** moved out must outlive it; the escaping helpers run over the raw bytes.
*/
#include "json/JSON_Dom.h"
#include "json/JSON_Reader.h"
#include "json/JSON_Writer.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::string Written(const kpn::Dom &value) {
  std::ostringstream out;
  Check(kpn::DomWriterJson::ToStream(out, value, kpn::DomWriterJson::Settings{" ", "\n"}, 17));
  return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);

  kpn::Dom whole;
  std::string wholeError;
  const bool wholeOk = kpn::DomReaderJson::FromString(whole, text.c_str(), &wholeError);

  // The stream reader reads the text up to its first zero byte, as the whole-text reader does. A
  // stream skips a byte-order mark only in a first block of at least 4 bytes, a text always: texts of
  // just the mark and less than a value after it differ there by rule.
  const std::string upToZero(text.c_str());
  std::istringstream in(upToZero);
  kpn::Dom streamed;
  std::string streamedError;
  const bool streamedOk = kpn::DomReaderJson::FromStream(streamed, in, &streamedError);
  const bool shortMark = upToZero.size() < 4 && upToZero.rfind("\xEF\xBB\xBF", 0) == 0;
  if (!upToZero.empty() && !shortMark) {
    Check(wholeOk == streamedOk);
    Check(wholeError == streamedError);
    if (wholeOk) Check(Written(whole) == Written(streamed));
  }

  if (wholeOk) {
    const std::string once = Written(whole);
    kpn::Dom back;
    std::string error;
    Check(kpn::DomReaderJson::FromString(back, once.c_str(), &error) || once.empty());
    Check(Written(back) == once);
    kpn::Dom copy = whole;
    (void)(copy == whole);
    (void)whole.asString();
    // A part moved out of a document read whole outlives it (the document's arena goes with it).
    if (whole.size() > 0) {
      const kpn::Dom &readOnly = whole;
      const std::string expected = Written(readOnly.isArray() ? readOnly[size_t(0)] : readOnly.objects()[0].second);
      kpn::Dom part = std::move(whole.isArray() ? whole[size_t(0)] : whole.objects()[0].second);
      whole = kpn::Dom();
      Check(Written(part) == expected);
      Check(Written(copy) == once);
    }
  }

  (void)kpn::JsonUtils::EscapedString(text.c_str());
  (void)kpn::JsonUtils::UnescapedString(text.c_str());
  return 0;
}
