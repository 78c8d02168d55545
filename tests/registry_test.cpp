// Registry values through the service object: typed reads with defaults, writes that make
// their keys, the application key and the three failure messages.
#include <gtest/gtest.h>

#include "base/error.h"
#include "platform/platform.h"
#include "services/zmpub.h"
#include "support/registry_sandbox.h"
#include "support/tempdir.h"

namespace qb {
namespace {

using test::RegistrySandbox;
using test::TempDir;

// Data type codes for the first argument of ReadRegValue and WriteRegValue. The tests expect 1 to
// be stored as os::kRegSz and 4 as os::kRegDword; 3 stands in for a type that is neither.
constexpr int kString = 1;
constexpr int kInteger = 4;

// Gives each test a new service object under an application name and a key of its own. TearDown
// runs before the members are destroyed, so the service object is gone before the sandbox and the
// folder it worked with.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A service object left from earlier goes first, so that the one fetched below starts with
    // this test's folder.
    FreePubObj();
    SetAppFolder(app.Path());
    pub = GetPubObj(nullptr, false);
    pub->SetAppName(sandbox.FreshAppName());
    key = sandbox.FreshKey();
  }
  void TearDown() override {
    // Faults are global to the process: one still armed when a test ends early would strike a
    // registry write of a later test.
    os::fault::DisarmAll();
    FreePubObj();
    SetAppFolder("");
  }

