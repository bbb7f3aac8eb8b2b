// CUG_with_patches: a module that owns programs (containers and hosted
// plug-ins). It gives both one program interface and loads and saves
// programs as VST 2 program and bank files in their opaque-chunk form
// ("fxp": "CcnK" ... "FPCh", "fxb": "CcnK" ... "FBCh"; big-endian).
//
// File reading checks the whole header and the chunk size against the
// bytes in the file before anything changes; saving writes a temporary
// file beside the target and renames it, so an existing file is never
// emptied before there is something to write. GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/modules/panel_controls.h"
#include "document/ug.h"

constexpr int32_t kSystemEffectId = ('M' << 24) | ('V' << 16) | ('d' << 8) | 't';

// The fields of an fxp/fxb header, host byte order.
struct fx_file_header {
  int32_t magic = 0;
  int32_t byte_size = 0;
  int32_t kind = 0;
  int32_t format_version = 0;
  int32_t plugin_id = 0;
  int32_t plugin_version = 0;
  int32_t program_count = 0;
  std::string program_name;  // program files only
};

// The offset of the chunk in a program and in a bank file.
constexpr size_t kFxProgramChunkOffset = 60;
constexpr size_t kFxBankChunkOffset = 160;

// A complete opaque-chunk file.
std::vector<uint8_t> BuildFxChunkFile(bool program, int32_t plugin_id, int32_t plugin_version,
                                      int32_t program_count, const std::string& program_name,
                                      const uint8_t* chunk, size_t chunk_size);

// Reads an opaque-chunk file: false with the user message when the bytes
// are not one (too short, wrong magic or kind, a chunk size that does not
// fit). `chunk` then points into `bytes`.
bool ParseFxChunkFile(const uint8_t* bytes, size_t size, bool program, fx_file_header& header,
                      const uint8_t*& chunk, size_t& chunk_size, std::string& message);

// One program of a bank or program file of the parameter kind ("fxp":
// "CcnK" ... "FxCk", "fxb": "CcnK" ... "FxBk"; big-endian).
struct fx_parameter_program {
  std::string name;
  std::vector<float> values;
};

// A complete parameter-kind file: a program file of programs[0], or a bank
// of all of them.
std::vector<uint8_t> BuildFxParameterFile(bool program, int32_t plugin_id, int32_t plugin_version,
                                          const std::vector<fx_parameter_program>& programs);

// Reads a parameter-kind file made for `plugin_id`: a program file gives
// one program, a bank at most `max_programs`. Every header, count and value
// is checked against the bytes before anything is answered; false with the
// user message when the file does not fit.
bool ParseFxParameterFile(const uint8_t* bytes, size_t size, bool program, int32_t plugin_id,
                          int max_programs, std::vector<fx_parameter_program>& programs,
                          std::string& message);

class CUG_with_patches : public CUG, public hasOwnerDrawn {
  DECLARE_SERIAL(CUG_with_patches)
 public:
  CUG_with_patches() = default;
  explicit CUG_with_patches(Module_Info* type) : CUG(type) {}
  ~CUG_with_patches() override = default;

  void OnCommand(int command) override;

  virtual void OnProgramsChanged() {}
  virtual bool ProgramsAreChunks() { return true; }
  virtual void OpenPanel();
  virtual void CopyProgram(int /*first*/, int /*last*/) {}
  virtual void SaveFxParameters(bool /*program*/, const CString& /*path*/) {}
  virtual void LoadFxParameters(bool /*program*/, const CString& /*path*/) {}
  virtual int32_t GetUniqueID() { return 0; }
  virtual int32_t GetVersion() { return 0; }
  virtual void SetCurrentProgramName(const CString& /*name*/) {}
  virtual CString GetCurrentProgramName() { return CString(); }
  virtual int GetProgramCount() { return kProgramsPerModule; }
  // The bank (program false) or the current program as bytes; the module
  // keeps them until the next call. 0 when there is no chunk.
  virtual size_t GetChunk(const uint8_t** data, bool program);
  virtual int SetChunk(const uint8_t* data, size_t size, bool program);
  virtual int GetPanelViewArgument() { return 128; }

  // The program selector's drawing area: the current program's number and
  // name, "EDIT" (opens the panel) and a green arrow (the program menu), in
  // the skin font "tty".
  void OnPaint(void* area, void* dc) override;
  void OnLButtonDown(void* area, unsigned flags, int x, int y) override;
  void GetDefaultSize(OwnerDrawSize& size) override { size = {128, 50}; }
  // Where "EDIT" was drawn last.
  const CRect& EditBox() const { return edit_box_; }

  void NotifyProgramChange() { NotifySafe(notify::kRepaint); }
  void LoadFx(bool program, const CString& path);
  void SaveFx(bool program, const CString& path);
  // True when the file was loaded (false after a message or a cancel).
  bool LoadFxChunk(bool program, const CString& path);
  bool SaveFxChunk(bool program, const CString& path);

  static constexpr int kProgramsPerModule = 128;

 protected:
  // The path to use, or empty after a cancelled dialog.
  CString ChooseFxPath(bool program, bool for_reading, const CString& path);
  // A whole file's bytes; false with the user message when it cannot be read.
  static bool ReadFxFile(const CString& path, std::vector<uint8_t>& bytes);

  std::vector<uint8_t> chunk_buffer_;
  CRect edit_box_{0, 0, 0, 0};
};
