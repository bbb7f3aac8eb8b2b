// SkinFontSelect: see skin_font_select.h.
#include "gui/framework/skins/skin_font_select.h"

#include "gui/framework/skins/skin_registry.h"

// Text is drawn in a skin's font by resolving a font record, selecting it into a device context
// and later undoing that. Both constructors set info_ before Select reads it. TextOut belongs
// between construction and Restore, on the same context, and no destructor restores anything.
const SkinFontInfo& SkinFontOf(const SkinInfo* skin, std::string_view category) {
  return skin != nullptr ? *skin->GetFontInfo(category) : SkinFontInfo::Fallback();
}

SkinFontSelect::SkinFontSelect(const SkinInfo* skin, gfx::CDC& dc, std::string_view category,
                               int alignment)
    : info_(&SkinFontOf(skin, category)) {
  alignment_ = alignment == text_align::kDefault ? text_align::kLeft : alignment;
  Select(dc);
}

SkinFontSelect::SkinFontSelect(const SkinInfo* skin, gfx::CDC& dc, int category_index,
                               int alignment)
    : info_(skin != nullptr ? skin->GetFontInfoByIndex(category_index)
                            : &SkinFontInfo::Fallback()) {
  if (alignment != text_align::kDefault) {
    alignment_ = alignment;
  } else if (info_->flags & skin_font::kCentred) {
    // Centred wins when both flags are set, which repeated text-align lines in a font file can
    // cause.
    alignment_ = text_align::kCentre;
  } else if (info_->flags & skin_font::kRightAligned) {
    alignment_ = text_align::kRight;
  }
  // Tested before masking, because -1 masked to 24 bits would be plain white.
  opaque_ = info_->background != skin_font::kNoBackground;
  background_ = opaque_ ? static_cast<COLORREF>(info_->background) & 0xFFFFFF : 0xFFFFFF;
  Select(dc);
}

void SkinFontSelect::Select(gfx::CDC& dc) {
  // The old font and colour must be saved before the next lines replace them.
  saved_font_ = dc.GetFont();
  saved_text_colour_ = dc.GetTextColor();
  SkinRegistry::Instance().GetFontCache(*info_)->Font().SelectInto(dc);
  dc.SetTextColor(static_cast<COLORREF>(info_->colour) & 0xFFFFFF);
}

void SkinFontSelect::Restore(gfx::CDC& dc) {
  dc.SetTextColor(saved_text_colour_);
  dc.SetFont(saved_font_);
}

void SkinFontSelect::TextOut(gfx::CDC& dc, int x, int y, const std::string& text) const {
  // Measured with the context's current font.
  const CSize size = dc.GetTextExtent(text);
  int left = x;
  // With x 100 and width 41, centred text starts at 80 and right-aligned text at 59.
  if (alignment_ == text_align::kCentre) left = x - static_cast<int>(size.cx) / 2;
  if (alignment_ == text_align::kRight) left = x - static_cast<int>(size.cx);
  if (opaque_)
    dc.FillSolidRect(
        CRect(left, y, left + static_cast<int>(size.cx), y + static_cast<int>(size.cy)),
        background_);
  dc.TextOut(left, y, text);
}
