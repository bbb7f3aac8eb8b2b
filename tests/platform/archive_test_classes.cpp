/*
 * Registers the loadable test classes with their names, bases and schemas.
 */
#include "archive_test_classes.h"

IMPLEMENT_SERIAL(TNode, CObject, 1)
IMPLEMENT_SERIAL(TDerived, TNode, 1)
IMPLEMENT_SERIAL(TOther, CObject, 1)
IMPLEMENT_SERIAL(TVersioned, CObject, VERSIONABLE_SCHEMA | 3)
IMPLEMENT_SERIAL(TDropper, CObject, 1)
