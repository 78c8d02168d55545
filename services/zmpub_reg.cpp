// Registry values: each operation opens the key it needs, handles one value and closes it.
#include "base/error.h"
#include "base/strings.h"
#include "services/zmpub.h"

namespace qb {
namespace {

// The root and the key currently open for one operation.
struct KeyContext {
  os::RegRoot Root;
  os::RegKey Current;
};

// Keys are passed to the system relative to a root, so "\SOFTWARE\Ralk\" becomes "SOFTWARE\Ralk\".
// One leading delimiter goes; a trailing one stays.
std::string WithoutLeadingDelimiter(const std::string& key) {
  return !key.empty() && key[0] == '\\' ? key.substr(1) : key;
}

[[noreturn]] void RaiseCannotRead(const std::string& name) { throw QbError("不能读取'" + name + "'的数据"); }

// An empty path names the root itself, which can only be opened, so it takes the Open branch even
// when creation is allowed. The context receives the key only on success.
bool OpenRegKey(KeyContext& context, const std::string& key, bool canCreate) {
  const std::string path = WithoutLeadingDelimiter(key);
  os::RegKey opened;
  const bool ok = canCreate && !path.empty() ? opened.Create(context.Root, path, os::kKeyAllAccess)
                                             : opened.Open(context.Root, path, os::kKeyAllAccess);
  if (ok) context.Current = std::move(opened);
  return ok;
}

bool OpenRegKeyRead(KeyContext& context, const std::string& key) {
  const std::string path = WithoutLeadingDelimiter(key);
  // Narrower rights first fall back for keys whose security grants less than KEY_READ.
  for (const uint32_t access : {os::kKeyRead, uint32_t{0x20009}, uint32_t{0x1}}) {
    os::RegKey opened;
    if (opened.Open(context.Root, path, access)) {
      context.Current = std::move(opened);
      return true;
    }
  }
  return false;
}

// Bytes delivered into `buffer`.
uint32_t QueryRegData(const os::RegKey& key, const std::string& name, void* buffer, uint32_t size,
                      uint32_t& type) {
  // The size is this function's own copy, so the caller's capacity stays unchanged and the
  // delivered length comes back as the result.
  type = 0;
  if (key.Query(name, buffer, size, type) != 0) RaiseCannotRead(name);
  return size;
}

// Unlike ReadRegText, this raises an error when the value can't be queried, so a missing integer
// doesn't fall back to the caller's default.
int32_t ReadRegInteger(const os::RegKey& key, const std::string& name) {
  int32_t value = 0;
  uint32_t type = 0;
  QueryRegData(key, name, &value, sizeof value, type);
  if (type != os::kRegDword) throw QbError("'" + name + "'：数据类型不对");
  return value;
}

// Asks for the size first, then reads into a buffer of that size. A missing or empty value gives
// an empty string, while a value of a type that isn't text raises an error.
std::string ReadRegText(const os::RegKey& key, const std::string& name) {
  uint32_t size = 0;
  uint32_t type = 0;
  if (key.Query(name, nullptr, size, type) != 0 || size == 0) return std::string();
  std::string text(size, '\0');
  // The value may have become shorter between the two queries, so the text is cut to what was
  // delivered.
  text.resize(QueryRegData(key, name, text.data(), size, type));
  if (type != os::kRegSz && type != os::kRegExpandSz) RaiseCannotRead(name);
  // Stored text normally includes its terminator: "1" arrives as two bytes and is returned as one
  // character. Without a terminator the whole text is kept.
  return text.substr(0, text.find('\0'));
}

void SetRegData(os::RegKey& key, const std::string& name, const void* data, uint32_t size, uint32_t type) {
  if (key.Set(name, type, data, size) != 0) throw QbError("不能写 '" + name + "'");
}

}  // namespace

// The default covers a key that won't open, an empty text and an unknown data type; errors from
// the typed readers pass through to the caller. With readOnly false the key must grant full
// access, but it is still not created.
std::string TZmPubObj::ReadRegValue(int dataType, const std::string& key, const std::string& name,
                                    const std::string& defaultValue, bool readOnly, os::RegRoot root) {
  KeyContext context{root, {}};
  const bool opened = readOnly ? OpenRegKeyRead(context, key) : OpenRegKey(context, key, false);
  if (!opened) return defaultValue;
  std::string result = defaultValue;
  if (dataType == os::kRegDword) {
    result = std::to_string(ReadRegInteger(context.Current, name));
  } else if (dataType == os::kRegSz) {
    result = ReadRegText(context.Current, name);
  }
  return result.empty() ? defaultValue : result;
}

void TZmPubObj::WriteRegValue(int dataType, const std::string& key, const std::string& name,
                              const std::string& value, os::RegRoot root) {
  KeyContext context{root, {}};
  // A key that can't be created leaves no key open; the write below then reports it.
  OpenRegKey(context, key, true);
  if (dataType == os::kRegDword) {
    int32_t number = 0;
    // Text that is no integer is stored as 0 rather than refused.
    if (!TryStrToInt(value, number)) number = 0;
    SetRegData(context.Current, name, &number, sizeof number, os::kRegDword);
  } else if (dataType == os::kRegSz) {
    // The extra byte stores the terminator, so "1" is written with size 2.
    SetRegData(context.Current, name, value.c_str(), static_cast<uint32_t>(value.size() + 1), os::kRegSz);
  }
}

// Follows the current application name, so after SetAppName later reads and writes use another
// key. With the initial names it is "\SOFTWARE\Ralk\Ralk\".
std::string TZmPubObj::AppRegKey() const { return FAppName.empty() ? FRegBase : FRegBase + FAppName + "\\"; }

std::string TZmPubObj::ReadAppRegString(const std::string& name, const std::string& defaultValue,
                                        bool readOnly) {
  return ReadRegValue(os::kRegSz, AppRegKey(), name, defaultValue, readOnly);
}

// A failed write raises QbError, which reaches callers such as the constructor and GetWorkPath
// when they record paths.
void TZmPubObj::WriteAppRegString(const std::string& name, const std::string& value) {
  WriteRegValue(os::kRegSz, AppRegKey(), name, value);
}

std::string TZmPubObj::ReadRegString(const std::string& key, const std::string& name,
                                     const std::string& defaultValue) {
  return ReadRegValue(os::kRegSz, key, name, defaultValue, true);
}

}  // namespace qb
