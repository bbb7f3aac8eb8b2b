// The serializable skin classes (SkinInfo, SkinFontInfo, CSkinBitmap,
// CAnimBitmap) register with the archive's class list from this library
// while it loads; the registry's class table sits below the GUI layer and
// cannot name them. Calling RegisterSkinClasses links their object files
// into a program and registers them again (the first registration of a
// name wins); it answers how many classes it registered.
#pragma once

int RegisterSkinClasses();
