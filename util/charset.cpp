#include "util/charset.h"

#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <cctype>
#include <memory>

#include "util/unicode.h"

namespace util {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return out;
}

// The value after "charset=" in text (quotes and blanks around it dropped).
std::string charset_after(std::string_view text) {
  const std::string low = lower(text);
  std::size_t at = low.find("charset");
  while (at != std::string::npos) {
    std::size_t pos = at + 7;
    while (pos < low.size() && (low[pos] == ' ' || low[pos] == '\t')) ++pos;
    if (pos < low.size() && low[pos] == '=') {
      ++pos;
      while (pos < low.size() && (low[pos] == ' ' || low[pos] == '"' || low[pos] == '\'')) ++pos;
      std::size_t end = pos;
      while (end < low.size() && (std::isalnum(static_cast<unsigned char>(low[end])) || low[end] == '-' ||
                                  low[end] == '_' || low[end] == '.' || low[end] == ':'))
        ++end;
      if (end > pos) return low.substr(pos, end - pos);
    }
    at = low.find("charset", at + 7);
  }
  return {};
}

// A meta charset or http-equiv content type among the first 1,024 bytes.
std::string meta_charset(std::string_view bytes) {
  const std::string head = lower(bytes.substr(0, 1024));
  for (std::size_t at = head.find("<meta"); at != std::string::npos; at = head.find("<meta", at + 5)) {
    const std::size_t end = head.find('>', at);
    const std::string_view tag =
        std::string_view(head).substr(at, end == std::string::npos ? head.npos : end - at);
    std::string found = charset_after(tag);
    if (!found.empty()) return found;
  }
  return {};
}

std::string convert(std::string_view bytes, const char* name) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, void (*)(UConverter*)> conv(ucnv_open(name, &status), ucnv_close);
  if (U_FAILURE(status)) return to_valid_utf8(bytes);
  icu::UnicodeString text(bytes.data(), static_cast<int32_t>(bytes.size()), conv.get(), status);
  if (U_FAILURE(status)) return to_valid_utf8(bytes);
  // Legacy converters substitute U+001A for bytes they cannot map.
  text.findAndReplace(icu::UnicodeString(static_cast<UChar>(0x1A)),
                      icu::UnicodeString(static_cast<UChar>(0xFFFD)));
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace

std::string declared_charset(std::string_view bytes, std::string_view content_type) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return "utf-8";
  if (bytes.starts_with("\xFF\xFE")) return "utf-16le";
  if (bytes.starts_with("\xFE\xFF")) return "utf-16be";
  std::string name = charset_after(content_type);
  if (name.empty()) name = meta_charset(bytes);
  return name;
}

std::string decode_page(std::string_view bytes, std::string_view content_type) {
  std::string name = declared_charset(bytes, content_type);
  // Bytes that are valid UTF-8 throughout are UTF-8 whatever a header or
  // meta tag says unless a byte-order mark names UTF-16: saved and proxied
  // pages are often re-encoded while keeping their old declaration, and
  // legacy text is almost never valid UTF-8 by chance.
  const bool utf16_mark = bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
  if (name.empty() || name == "utf-8" || name == "utf8" || name == "unicode-1-1-utf-8" ||
      (!utf16_mark && valid_utf8(bytes))) {
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    return to_valid_utf8(bytes);
  }
  const bool marked = bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
  if (marked) {
    bytes.remove_prefix(2);
  } else if (name.starts_with("utf-16")) {
    // A page whose meta tag could be read says UTF-16 wrongly: it is ASCII-based.
    return to_valid_utf8(bytes);
  }
  // As browsers do: Latin-1 and ASCII labels mean windows-1252.
  if (name == "iso-8859-1" || name == "latin1" || name == "iso8859-1" || name == "us-ascii" ||
      name == "ascii" || name == "l1" || name == "cp819")
    name = "windows-1252";
  return convert(bytes, name.c_str());
}

}  // namespace util
