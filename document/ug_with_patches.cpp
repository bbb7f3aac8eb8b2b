// CUG_with_patches: program commands and opaque-chunk fxp/fxb files.
#include "document/ug_with_patches.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "document/document_services.h"
#include "document/draw_area_services.h"
#include "document/iterators.h"
#include "document/panel_palette.h"
#include "engine/conversion.h"
#include "platform/io/replace_file.h"
#include "platform/mfc/text_encoding.h"
#include "platform/win/message_sink.h"

// Moves programs between the module and fxp or fxb files, and paints and handles the small program
// selector. LoadFx and SaveFx choose between two layouts by ProgramsAreChunks: one opaque chunk,
// or a list of 4-byte values per program. The Build and Parse functions work on byte buffers
// alone, with integers stored high byte first, while the class methods deal with paths, messages
// and the module's state. Painting also records where "EDIT" was drawn, and OnLButtonDown relies
// on that rectangle.
IMPLEMENT_SERIAL(CUG_with_patches, CUG, 1)

namespace {

// The array size of 5 admits only four-letter literals with their terminator. The first letter
// lands in the top byte, so "CcnK" gives 0x43636E4B, and going through uint8_t keeps letters above
// 127 from spreading their sign bit.
constexpr int32_t FourCC(const char (&s)[5]) {
  return (static_cast<int32_t>(static_cast<uint8_t>(s[0])) << 24) |
         (static_cast<uint8_t>(s[1]) << 16) | (static_cast<uint8_t>(s[2]) << 8) |
         static_cast<uint8_t>(s[3]);
}

// The program selector's arrow spans these columns; "EDIT" ends at the
// right one.
constexpr int kSelectorArrowLeft = 118;
constexpr int kSelectorArrowRight = 126;

constexpr int32_t kChunkMagic = FourCC("CcnK");
constexpr int32_t kProgramKind = FourCC("FPCh");
constexpr int32_t kBankKind = FourCC("FBCh");
constexpr int32_t kBlankId = FourCC("    ");
constexpr size_t kHeaderBytes = 60;
// The name field covers bytes 28 to 55, so a parameter program's values start at 28 + 28 = 56.
// Chunk files fill at most kProgramNameChars of it and leave the rest zero.
constexpr size_t kProgramNameBytes = 28;
constexpr size_t kProgramNameChars = 20;

// Writes into bytes that must already exist, since the vector is not grown here: 0x01020304 is
// stored as 01 02 03 04.
void PutBig(std::vector<uint8_t>& out, size_t at, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  out[at] = static_cast<uint8_t>(u >> 24);
  out[at + 1] = static_cast<uint8_t>(u >> 16);
  out[at + 2] = static_cast<uint8_t>(u >> 8);
  out[at + 3] = static_cast<uint8_t>(u);
}

// Reads four bytes without a check of its own, so callers compare the buffer size first.
int32_t GetBig(const uint8_t* p) {
  return static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 24) |
                              (static_cast<uint32_t>(p[1]) << 16) |
                              (static_cast<uint32_t>(p[2]) << 8) | p[3]);
}

std::string IdText(int32_t id) {
  // Takes the top byte first, the reverse of FourCC, then converts to UTF-8 for use in messages.
  std::string s(4, ' ');
  for (int i = 0; i < 4; ++i)
    s[static_cast<size_t>(i)] =
        static_cast<char>((static_cast<uint32_t>(id) >> (24 - 8 * i)) & 0xFF);
  return mfc_text::Cp1252ToUtf8(s);
}

