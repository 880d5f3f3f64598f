#pragma once

#include <string>

/// The full-text match operand of a user's search text: the text as one
/// phrase, so that quotes, "*", parentheses and words such as NEAR, OR or
/// AND in it are plain characters and never change the query. A double
/// quote cannot stand inside a phrase and is a word separator to the
/// tokenizer anyway: it becomes a blank. With `prefix` the phrase's last word
/// matches as a prefix.
std::string ftsPhrase(const std::string& text, bool prefix);
