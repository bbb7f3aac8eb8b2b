# cmake -DSOURCE=<source> -DBINARY=<folder> [-DLAUNCHER=<compiler launcher>]
#       -DJOBS=<n> -P release_build.cmake
# Configures and builds a release copy of the demo plug-in and the bare host
# in <folder>: the plug-in load/unload test measures there, as one load of
# a sanitized plug-in takes seconds. A later run builds only what changed.
# Optimised, but at -O1: it compiles in far less time than -O3, and what
# the test measures does not depend on the optimisation.
set(args -S ${SOURCE} -B ${BINARY} -G Ninja -DCMAKE_BUILD_TYPE=Release
         "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELEASE=-O1 -DNDEBUG")
if(LAUNCHER)
  list(APPEND args -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER} -DCMAKE_C_COMPILER_LAUNCHER=${LAUNCHER})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} ${args} OUTPUT_QUIET RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "configuring the release build in ${BINARY} failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY} -j ${JOBS} --target mv_vst_demo
                        plugin_cycles
                RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(failed)
  message(FATAL_ERROR "building the release plug-in failed:\n${out}")
endif()
