/*
 * Turns a stored type number into a new widget, with empty text and rectangle where the
 * constructor takes them; callers must check for null before they place or open the result.
 */
#include "gui/controls/widgets/widget_factory.h"

#include "gui/controls/widgets/feature_bmp_ctrl.h"
#include "gui/controls/widgets/feature_text.h"
#include "gui/controls/widgets/native_buttons.h"

CVisualOb* CreateControlVisual(int type) {
  switch (type) {
    case widget_type::kButton:
      return new CMyButton(CString(), CRect(), nullptr);
    case widget_type::kTintedImage:
      return new CMyBmpCtrlTinted();
    case widget_type::kJoystick:
      return new MyBmpCtrl_Joystick();
    case widget_type::kTextLabel:
      return new CMyTextLabel2();
    case widget_type::kListEntry:
      return new CMyListEntry();
    default:
      return nullptr;
  }
}
