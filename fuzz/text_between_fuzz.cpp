// TextBetween with arbitrary texts, markers and positions: the piece is a part
// of the source that stands right after the prepared start marker.
#include <cstring>

#include "fuzz_input.h"
#include "platform/text/text_primitives.h"
#include "text_utils/text_between.h"

using namespace quorvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const int from = in.SmallInt();
  const bool ci = in.Byte() & 1;
  const std::string start = in.Piece();
  const std::string end = in.Piece();
  const std::string source = in.Rest();

  const GbkText piece = TextBetween(source, start, end, from, ci);
  const std::string s = source.substr(0, std::strlen(source.c_str()));
  FUZZ_CHECK(piece.size() <= s.size());
  if (!piece.empty()) {
    const GbkText prepared = ReplaceSubtext(start, "#\xD2\xFD\xBA\xC5", "\"", 1, -1, true);
    const int at = FindText(source, prepared, from, ci);
    FUZZ_CHECK(at > 0);
    FUZZ_CHECK(s.compare(static_cast<std::size_t>(at) - 1 + prepared.size(), piece.size(), piece) == 0);
  }
  return 0;
}