// The first `max` bytes of a name in the file's 8-bit form.
std::string NameBytes(const std::string& utf8, size_t max) {
  std::string bytes;
  // A name that cannot be written in code page 1252 keeps its UTF-8 bytes. The limit is applied
  // after the conversion, so it counts bytes of the file.
  if (!mfc_text::Utf8ToCp1252(utf8, bytes)) bytes = utf8;
  if (bytes.size() > max) bytes.resize(max);
  return bytes;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // An empty file counts as read and gives an empty buffer, which the parsers then refuse by its
  // size.
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

constexpr int32_t kParameterProgramKind = FourCC("FxCk");
constexpr int32_t kParameterBankKind = FourCC("FxBk");
// Header sizes of the parameter kind: a program's values start at 56, a
// bank's first program at 156 (seven fields and 128 reserved bytes).
constexpr size_t kParameterProgramHeader = 56;
constexpr size_t kParameterBankHeader = 156;
constexpr size_t kFxSizeFieldBytes = 8;  // the byte size counts what follows it
constexpr char kNotCompatible[] = "This file not compatible\n";

void PutParameterProgram(std::vector<uint8_t>& out, int32_t plugin_id, int32_t plugin_version,
                         const fx_parameter_program& p) {
  // Kept as an offset and not a pointer, because the resize below may move the buffer.
  const size_t at = out.size();
  // With three values the record takes 56 + 12 = 68 bytes and its size field says 60.
  const size_t size = kParameterProgramHeader + 4 * p.values.size();
  out.resize(at + size, 0);
  PutBig(out, at, kChunkMagic);
  PutBig(out, at + 4, static_cast<int32_t>(size - kFxSizeFieldBytes));
  PutBig(out, at + 8, kParameterProgramKind);
  PutBig(out, at + 12, 1);
  PutBig(out, at + 16, plugin_id);
  PutBig(out, at + 20, plugin_version);
  PutBig(out, at + 24, static_cast<int32_t>(p.values.size()));
  // One byte less than the field, so a zero from the resize always ends the name.
  const std::string name = NameBytes(p.name, kProgramNameBytes - 1);
  std::memcpy(out.data() + at + 28, name.data(), name.size());
  for (size_t i = 0; i < p.values.size(); ++i) {
    int32_t bits = 0;
    // Copies the bit pattern unchanged, so the value is stored exactly and only its byte order is
    // fixed.
    std::memcpy(&bits, &p.values[i], 4);
    PutBig(out, at + kParameterProgramHeader + 4 * i, bits);
  }
}

}  // namespace

std::vector<uint8_t> BuildFxParameterFile(bool program, int32_t plugin_id, int32_t plugin_version,
                                          const std::vector<fx_parameter_program>& programs) {
  std::vector<uint8_t> out;
  if (program) {
    // Only the first entry is written for a program file; with no entry the result is empty.
    if (!programs.empty()) PutParameterProgram(out, plugin_id, plugin_version, programs[0]);
    return out;
  }
  out.resize(kParameterBankHeader, 0);
  PutBig(out, 0, kChunkMagic);
  PutBig(out, 8, kParameterBankKind);
  PutBig(out, 12, 1);
  PutBig(out, 16, plugin_id);
  PutBig(out, 20, plugin_version);
  PutBig(out, 24, static_cast<int32_t>(programs.size()));
  for (const fx_parameter_program& p : programs)
    PutParameterProgram(out, plugin_id, plugin_version, p);
  // Filled in last, when the length is known: two programs of three values make 156 + 2 * 68 = 292
  // bytes, stored as 284.
  PutBig(out, 4, static_cast<int32_t>(out.size() - kFxSizeFieldBytes));
  return out;
}

