#pragma once
// Finding the main block of a page by its content, for pages whose markup
// does not name it: every paragraph gives points to its parent and, less,
// to the two elements above; a block's points shrink with the share of its
// text inside links and grow or shrink with hints in its class and id.
#include <cstddef>
#include <vector>

#include "clip/readable_text.h"
#include "html/html.h"

namespace clip {

// Paragraphs shorter than this (bytes of readable text) give no points.
inline constexpr std::size_t kMinParagraphText = 25;
// A sibling of the best block joins it when its score reaches this share of
// the best one.
inline constexpr double kSiblingShare = 0.2;
// Of the kTopBlocks best blocks, those scoring at least kCloseShare of the
// best are its near equals; when kMinCloseBlocks of them share an ancestor
// with the best, that ancestor is taken instead.
inline constexpr std::size_t kTopBlocks = 5;
inline constexpr double kCloseShare = 0.75;
inline constexpr std::size_t kMinCloseBlocks = 3;

// The best block and the siblings that belong with it, in document order;
// empty when the page has no paragraph that scores.
std::vector<html::Element> main_blocks(const html::Document& doc, const ReadableText& readable);

// +25 for a class or id that names content (article, body, content, entry,
// main, post, story, text...), -25 for one that names clutter (comment,
// footer, sidebar, nav, share, related, promo...), the sum of both.
int class_weight(html::Element element);

// Whether the class or id names clutter (comment, sidebar, related,
// share...) and nothing that may hold content (article, main, story...).
bool unlikely_part(html::Element element);

}  // namespace clip
