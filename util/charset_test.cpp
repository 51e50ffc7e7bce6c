#include "util/charset.h"

#include <gtest/gtest.h>

namespace util {
namespace {

TEST(DecodePage, DeclaredCharsetsAreHonoured) {
  const struct {
    std::string bytes, content_type, text;
  } cases[] = {
      // Header, meta charset, http-equiv; Latin-1 means windows-1252.
      {"caf\xE9", "text/html; charset=ISO-8859-1", "caf\xC3\xA9"},
      {"<meta charset=\"windows-1251\"><p>\xCF\xF0\xE8\xE2\xE5\xF2", "",
       "<meta charset=\"windows-1251\"><p>\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
      {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=latin1\">\x93q\x94", "",
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=latin1\">\xE2\x80\x9Cq\xE2\x80\x9D"},
      // A byte-order mark wins over the header.
      {"\xEF\xBB\xBF"
       "caf\xC3\xA9",
       "text/html; charset=iso-8859-1", "caf\xC3\xA9"},
      {std::string("\xFF\xFEh\0i\0", 6), "", "hi"},
      // Undeclared, unknown or UTF-16 named in an ASCII page: UTF-8, invalid bytes replaced.
      {"caf\xE9", "", "caf\xEF\xBF\xBD"},
      {"caf\xE9", "text/html; charset=no-such-set", "caf\xEF\xBF\xBD"},
      {"<meta charset=utf-16>ok", "", "<meta charset=utf-16>ok"},
      // Valid UTF-8 that still declares a legacy set was re-encoded.
      {"<meta charset=gb2312>\xE4\xBA\xBA", "", "<meta charset=gb2312>\xE4\xBA\xBA"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_page(c.bytes, c.content_type), c.text) << c.bytes;
}

}  // namespace
}  // namespace util