bool ParseFxParameterFile(const uint8_t* bytes, size_t size, bool program, int32_t plugin_id,
                          int max_programs, std::vector<fx_parameter_program>& programs,
                          std::string& message) {
  programs.clear();
  // Set in advance so that each early return carries it; success clears it at the end. After a
  // false result the list may hold the programs read before the bad one.
  message = kNotCompatible;
  size_t at = 0;
  int32_t count = 1;
  if (!program) {
    if (size < kParameterBankHeader || GetBig(bytes) != kChunkMagic ||
        GetBig(bytes + 8) != kParameterBankKind || GetBig(bytes + 16) != plugin_id)
      return false;
    // Programs beyond max_programs are left unread, and a count of zero or less gives an empty
    // list.
    count = std::min(GetBig(bytes + 24), max_programs);
    at = kParameterBankHeader;
  }
  for (int32_t i = 0; i < count; ++i) {
    // The subtraction cannot wrap, because at only moves past bytes already checked to be there.
    if (size - at < kParameterProgramHeader) return false;
    const uint8_t* h = bytes + at;
    if (GetBig(h) != kChunkMagic || GetBig(h + 8) != kParameterProgramKind ||
        GetBig(h + 16) != plugin_id)
      return false;
    const int32_t params = GetBig(h + 24);
    at += kParameterProgramHeader;
    // Dividing the remaining bytes avoids the overflow that multiplying the stored count could
    // cause: with 12 bytes left, at most 3 values pass.
    if (params < 0 || static_cast<size_t>(params) > (size - at) / 4) return false;
    fx_parameter_program p;
    const char* name = reinterpret_cast<const char*>(h + 28);
    // The name may fill all 28 bytes without a terminator, so the search for its end is bounded.
    p.name = mfc_text::Cp1252ToUtf8(std::string(name, strnlen(name, kProgramNameBytes)));
    p.values.resize(static_cast<size_t>(params));
    for (int32_t v = 0; v < params; ++v) {
      const int32_t bits = GetBig(bytes + at + 4 * static_cast<size_t>(v));
      std::memcpy(&p.values[static_cast<size_t>(v)], &bits, 4);
    }
    at += 4 * static_cast<size_t>(params);
    programs.push_back(std::move(p));
  }
  message.clear();
  return true;
}

std::vector<uint8_t> BuildFxChunkFile(bool program, int32_t plugin_id, int32_t plugin_version,
                                      int32_t program_count, const std::string& program_name,
                                      const uint8_t* chunk, size_t chunk_size) {
  const size_t offset = program ? kFxProgramChunkOffset : kFxBankChunkOffset;
  std::vector<uint8_t> out(offset + chunk_size, 0);
  PutBig(out, 0, kChunkMagic);
  PutBig(out, 4, 0);  // the byte size is not filled in
  PutBig(out, 8, program ? kProgramKind : kBankKind);
  PutBig(out, 12, 1);
  PutBig(out, 16, plugin_id);
  PutBig(out, 20, plugin_version);
  PutBig(out, 24, program ? 1 : program_count);
  if (program) {
    const std::string name = NameBytes(program_name, kProgramNameChars);
    std::memcpy(out.data() + 28, name.data(), name.size());
  }
  // The chunk's length sits in the four bytes just before the chunk, where ParseFxChunkFile looks
  // for it.
  PutBig(out, offset - 4, static_cast<int32_t>(chunk_size));
  if (chunk_size > 0) std::memcpy(out.data() + offset, chunk, chunk_size);
  return out;
}

bool ParseFxChunkFile(const uint8_t* bytes, size_t size, bool program, fx_file_header& header,
                      const uint8_t*& chunk, size_t& chunk_size, std::string& message) {
  const size_t offset = program ? kFxProgramChunkOffset : kFxBankChunkOffset;
  if (size < kHeaderBytes) {
    message = "Couldn't open file.\n";
    return false;
  }
  header.magic = GetBig(bytes);
  header.byte_size = GetBig(bytes + 4);
  header.kind = GetBig(bytes + 8);
  header.format_version = GetBig(bytes + 12);
  header.plugin_id = GetBig(bytes + 16);
  header.plugin_version = GetBig(bytes + 20);
  header.program_count = GetBig(bytes + 24);
  const std::string refused = "This file not compatible - " + IdText(header.plugin_id);
  // The header fields are filled even when the file is refused here. The plugin id is not
  // compared; LoadFxChunk does that.
  if (header.magic != kChunkMagic || header.kind != (program ? kProgramKind : kBankKind) ||
      size < offset) {
    message = refused;
    return false;
  }
  if (program) {
    const uint8_t* name = bytes + 28;
    const size_t length = strnlen(reinterpret_cast<const char*>(name), kProgramNameBytes);
    header.program_name =
        mfc_text::Cp1252ToUtf8(std::string(reinterpret_cast<const char*>(name), length));
  }
  const int32_t stored = GetBig(bytes + offset - 4);
  // The stored length may be shorter than what remains, and the extra bytes are ignored; a
  // negative or longer one is refused.
  if (stored < 0 || static_cast<size_t>(stored) > size - offset) {
    message = refused;
    return false;
  }
  // Points into the caller's buffer, which must outlive the use of the chunk.
  chunk = bytes + offset;
  chunk_size = static_cast<size_t>(stored);
  return true;
}

