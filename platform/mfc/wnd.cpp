/*
 * Supplies the runtime-class definition of CWnd, with CObject as its base.
 */
#include "platform/mfc/wnd.h"

IMPLEMENT_DYNAMIC(CWnd, CObject)