  // Opens for reading instead of calling Create, so that the check does not make the key it is
  // looking for.
  static bool KeyExists(const std::string& path) {
    os::RegKey k;
    return k.Open(os::RegRoot::CurrentUser, path, os::kKeyRead);
  }
  // The stored bytes and type of a value, as the system keeps them.
  static std::string Raw(const std::string& path, const std::string& name, uint32_t& type) {
    os::RegKey k;
    if (!k.Open(os::RegRoot::CurrentUser, path, os::kKeyRead)) return "<no key>";
    char buffer[256];
    uint32_t size = sizeof buffer;
    // Every nonzero status counts as "<no value>", so keep the values tested here within the 256
    // bytes of the buffer.
    if (k.Query(name, buffer, size, type) != 0) return "<no value>";
    // Built from the size and not as a C string, so terminators and embedded zeros stay visible:
    // the text "value" comes back as 6 bytes.
    return std::string(buffer, size);
  }
  // Goes around the service object to store types and bytes that WriteRegValue would not produce;
  // no terminator is added. A failed ASSERT leaves only this helper, and the calling test goes on.
  static void SetRaw(const std::string& path, const std::string& name, uint32_t type,
                     const std::string& bytes) {
    os::RegKey k;
    ASSERT_TRUE(k.Create(os::RegRoot::CurrentUser, path, os::kKeyAllAccess)) << os::LastErrorText();
    ASSERT_EQ(k.Set(name, type, bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
  }
  // The message of the error `f` raises, or "<none>".
  template <typename F>
  static std::string ErrorOf(F f) {
    // Only QbError is turned into text; an exception of another type passes through and fails the
    // test.
    try {
      f();
    } catch (const QbError& e) {
      return e.what();
    }
    return "<none>";
  }

  TempDir app;
  RegistrySandbox sandbox;
  // Not owned here: FreePubObj ends the object, and the pointer must not be used afterwards.
  TZmPubObj* pub = nullptr;
  std::string key;
};

TEST_F(RegistryTest, MissingKeyOrValueGivesTheDefaultAndCreatesNothing) {
  for (const bool readOnly : {true, false}) {
    SCOPED_TRACE(readOnly);
    EXPECT_EQ(pub->ReadRegValue(kString, key + "\\Sub", "Name", "dflt", readOnly), "dflt");
    EXPECT_EQ(pub->ReadRegValue(kInteger, key + "\\Sub", "Name", "7", readOnly), "7");
    // Checking the parent is enough, because "Sub" could not exist without it.
    EXPECT_FALSE(KeyExists(key));
  }
  // Now the key exists, so the two reads below take the path of a missing value instead of a
  // missing key.
  pub->WriteRegValue(kString, key, "Other", "x");
  EXPECT_EQ(pub->ReadRegValue(kString, key, "Name", "dflt", true), "dflt");
  EXPECT_EQ(pub->ReadRegString(key, "Name", "dflt"), "dflt");
}

TEST_F(RegistryTest, WritingMakesEveryMissingKeyAndStoresTheTerminatedText) {
  const std::string deep = key + "\\a\\b\\c";
  pub->WriteRegValue(kString, deep, "Name", "value");
  EXPECT_TRUE(KeyExists(key + "\\a"));
  EXPECT_TRUE(KeyExists(key + "\\a\\b"));
  uint32_t type = 0;
  // The length 6 is given explicitly because a plain literal would end at its zero: five letters
  // and the terminator are expected.
  EXPECT_EQ(Raw(deep, "Name", type), std::string("value\0", 6));
  EXPECT_EQ(type, os::kRegSz);
  EXPECT_EQ(pub->ReadRegValue(kString, deep, "Name", "dflt", true), "value");
  EXPECT_EQ(pub->ReadRegValue(kString, deep, "Name", "dflt", false), "value");
}

TEST_F(RegistryTest, IntegersTravelAsDecimalText) {
  // Text that is not wholly a number is stored as 0, even "12x" with its leading digits. It then
  // reads as "0" and not as the default, since a value does exist.
  const struct {
    const char* written;
    int32_t stored;
    const char* read;
  } cases[] = {
      {"123", 123, "123"}, {"-5", -5, "-5"}, {"2147483647", 2147483647, "2147483647"},
      {"abc", 0, "0"},     {"", 0, "0"},     {"12x", 0, "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    pub->WriteRegValue(kInteger, key, "Num", c.written);
    uint32_t type = 0;
    const std::string raw = Raw(key, "Num", type);
    EXPECT_EQ(type, os::kRegDword);
    // Stops before raw[3] is indexed. The placeholders of Raw are 8 and 10 characters long, so a
    // missing key or value also ends here.
    ASSERT_EQ(raw.size(), 4u);
    int32_t stored = 0;
    // The number is stored lowest byte first, so the loop begins at the highest. For -5 the bytes
    // are FB FF FF FF, which join to FFFFFFFB, again -5 as int32_t.
    for (int i = 3; i >= 0; --i) stored = stored << 8 | static_cast<unsigned char>(raw[i]);
    EXPECT_EQ(stored, c.stored);
    EXPECT_EQ(pub->ReadRegValue(kInteger, key, "Num", "dflt", true), c.read);
  }
}

// A reader cannot tell stored empty text from a missing value: both a lone terminator and a value
// of no bytes give the default.
TEST_F(RegistryTest, EmptyTextGivesTheDefault) {
  pub->WriteRegValue(kString, key, "Empty", "");
  uint32_t type = 0;
  EXPECT_EQ(Raw(key, "Empty", type), std::string(1, '\0'));
  EXPECT_EQ(pub->ReadRegValue(kString, key, "Empty", "dflt", true), "dflt");
  SetRaw(key, "NoData", os::kRegSz, "");
  EXPECT_EQ(pub->ReadRegValue(kString, key, "NoData", "dflt", true), "dflt");
}

TEST_F(RegistryTest, TextEndsAtItsFirstZeroAndExpandableTextStaysUnexpanded) {
  // Six bytes with a zero in the middle; what follows the first zero is dropped on reading.
  SetRaw(key, "Embedded", os::kRegSz, std::string("ab\0cd\0", 6));
  EXPECT_EQ(pub->ReadRegValue(kString, key, "Embedded", "dflt", true), "ab");
  // Three bytes without a terminator: the reader has to end the text by the stored size.
  SetRaw(key, "Unterminated", os::kRegSz, "xyz");
  EXPECT_EQ(pub->ReadRegValue(kString, key, "Unterminated", "dflt", true), "xyz");
  SetRaw(key, "Expand", os::kRegExpandSz, std::string("%windir%\\x\0", 11));
  EXPECT_EQ(pub->ReadRegValue(kString, key, "Expand", "dflt", true), "%windir%\\x");
}

TEST_F(RegistryTest, WrongTypesRaiseMessagesNamingTheValue) {
  pub->WriteRegValue(kInteger, key, "Num", "42");
  SetRaw(key, "Bin", os::kRegBinary, "\x01\x02");
  // "ab" takes 3 bytes with its terminator and fits the integer buffer, so the type check is what
  // rejects it. "a longer text" takes 14 and fails earlier, with the other message.
  pub->WriteRegValue(kString, key, "Short", "ab");
  pub->WriteRegValue(kString, key, "Long", "a longer text");
  const struct {
    int type;
    const char* name;
    const char* message;
  } cases[] = {
      {kString, "Num", "不能读取'Num'的数据"},
      {kString, "Bin", "不能读取'Bin'的数据"},
      {kInteger, "Short", "'Short'：数据类型不对"},
      // Longer than the 4-byte buffer: the system refuses to deliver it at all.
      {kInteger, "Long", "不能读取'Long'的数据"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool readOnly : {true, false})
      EXPECT_EQ(ErrorOf([&] { pub->ReadRegValue(c.type, key, c.name, "dflt", readOnly); }), c.message);
  }
  // The message bytes are GBK: "不能" is B2 BB C4 DC.
  EXPECT_EQ(std::string("不能"), "\xB2\xBB\xC4\xDC");
}

// Both spellings must meet in one key, because AppRegKey returns its path with a leading
// backslash.
TEST_F(RegistryTest, LeadingBackslashNamesTheSameKey) {
  pub->WriteRegValue(kString, "\\" + key, "Name", "one");
  EXPECT_EQ(pub->ReadRegValue(kString, key, "Name", "dflt", true), "one");
  pub->WriteRegValue(kString, key, "Name", "two");
  EXPECT_EQ(pub->ReadRegValue(kString, "\\" + key, "Name", "dflt", false), "two");
}

TEST_F(RegistryTest, OtherDataTypesReadTheDefaultAndWriteNothing) {
  // Makes the key and a readable value, so that "dflt" below can only come from the type 3, and
  // the last check finds a key without the value.
  pub->WriteRegValue(kString, key, "Name", "value");
  EXPECT_EQ(pub->ReadRegValue(3, key, "Name", "dflt", true), "dflt");
  pub->WriteRegValue(3, key, "Other", "value");
  uint32_t type = 0;
  EXPECT_EQ(Raw(key, "Other", type), "<no value>");
}

TEST_F(RegistryTest, FailedWriteRaisesNamingTheValue) {
  // The first registry write of the platform (the key's creation) fails: no key is open.
  os::fault::Arm(os::fault::Kind::RegWrite, 1);
  EXPECT_EQ(ErrorOf([&] { pub->WriteRegValue(kString, key, "Name", "v"); }), "不能写 'Name'");
  EXPECT_TRUE(os::fault::Fired());
  // The key exists, the value write itself fails.
  os::fault::DisarmAll();
  pub->WriteRegValue(kString, key, "Name", "old");
  // Creating or opening the key counts as the first write even when it exists, so the value write
  // is the second.
  os::fault::Arm(os::fault::Kind::RegWrite, 2);
  EXPECT_EQ(ErrorOf([&] { pub->WriteRegValue(kInteger, key, "Name", "1"); }), "不能写 'Name'");
  os::fault::DisarmAll();
  // Reading as text also proves that the type is unchanged: a stored integer would raise here.
  EXPECT_EQ(pub->ReadRegValue(kString, key, "Name", "dflt", true), "old");
}

TEST_F(RegistryTest, ApplicationKeyFollowsTheCurrentName) {
  const std::string first = pub->AppName();
  EXPECT_EQ(pub->AppRegKey(), "\\SOFTWARE\\Ralk\\" + first + "\\");
  pub->WriteAppRegString("Item", "1");
  EXPECT_EQ(pub->ReadRegValue(kString, "SOFTWARE\\Ralk\\" + first, "Item", "dflt", true), "1");
  EXPECT_EQ(pub->ReadAppRegString("Item", "dflt", true), "1");

  const std::string second = sandbox.FreshAppName();
  pub->SetAppName(second);
  // The new name has its own key, still without "Item"; the value under the first name must not
  // show through.
  EXPECT_EQ(pub->ReadAppRegString("Item", "dflt", false), "dflt");
  pub->WriteAppRegString("Item", "2");
  EXPECT_EQ(pub->ReadRegString("\\SOFTWARE\\Ralk\\" + second + "\\", "Item", "dflt"), "2");
  EXPECT_EQ(pub->ReadRegString("SOFTWARE\\Ralk\\" + first, "Item", "dflt"), "1");
}

TEST_F(RegistryTest, RecordingPathsWritesThemUnderTheApplicationKey) {
  // The fixture's object has to go before one with recording on can be made. From here on `pub` is
  // dangling, and TearDown frees the new object.
  FreePubObj();
  TZmPubObj* recording = GetPubObj(nullptr, true);  // named "Ralk" until SetAppName
  EXPECT_EQ(recording->AppRegKey(), "\\SOFTWARE\\Ralk\\Ralk\\");
  // With an empty default, a path that was never written could not pass as the expected folder.
  EXPECT_EQ(recording->ReadAppRegString("AppPath", "", true), app.Path());
  EXPECT_EQ(recording->ReadAppRegString("WorkPath", "", true), app.Path());
}

}  // namespace
}  // namespace qb