void CUG_with_patches::OnCommand(int command) {
  switch (command) {
    case kCmdLoadBank:
      // The empty path makes ChooseFxPath ask the user for a file.
      LoadFx(false, CString());
      break;
    case kCmdSaveBank:
      SaveFx(false, CString());
      break;
    case kCmdLoadProgram:
      LoadFx(true, CString());
      break;
    case kCmdSaveProgram:
      SaveFx(true, CString());
      break;
    default:
      CUG::OnCommand(command);
      break;
  }
}

void CUG_with_patches::OnPaint(void* area, void* dc_pointer) {
  auto* dc = static_cast<gfx::CDC*>(dc_pointer);
  if (dc == nullptr) return;
  dc->SaveDC();
  SelectAreaSkinFont(area, *dc, "tty");
  generic_parameter* name = FindParameter(CString("Program Name"), false);
  generic_parameter* program = FindParameter(CString("Program"), false);
  if (name != nullptr && program != nullptr) {
    char number[16];
    // Programs are numbered from 0 inside and from 1 on screen, so a value of 4 shows as "  5 ".
    std::snprintf(number, sizeof number, "%3d ", StringToInt(program->GetValueText().view()) + 1);
    dc->TextOut(0, 0, number + name->GetValueText().str());
  }
  const CSize edit = dc->GetTextExtent("EDIT");
  // Right-aligned to the arrow: a text 24 pixels wide starts at 126 - 24 = 102. The box is kept
  // for the hit test in OnLButtonDown.
  const int left = kSelectorArrowRight - static_cast<int>(edit.cx);
  edit_box_ = CRect(left, 20, kSelectorArrowRight, 20 + static_cast<int>(edit.cy));
  dc->TextOut(left, 20, "EDIT");
  dc->RestoreDC();
  dc->SaveDC();
  dc->SetPen(palette::kScreenTrace);
  dc->SetBrush(palette::kAccent);
  dc->Polygon({{kSelectorArrowLeft, 2}, {kSelectorArrowRight, 2}, {122, 6}});
  dc->RestoreDC();
}

void CUG_with_patches::OnLButtonDown(void* area, unsigned /*flags*/, int x, int y) {
  if (edit_box_.PtInRect(CPoint(x, y))) {
    OpenPanel();
    return;
  }
  // These limits match the arrow drawn in OnPaint, edges included, so moving one means moving the
  // other.
  if (x < kSelectorArrowLeft || x > kSelectorArrowRight || y < 2 || y > 6) return;
  generic_parameter* names = FindParameter(CString("Program Name"), false);
  if (names == nullptr) return;
  CMenu menu;
  it_enum_list it(names->GetEnumList());
  // Each item's id is already the program command, so the choice can go straight to OnCommand,
  // which hands it to CUG. A result of 0 means nothing was chosen.
  for (it.First(); !it.IsDone(); it.Next())
    menu.AppendItem(kCmdProgramFirst + it.CurrentItem()->index, it.CurrentItem()->text.str());
  const int chosen = TrackAreaMenu(area, menu, CPoint(kSelectorArrowLeft, 2));
  if (chosen != 0) OnCommand(chosen);
}

void CUG_with_patches::OpenPanel() {
  if (DocumentServices* doc = GetDocument())
    doc->OpenView(this, kPanelView, GetTitle(), GetPanelViewArgument());
}

