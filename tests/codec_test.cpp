#include "codec/codec.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/error.h"

namespace qb {
namespace {

std::string AllBytes() {
  std::string s;
  // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
  // loop.
  for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
  return s;
}

// Checks the shape of a scrambled form: a key of 1 to 99, then one number of 0 to 255
// per byte, all without leading zeros and separated by single blanks.
void ExpectWellFormed(const std::string& form, size_t bytes) {
  std::vector<std::string> numbers;
  size_t start = 0;
  for (size_t blank; (blank = form.find(' ', start)) != std::string::npos; start = blank + 1)
    numbers.push_back(form.substr(start, blank - start));
  // The last word has no blank after it. For the form of an empty text, such as "42 ", this pushes
  // the empty string that the next branch expects and removes.
  numbers.push_back(form.substr(start));
  if (bytes == 0) {
    ASSERT_EQ(numbers.size(), 2u) << form;
    EXPECT_EQ(numbers[1], "") << form;
    numbers.pop_back();
  } else {
    ASSERT_EQ(numbers.size(), bytes + 1) << form;
  }
  for (size_t i = 0; i < numbers.size(); ++i) {
    const std::string& n = numbers[i];
    // These checks come before std::stoi, which throws on an empty word and would quietly read
    // "7x" as 7.
    ASSERT_FALSE(n.empty()) << form;
    ASSERT_EQ(n.find_first_not_of("0123456789"), std::string::npos) << form;
    ASSERT_TRUE(n == "0" || n[0] != '0') << "leading zero in " << form;
    const int value = std::stoi(n);
    if (i == 0) {
      EXPECT_GE(value, 1) << form;
      EXPECT_LE(value, 99) << form;
    } else {
      EXPECT_LE(value, 255) << form;
    }
  }
}

TEST(Codec, RoundTripsEveryByteValue) {
  const std::string all = AllBytes();
  std::vector<std::string> texts = {all,
                                    std::string(all.rbegin(), all.rend()),
                                    std::string(5, '\0'),
                                    "   ",
                                    "\r\n\t",
                                    " a ",
                                    "\xCF\xB5\xCD\xB3"};
  for (int i = 0; i < 256; ++i) texts.push_back(std::string(1, static_cast<char>(i)));
  for (int round = 0; round < 20; ++round) {
    for (const std::string& text : texts) {
      const std::string form = ScrambleText(text);
      ExpectWellFormed(form, text.size());
      ASSERT_EQ(UnscrambleText(form), text) << form;
      ASSERT_EQ(UnscrambleText(HexToScrambled(ScrambledToHex(form))), text) << form;
    }
  }
}

TEST(Codec, KeysCoverOneAndTwoDigitsWithinRange) {
  std::set<int> keys;
  for (int i = 0; i < 2000; ++i) {
    const std::string form = ScrambleText("A");
    const int key = std::stoi(form.substr(0, form.find(' ')));
    ASSERT_GE(key, 1) << form;
    ASSERT_LE(key, 99) << form;
    // 'A' is 65, so key 5 must give "5 68" and key 65 gives "65 0".
    ASSERT_EQ(form, std::to_string(key) + " " + std::to_string('A' ^ key));
    keys.insert(key);
  }
  EXPECT_LT(*keys.begin(), 10);
  EXPECT_GE(*keys.rbegin(), 10);
  // A clock-seeded key that repeated all the time would make the scrambling pointless.
  EXPECT_GT(keys.size(), 20u);
}

TEST(Codec, EmptyTextIsTheKeyAndOneBlank) {
  for (int i = 0; i < 50; ++i) {
    const std::string form = ScrambleText("");
    ExpectWellFormed(form, 0);
    EXPECT_EQ(form.back(), ' ');
    EXPECT_EQ(UnscrambleText(form), "") << form;
  }
}

TEST(Codec, ScrambleWithKeyGivesOnlyTheNumbers) {
  EXPECT_EQ(ScrambleWithKey(5, "AB"), "68 71");
  // The explicit length keeps the leading zero byte. 0xFF must come out as 255, not -1, even where
  // char is signed.
  EXPECT_EQ(ScrambleWithKey(0, std::string("\0\xFF ", 3)), "0 255 32");
  EXPECT_EQ(ScrambleWithKey(99, "\x63"), "0");
  EXPECT_EQ(ScrambleWithKey(42, ""), "");
}

TEST(Codec, UnscrambleReadsForms) {
  struct Case {
    std::string form, text;
  } cases[] = {
      {"5 68 71", "AB"},
      {"\t\r\n 5 68 71 \r\n\x01", "AB"},  // blanks and control characters around it go
      {"", ""},
      {" \r\n ", ""},
      {"42", ""},         // a key alone: the trimmed scrambled empty text
      {"x 65 66", "AB"},  // a key that is no number reads as 0
      {"007 70", "A"},
      {"1 320", "A"},     // only the low 8 bits of 320 ^ 1 = 321 count
      {"0 -191", "A"},    // -191 is ...FF41
      {"300 289", "\r"},  // keys outside 1..99 still combine bit by bit
      {"0 0 0", std::string(2, '\0')},
  };
  for (const Case& c : cases) EXPECT_EQ(UnscrambleText(c.form), c.text) << c.form;
}

TEST(Codec, NumbersAreReadLikeStrToInt) {
  // Key 0 leaves the numbers as read: 65, then hex 42 and hex 43, which are 66 and 67.
  EXPECT_EQ(UnscrambleWithKey(0, "+65 $42 0x43"), "ABC");
  EXPECT_EQ(UnscrambleWithKey(7, ""), "");
}

TEST(Codec, WordsThatAreNoNumbersRaise) {
  // Exactly one blank separates words, so a doubled, leading or trailing blank yields an empty
  // word, and a tab stays inside its word. Nothing is trimmed here, unlike in UnscrambleText.
  struct Case {
    std::string numbers, message;
  } cases[] = {
      {"68  71", "'' is not a valid integer value"},
      {"68 71 ", "'' is not a valid integer value"},
      {" 68", "'' is not a valid integer value"},
      {"68 7x", "'7x' is not a valid integer value"},
      {"68\t71", "'68\t71' is not a valid integer value"},
      {"99999999999", "'99999999999' is not a valid integer value"},
  };
  for (const Case& c : cases) {
    try {
      UnscrambleWithKey(5, c.numbers);
      ADD_FAILURE() << "no error for '" << c.numbers << "'";
    } catch (const ConvertError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_THROW(ScrambledToHex("5 " + c.numbers), ConvertError) << c.numbers;
  }
  EXPECT_THROW(UnscrambleText("5 68  71"), ConvertError);
  EXPECT_THROW(UnscrambleText("5 68 A"), ConvertError);
}

TEST(Codec, HexFormWritesTwoUpperCaseDigitsPerNumber) {
  EXPECT_EQ(ScrambledToHex("5 68 71"), "054447");
  EXPECT_EQ(ScrambledToHex("99 0 255 171"), "6300FFAB");
  EXPECT_EQ(ScrambledToHex("5 256"), "05100");  // at least two digits, so this no longer pairs
  EXPECT_EQ(ScrambledToHex("-1"), "FFFFFFFF");
  EXPECT_THROW(ScrambledToHex(""), ConvertError);
  EXPECT_THROW(ScrambledToHex("42 "), ConvertError);  // the scrambled empty text
}

TEST(Codec, HexFormReadsPairsOfEitherCase) {
  struct Case {
    std::string hex, form;
  } cases[] = {
      {"054447", "5 68 71"},
      {"6300ffab", "99 0 255 171"},
      {"6300FfaB", "99 0 255 171"},
      {"0544471", "5 68 71"},  // a last single character is ignored
      {"7", ""},
      {"", ""},
      {"2A", "42"},
  };
  for (const Case& c : cases) EXPECT_EQ(HexToScrambled(c.hex), c.form) << c.hex;
  EXPECT_EQ(UnscrambleText(HexToScrambled("2A")), "");  // hex of a scrambled empty text

  struct Bad {
    std::string hex, pair;
  } bad[] = {
      {"054G", "4G"},
      {"05G4", "G4"},
      {"05 4", " 4"},
      {"0x05", "0x"},
      {"-1", "-1"},
      {"05\x01"
       "1",
       "\x01"
       "1"},
  };
  for (const Bad& b : bad) {
    try {
      HexToScrambled(b.hex);
      ADD_FAILURE() << "no error for " << b.hex;
    } catch (const ConvertError& e) {
      EXPECT_EQ(std::string(e.what()), "'" + b.pair + "' is not a valid hexadecimal value");
    }
  }
}

}  // namespace
}  // namespace qb
