// Drawing a region of a skin image into a device context: 32-bit images are
// mixed by their transparency byte (255 fully transparent), coverage planes
// paint a colour through their coverage. Source rectangles are clipped to
// the image, so a damaged geometry draws less, never reads outside.
//
// GUI thread only.
#pragma once

#include "gui/framework/skin_bitmap.h"
#include "platform/gfx/device_context.h"

// Draws `source` (image pixels) of a 32-bit image with its top-left at
// logical `dest`.
void DrawSkinImage(gfx::CDC& dc, const CSkinBitmap& image, const CRect& source, CPoint dest);
// Paints `colour` through the coverage of `source` of a coverage image.
void DrawSkinCoverage(gfx::CDC& dc, const CSkinBitmap& image, const CRect& source, CPoint dest,
                      COLORREF colour);

class CVisualOb;
// The image `name` of the skin `visual` shows (loaded from the skin's
// folder or the default skin when the skin does not hold it yet), with one
// reference for the caller; null when there is none with pixels.
CAnimBitmap* AcquireSkinBitmap(CVisualOb* visual, const CString& name, int mode);
// Gives back a reference taken by AcquireSkinBitmap and nulls the pointer.
void ReleaseSkinBitmap(CAnimBitmap*& bitmap);

class SkinFontInfo;
// The font of a category in the skin `visual` shows (the fallback font
// without a skin).
const SkinFontInfo& SkinFontFor(CVisualOb* visual, const CString& category);
// Selects a skin font into a device context: face, pixel size, weight.
void SelectSkinFont(gfx::CDC& dc, const SkinFontInfo& font);
