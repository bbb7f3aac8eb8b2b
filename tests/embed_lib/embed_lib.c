/* Stands in for a plug-in library: one exported function that proves the
   library still loads and runs after a document has been added to it. */
__attribute__((visibility("default"))) int mv_embed_testlib_answer(void) { return 42; }
