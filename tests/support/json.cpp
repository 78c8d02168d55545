/*
 * Parses a text by recursive descent into a tree of JsonValue. ParseJson hands the text to a
 * Reader, whose Value looks at the first character after blanks and passes on to the method for
 * that kind; arrays and objects call Value again for what they hold. The methods share one
 * position, pos_, and advance it past what they have read. The first failure records its message
 * and offset, and the callers just return false, so that message is the one reported.
 */
#include "support/json.h"

#include <cstdlib>

namespace qb::test {
namespace {

class Reader {
 public:
  explicit Reader(const std::string& text) : text_(text) {}

  bool Document(JsonValue& value) {
    if (!Value(value)) return false;
    Blanks();
    // A second value after the first, as in "1 2", is an error and not ignored.
    return pos_ == text_.size() || Fail("text after the value");
  }
  const std::string& Error() const { return error_; }

 private:
  bool Fail(const std::string& what) {
    error_ = what + " at offset " + std::to_string(pos_);
    return false;
  }
  void Blanks() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\r' || text_[pos_] == '\n'))
      ++pos_;
  }
  bool Literal(const char* word) {
    const std::string w(word);
    if (text_.compare(pos_, w.size(), w) != 0) return Fail("unknown word");
    pos_ += w.size();
    return true;
  }

  bool Value(JsonValue& value) {
    Blanks();
    if (pos_ >= text_.size()) return Fail("missing value");
    const char c = text_[pos_];
    if (c == '{') return Object(value);
    if (c == '[') return Array(value);
    if (c == '"') {
      value.Type = JsonValue::Kind::String;
      return String(value.String);
    }
    if (c == 't' || c == 'f') {
      value.Type = JsonValue::Kind::Bool;
      // Bool is set before the word is checked, so after a failure such as "tru" it means nothing.
      value.Bool = c == 't';
      return Literal(c == 't' ? "true" : "false");
    }
    if (c == 'n') {
      value.Type = JsonValue::Kind::Null;
      return Literal("null");
    }
    char* end = nullptr;
    // strtod stops at the first character that does not belong to the number; an end equal to the
    // start means that nothing was read.
    value.Number = std::strtod(text_.c_str() + pos_, &end);
    if (end == text_.c_str() + pos_) return Fail("not a value");
    value.Type = JsonValue::Kind::Number;
    pos_ = static_cast<size_t>(end - text_.c_str());
    return true;
  }

  bool String(std::string& out) {
    ++pos_;  // the opening quote
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') return true;
      // The cast keeps bytes from 0x80 up, which are negative where char is signed, from being
      // taken for control characters.
      if (static_cast<unsigned char>(c) < 0x20) return Fail("control character in a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size()) break;
      const char e = text_[pos_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          if (pos_ + 4 > text_.size()) return Fail("short \\u escape");
          const long code = std::strtol(text_.substr(pos_, 4).c_str(), nullptr, 16);
          if (code > 0xFF) return Fail("\\u escape above 0xFF");
          out += static_cast<char>(code);
          pos_ += 4;
          break;
        }
        default:
          return Fail("unknown escape");
      }
    }
    return Fail("unterminated string");
  }

  bool Array(JsonValue& value) {
    value.Type = JsonValue::Kind::Array;
    ++pos_;
    Blanks();
    // The empty array is handled before the loop, because the loop demands a value after '[' and
    // after each comma; "[1,]" therefore fails with "not a value".
    if (pos_ < text_.size() && text_[pos_] == ']') return ++pos_, true;
    for (;;) {
      value.Items.emplace_back();
      if (!Value(value.Items.back())) return false;
      Blanks();
      if (pos_ >= text_.size()) return Fail("unterminated array");
      if (text_[pos_] == ']') return ++pos_, true;
      if (text_[pos_++] != ',') return Fail("',' or ']' expected");
    }
  }

  bool Object(JsonValue& value) {
    value.Type = JsonValue::Kind::Object;
    ++pos_;
    Blanks();
    if (pos_ < text_.size() && text_[pos_] == '}') return ++pos_, true;
    for (;;) {
      Blanks();
      if (pos_ >= text_.size() || text_[pos_] != '"') return Fail("member name expected");
      std::string name;
      if (!String(name)) return false;
      Blanks();
      if (pos_ >= text_.size() || text_[pos_++] != ':') return Fail("':' expected");
      // Names are not compared with earlier ones, so a repeated name stays in Members twice and
      // operator[] finds the first.
      value.Members.emplace_back(name, JsonValue());
      if (!Value(value.Members.back().second)) return false;
      Blanks();
      if (pos_ >= text_.size()) return Fail("unterminated object");
      if (text_[pos_] == '}') return ++pos_, true;
      if (text_[pos_++] != ',') return Fail("',' or '}' expected");
    }
  }

  // A reference, not a copy: the text must outlive the reader.
  const std::string& text_;
  size_t pos_ = 0;
  std::string error_;
};

}  // namespace

const JsonValue& JsonValue::operator[](const std::string& name) const {
  // Static, so the returned reference stays valid, and a chain such as v["a"]["b"] gives null when
  // "a" is missing.
  static const JsonValue none;
  for (const auto& member : Members)
    if (member.first == name) return member.second;
  return none;
}

bool ParseJson(const std::string& text, JsonValue& value, std::string& error) {
  Reader reader(text);
  // Drops what the caller's value held before; after a failure it keeps the part read up to the
  // error.
  value = JsonValue();
  if (reader.Document(value)) return true;
  error = reader.Error();
  return false;
}

}  // namespace qb::test
