// Pin records to plug descriptors.
#include "registry/module_registration.h"

#include "platform/mfc/text_encoding.h"
#include "platform/win/string_resources.h"

namespace {

using mfc_text::AppendUtf8;

std::string PinText(const char16_t* text) {
  // A null text also counts as a string id, number 0, because its address is below 0x10000. It
  // therefore goes to the string table and never reaches the null test in Utf16ToUtf8.
  if (IsPinStringId(text)) {
    std::string loaded;
    LoadStringResource(static_cast<unsigned>(reinterpret_cast<uintptr_t>(text)), loaded);
    return loaded;
  }
  return Utf16ToUtf8(text);
}

}  // namespace

std::string Utf16ToUtf8(const char16_t* text) {
  std::string out;
  if (text == nullptr) return out;
  for (const char16_t* p = text; *p != 0; ++p) {
    const char16_t c = *p;
    // Reading p[1] stays in bounds: *p is not 0, so p[1] is at worst the terminator, which fails
    // the range test. The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the
    // extra ++p steps over its second half.
    if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (p[1] - 0xDC00));
      ++p;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      AppendUtf8(out, 0xFFFD);
    } else {
      AppendUtf8(out, c);
    }
  }
  return out;
}

InterfaceObject InterfaceObjectFromPin(const pin_registration& pin) {
  const std::string name = PinText(pin.name);
  const std::string default_text = PinText(pin.default_text);
  const std::string list_text = PinText(pin.list_text);
  return InterfaceObject(nullptr, 0, name.c_str(), pin.direction, pin.data_type,
                         default_text.c_str(), list_text.c_str(), pin.flags, "", nullptr);
}