// Here there is no chunk to give: size 0 and a null pointer make SaveFxChunk report that saving is
// disabled.
size_t CUG_with_patches::GetChunk(const uint8_t** data, bool /*program*/) {
  chunk_buffer_.clear();
  if (data != nullptr) *data = nullptr;
  return 0;
}

int CUG_with_patches::SetChunk(const uint8_t* /*data*/, size_t /*size*/, bool /*program*/) {
  return 0;
}

void CUG_with_patches::LoadFx(bool program, const CString& path) {
  if (ProgramsAreChunks())
    LoadFxChunk(program, path);
  else
    LoadFxParameters(program, path);
  // Called whatever came of the load, so a cancelled or refused file leads here too.
  OnProgramsChanged();
}

void CUG_with_patches::SaveFx(bool program, const CString& path) {
  if (ProgramsAreChunks())
    SaveFxChunk(program, path);
  else
    SaveFxParameters(program, path);
}

CString CUG_with_patches::ChooseFxPath(bool program, bool for_reading, const CString& path) {
  const CString extension = program ? "fxp" : "fxb";
  DocumentServices* doc = GetDocument();
  CString chosen = path;
  // A given path skips the prompt. An empty result means the prompt was cancelled or there is no
  // document to show it, and callers stop there.
  if (chosen.IsEmpty()) {
    if (doc == nullptr || !doc->PromptForFile(for_reading, extension, chosen)) return CString();
  }
  return doc != nullptr ? doc->MakeFullPath(chosen, extension) : chosen;
}

bool CUG_with_patches::ReadFxFile(const CString& path, std::vector<uint8_t>& bytes) {
  if (ReadWholeFile(path.str(), bytes)) return true;
  ShowUserMessage("Couldn't open file.\n");
  return false;
}

bool CUG_with_patches::LoadFxChunk(bool program, const CString& path) {
  const CString full = ChooseFxPath(program, true, path);
  if (full.IsEmpty()) return false;
  std::vector<uint8_t> bytes;
  if (!ReadFxFile(full, bytes)) return false;
  fx_file_header header;
  const uint8_t* chunk = nullptr;
  size_t chunk_size = 0;
  std::string message;
  if (!ParseFxChunkFile(bytes.data(), bytes.size(), program, header, chunk, chunk_size, message)) {
    ShowUserMessage(message);
    return false;
  }
  const int32_t own = GetUniqueID();
  // A foreign id is refused unless the file's id is blank or either side has kSystemEffectId. This
  // comes before the name and chunk are applied, so a refused file changes neither.
  if (header.plugin_id != own && header.plugin_id != kBlankId &&
      header.plugin_id != kSystemEffectId && own != kSystemEffectId) {
    ShowUserMessage("This file not compatible - " + IdText(header.plugin_id));
    return false;
  }
  if (program) SetCurrentProgramName(CString(header.program_name));
  // The copy is gone when this method returns, so a SetChunk override must copy whatever it keeps.
  std::vector<uint8_t> copy(chunk, chunk + chunk_size);
  SetChunk(copy.data(), copy.size(), program);
  return true;
}

bool CUG_with_patches::SaveFxChunk(bool program, const CString& path) {
  const CString full = ChooseFxPath(program, false, path);
  if (full.IsEmpty()) return false;
  const uint8_t* data = nullptr;
  // Fetched only once a path is settled, so cancelling the prompt never asks for the chunk.
  const size_t size = GetChunk(&data, program);
  if (size == 0 || data == nullptr) {
    // Nothing to write: an existing file is left as it was.
    ShowUserMessage("Save Disabled by plugin");
    return false;
  }
  // The complete file is built in memory first, and the chunk is copied into it, so data need not
  // stay valid during the write.
  const std::vector<uint8_t> file =
      BuildFxChunkFile(program, GetUniqueID(), GetVersion(), GetProgramCount(),
                       GetCurrentProgramName().str(), data, size);
  if (std::string error; !ReplaceFile(full.str(), file.data(), file.size(), error)) {
    ShowUserMessage("Couldn't open file.\n");
    return false;
  }
  return true;
}
