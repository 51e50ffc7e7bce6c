#pragma once
// A normalised shadow of a text, for finding secrets that are disguised:
// Markdown escapes undone, HTML character references, percent-escapes and
// code-point escapes (\u0041, \x41) decoded, inline markup between two
// pieces of one token removed (emphasis, tags, comments, the brackets and
// target of a Markdown link, hard line breaks), invisible
// (default-ignorable) characters dropped, and characters whose compatibility
// form is plain ASCII (full-width letters, mathematical letters, ligatures)
// replaced by that form. Every shadow byte knows the original bytes it came
// from, so a match in the shadow maps back to a span of the original.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace secrets {

class Shadow {
 public:
  explicit Shadow(std::string_view text);

  // The normalised text. Placeholders already in the text stand as one
  // byte \x01 each, so that nothing is found inside them.
  const std::string& text() const { return text_; }
  // False when the shadow differs from the text only by masked
  // placeholders: then it can show no secret the text does not show.
  bool differs() const { return differs_; }

  // The original span that produced the shadow bytes [begin, end); end > begin.
  std::size_t original_begin(std::size_t begin) const;
  std::size_t original_end(std::size_t end) const;

 private:
  // One unit of the original that is not copied as it stands: shadow bytes
  // [s_begin, s_end) come from original bytes [o_begin, o_end). Between
  // pieces the shadow is a copy of the original.
  struct Piece {
    std::uint32_t s_begin, s_end, o_begin, o_end;
  };
  void add_piece(std::size_t o_begin, std::size_t o_end, std::string_view out, bool change = true);
  const Piece* piece_at_or_before(std::size_t s) const;

  std::string text_;
  std::vector<Piece> pieces_;
  bool differs_ = false;
  bool last_is_mask_ = false;
};

}  // namespace secrets
