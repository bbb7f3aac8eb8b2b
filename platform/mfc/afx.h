// The whole class-library layer in one include, for code written in its style.
#pragma once

#include "platform/mfc/archive.h"
#include "platform/mfc/collections.h"
#include "platform/mfc/cstring.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"
#include "platform/mfc/object.h"
#include "platform/mfc/sync.h"
#include "platform/mfc/types.h"
